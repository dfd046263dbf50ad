// What a person at any desk can do with the directory account's password, which every desk
// holds (its scramble in the configuration file hides nothing): tried against the private
// server on a database made by this program and on one made by the old programs and then put
// right by an administrator's connection. Every administrative change must be refused by the
// server itself; the desk's own work must go on; no switch or structure update may change an
// account's password or widen its rights.

#include "AdminPanel.h"
#include "DbError.h"
#include "Directory.h"
#include "MemData.h"
#include "Password.h"
#include "ScriptedPrompts.h"
#include "TestDb.h"
#include "XlsImport.h"

#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(TAppData::Variant)

namespace {
const QList<std::pair<QString, QString>> kPeople = {{"Начальников Борис", "100"},
                                                     {"Клерков Иван", "101"}};
const QList<TestDb::OldAccount> kAccounts = {{"Начальников Борис", "100", "boss", "Тайна'1"},
                                             {"Клерков Иван", "101", "clerk", "abcdefghijklmnopqrst"}};
} // namespace

class TestTakeover : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void deskCannotAdminister_data();
    void deskCannotAdminister();
    void deskWorkGoesOn_data();
    void deskWorkGoesOn();
    void oldDatabasePutRightOnce();
    void noActionChangesAnAccount_data();
    void noActionChangesAnAccount();

private:
    // The database of the row's kind ("new" or "old"), with kPeople and kAccounts.
    void MakeDatabase(const QString& kind);
    // An administration panel of the variant connected as user.
    struct Admin
    {
        std::unique_ptr<TAppData> app;
        TMemData memTel, memDBTel;
        std::unique_ptr<TAdminPanel> panel;
    };
    std::unique_ptr<Admin> Connect(TAppData::Variant variant, const QString& user,
                                   const QString& password);
    // What the server holds that a desk could change: every table's checksum, the tables of
    // VELM_V2, the server's accounts and the directory account's grants.
    QString Everything();

    std::unique_ptr<TAppData> m_root;
    QString m_unchanged; // the kind of database the last row left as it was made
};

void TestTakeover::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

std::unique_ptr<TestTakeover::Admin> TestTakeover::Connect(TAppData::Variant variant,
                                                           const QString& user,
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
    a->panel->EditUserRoot = user;
    a->panel->EditUserPSW = password;
    a->panel->BtnConnectClick();
    return a;
}

void TestTakeover::MakeDatabase(const QString& kind)
{
    if (kind == "new") {
        TestDb::CreateFullDatabase(*m_root);
        for (const auto& [name, telIn] : kPeople)
            m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN) VALUES (?, ?)", {name, telIn});
        for (const TestDb::OldAccount& a : kAccounts)
            m_root->AddUserAccount(a.Name, a.TelIn, a.UserName, a.Password);
    } else {
        TestDb::CreateOldProgramsDatabase(*m_root, kPeople, kAccounts);
        ScriptedPrompts prompts; // the update says what it did: not this test's matter
        Connect(TAppData::Variant::Admin, "root", TestDb::RootPassword());
    }
    m_root->GetOption(4, "/srv/velm/calls");
    m_root->GetOption(5, "1");
    m_root->Exec("INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, DATEOP, ST) VALUES ('100', '101', NOW(), 1)");
}

QString TestTakeover::Everything()
{
    QStringList all;
    QSqlQuery sums = m_root->Select("CHECKSUM TABLE VELM_V2.VELM_BOOK, VELM_V2.VELM_USER, "
                                    "VELM_V2.VELM_OPTIONS, VELM_V2.VELM_JOURNAL");
    while (sums.next())
        all << sums.value(0).toString() + '=' + sums.value(1).toString();
    all << m_root->GetMySQLQ1("SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME) FROM "
                              "information_schema.TABLES WHERE TABLE_SCHEMA = 'VELM_V2'");
    all << m_root->GetMySQLQ1("SELECT GROUP_CONCAT(CONCAT(User, '@', Host) ORDER BY User, Host) FROM mysql.user");
    for (const char* host : {"localhost", "%"}) {
        QSqlQuery grants = m_root->Select(QStringLiteral("SHOW GRANTS FOR 'VELM_V2'@'%1'").arg(QLatin1String(host)));
        while (grants.next())
            all << grants.value(0).toString();
    }
    return all.join('\n');
}

void TestTakeover::deskCannotAdminister_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("statement");
    const QList<std::pair<const char*, const char*>> takeovers = {
        {"take over a colleague's account by copying its password",
         "UPDATE VELM_V2.VELM_USER SET USER_PSW = (SELECT P FROM (SELECT USER_PSW AS P FROM "
         "VELM_V2.VELM_USER WHERE USER_NAME = 'boss') X) WHERE USER_NAME = 'clerk'"},
        {"add an account", "INSERT INTO VELM_V2.VELM_USER (NAME, USER_NAME, USER_PSW) VALUES ('x', 'x', '')"},
        {"delete the accounts", "DELETE FROM VELM_V2.VELM_USER"},
        {"point the call directory at one's own folder", "UPDATE VELM_V2.VELM_OPTIONS SET NAME = '/tmp/mine' WHERE NUM = 4"},
        {"allow export to everyone", "INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (20, '0')"},
        {"delete the options", "DELETE FROM VELM_V2.VELM_OPTIONS"},
        {"change a city number", "UPDATE VELM_V2.VELM_BOOK SET TEL_G = '+79990000000' WHERE TEL_IN = '100'"},
        {"move an internal number", "UPDATE VELM_V2.VELM_BOOK SET TEL_IN = '999' WHERE TEL_IN = '100'"},
        {"rename a person", "UPDATE VELM_V2.VELM_BOOK SET NAME = 'x'"},
        {"add a person", "INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN) VALUES ('x', '102')"},
        {"delete the directory", "DELETE FROM VELM_V2.VELM_BOOK"},
        {"empty the directory", "TRUNCATE TABLE VELM_V2.VELM_BOOK"},
        {"rewrite a request's number", "UPDATE VELM_V2.VELM_JOURNAL SET TEL_2 = '*72#9810449'"},
        {"write a request as handed over", "INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, DATEOP, ST) VALUES ('100', '200', NOW(), 1)"},
        {"delete the journal", "DELETE FROM VELM_V2.VELM_JOURNAL"},
        {"drop a table", "DROP TABLE VELM_V2.VELM_JOURNAL"},
        {"drop the database", "DROP DATABASE VELM_V2"},
        {"make a table", "CREATE TABLE VELM_V2.MINE (ID INT)"},
        {"change a table", "ALTER TABLE VELM_V2.VELM_BOOK ADD COLUMN MINE INT"},
        {"make a routine", "CREATE PROCEDURE VELM_V2.MINE() SELECT 1"},
        {"lock the directory", "LOCK TABLES VELM_V2.VELM_BOOK WRITE"},
        {"make a server account", "CREATE USER 'mine'@'%' IDENTIFIED BY 'x'"},
        {"grant itself everything", "GRANT ALL ON VELM_V2.* TO 'VELM_V2'@'%'"},
        {"read the server's accounts", "SELECT COUNT(*) FROM mysql.user"},
        {"write a file on the server", "SELECT 1 INTO OUTFILE '/tmp/velm-takeover'"},
    };
    for (const char* database : {"new", "old"})
        for (const auto& [what, statement] : takeovers)
            QTest::addRow("%s database: %s", database, what) << QString(database) << QString(statement);
}

void TestTakeover::deskCannotAdminister()
{
    QFETCH(QString, database);
    QFETCH(QString, statement);
    // Made once for all the rows of a kind: a refused statement leaves it as it was (what
    // each row checks), and a row that fails leaves it to be made again.
    if (m_unchanged != database)
        MakeDatabase(database);
    m_unchanged.clear();
    const QString before = Everything();
    auto desk = TestDb::ConnectDirectory();
    QVERIFY_THROWS_EXCEPTION(DbError, desk->Exec(statement));
    QCOMPARE(Everything(), before);
    m_unchanged = database;
}

void TestTakeover::deskWorkGoesOn_data()
{
    QTest::addColumn<QString>("database");
    QTest::addRow("new database") << "new";
    QTest::addRow("old database, put right") << "old";
}

// Everything a desk does works under the narrowed account: logging in (the old programs'
// passwords too), presence, calls, reading the directory, the options and the own journal.
void TestTakeover::deskWorkGoesOn()
{
    QFETCH(QString, database);
    m_unchanged.clear();
    MakeDatabase(database);
    auto desk = TestDb::ConnectDirectory();
    QCOMPARE(desk->UserInTel("clerk", "abcdefghijklmnopqrst"), 1);
    QCOMPARE(desk->UserInTel("boss", "тайна'1"), 0);
    QCOMPARE(desk->UserInTel("boss", "Тайна'1"), 1);
    QCOMPARE(desk->UserTelIn, "100");
    desk->OwnStatus = 2;
    desk->RefreshStatus();
    const auto fresh = desk->ReadFreshStatuses();
    QVERIFY(fresh.has_value());
    QCOMPARE(fresh->ByTelIn.value("100"), 2);
    QCOMPARE(desk->ReadOption(5), "1");
    QVERIFY(desk->AddRingRequest("101") > 0);
    QCOMPARE(desk->RingSt(2), 1);
    // The exchange desk, under the administrator's own account, hands the next one over.
    QTemporaryDir calls;
    auto exchange = TestDb::ConnectRoot(TAppData::Variant::Client);
    exchange->GetParamConfig("CALLDIR=" + QFile::encodeName(calls.path()));
    QVERIFY(exchange->PrepareCallDirectory());
    QVERIFY(desk->AddRingRequest("101") > 0);
    exchange->ScanRing();
    QCOMPARE(QDir(calls.filePath("IN")).entryList(QDir::Files).size(), 1);
    QCOMPARE(m_root->GetMySQLQ1("SELECT GROUP_CONCAT(ST ORDER BY ID) FROM VELM_V2.VELM_JOURNAL"), "1,2,1");
    TMemData book;
    book.SetFields(Directory::Fields());
    desk->LoadFromSQL(book, false);
    QCOMPARE(book.RecordCount(), 2);
}

void TestTakeover::oldDatabasePutRightOnce()
{
    TestDb::CreateOldProgramsDatabase(*m_root, kPeople,
                                      kAccounts + QList<TestDb::OldAccount>{{"Пустов Пётр", "", "empty", ""}});
    // The fault as found: any desk decodes every password, and may do anything.
    auto desk = TestDb::ConnectDirectory();
    QCOMPARE(desk->GetMySQLQ1("SELECT CONVERT(DECODE(USER_PSW, '') USING cp1251) FROM VELM_V2.VELM_USER WHERE USER_NAME = 'boss'"),
             "Тайна'1");
    QVERIFY(!m_root->DirectoryAccountExcess().isEmpty());
    QCOMPARE(desk->UserInTel("boss", "Тайна'1"), 1);

    ScriptedPrompts prompts;
    auto admin = Connect(TAppData::Variant::Admin, "root", TestDb::RootPassword());
    QCOMPARE(prompts.asked.size(), 1);
    const QString said = prompts.asked.first().text;
    QVERIFY2(said.contains("VELM_V2@%: SELECT, INSERT, UPDATE, DELETE ON *.*") &&
                 said.contains("VELM_V2@localhost: SELECT, INSERT, UPDATE, DELETE ON `VELM_V2`.*") &&
                 said.contains("(2) сохранены как хэши argon2id"),
             qPrintable(said));
    QCOMPARE(admin->panel->SecurityUpdate().PasswordsConverted, 2);
    QCOMPARE(m_root->DirectoryAccountExcess(), QStringList());
    // No reversible password is left; the empty one stays empty and opens with nothing.
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_USER WHERE COALESCE(USER_PSW, '') <> '' "
                                "AND USER_PSW NOT LIKE '$argon2id$%'"),
             "0");
    desk = TestDb::ConnectDirectory();
    QCOMPARE(desk->UserInTel("boss", "Тайна'1"), 1);
    QCOMPARE(desk->UserInTel("clerk", "abcdefghijklmnopqrst"), 1);
    QCOMPARE(desk->UserInTel("clerk", "abcdefghijklmnopqrs"), 0);
    QCOMPARE(desk->UserInTel("empty", ""), 1);

    // Said once: the next administrator's connection finds nothing to put right.
    prompts.Clear();
    Connect(TAppData::Variant::Client, "root", TestDb::RootPassword());
    QCOMPARE(prompts.Texts(), QStringList());
    // An older administration program grants the old rights again: the next connection
    // narrows them once more.
    m_root->Exec("GRANT SELECT, INSERT, UPDATE, DELETE ON *.* TO 'VELM_V2'@'%' IDENTIFIED BY " +
                 m_root->QuoteLiteral(TestDb::DirectoryPassword()));
    Connect(TAppData::Variant::Admin, "root", TestDb::RootPassword());
    QCOMPARE(prompts.asked.size(), 1);
    QCOMPARE(m_root->DirectoryAccountExcess(), QStringList());
}

void TestTakeover::noActionChangesAnAccount_data()
{
    QTest::addColumn<TAppData::Variant>("variant");
    QTest::addColumn<QString>("action");
    for (auto variant : {TAppData::Variant::Client, TAppData::Variant::Admin}) {
        const char* program = variant == TAppData::Variant::Client ? "exchange desk" : "velmadm";
        for (const char* action : {"call switch off and on", "create the database again",
                                   "structure update", "journal made anew"})
            QTest::addRow("%s: %s", program, action) << variant << QString(action);
    }
}

// The exchange desk (Velm as the administration program) works under the administrator's own
// account from its configuration, velmadm likewise. No switch, creation or structure update
// may give that account the desks' password, nor change the directory account an
// administrator rotated, narrowed further or bound to TLS.
void TestTakeover::noActionChangesAnAccount()
{
    QFETCH(TAppData::Variant, variant);
    QFETCH(QString, action);
    TestDb::CreateFullDatabase(*m_root);
    for (const char* host : {"localhost", "%"}) {
        const QString account = QStringLiteral("'velm_admin'@'%1'").arg(QLatin1String(host));
        m_root->Exec("DROP USER IF EXISTS " + account);
        m_root->Exec("CREATE USER " + account + " IDENTIFIED BY 'adm1n'");
        m_root->Exec("GRANT CREATE USER ON *.* TO " + account);
        m_root->Exec("GRANT SELECT ON mysql.* TO " + account);
        m_root->Exec("GRANT ALL ON VELM_V2.* TO " + account + " WITH GRANT OPTION");
    }
    auto dropAdmin = qScopeGuard([this] { m_root->Exec("DROP USER IF EXISTS 'velm_admin'@'localhost', 'velm_admin'@'%'"); });
    // The administrator rotated the desks' password, took the accounts' table from them and
    // bound the local account to TLS.
    m_root->Exec("ALTER USER 'VELM_V2'@'%' IDENTIFIED BY 'rotated'");
    m_root->Exec("REVOKE SELECT ON VELM_V2.VELM_USER FROM 'VELM_V2'@'%'");
    m_root->Exec("ALTER USER 'VELM_V2'@'localhost' REQUIRE SSL");
    auto accounts = [this] {
        QStringList all;
        for (const char* account : {"'velm_admin'@'%'", "'velm_admin'@'localhost'", "'VELM_V2'@'%'", "'VELM_V2'@'localhost'"}) {
            QSqlQuery lines = m_root->Select(QStringLiteral("SHOW CREATE USER %1").arg(QLatin1String(account)));
            while (lines.next())
                all << lines.value(0).toString();
            lines = m_root->Select(QStringLiteral("SHOW GRANTS FOR %1").arg(QLatin1String(account)));
            while (lines.next())
                all << lines.value(0).toString();
        }
        return all;
    };
    const QStringList before = accounts();

    ScriptedPrompts prompts;
    auto a = Connect(variant, "velm_admin", "adm1n");
    a->app->IsAdminProgram = variant == TAppData::Variant::Client;
    a->app->DbUserName = "velm_admin"; // as VelmAdm.config names it on the exchange desk
    QVERIFY(a->app->IsConnected());
    if (action == "journal made anew")
        m_root->Exec("DROP TABLE VELM_V2.VELM_JOURNAL");
    try {
        if (action == "call switch off and on" || action == "journal made anew") {
            a->panel->CBoxRingClick(false);
            a->panel->CBoxRingClick(true);
        } else if (action == "create the database again") {
            // velmadm reports the tables that are there already; the client says nothing.
            try {
                a->panel->CreateVELM(false);
            } catch (const DbError& e) {
                QVERIFY2(e.Text().contains("already exists"), qPrintable(e.Text()));
            }
        } else {
            a->app->SecureDatabase();
            a->app->UpdateBookStructure();
        }
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.Text()));
    }

    QStringList after = accounts();
    if (action == "journal made anew") {
        // A table made now gives the directory account its rights on it, and nothing more.
        const QStringList journal = after.filter("`VELM_JOURNAL`");
        QCOMPARE(journal.size(), 2);
        for (const QString& line : journal)
            QVERIFY2(line.startsWith("GRANT SELECT, INSERT (`DATEOP`, `TEL_1`, `TEL_2`), UPDATE (`ST`) ON `VELM_V2`.`VELM_JOURNAL`"),
                     qPrintable(line));
        for (const QString& line : journal)
            after.removeOne(line);
        QStringList expected = before;
        for (const QString& line : before.filter("`VELM_JOURNAL`"))
            expected.removeOne(line);
        QCOMPARE(after, expected);
    } else {
        QCOMPARE(after, before);
    }
    // The passwords as they were: the administrator's, and the desks' rotated one.
    TAppData check(TAppData::Variant::Admin);
    check.DoMySQLConnect("velm_admin", "adm1n", TestDb::Server());
    QVERIFY(check.IsConnected());
    check.DoMySQLConnect("velm_admin", TestDb::DirectoryPassword(), TestDb::Server());
    QVERIFY(!check.IsConnected());
    check.DoMySQLConnect("VELM_V2", "rotated", TestDb::Server());
    QVERIFY(check.IsConnected());
}

QTEST_GUILESS_MAIN(TestTakeover)
#include "TestTakeover.moc"
