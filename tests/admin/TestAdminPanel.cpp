// The administration window's database half against the private MariaDB: its three states,
// creating and dropping the database, storing the directory (its questions, and all or
// nothing), the call switch and the unattended load.

#include "AdminPanel.h"
#include "DbError.h"
#include "Directory.h"
#include "MemData.h"
#include "ScriptedPrompts.h"
#include "TestDb.h"

#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(TAppData::Variant)

namespace {
using State = TAdminPanel::TState;

// Appends people to a directory buffer: name and internal number, the rest empty.
void AddPeople(TMemData& buffer, int count, const QString& prefix = QStringLiteral("Человек "))
{
    for (int i = 1; i <= count; ++i) {
        buffer.Append();
        buffer.SetValue(QStringLiteral("name"), QString(prefix + QString::number(i)));
        buffer.SetValue(QStringLiteral("tel_in"), QString::number(1000 + i));
        buffer.Post();
    }
}
} // namespace

class TestAdminPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void threeStates();
    void clientConnectWithWrongAccount();
    void saveQuestion_data();
    void saveQuestion();
    void failedSaveKeepsTheOldDirectory();
    void emptyBufferIsNeverSaved_data();
    void emptyBufferIsNeverSaved();
    void bothWaysOfSavingAgree_data();
    void bothWaysOfSavingAgree();
    void foreignLettersAreStoredAsWritten();
    void narrowColumnsCutAndSaid();
    void callSwitch();
    void unattendedLoad_data();
    void unattendedLoad();

private:
    // A panel of the given variant with the administrator's fields filled in.
    struct Admin
    {
        std::unique_ptr<TAppData> app;
        TMemData memTel, memDBTel;
        std::unique_ptr<TAdminPanel> panel;
    };
    std::unique_ptr<Admin> MakeAdmin(TAppData::Variant variant, const QString& password);
    int BookCount() { return m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK").toInt(); }

    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

void TestAdminPanel::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestAdminPanel::init()
{
    TestDb::CreateFullDatabase(*m_root);
    m_prompts = std::make_unique<ScriptedPrompts>();
}

void TestAdminPanel::cleanup()
{
    m_prompts.reset();
}

std::unique_ptr<TestAdminPanel::Admin> TestAdminPanel::MakeAdmin(TAppData::Variant variant,
                                                                 const QString& password)
{
    auto a = std::make_unique<Admin>();
    a->app = std::make_unique<TAppData>(variant);
    a->app->DefaultDbPassword = TestDb::DirectoryPassword();
    const auto fields = variant == TAppData::Variant::Client ? Directory::Fields()
                                                             : XlsImport::AdminBookFields();
    a->memTel.SetFields(fields);
    a->memDBTel.SetFields(fields);
    a->panel = std::make_unique<TAdminPanel>(*a->app, a->memTel, a->memDBTel);
    a->panel->EditServerAdr = TestDb::Server();
    a->panel->EditUserRoot = "root";
    a->panel->EditUserPSW = password;
    return a;
}

void TestAdminPanel::threeStates()
{
    m_root->Exec("DROP DATABASE VELM_V2");
    auto a = MakeAdmin(TAppData::Variant::Admin, "wrong");
    TAdminPanel& p = *a->panel;
    const State& s = p.State();
    QVERIFY(s.BtnConnectVisible && !s.BtnCreateEnabled && !s.BtnDelEnabled && !s.CBoxRingVisible);

    // Wrong password: VelmAdm says nothing itself; its follow-up statement reports.
    QVERIFY_EXCEPTION_THROWN(p.BtnConnectClick(), DbError);
    QVERIFY(m_prompts->asked.isEmpty());
    QVERIFY(s.BtnConnectVisible && !s.Connected && !s.BtnCreateEnabled);

    p.EditUserPSW = TestDb::RootPassword();
    p.BtnConnectClick();
    QVERIFY(!s.BtnConnectVisible && s.CBoxRingVisible && s.BtnTimeOptionEnabled);
    QVERIFY(s.BtnCreateEnabled && !s.BtnDelEnabled && !s.BtnSaveEnabled && !s.DatabaseExists);

    QVERIFY(p.CreateVELM(true));
    QCOMPARE(m_prompts->Texts(), QStringList{"Создана структура БД VELM_V2"});
    QVERIFY(s.DatabaseExists && !s.BtnCreateEnabled && s.BtnDelEnabled && !s.BtnSaveEnabled);
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'VELM_V2'"),
             QStringLiteral("4"));
    // The directory account works, with the installation's password.
    QVERIFY(TestDb::ConnectDirectory()->IsConnected());
    AddPeople(a->memTel, 1);
    QVERIFY(p.isVelm() && s.BtnSaveEnabled && s.MemTelCnt == "1");

    // Dropping asks first; No changes nothing.
    m_prompts->Clear();
    m_prompts->answers << Prompts::Answer::No;
    p.BtnDelVELMClick();
    QCOMPARE(m_prompts->Texts(),
             QStringList{"Внимание! БД VELM_V2 вместе cо всеми данными, паролями пользователей и "
                         "настройками будет удалена! \nПродолжить удаление?"});
    QVERIFY(s.DatabaseExists);
    AddPeople(a->memDBTel, 2);
    m_prompts->answers << Prompts::Answer::Yes;
    p.BtnDelVELMClick();
    QVERIFY(!s.DatabaseExists && s.BtnCreateEnabled && !s.BtnDelEnabled);
    QCOMPARE(s.MemDBTelCnt, QStringLiteral("0"));
    QVERIFY(a->memDBTel.IsEmpty());
}

void TestAdminPanel::clientConnectWithWrongAccount()
{
    auto a = MakeAdmin(TAppData::Variant::Client, "wrong");
    // The message of the client, then the journal column's widening fails as well.
    QVERIFY_EXCEPTION_THROWN(a->panel->BtnConnectClick(), DbError);
    QCOMPARE(m_prompts->Texts(), QStringList{"Неверно указаны параметры доступа к БД!"});
    QVERIFY(!a->panel->State().Connected);
    QVERIFY(a->panel->State().BtnConnectVisible);
    // The client clears the directory table after its own question text.
    a->panel->EditUserPSW = TestDb::RootPassword();
    a->panel->BtnConnectClick();
    m_prompts->Clear();
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME) VALUES ('Старый')");
    m_prompts->answers << Prompts::Answer::Yes;
    a->panel->BtnTruncTableBookClick();
    QCOMPARE(m_prompts->Texts(),
             QStringList{"Таблица справочника VELM_V2.VELM_BOOK будет очищена! \nПродолжить ?"});
    QCOMPARE(BookCount(), 0);
}

void TestAdminPanel::saveQuestion_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<int>("answer"); // -1: no question expected
    QTest::addColumn<int>("expected");
    QTest::addRow("empty table: no question") << 0 << -1 << 250;
    QTest::addRow("Yes empties first") << 3 << int(Prompts::Answer::Yes) << 250;
    QTest::addRow("No appends") << 3 << int(Prompts::Answer::No) << 253;
    QTest::addRow("Cancel changes nothing") << 3 << int(Prompts::Answer::Cancel) << 3;
}

void TestAdminPanel::saveQuestion()
{
    QFETCH(int, existing);
    QFETCH(int, answer);
    QFETCH(int, expected);
    for (int i = 0; i < existing; ++i)
        m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME) VALUES ('Старый')");
    auto a = MakeAdmin(TAppData::Variant::Admin, TestDb::RootPassword());
    a->panel->BtnConnectClick();
    // 250 rows cross the statements of a hundred; quotes and backslashes stay as they are.
    AddPeople(a->memTel, 249);
    a->memTel.Append();
    a->memTel.SetValue("name", QStringLiteral("О'Брайен \\ \"Ко\""));
    a->memTel.SetValue("title", QStringLiteral("Инженер; DROP TABLE x --"));
    a->memTel.Post();
    if (answer >= 0)
        m_prompts->answers << Prompts::Answer(answer);
    a->panel->BtnSaveVELMClick();
    if (answer >= 0)
        QCOMPARE(m_prompts->Texts(),
                 QStringList{QString("Таблица содержит записи (%1).\nОчистить перед сохранением?").arg(existing)});
    else
        QVERIFY(m_prompts->asked.isEmpty());
    QCOMPARE(BookCount(), expected);
    if (answer != int(Prompts::Answer::Cancel)) {
        QCOMPARE(m_root->GetMySQLQ1("SELECT TITLE FROM VELM_V2.VELM_BOOK WHERE NAME = ?",
                                    {QStringLiteral("О'Брайен \\ \"Ко\"")}),
                 QStringLiteral("Инженер; DROP TABLE x --"));
        QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK WHERE DATEOP IS NOT NULL AND OWNER LIKE 'root@%'"),
                 QString::number(250));
        // The view shows what the table holds now.
        QCOMPARE(a->panel->State().MemDBTelCnt, QString::number(expected));
    }
}

void TestAdminPanel::failedSaveKeepsTheOldDirectory()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME) VALUES ('Первый'), ('Второй'), ('Третий')");
    auto a = MakeAdmin(TAppData::Variant::Admin, TestDb::RootPassword());
    a->panel->BtnConnectClick();
    AddPeople(a->memTel, 150);
    // Row 120 cannot be stored: the server refuses it.
    m_root->Exec("ALTER TABLE VELM_V2.VELM_BOOK ADD CONSTRAINT refused CHECK (NAME <> 'Человек 120')");
    m_prompts->answers << Prompts::Answer::Yes; // empty the table first
    QVERIFY_EXCEPTION_THROWN(a->panel->BtnSaveVELMClick(), DbError);
    QCOMPARE(m_root->GetMySQLQ1("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM VELM_V2.VELM_BOOK"),
             QStringLiteral("Первый,Второй,Третий"));
}

void TestAdminPanel::emptyBufferIsNeverSaved_data()
{
    QTest::addColumn<TAppData::Variant>("variant");
    QTest::addRow("client") << TAppData::Variant::Client;
    QTest::addRow("administration program") << TAppData::Variant::Admin;
}

// A save of an empty buffer would empty the directory: it is refused with a word, the table
// keeps its rows (clearing it is a button of its own).
void TestAdminPanel::emptyBufferIsNeverSaved()
{
    QFETCH(TAppData::Variant, variant);
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME) VALUES ('Старый')");
    auto a = MakeAdmin(variant, TestDb::RootPassword());
    a->panel->BtnConnectClick();
    m_prompts->Clear();
    a->panel->BtnSaveVELMClick();
    QCOMPARE(m_prompts->asked.size(), 1);
    QVERIFY2(m_prompts->asked[0].text.startsWith("Буфер памяти пуст"), qPrintable(m_prompts->asked[0].text));
    QCOMPARE(BookCount(), 1);
}

void TestAdminPanel::bothWaysOfSavingAgree_data()
{
    QTest::addColumn<bool>("administrator");
    QTest::addRow("administrator: built beside and swapped in") << true;
    QTest::addRow("an account of data only: one transaction") << false;
}

// Whichever way the rights allow, a replacing save leaves the same directory: the new rows
// with ids after the old ones (an id a client holds never names another person), the
// presence of whoever reported lately carried over by internal number, and no table left
// behind.
void TestAdminPanel::bothWaysOfSavingAgree()
{
    QFETCH(bool, administrator);
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (ID, NAME, TEL_IN, ST, DATEOP1) VALUES "
                 "(1, 'Уходит', '101', 1, NOW()), (2, 'Занятой', '102', 2, NOW()), "
                 "(3, 'Давний', '103', 1, NOW() - INTERVAL 2 DAY)");
    auto app = administrator ? TestDb::ConnectRoot() : TestDb::ConnectDataOnly();
    TMemData memTel, memDBTel;
    memTel.SetFields(XlsImport::AdminBookFields());
    memDBTel.SetFields(XlsImport::AdminBookFields());
    for (int tel : {102, 103, 104}) {
        memTel.Append();
        memTel.SetValue("name", QString("Человек %1").arg(tel));
        memTel.SetValue("tel_in", QString::number(tel));
        memTel.Post();
    }
    TAdminPanel panel(*app, memTel, memDBTel);
    panel.StoreDirectory(true, -1);
    QCOMPARE(m_root->GetMySQLQ1("SELECT GROUP_CONCAT(TEL_IN ORDER BY ID) FROM VELM_V2.VELM_BOOK"),
             QStringLiteral("102,103,104"));
    QVERIFY(m_root->GetMySQLQ1("SELECT MIN(ID) FROM VELM_V2.VELM_BOOK").toInt() > 3);
    QCOMPARE(m_root->GetMySQLQ1("SELECT GROUP_CONCAT(CONCAT(TEL_IN, ':', ST) ORDER BY ID) FROM "
                                "VELM_V2.VELM_BOOK WHERE DATEOP1 IS NOT NULL"),
             QStringLiteral("102:2"));
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'VELM_V2'"),
             QStringLiteral("4"));
    QCOMPARE(panel.Report().Stored, 3);
}

// A letter cp1251 lacks no longer stops the save: the tables learn utf8mb4 and keep the text
// as written. An account that may not change the tables is told which row holds the letter.
void TestAdminPanel::foreignLettersAreStoredAsWritten()
{
    const QString name = QStringLiteral("Müller Jürgen Øystein");
    auto fill = [&](TMemData& memTel) {
        memTel.SetFields(XlsImport::AdminBookFields());
        AddPeople(memTel, 150);
        memTel.Append();
        memTel.SetValue("id", 152);
        memTel.SetValue("name", name);
        memTel.SetValue("tel_in", QStringLiteral("777"));
        memTel.Post();
    };
    {
        auto app = TestDb::ConnectDataOnly();
        TMemData memTel, memDBTel;
        fill(memTel);
        memDBTel.SetFields(XlsImport::AdminBookFields());
        TAdminPanel panel(*app, memTel, memDBTel);
        try {
            panel.StoreDirectory(true, -1);
            QFAIL("stored");
        } catch (const DbError& e) {
            QVERIFY2(e.Text().contains("строка 152") && e.Text().contains(name), qPrintable(e.Text()));
        }
        QCOMPARE(BookCount(), 0);
    }
    auto app = TestDb::ConnectRoot();
    TMemData memTel, memDBTel;
    fill(memTel);
    memDBTel.SetFields(XlsImport::AdminBookFields());
    TAdminPanel panel(*app, memTel, memDBTel);
    panel.StoreDirectory(true, -1);
    QCOMPARE(m_root->GetMySQLQ1("SELECT NAME FROM VELM_V2.VELM_BOOK WHERE TEL_IN = '777'"), name);
    QCOMPARE(m_root->GetMySQLQ1("SELECT NAME FROM VELM_V2.VELM_BOOK WHERE NAME = 'человек 7'"),
             QStringLiteral("Человек 7")); // still compared without regard to letter case
    QVERIFY(m_root->IsUnicode("VELM_BOOK") && m_root->IsUnicode("VELM_USER"));
    QCOMPARE(BookCount(), 151);
}

// A table with columns narrower than today's (made by an older program) takes the value cut
// to its column, and the save says which row and column lost what.
void TestAdminPanel::narrowColumnsCutAndSaid()
{
    m_root->Exec("ALTER TABLE VELM_V2.VELM_BOOK MODIFY COLUMN TITLE VARCHAR(100)");
    auto a = MakeAdmin(TAppData::Variant::Client, QString());
    a->app = TestDb::ConnectDataOnly(TAppData::Variant::Client);
    a->panel = std::make_unique<TAdminPanel>(*a->app, a->memTel, a->memDBTel);
    AddPeople(a->memTel, 2);
    a->memTel.First();
    a->memTel.SetValue("title", QString(150, QChar(u'Щ')));
    a->memTel.SetValue("id", 7);
    a->memTel.Post();
    a->panel->SaveVELM(true, false);
    QCOMPARE(m_root->GetMySQLQ1("SELECT MAX(CHAR_LENGTH(TITLE)) FROM VELM_V2.VELM_BOOK"), QStringLiteral("100"));
    QCOMPARE(a->panel->Report().Cut.size(), 1);
    QCOMPARE(a->panel->Report().Cut[0].Row, 7);
    QVERIFY(a->panel->Report().Cut[0].Text.contains("TITLE: длина 150, в столбце помещается 100"));
    // The save said so in the window.
    QVERIFY2(!m_prompts->asked.isEmpty() && m_prompts->asked.last().text.contains("строка 7"),
             qPrintable(m_prompts->Texts().join('|')));
}

void TestAdminPanel::callSwitch()
{
    m_root->Exec("DROP TABLE VELM_V2.VELM_JOURNAL");
    auto a = MakeAdmin(TAppData::Variant::Client, TestDb::RootPassword());
    QList<bool> timer;
    a->panel->SetCallTimer = [&timer](bool on) { timer << on; };
    // Connecting widens the journal column, which fails without the table.
    QVERIFY_EXCEPTION_THROWN(a->panel->BtnConnectClick(), DbError);
    QCOMPARE(timer, QList<bool>{false}); // option 5 missing: the switch is off
    a->panel->CBoxRingClick(true);
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_NAME = 'VELM_JOURNAL'"),
             QStringLiteral("1"));
    QCOMPARE(m_root->GetMySQLQ1("SELECT NAME FROM VELM_V2.VELM_OPTIONS WHERE NUM = 5"), QStringLiteral("1"));
    a->panel->CBoxRingClick(false);
    QCOMPARE(m_root->GetMySQLQ1("SELECT NAME FROM VELM_V2.VELM_OPTIONS WHERE NUM = 5"), QStringLiteral("0"));
    QCOMPARE(timer, (QList<bool>{false, true, false}));
}

void TestAdminPanel::unattendedLoad_data()
{
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("workbook"); // "" for a missing file
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("names"); // the table afterwards
    const QString book = "Фамилия;Должность\nНовиков;Инженер\nОрлова;Бухгалтер\n";
    QTest::addRow("LOAD replaces") << "LOAD" << book << "" << 0 << "Новиков,Орлова";
    QTest::addRow("load+ appends") << "load+" << book << "" << 0 << "Старый,Новиков,Орлова";
    QTest::addRow("missing workbook saves nothing") << "LOAD" << "" << "" << 1 << "Старый";
    QTest::addRow("unreadable workbook saves nothing") << "LOAD" << "junk" << "" << 1 << "Старый";
    QTest::addRow("a header only saves nothing") << "LOAD" << "Фамилия;Должность\n" << "" << 1 << "Старый";
    QTest::addRow("rows without a person save nothing") << "LOAD" << ";Инженер\n;Бухгалтер\n" << "" << 1 << "Старый";
}

void TestAdminPanel::unattendedLoad()
{
    QFETCH(QString, param);
    QFETCH(QString, workbook);
    QFETCH(int, status);
    QFETCH(QString, names);
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME) VALUES ('Старый')");
    QTemporaryDir dir;
    const QString path = dir.filePath("book.csv");
    if (workbook == "junk") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x01\x02\x03\x00\xff\x00", 6); // no workbook, no text
    } else if (!workbook.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // column 1 title, column 2 name; the first row is a header
        for (const QString& line : workbook.split('\n', Qt::SkipEmptyParts)) {
            const QStringList cells = line.split(';');
            file.write((cells.value(1) + ';' + cells.value(0) + "\r\n").toUtf8());
        }
    }
    auto app = TestDb::ConnectDataOnly(TAppData::Variant::Client);
    app->XlsFileName = path;
    TMemData memTel, memDBTel;
    memTel.SetFields(Directory::Fields());
    memDBTel.SetFields(Directory::Fields());
    TAdminPanel panel(*app, memTel, memDBTel);
    QString error;
    QCOMPARE(panel.UnattendedLoad(param, &error), status);
    QCOMPARE(error.isEmpty(), status == 0);
    QCOMPARE(m_root->GetMySQLQ1("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM VELM_V2.VELM_BOOK"), names);
    QVERIFY(m_prompts->asked.isEmpty() || status != 0);
}

QTEST_MAIN(TestAdminPanel)
#include "TestAdminPanel.moc"
