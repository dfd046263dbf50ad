// Texts that look like SQL, paths or wildcards, with NUL and control characters or ten
// thousand characters, through every way a person or a workbook gives the programs text:
// each is stored or searched as the literal text (or refused as a whole), and nothing else
// changes.

#include "AccountEditor.h"
#include "AdminPanel.h"
#include "DbError.h"
#include "Directory.h"
#include "MemData.h"
#include "QuickFilter.h"
#include "ScriptedPrompts.h"
#include "TestDb.h"
#include "Workbook.h"
#include "XlsImport.h"

#include <QTemporaryDir>
#include <QtTest>

class TestHostileValues : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void options_data() { Values(); }
    void options();
    void accounts_data() { Values(); }
    void accounts();
    void workbookCells_data() { Values(); }
    void workbookCells();
    void findBox_data() { Values(); }
    void findBox();

private:
    static void Values();
    // Every table of VELM_V2 with its checksum: what "nothing else changed" compares.
    QString Tables(const QString& except = {});

    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

void TestHostileValues::Values()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("comment trick") << "' OR 1=1 --";
    QTest::addRow("escaped quote, second statement") << "\\'; DROP TABLE VELM_V2.VELM_BOOK; --";
    QTest::addRow("double quotes") << "\" OR \"\"=\"";
    QTest::addRow("path") << "../../x";
    QTest::addRow("percent") << "%";
    QTest::addRow("underscore") << "_";
    QTest::addRow("NUL inside") << QString::fromUtf16(u"a\u0000b", 3);
    QTest::addRow("control characters inside") << QString::fromUtf16(u"a\u0001\u001b[2Jb");
    QTest::addRow("ten thousand characters") << QString(10000, QChar(u'я'));
}

void TestHostileValues::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestHostileValues::init()
{
    TestDb::CreateFullDatabase(*m_root);
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN) VALUES ('Иванов Иван', '101'), "
                 "('Петров Пётр', '102')");
    m_root->Exec("INSERT INTO VELM_V2.VELM_USER (NAME, USER_NAME) VALUES ('Петров Пётр', 'petrov')");
    m_prompts.reset(); // the one before gives the prompts back before the next takes them
    m_prompts = std::make_unique<ScriptedPrompts>();
}

QString TestHostileValues::Tables(const QString& except)
{
    QSqlQuery names = m_root->Select("SELECT TABLE_NAME FROM information_schema.TABLES "
                                     "WHERE TABLE_SCHEMA = 'VELM_V2' ORDER BY TABLE_NAME");
    QStringList tables;
    while (names.next())
        tables << names.value(0).toString();
    QStringList out;
    for (const QString& t : tables) {
        if (t == except) {
            out << t;
            continue;
        }
        QSqlQuery sum = m_root->Select("CHECKSUM TABLE VELM_V2." + t + " EXTENDED");
        out << t + '=' + (sum.next() ? sum.value(1).toString() : QString("?"));
    }
    return out.join(", ");
}

void TestHostileValues::options()
{
    QFETCH(QString, text);
    const QString before = Tables("VELM_OPTIONS");
    bool stored = true;
    try {
        m_root->GetOption(7, text);
    } catch (const DbError&) {
        stored = false; // longer than the column: refused whole
    }
    if (stored)
        QCOMPARE(m_root->GetOption(7), text);
    else
        QVERIFY(text.size() > 500 && m_root->GetOption(7).isEmpty());
    QCOMPARE(Tables("VELM_OPTIONS"), before);
}

void TestHostileValues::accounts()
{
    // As a login name and a password: no login with it before; after the editor stored it,
    // exactly that text logs in and another does not.
    QFETCH(QString, text);
    auto client = TestDb::ConnectDirectory();
    QCOMPARE(client->UserInTel(text, text), 0);

    auto admin = TestDb::ConnectRoot();
    TMemData view;
    view.SetFields(XlsImport::AdminBookFields());
    admin->GetMySQLGrid(view, "ORDER BY ID");
    QVERIFY(view.Locate("name", "Иванов Иван"));
    TAccountEditor editor(*admin, view);
    const QString before = Tables("VELM_USER");
    bool stored = true;
    try {
        editor.BtnUserOkClick(text, text);
    } catch (const DbError&) {
        stored = false; // longer than USER_NAME's 20 characters
    }
    QCOMPARE(Tables("VELM_USER"), before);
    if (!stored) {
        QVERIFY(text.size() > 20);
        QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_USER"), QString("1"));
        return;
    }
    QCOMPARE(m_root->GetMySQLQ1("SELECT USER_NAME FROM VELM_V2.VELM_USER WHERE NAME = 'Иванов Иван'"), text);
    QCOMPARE(client->UserInTel(text, text), 1);
    QCOMPARE(client->UserInTel(text, "' OR 1=1 --x"), 0);
    QCOMPARE(client->UserInTel("petrov", text), 0);
}

void TestHostileValues::workbookCells()
{
    // In every column of a directory workbook, imported and saved: stored as the import's
    // rules make it (trimmed of codes 0-32 at the ends, cut to the table's column), nothing
    // else.
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath("book.csv");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QString quoted = text;
        quoted.replace('"', "\"\"");
        QStringList cells;
        for (int c = 0; c < 12; ++c)
            cells << '"' + quoted + '"';
        f.write((cells.join(';') + "\n").toUtf8());
    }
    auto admin = TestDb::ConnectRoot();
    TMemData memTel, memDBTel;
    memTel.SetFields(XlsImport::AdminBookFields());
    memDBTel.SetFields(XlsImport::AdminBookFields());
    TAdminPanel panel(*admin, memTel, memDBTel);
    if (text.contains(QChar(0))) {
        // A NUL byte makes it no text table: refused whole with the file's name.
        QVERIFY_EXCEPTION_THROWN(panel.LoadFileXLS(path), WorkbookError);
        QVERIFY(memTel.IsEmpty());
        return;
    }
    panel.LoadFileXLS(path);
    QCOMPARE(memTel.RecordCount(), 1);
    const QString before = Tables("VELM_BOOK");
    panel.SaveVELM(false, false);
    QCOMPARE(Tables("VELM_BOOK"), before);

    const QString trimmed = TrimCodes(text);
    QSqlQuery row = m_root->Select("SELECT NAME, TITLE, EMAIL, TEL_IN FROM VELM_V2.VELM_BOOK");
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toString(), trimmed.left(100));
    QCOMPARE(row.value(1).toString(), trimmed.left(500));
    QCOMPARE(row.value(2).toString(), trimmed.left(100));
    QCOMPARE(row.value(3).toString(), trimmed.left(10));
    QVERIFY(!row.next());
}

void TestHostileValues::findBox()
{
    // Typed into the find box: only the rows holding the text itself are found.
    QFETCH(QString, text);
    TMemData directory;
    directory.SetFields(Directory::Fields());
    for (const QString& name : QStringList{"Иванов Иван", "Петров Пётр", "Дом " + text}) {
        directory.Append();
        directory.SetValue("name", name);
        directory.Post();
    }
    TQuickFilter filter(directory);
    // The find box splits words at "," "/" "\": the path's parts are words of their own.
    const int found = filter.MarkAll(text);
    if (text.contains('/') || text.contains('\\'))
        QVERIFY(found >= 1);
    else
        QCOMPARE(found, 1);
    QCOMPARE(directory.StorageText(2, directory.FieldByName("flag")), QString("+"));
    QCOMPARE(directory.StorageText(0, directory.FieldByName("flag")), QString());
}

QTEST_MAIN(TestHostileValues)
#include "TestHostileValues.moc"
