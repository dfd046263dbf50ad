// Login accounts against the private MariaDB: the account editor of VelmAdm's window and of
// the client's page, the credentials workbook, the account phase of a save, and databases of
// the old programs whose password column is too narrow for the stored form.

#include "AccountEditor.h"
#include "Accounts.h"
#include "AdminPanel.h"
#include "DbError.h"
#include "AdminPanelView.h"
#include "FormMainAdm.h"
#include "MemData.h"
#include "Password.h"
#include "ScriptedPrompts.h"
#include "TestDb.h"
#include "XlsImport.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The directory the tests start from: two records share one full name.
const char* kPeople = "INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN) VALUES "
                      "('Иванов Иван', '101'), ('Петров Пётр', '102'), ('Петров Пётр', '103'), "
                      "('Сидоров Сидор', '104')";
// Петров has an account; so has somebody who left the directory.
const char* kAccounts =
    "INSERT INTO VELM_V2.VELM_USER (NAME, TEL_IN, USER_NAME) VALUES "
    "('Петров Пётр', '102', 'petrov'), ('Бывший Сотрудник', '999', 'former')";

// Types text as key presses (QTest::keyClicks takes Latin-1 only).
void Type(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}
} // namespace

class TestAccounts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editorFollowsTheSelection();
    void apply_data();
    void apply();
    void namesakesHaveAccountsOfTheirOwn();
    void deleteRemovesTheSelectedPersonsAccountOnly();
    void credentialsWorkbook_data();
    void credentialsWorkbook();
    void credentialsWorkbookFormats_data();
    void credentialsWorkbookFormats();
    void clientUniquenessMessage();
    void credentialsWorkbookRefused_data();
    void credentialsWorkbookRefused();
    void failedCredentialsImportKeepsTheAccounts();
    void saveStoresOnlyItsOwnAccounts();
    void discardedBufferTakesItsAccounts();
    void credentialsRowsRefused();
    void oldDatabaseWidenedOnConnect();
    void narrowColumnRefusedBeforeWriting();

private:
    // VelmAdm's window connected as root, its database view loaded.
    std::unique_ptr<VelmAdm::TFormMain> OpenWindow(const QString& user = QStringLiteral("root"),
                                                   const QString& password = {});
    void Select(VelmAdm::TFormMain& w, const QString& name);
    QString Login(const QString& name)
    {
        return m_root->GetMySQLQ1("SELECT GROUP_CONCAT(USER_NAME ORDER BY ID) FROM "
                                  "VELM_V2.VELM_USER WHERE NAME = ?",
                                  {name});
    }
    QString Accounts()
    {
        return m_root->GetMySQLQ1("SELECT GROUP_CONCAT(CONCAT(NAME, ':', IFNULL(USER_NAME, '')) "
                                  "ORDER BY NAME, USER_NAME SEPARATOR '; ') FROM VELM_V2.VELM_USER");
    }
    // 1 when the login works for the client, as at its login dialog.
    int LogIn(const QString& login, const QString& password)
    {
        return TestDb::ConnectDirectory()->UserInTel(login, password);
    }
    QString WriteCsv(const QString& name, const QString& text);
    // VELM_USER as the old programs made it: passwords of up to 20 characters (ENCODE).
    void OldPasswordColumn()
    {
        m_root->Exec("UPDATE VELM_V2.VELM_USER SET USER_PSW = ENCODE(CONVERT('старый' USING cp1251), '')");
        m_root->Exec("ALTER TABLE VELM_V2.VELM_USER MODIFY USER_PSW VARCHAR(20)");
    }
    // "загрузить учетные данные пользователей в БД" with file chosen in its dialog; what was
    // asked after the dialog stays in m_prompts.
    void LoadCredentials(VelmAdm::TFormMain& w, const QString& file);

    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<TAppData> m_app;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    QTemporaryDir m_dir;
};

void TestAccounts::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
    QVERIFY(m_dir.isValid());
}

void TestAccounts::init()
{
    TestDb::CreateFullDatabase(*m_root);
    m_root->Exec(QString::fromUtf8(kPeople));
    m_root->Exec(QString::fromUtf8(kAccounts));
    m_root->Exec("UPDATE VELM_V2.VELM_USER SET USER_PSW = ? WHERE USER_NAME = 'petrov'",
                 {Password::Hash("старый")});
    m_prompts = std::make_unique<ScriptedPrompts>();
}

void TestAccounts::cleanup()
{
    m_prompts.reset();
    m_app.reset();
}

std::unique_ptr<VelmAdm::TFormMain> TestAccounts::OpenWindow(const QString& user,
                                                             const QString& password)
{
    m_app = std::make_unique<TAppData>(TAppData::Variant::Admin);
    m_app->DefaultDbPassword = TestDb::DirectoryPassword();
    auto w = std::make_unique<VelmAdm::TFormMain>(*m_app);
    w->View().EditServerAdr()->setText(TestDb::Server());
    w->View().EditUserRoot()->setText(user);
    w->View().EditUserPSW()->setText(password.isEmpty() && user == "root" ? TestDb::RootPassword()
                                                                   : password);
    w->View().BtnConnect()->click();
    return w;
}

void TestAccounts::Select(VelmAdm::TFormMain& w, const QString& name)
{
    QVERIFY(w.MemDBTel().Locate("name", name));
}

QString TestAccounts::WriteCsv(const QString& name, const QString& text)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text.toUtf8());
    return path;
}

void TestAccounts::LoadCredentials(VelmAdm::TFormMain& w, const QString& file)
{
    m_prompts->Clear();
    m_prompts->fileNames << file;
    QAction* item = w.PopupLoadXLS()->actions().value(1);
    QVERIFY(item);
    QCOMPARE(item->text(), QString("загрузить учетные данные пользователей в БД"));
    item->trigger();
    QVERIFY(!m_prompts->asked.isEmpty());
    QCOMPARE(m_prompts->asked.takeFirst().caption,
             QString("Открыть и загрузить файл с учетными данными пользователей в БД"));
}

void TestAccounts::editorFollowsTheSelection()
{
    auto w = OpenWindow();
    QCOMPARE(w->MemDBTel().RecordCount(), 4);

    Select(*w, "Иванов Иван"); // no account
    QCOMPARE(w->View().EditUserName()->text(), QString());
    QCOMPARE(w->View().EditPSW()->text(), QString());
    QVERIFY(!w->View().BtnUserDel()->isEnabled());
    QVERIFY(!w->View().BtnUserOk()->isEnabled());

    Type(w->View().EditPSW(), "abc"); // typing enables applying
    QVERIFY(w->View().BtnUserOk()->isEnabled());

    Select(*w, "Петров Пётр"); // an account: its login, never its password
    QCOMPARE(w->View().EditUserName()->text(), QString("petrov"));
    QCOMPARE(w->View().EditPSW()->text(), QString());
    QVERIFY(w->View().BtnUserDel()->isEnabled());
    QVERIFY(!w->View().BtnUserOk()->isEnabled()); // the move undid the typing
}

void TestAccounts::apply_data()
{
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("loginWith"); // password that logs in afterwards

    QTest::addRow("new account") << "Иванов Иван" << "ivanov" << "Секрет1" << false << "Секрет1";
    QTest::addRow("empty password keeps the stored one")
        << "Петров Пётр" << "pp" << "" << false << "старый";
    QTest::addRow("new password replaces it") << "Петров Пётр" << "petrov" << "новый" << false << "новый";
    QTest::addRow("same login for the same person passes")
        << "Петров Пётр" << "petrov" << "" << false << "старый";
    QTest::addRow("login of another person refused")
        << "Иванов Иван" << "former" << "x" << true << "";
    QTest::addRow("quotes and wildcards stored as typed")
        << "Сидоров Сидор" << "o'n_%\\" << "'; DROP TABLE x; --" << false << "'; DROP TABLE x; --";
}

void TestAccounts::apply()
{
    QFETCH(QString, person);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, refused);
    QFETCH(QString, loginWith);

    auto w = OpenWindow();
    Select(*w, person);
    const QString before = Accounts();
    w->View().EditUserName()->selectAll();
    Type(w->View().EditUserName(), login);
    Type(w->View().EditPSW(), password);
    QVERIFY(w->View().BtnUserOk()->isEnabled());
    w->View().BtnUserOk()->click();

    if (refused) {
        QCOMPARE(m_prompts->Texts(),
                 QStringList{"Внимание!\nУчетная запись: former - уже существует.\n"
                             "Принадлежит пользователю - Бывший Сотрудник, АТС 999\n\n"
                             "Выберите другое имя пользователя."});
        QCOMPARE(Accounts(), before);
        QVERIFY(w->View().BtnUserOk()->isEnabled());
        return;
    }
    QCOMPARE(m_prompts->Texts(), QStringList());
    QCOMPARE(Login(person), login);
    QVERIFY(!w->View().BtnUserOk()->isEnabled());
    QCOMPARE(w->View().EditUserName()->text(), login); // the fields keep what was typed
    QCOMPARE(LogIn(login, loginWith), 1);
    // Only the stored form is in the table.
    const QString stored = m_root->GetMySQLQ1("SELECT USER_PSW FROM VELM_V2.VELM_USER WHERE NAME = ?",
                                              {person});
    QVERIFY(Password::IsHash(stored));
    QVERIFY(!stored.contains(loginWith));
}

// Two people of one name are two people: each has an account of their own, a login name is
// one person's, and logging in puts each into their own directory row.
void TestAccounts::namesakesHaveAccountsOfTheirOwn()
{
    auto w = OpenWindow();
    QVERIFY(w->MemDBTel().Locate("tel_in", "103")); // the second Петров Пётр
    QCOMPARE(w->View().EditUserName()->text(), QString()); // petrov is the first one's
    QVERIFY(!w->View().BtnUserDel()->isEnabled());

    Type(w->View().EditUserName(), "petrov");
    Type(w->View().EditPSW(), "второй");
    w->View().BtnUserOk()->click();
    QCOMPARE(m_prompts->Texts(),
             QStringList{"Внимание!\nУчетная запись: petrov - уже существует.\n"
                         "Принадлежит пользователю - Петров Пётр, АТС 102\n\n"
                         "Выберите другое имя пользователя."});
    m_prompts->Clear();
    w->View().EditUserName()->clear();
    Type(w->View().EditUserName(), "petrov2");
    w->View().BtnUserOk()->click();
    QCOMPARE(m_prompts->Texts(), QStringList());
    QCOMPARE(Login("Петров Пётр"), QString("petrov,petrov2"));

    auto client = TestDb::ConnectDirectory();
    const QString row103 = m_root->GetMySQLQ1("SELECT ID FROM VELM_V2.VELM_BOOK WHERE TEL_IN = '103'");
    const QString row102 = m_root->GetMySQLQ1("SELECT ID FROM VELM_V2.VELM_BOOK WHERE TEL_IN = '102'");
    QCOMPARE(client->UserInTel("petrov2", "второй"), 1);
    QCOMPARE(client->UserTelIn, QString("103"));
    QCOMPARE(QString::number(client->UserBookId), row103);
    QCOMPARE(client->UserInTel("petrov", "старый"), 1);
    QCOMPARE(client->UserTelIn, QString("102"));
    QCOMPARE(QString::number(client->UserBookId), row102);
    // By number, each gives their own password.
    QCOMPARE(client->UserInTel("103", "второй"), 1);
    QCOMPARE(client->UserInTel("103", "старый"), 0);
    QCOMPARE(client->UserInTel("102", "старый"), 1);
}

// Deleting takes the selected person's account, not every row of the login name.
void TestAccounts::deleteRemovesTheSelectedPersonsAccountOnly()
{
    // A row of the same login name stored for somebody else before login names were unique.
    m_root->Exec("INSERT INTO VELM_V2.VELM_USER (NAME, TEL_IN, USER_NAME) VALUES ('Другой Человек', '105', 'petrov')");
    auto w = OpenWindow();
    QVERIFY(w->MemDBTel().Locate("tel_in", "102"));

    m_prompts->answers << Prompts::Answer::No;
    w->View().BtnUserDel()->click();
    QCOMPARE(m_prompts->Texts().value(0),
             QString("Внимание! Учетная запись: petrov - будет удалена.\nПродолжить удаление?"));
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_USER WHERE USER_NAME = 'petrov'"),
             QString("2"));

    m_prompts->answers << Prompts::Answer::Yes;
    w->View().BtnUserDel()->click();
    QCOMPARE(Accounts(), QString("Бывший Сотрудник:former; Другой Человек:petrov"));
    QCOMPARE(w->View().EditUserName()->text(), QString()); // shown afresh: no account now
    QVERIFY(!w->View().BtnUserDel()->isEnabled());
}

void TestAccounts::credentialsWorkbook_data()
{
    QTest::addColumn<Prompts::Answer>("clear");
    QTest::addColumn<QString>("accounts");
    QTest::addColumn<QString>("added");

    // The workbook: a header, an empty row, Петров's new login, two new people.
    QTest::addRow("No keeps, updates and adds")
        << Prompts::Answer::No
        << "Бывший Сотрудник:former; Иванов Иван:ivanov; Новый Человек:novy; Петров Пётр:pp"
        << "добавлено новых - 2";
    QTest::addRow("Yes empties first")
        << Prompts::Answer::Yes << "Иванов Иван:ivanov; Новый Человек:novy; Петров Пётр:pp"
        << "добавлено новых - 3";
    QTest::addRow("Cancel stores nothing")
        << Prompts::Answer::Cancel << "Бывший Сотрудник:former; Петров Пётр:petrov" << "";
}

void TestAccounts::credentialsWorkbook()
{
    QFETCH(Prompts::Answer, clear);
    QFETCH(QString, accounts);
    QFETCH(QString, added);

    const QString file = WriteCsv("accounts.csv", "АТС;ФИО;Логин;Пароль\n"
                                                  ";;;\n"
                                                  "102;Петров Пётр;pp;п1\n"
                                                  "101;Иванов Иван;ivanov;и1\n"
                                                  "555;Новый Человек;novy;н1\n");
    auto w = OpenWindow();
    m_prompts->answers << clear;
    LoadCredentials(*w, file);

    QCOMPARE(m_prompts->Texts().value(0),
             QString("Таблица учетных данных пользователей содержит записи - 2.\n"
                     "Очистить перед загрузкой?"));
    QCOMPARE(Accounts(), accounts);
    if (added.isEmpty()) {
        QCOMPARE(m_prompts->asked.size(), 1);
        return;
    }
    QCOMPARE(m_prompts->asked.size(), 2);
    // The counts are the box's text; its caption is the program's, as every box's.
    QCOMPARE(m_prompts->asked[1].caption, Prompts::Caption());
    QVERIFY2(m_prompts->asked[1].text.startsWith(
                 "Файл учетных данных пользователей загружен.\nВсего записей   - 3\n" + added),
             qPrintable(m_prompts->asked[1].text));
    QCOMPARE(LogIn("novy", "н1"), 1);
    QCOMPARE(LogIn("pp", "п1"), 1);
    // Stored now, these accounts are no business of the next save: the directory's account
    // buffer stays as it was.
    QCOMPARE(w->MemDBTelPSW().RecordCount(), 0);
}

void TestAccounts::credentialsWorkbookFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xls") << "xls";
    QTest::newRow("xlsx") << "xlsx";
}

void TestAccounts::credentialsWorkbookFormats()
{
    // The same readers as the directory import; numbers typed as numbers come back as text.
    QFETCH(QString, format);
    const QString path = m_dir.filePath("accounts." + format);
    QProcess maker;
    maker.start("/usr/bin/python3", {QStringLiteral(VELM_WORKBOOK_MAKER), path});
    maker.write(R"({"format": ")" + format.toUtf8() + R"(", "sheets": [{"name": "Лист1", "cells": [
        {"r": 1, "c": 1, "v": "АТС"}, {"r": 1, "c": 2, "v": "ФИО"},
        {"r": 1, "c": 3, "v": "Логин"}, {"r": 1, "c": 4, "v": "Пароль"},
        {"r": 2, "c": 1, "v": 101}, {"r": 2, "c": 2, "v": "Иванов Иван"},
        {"r": 2, "c": 3, "v": "ivanov"}, {"r": 2, "c": 4, "v": 12345},
        {"r": 4, "c": 1, "v": 104}, {"r": 4, "c": 2, "v": " Сидоров Сидор "},
        {"r": 4, "c": 3, "v": "sidorov"}, {"r": 4, "c": 4, "v": "с1"}]}]})");
    maker.closeWriteChannel();
    QVERIFY(maker.waitForFinished(60000) && maker.exitCode() == 0);

    auto w = OpenWindow();
    m_prompts->answers << Prompts::Answer::No;
    LoadCredentials(*w, path);
    QVERIFY2(m_prompts->Texts().value(1).contains("добавлено новых - 2"), qPrintable(m_prompts->Texts().value(1)));
    QCOMPARE(LogIn("ivanov", "12345"), 1);
    QCOMPARE(LogIn("sidorov", "с1"), 1);
    QCOMPARE(m_root->GetMySQLQ1("SELECT TEL_IN FROM VELM_V2.VELM_USER WHERE USER_NAME = 'ivanov'"),
             QString("101"));
}

void TestAccounts::clientUniquenessMessage()
{
    // The client's page says it without naming the owner.
    auto app = TestDb::ConnectRoot(TAppData::Variant::Client);
    TMemData view;
    view.SetFields(XlsImport::AdminBookFields());
    app->GetMySQLGrid(view, "ORDER BY ID");
    TAccountEditor editor(*app, view);
    QVERIFY(view.Locate("name", "Иванов Иван"));
    editor.BtnUserOkClick("former", "x");
    QCOMPARE(m_prompts->Texts(), QStringList{"Внимание! Учетная запись: former - уже существует.\n"
                                             "Выберите другое имя пользователя."});
    QCOMPARE(Login("Иванов Иван"), QString());
}

void TestAccounts::credentialsWorkbookRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::addRow("five columns")
        << "101;Иванов Иван;ivanov;и1;лишнее\n"
        << "Таблица учетных данных пользователей должна содержать 4 колонки.\n"
           "Процедура загрузки отменена.";
    QTest::addRow("three columns") << "101;Иванов Иван;ivanov\n"
                                   << "Таблица учетных данных пользователей должна содержать 4 колонки.\n"
                                      "Процедура загрузки отменена.";
    QTest::addRow("header only") << "АТС;ФИО;Логин;Пароль\n\n"
                                 << "Файл не содержит учетных данных пользователей.\n"
                                    "Процедура загрузки отменена.";
}

void TestAccounts::credentialsWorkbookRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, message);

    auto w = OpenWindow();
    const QString before = Accounts();
    LoadCredentials(*w, WriteCsv("refused.csv", text));
    QCOMPARE(m_prompts->Texts(), QStringList{message});
    QCOMPARE(Accounts(), before);
}

void TestAccounts::failedCredentialsImportKeepsTheAccounts()
{
    // The third account cannot be stored: its internal number is too long for the column.
    m_root->Exec("ALTER TABLE VELM_V2.VELM_USER MODIFY TEL_IN VARCHAR(3)");
    const QString file = WriteCsv("accounts.csv", "101;Иванов Иван;ivanov;и1\n"
                                                  "104;Сидоров Сидор;sidorov;с1\n"
                                                  "55555;Новый Человек;novy;н1\n");
    auto w = OpenWindow();
    const QString before = Accounts();
    m_prompts->answers << Prompts::Answer::Yes; // empty the table first
    LoadCredentials(*w, file);
    QCOMPARE(m_prompts->asked.size(), 2); // the question, then the server's error
    QCOMPARE(m_prompts->asked[1].kind, Prompts::Kind::Error);
    QCOMPARE(Accounts(), before);
}

// A save stores the accounts of its own rows and touches no other: the accounts of people the
// workbook does not name stay (they could otherwise log in by number without a password).
void TestAccounts::saveStoresOnlyItsOwnAccounts()
{
    auto w = OpenWindow();
    TMemData& people = w->MemTel();
    TMemData& buffer = w->MemDBTelPSW();
    buffer.SetFields(XlsImport::AccountFields());
    const QStringList names = {"Иванов Иван", "Сидоров Сидор"};
    for (int i = 0; i < names.size(); ++i) {
        people.Append();
        people.SetValue("name", names[i]);
        people.SetValue("tel_in", QString::number(101 + 3 * i));
        people.Post();
        buffer.Append();
        buffer.SetValue("name", names[i]);
        buffer.SetValue("tel_in", QString::number(101 + 3 * i));
        buffer.SetValue("user_name", QString("u%1").arg(i));
        buffer.SetValue("user_psw", QString("p%1").arg(i));
        buffer.Post();
    }
    m_prompts->answers << Prompts::Answer::No; // add to the directory (LOAD+ does the same)
    w->Panel().isVelm();
    w->View().BtnSaveVELM()->click();
    QCOMPARE(Accounts(), QString("Бывший Сотрудник:former; Иванов Иван:u0; Петров Пётр:petrov; "
                                 "Сидоров Сидор:u1"));
    QCOMPARE(LogIn("u1", "p1"), 1);
    QCOMPARE(LogIn("petrov", "старый"), 1);
    QCOMPARE(w->Panel().Report().AccountsAdded, 2);

    // Saved again: the same accounts, changed in place; nobody else's.
    m_prompts->answers << Prompts::Answer::Yes;
    w->View().BtnSaveVELM()->click();
    QCOMPARE(LogIn("u0", "p0"), 1);
    QCOMPARE(Accounts(), QString("Бывший Сотрудник:former; Иванов Иван:u0; Петров Пётр:petrov; "
                                 "Сидоров Сидор:u1"));
}

// "X" throws the buffer away, its accounts with it: the next save stores none of them.
void TestAccounts::discardedBufferTakesItsAccounts()
{
    auto w = OpenWindow();
    const QString book = WriteCsv("book.csv", "Должность;ФИО;;;;;;;;;;АТС;;Логин;Пароль\n"
                                              "Инженер;Новый Человек;;;;;;;;;;555;;novy;н1\n");
    m_prompts->fileNames << book;
    w->View().BtnImport()->click();
    QCOMPARE(w->MemDBTelPSW().RecordCount(), 1);
    w->View().BtnDel()->click();
    QCOMPARE(w->MemDBTelPSW().RecordCount(), 0);
    w->MemTel().Append();
    w->MemTel().SetValue("name", QString("Другой Человек"));
    w->MemTel().Post();
    const QString before = Accounts();
    m_prompts->answers << Prompts::Answer::No;
    w->Panel().isVelm();
    w->View().BtnSaveVELM()->click();
    QCOMPARE(Accounts(), before);
}

// Rows the credentials workbook cannot store as they stand are refused one by one and said;
// the others go in. An empty password cell never blanks a stored password, and a password
// holding a caption's letters is a password.
void TestAccounts::credentialsRowsRefused()
{
    const QString file = WriteCsv("rows.csv", "АТС;ФИО;Логин;Пароль\n"
                                              "102;Петров Пётр;petrov;\n"
                                              "101;Иванов Иван;ivanov;Пароль123\n"
                                              "104;Сидоров Сидор;former;с1\n"
                                              "105;Длинный Логин;a_very_long_login_name_x;д1\n"
                                              "106;Второй Иванов;IVANOV;в1\n");
    auto w = OpenWindow();
    m_prompts->answers << Prompts::Answer::No;
    LoadCredentials(*w, file);
    QCOMPARE(m_prompts->asked.size(), 2);
    const QString said = m_prompts->asked[1].text;
    QVERIFY2(said.contains("Всего записей   - 5\nдобавлено новых - 1\nобновлено       - 1"), qPrintable(said));
    QVERIFY2(said.contains("Отклонено учетных записей: 3"), qPrintable(said));
    QVERIFY2(said.contains("строка 4: Сидоров Сидор, АТС 104: имя пользователя «former» уже у "
                           "Бывший Сотрудник, АТС 999"),
             qPrintable(said));
    QVERIFY2(said.contains("строка 5: Длинный Логин, АТС 105: имя пользователя «a_very_long_login_name_x» длиннее 20 знаков"),
             qPrintable(said));
    QVERIFY2(said.contains("строка 6: Второй Иванов, АТС 106: имя пользователя «IVANOV» уже дано в строке 3"),
             qPrintable(said));
    QCOMPARE(LogIn("petrov", "старый"), 1); // the empty cell kept the password
    QCOMPARE(LogIn("ivanov", "Пароль123"), 1);
    QCOMPARE(Accounts(), QString("Бывший Сотрудник:former; Иванов Иван:ivanov; Петров Пётр:petrov"));
}

void TestAccounts::oldDatabaseWidenedOnConnect()
{
    OldPasswordColumn();
    m_root->Exec("ALTER TABLE VELM_V2.VELM_BOOK MODIFY TITLE VARCHAR(50)");
    m_root->Exec("ALTER TABLE VELM_V2.VELM_BOOK DROP INDEX BK_DT1, ADD INDEX BK_DT1 (DATEOP1, ST)");
    const int accounts = m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_USER").toInt();
    auto w = OpenWindow();
    // The old programs' reversible passwords are taken out of that form at once, and said so.
    QCOMPARE(m_prompts->Texts().size(), 1);
    QVERIFY2(m_prompts->Texts().constFirst().contains(QString("(%1) сохранены как хэши argon2id").arg(accounts)),
             qPrintable(m_prompts->Texts().constFirst()));
    m_prompts->Clear();
    QCOMPARE(LogIn("petrov", "старый"), 1);
    // The clients' status read finds the numbers in its index again.
    QVERIFY(m_root->BookIndexHasColumn("BK_DT1", "TEL_IN"));
    auto width = [this](const char* table, const char* column) {
        return m_root->GetMySQLQ1("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                                  "WHERE TABLE_SCHEMA = 'VELM_V2' AND TABLE_NAME = ? AND COLUMN_NAME = ?",
                                  {QString(table), QString(column)});
    };
    QCOMPARE(width("VELM_USER", "USER_PSW"), QString::number(Accounts::kStoredWidth));
    QCOMPARE(width("VELM_BOOK", "TITLE"), QString("500"));

    Select(*w, "Иванов Иван");
    Type(w->View().EditUserName(), "ivanov");
    Type(w->View().EditPSW(), "Пароль-для-старой-БД");
    w->View().BtnUserOk()->click();
    QCOMPARE(m_prompts->Texts(), QStringList());
    QCOMPARE(LogIn("ivanov", "Пароль-для-старой-БД"), 1);
}

void TestAccounts::narrowColumnRefusedBeforeWriting()
{
    // An account of data only may not alter the table: nothing is written, and it says why.
    OldPasswordColumn();
    const QString accounts = Accounts();
    const QString book = m_root->GetMySQLQ1("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM VELM_V2.VELM_BOOK");
    TestDb::ConnectDataOnly(); // makes the account
    auto w = OpenWindow(TestDb::DataOnlyUser(), TestDb::DirectoryPassword());
    QVERIFY(w->MemDBTel().RecordCount() > 0);
    m_prompts->Clear(); // the account may not create the options table either

    Select(*w, "Иванов Иван"); // the editor
    Type(w->View().EditUserName(), "ivanov");
    Type(w->View().EditPSW(), "x");
    w->View().BtnUserOk()->click();
    QCOMPARE(m_prompts->Texts().value(0), Accounts::kNarrowColumnText);

    LoadCredentials(*w, WriteCsv("a.csv", "101;Иванов Иван;ivanov;и1\n")); // the workbook
    QCOMPARE(m_prompts->Texts().value(0), Accounts::kNarrowColumnText);

    m_prompts->Clear(); // a save with accounts leaves the directory too
    w->MemTel().Append();
    w->MemTel().SetValue("name", QString("Новый Человек"));
    w->MemTel().Post();
    w->MemDBTelPSW().Append();
    w->MemDBTelPSW().SetValue("name", QString("Новый Человек"));
    w->MemDBTelPSW().SetValue("user_psw", QString("x"));
    w->MemDBTelPSW().Post();
    m_prompts->answers << Prompts::Answer::Yes;
    w->Panel().isVelm();
    w->View().BtnSaveVELM()->click();
    QCOMPARE(m_prompts->Texts().value(1), Accounts::kNarrowColumnText);

    QCOMPARE(Accounts(), accounts);
    QCOMPARE(m_root->GetMySQLQ1("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM VELM_V2.VELM_BOOK"), book);
    QCOMPARE(m_root->GetMySQLQ1("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE "
                                "TABLE_SCHEMA = 'VELM_V2' AND TABLE_NAME = 'VELM_USER' AND "
                                "COLUMN_NAME = 'USER_PSW'"),
             QString("20"));
}

QTEST_MAIN(TestAccounts)
#include "TestAccounts.moc"
