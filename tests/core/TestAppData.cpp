// The data module against the private MariaDB: queries, errors, schema, rights, recovery.

#include "DbError.h"
#include "DbJob.h"
#include "MemData.h"
#include "ScriptedPrompts.h"
#include "TestDb.h"

#include <QSqlError>
#include <QtTest>

#include <atomic>
#include <memory>

using Variant = TAppData::Variant;

// Qt Test runs these slots in order: one root connection is opened for the whole run, and init
// rebuilds the database before each test function and each data row, so a test may drop tables or
// the database itself. The tests then drive TAppData through that connection or through further
// ones of their own, as a client, an administrator or the directory account. The root connection
// doubles as an outside observer that plants rows, kills connections and reads the server's own
// tables to confirm what happened.
class TestAppData : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void oneValueQueriesHideErrors();
    void directStatementsRaise();
    void creatingTablesTwice();
    void journalTakesTwentyDigits_data();
    void journalTakesTwentyDigits();
    void textRoundTrip_data();
    void textRoundTrip();
    void directoryAccountRights();
    void administratorWithTheGuidesRightsSuffices();
    void noAccountWithoutInstallationPassword();
    void recoversAfterKilledConnection();
    void jobSaysWhetherTheServerAnswered_data();
    void jobSaysWhetherTheServerAnswered();
    void cancelledJobCutsItsStatement();
    void administratorsGrid();
    void structureUpdates();
    void structureUpdateIndexesStatuses_data();
    void structureUpdateIndexesStatuses();

private:
    // Shared by the whole run and set in initTestCase, so init and the tests use it without a null
    // check. Tests that kill or block a connection open a separate one, because this one has to
    // stay usable for sending KILL and polling the server.
    std::unique_ptr<TAppData> m_root;
};

void TestAppData::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestAppData::init()
{
    // Runs again for each data row too. Tests count on its tables being empty: a fresh VELM_BOOK
    // must yield no name, and VELM_OPTIONS must hold exactly the rows a test adds.
    TestDb::CreateFullDatabase(*m_root);
}

// A syntax error, a missing table and an empty table all give the same empty text, so a caller of
// these queries cannot tell a failure from no data.
void TestAppData::oneValueQueriesHideErrors()
{
    // Created before the queries so that a message raised by one of them would be recorded in
    // asked.
    ScriptedPrompts prompts;
    QCOMPARE(m_root->GetMySQLQ(QStringLiteral("SELEKT 1")), QString());
    QCOMPARE(m_root->GetMySQLQ1(QStringLiteral("SELECT NAME FROM VELM_V2.NO_SUCH_TABLE")), QString());
    QCOMPARE(m_root->GetMySQLQ1(QStringLiteral("SELECT NAME FROM VELM_V2.VELM_BOOK")), QString());
    QVERIFY(prompts.asked.isEmpty());

    // The result set stays open for the caller's walk, and MySQLQ1 does not disturb it.
    m_root->Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_BOOK (NAME) VALUES ('a'),('b'),('c')"));
    QCOMPARE(m_root->GetMySQLQ(QStringLiteral("SELECT NAME FROM VELM_V2.VELM_BOOK ORDER BY NAME")), QStringLiteral("a"));
    // Run on purpose between opening the result set and walking it. Two names, b and c, sort after
    // a; had this query used the same result set, the walk below would lose its place.
    QCOMPARE(m_root->GetMySQLQ1(QStringLiteral("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK WHERE NAME > ?"), {QStringLiteral("a")}), QStringLiteral("2"));
    // GetMySQLQ has already stepped onto the first record, so it is read before next() is called.
    // Starting with next() would skip a and collect just b and c.
    QStringList walked{m_root->MySQLQ().value(0).toString()};
    while (m_root->MySQLQ().next())
        walked << m_root->MySQLQ().value(0).toString();
    QCOMPARE(walked, (QStringList{"a", "b", "c"}));
}

void TestAppData::directStatementsRaise()
{
    try {
        m_root->Exec(QStringLiteral("INSERT INTO VELM_V2.NO_SUCH_TABLE VALUES (1)"));
        // Reached when Exec returns normally. QFAIL records the failure and returns from the test,
        // so a missing exception cannot pass unnoticed.
        QFAIL("no error raised");
    } catch (const DbError& e) {
        // 1146 is the server's error number for a table that does not exist. Code() hands it over
        // as text, hence the string comparison.
        QCOMPARE(e.Code(), QStringLiteral("1146"));
        // Letter case is ignored because a server may fold table names to lower case, depending on
        // its settings.
        QVERIFY2(e.Text().contains(QStringLiteral("NO_SUCH_TABLE"), Qt::CaseInsensitive), qPrintable(e.Text()));
    }
}

// init has already made the tables, so these calls meet existing ones. The results differ by
// table: for the book and the users false means the table was already there, while the journal and
// the options report true even then.
void TestAppData::creatingTablesTwice()
{
    for (Variant v : {Variant::Client, Variant::Admin}) {
        auto data = TestDb::ConnectRoot(v);
        // Inserted before the create calls in both rounds. Two rounds leave two rows; if
        // CreateVELM_Options replaced the table, the final count would be 0.
        m_root->Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (1, '90')"));
        QVERIFY(!data->CreateVELM_Book());
        QVERIFY(!data->CreateVELM_Users());
        QVERIFY(data->CreateVELM_Journal());
        QVERIFY(data->CreateVELM_Options());
    }
    // The options kept their rows.
    QCOMPARE(m_root->GetMySQLQ1(QStringLiteral("SELECT COUNT(*) FROM VELM_V2.VELM_OPTIONS")), QStringLiteral("2"));
    // The tables are cp1251 as the other programs expect.
    QCOMPARE(m_root->GetMySQLQ1(QStringLiteral("SELECT TABLE_COLLATION FROM information_schema.TABLES WHERE TABLE_SCHEMA='VELM_V2' AND TABLE_NAME='VELM_BOOK'")),
             QStringLiteral("cp1251_general_ci"));
    QCOMPARE(m_root->GetMySQLQ1(QStringLiteral("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='VELM_V2' AND TABLE_NAME='VELM_USER' AND COLUMN_NAME='USER_PSW'")),
             QStringLiteral("128"));
}

void TestAppData::journalTakesTwentyDigits_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addRow("created by Velm") << Variant::Client;
    QTest::addRow("created by VelmAdm") << Variant::Admin;
}

void TestAppData::journalTakesTwentyDigits()
{
    QFETCH(Variant, variant);
    // Clears away the journal made by init, so that CreateVELM_Journal builds the table from the
    // chosen variant's own definition.
    TestDb::ResetDatabase(*m_root);
    auto data = TestDb::ConnectRoot(variant);
    QVERIFY(data->CreateVELM_Journal());
    // Twenty digits, more than a signed 64-bit integer can hold (its largest value is
    // 9223372036854775807), so the number is bound, stored and compared as text.
    const QString number = QStringLiteral("12345678901234567890");
    data->Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, DATEOP, ST) VALUES (?, ?, NOW(), 0)"),
               {QStringLiteral("123"), number});
    QCOMPARE(data->GetMySQLQ1(QStringLiteral("SELECT TEL_2 FROM VELM_V2.VELM_JOURNAL")), number);
    data->UpdateJournalStructure(); // the administrator's tab narrows it back to VARCHAR(20)
    // Twenty digits exactly fill VARCHAR(20), so narrowing the column must leave the number whole.
    QCOMPARE(data->GetMySQLQ1(QStringLiteral("SELECT TEL_2 FROM VELM_V2.VELM_JOURNAL")), number);
}

void TestAppData::textRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    // The rows hold characters with a meaning in SQL text, such as apostrophes, backslashes and
    // backquotes, along with Cyrillic. Bound parameters have to carry them through unchanged.
    QTest::addRow("apostrophe") << QStringLiteral("O'Брайен");
    QTest::addRow("backslash path") << QStringLiteral("C:\\Телефоны\\book.xls");
    QTest::addRow("quotes and tilde") << QStringLiteral("\"Рога\" ~ `копыта`");
    QTest::addRow("cyrillic both cases with Ё") << QStringLiteral("Ёлкин Фёдор ЁЖИК");
}

void TestAppData::textRoundTrip()
{
    QFETCH(QString, text);
    // The text goes into two columns: DEPT1 is searched with it and NAME is read back. That
    // exercises binding both in the stored values and in a WHERE condition.
    m_root->Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_BOOK (NAME, DEPT1) VALUES (?, ?)"), {text, text});
    QCOMPARE(m_root->GetMySQLQ(QStringLiteral("SELECT NAME FROM VELM_V2.VELM_BOOK WHERE DEPT1 = ?"), {text}), text);
    // Stored as cp1251 bytes, as the other programs read them.
    QCOMPARE(m_root->GetMySQLQ1(QStringLiteral("SELECT LENGTH(NAME) = CHAR_LENGTH(NAME) FROM VELM_V2.VELM_BOOK")), QStringLiteral("1"));
}

void TestAppData::noAccountWithoutInstallationPassword()
{
    TestDb::ResetDatabase(*m_root);
    auto admin = TestDb::ConnectRoot(Variant::Admin);
    // Has to be emptied before the create call below. The journal is still created without a
    // password, but no VELM_V2 account appears on the server.
    admin->DefaultDbPassword.clear();
    admin->CreateVELM_Journal();
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='VELM_V2' AND TABLE_NAME='VELM_JOURNAL'"), QStringLiteral("1"));
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM mysql.user WHERE User = 'VELM_V2'"), QStringLiteral("0"));
}

void TestAppData::directoryAccountRights()
{
    // What a desk does works; nothing else does, and nothing is granted beyond VELM_V2's tables.
    auto dir = TestDb::ConnectDirectory();
    QVERIFY(dir->IsConnected());
    m_root->Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN) VALUES ('x', '100')"));
    // Exec returns the number of rows changed, so 1 shows that the update was allowed and also
    // found its row.
    QCOMPARE(dir->Exec(QStringLiteral("UPDATE VELM_V2.VELM_BOOK SET ST = 2, DATEOP1 = NOW() WHERE TEL_IN = '100'")), 1);
    QCOMPARE(dir->GetMySQLQ(QStringLiteral("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK")), QStringLiteral("1"));
    // COUNT(*) gives a number whenever it may run, even for an empty table, so empty text here
    // means the server refused the read. GetMySQLQ hides that refusal, while the Exec calls below
    // raise it.
    QCOMPARE(dir->GetMySQLQ(QStringLiteral("SELECT COUNT(*) FROM mysql.user")), QString());
    QVERIFY_THROWS_EXCEPTION(DbError, dir->Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_BOOK (NAME) VALUES ('y')")));
    QVERIFY_THROWS_EXCEPTION(DbError, dir->Exec(QStringLiteral("DROP TABLE VELM_V2.VELM_BOOK")));
    // GRANTEE holds the account with its quotes, as in 'VELM_V2'@'%', so the doubled apostrophes
    // match the opening and closing quote around the name and the last % matches whatever host
    // follows. USAGE stands for no privilege and is left out. GROUP_CONCAT over no rows gives
    // NULL, which arrives as empty text.
    const QString grants = m_root->GetMySQLQ1(QStringLiteral("SELECT GROUP_CONCAT(PRIVILEGE_TYPE) FROM information_schema.USER_PRIVILEGES WHERE GRANTEE LIKE '''VELM_V2''%' AND PRIVILEGE_TYPE <> 'USAGE'"));
    QCOMPARE(grants, QString()); // nothing on *.*
    QCOMPARE(m_root->GetMySQLQ1(QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMA_PRIVILEGES WHERE GRANTEE LIKE '''VELM_V2''%'")),
             QStringLiteral("0")); // nor on all of VELM_V2
    QCOMPARE(m_root->DirectoryAccountExcess(), QStringList());
}

void TestAppData::administratorWithTheGuidesRightsSuffices()
{
    // The database administrator the guide tells to make for velmadm, with the rights it names
    // as enough: creating accounts, reading the server's accounts (to see what the directory
    // account holds), and everything on VELM_V2 with the right to grant it.
    m_root->Exec(QStringLiteral("DROP DATABASE IF EXISTS VELM_V2"));
    m_root->Exec(QStringLiteral("DROP USER IF EXISTS 'VELM_V2'@'localhost', 'VELM_V2'@'%'"));
    // The server picks an account by the host a client comes from, so both forms are made with the
    // same password and rights.
    for (const char* host : {"localhost", "%"}) {
        const QString account = QStringLiteral("'velm_admin'@'%1'").arg(QLatin1String(host));
        // A failure further down returns before the final DROP USER, so accounts left by an
        // interrupted run are removed first; CREATE USER would otherwise fail on them.
        m_root->Exec(QStringLiteral("DROP USER IF EXISTS ") + account);
        m_root->Exec(QStringLiteral("CREATE USER ") + account + QStringLiteral(" IDENTIFIED BY 'adm1n'"));
        // CREATE USER is a server-wide privilege and can be granted on *.* but not on a single
        // database.
        m_root->Exec(QStringLiteral("GRANT CREATE USER ON *.* TO ") + account);
        m_root->Exec(QStringLiteral("GRANT SELECT ON mysql.* TO ") + account);
        // The database does not exist at this point. The server accepts a grant on a name in
        // advance, and ALL includes the right to create the database that CreateVELM needs.
        m_root->Exec(QStringLiteral("GRANT ALL ON VELM_V2.* TO ") + account + QStringLiteral(" WITH GRANT OPTION"));
    }
    TAppData admin(Variant::Admin);
    // Set before CreateVELM, which makes the directory account; ConnectDirectory further down logs
    // in with that account.
    admin.DefaultDbPassword = TestDb::DirectoryPassword();
    admin.DoMySQLConnect(QStringLiteral("velm_admin"), QStringLiteral("adm1n"), TestDb::Server());
    // A right missing from the grants above surfaces as a DbError in one of these steps, and the
    // catch turns the server's text into the failure message.
    try {
        admin.CreateVELM();
        admin.UpdateBookStructure();
        // Again over a database and an account that are there already.
        admin.CreateVELM_Database();
        QVERIFY(!admin.SecureDatabase().Said());
        admin.Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN) VALUES ('x', '100')"));
        auto dir = TestDb::ConnectDirectory();
        QCOMPARE(dir->Exec(QStringLiteral("UPDATE VELM_V2.VELM_BOOK SET ST = 1, DATEOP1 = NOW() WHERE TEL_IN = '100'")), 1);
        QCOMPARE(dir->GetMySQLQ1(QStringLiteral("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK")), QStringLiteral("1"));
        // An older installation's directory account is narrowed under this account too.
        m_root->Exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON *.* TO 'VELM_V2'@'%'"));
        QCOMPARE(admin.SecureDatabase().Narrowed.size(), 1);
        QCOMPARE(admin.DirectoryAccountExcess(), QStringList());
        // TRUNCATE needs the DROP right on the table, as dropping the database does; both come
        // from the grant on VELM_V2.
        admin.Exec(QStringLiteral("TRUNCATE TABLE VELM_V2.VELM_BOOK"));
        admin.Exec(QStringLiteral("DROP DATABASE VELM_V2"));
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.Text()));
    }
    // SHOW DATABASES returns no row once the database is gone, which reads as empty text.
    QCOMPARE(m_root->GetMySQLQ1(QStringLiteral("SHOW DATABASES LIKE 'VELM_V2'")), QString());
    m_root->Exec(QStringLiteral("DROP USER 'velm_admin'@'localhost', 'velm_admin'@'%'"));
}

void TestAppData::recoversAfterKilledConnection()
{
    auto data = TestDb::ConnectRoot(Variant::Client);
    // CONNECTION_ID() is the number that KILL expects, and it changes with a new connection, so it
    // also serves below as proof that one was opened.
    const QString id = data->GetMySQLQ(QStringLiteral("SELECT CONNECTION_ID()"));
    QVERIFY(!id.isEmpty());
    m_root->Exec(QStringLiteral("KILL ?"), {id.toInt()});
    // The statement that meets the lost connection fails as it would...
    QVERIFY_THROWS_EXCEPTION(DbError, data->Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_BOOK (NAME) VALUES ('lost')")));
    // ...and the next one works on a fresh connection.
    data->Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_BOOK (NAME) VALUES ('next')"));
    // Just next is stored: the failed insert was not quietly repeated after reconnecting, which
    // would have left lost in the table as well.
    QCOMPARE(data->GetMySQLQ(QStringLiteral("SELECT GROUP_CONCAT(NAME) FROM VELM_V2.VELM_BOOK")), QStringLiteral("next"));
    QVERIFY(data->GetMySQLQ(QStringLiteral("SELECT CONNECTION_ID()")) != id);

    // A one-value query meeting a killed connection gives empty text, and the next one works.
    const QString id2 = data->GetMySQLQ(QStringLiteral("SELECT CONNECTION_ID()"));
    m_root->Exec(QStringLiteral("KILL ?"), {id2.toInt()});
    QCOMPARE(data->GetMySQLQ1(QStringLiteral("SELECT 7")), QString());
    QCOMPARE(data->GetMySQLQ1(QStringLiteral("SELECT 7")), QStringLiteral("7"));
}

void TestAppData::jobSaysWhetherTheServerAnswered_data()
{
    // The cases separate a failed statement from a silent server: an SQL error is still an answer,
    // while a connection cut under the statement is not. SLEEP(20) outlasts the 10 second wait in
    // the test, so that job cannot finish by itself in time.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("killed");
    QTest::addColumn<bool>("answered");
    QTest::addRow("work done") << "SELECT 1" << false << true;
    QTest::addRow("an error of the server") << "SELECT * FROM VELM_V2.NO_SUCH_TABLE" << false << true;
    QTest::addRow("connection lost under the statement") << "DO SLEEP(20)" << true << false;
}

// A job's work on its own connection: what the work raised is its error, and a connection
// that went away under it is a server that did not answer, said at once rather than after a
// reconnection.
void TestAppData::jobSaysWhetherTheServerAnswered()
{
    QFETCH(QString, statement);
    QFETCH(bool, killed);
    QFETCH(bool, answered);
    auto source = TestDb::ConnectRoot(Variant::Client);
    TDbJob job;
    // Attached before Start so that the signal cannot be missed.
    QSignalSpy finished(&job, &TDbJob::Finished);
    QVERIFY(job.Start(*source, [statement](TAppData& app) {
        app.Exec(statement);
        return QVariant(QStringLiteral("done"));
    }));
    QVERIFY(job.Busy());
    QVERIFY(!job.Start(*source, [](TAppData&) { return QVariant(); })); // one at a time
    if (killed) {
        QString id;
        // Polls until the server lists the statement as running, since killing earlier would hit
        // nothing. INFO must equal the whole statement, so this longer query does not find itself.
        // Until a row appears the text is empty, toInt() gives 0 and the wait goes on.
        QTRY_VERIFY((id = m_root->GetMySQLQ1(QStringLiteral(
                         "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO = ?"), {statement}))
                        .toInt() > 0);
        m_root->Exec(QStringLiteral("KILL ?"), {id.toInt()});
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY(!job.Busy());
    const auto result = finished.first().first().value<TDbJob::TResult>();
    QCOMPARE(result.Answered, answered);
    QVERIFY(!result.Refused);
    // The other two statements throw inside Exec, so the work does not reach its return: Value
    // stays null and Error carries the message.
    if (statement == QStringLiteral("SELECT 1")) {
        QCOMPARE(result.Value.toString(), QStringLiteral("done"));
        QVERIFY(result.Error.isEmpty());
    } else {
        QVERIFY(result.Value.isNull());
        QVERIFY2(!result.Error.isEmpty(), qPrintable(statement));
    }
}

// Given up while its statement waits for the server, a job's work ends at once: the
// statement is cut from the window's thread, and no connection is opened again.
void TestAppData::cancelledJobCutsItsStatement()
{
    auto source = TestDb::ConnectRoot(Variant::Client);
    QElapsedTimer clock;
    clock.start();
    // Shared ownership lets the work store its results even after the job object is gone. The
    // starting values mean not yet: -1 cannot be an elapsed time, and true makes the last check
    // fail unless the work really tried to reconnect and was refused.
    auto cutAfter = std::make_shared<std::atomic<qint64>>(-1);
    auto openedAgain = std::make_shared<std::atomic<bool>>(true);
    {
        TDbJob job;
        QSignalSpy finished(&job, &TDbJob::Finished);
        QVERIFY(job.Start(*source, [cutAfter, openedAgain, &clock](TAppData& app) {
            try {
                app.Exec(QStringLiteral("DO SLEEP(20)"));
            } catch (const DbError&) {
                cutAfter->store(clock.elapsed());
                // Tries to reconnect from inside the cancelled work, which must be refused;
                // otherwise a job given up could carry on with a fresh connection.
                openedAgain->store(app.OpenConnection());
                throw;
            }
            return QVariant();
        }));
        // Cancelling has to meet a statement already waiting on the server, so the test first
        // watches for it in the process list.
        QTRY_VERIFY(m_root->GetMySQLQ1(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                                      "WHERE INFO = 'DO SLEEP(20)'")) == QStringLiteral("1"));
        const qint64 cancelled = clock.elapsed();
        job.Cancel();
        // The job is free as soon as Cancel returns, without waiting for the work to wind down.
        QVERIFY(!job.Busy());
        QTRY_VERIFY_WITH_TIMEOUT(cutAfter->load() >= 0, 2000);
        // Measures from the cancel to the moment Exec threw. Cancelled at 150 ms and cut at 180 ms
        // gives 30, well under the limit of 500, whereas an uncut statement would take about 20
        // seconds.
        QVERIFY2(cutAfter->load() - cancelled < 500,
                 qPrintable(QString::number(cutAfter->load() - cancelled)));
        // Runs the event loop for a while so that a late Finished signal would have time to arrive
        // before its absence is checked.
        QTest::qWait(100);
        QVERIFY(finished.isEmpty()); // a job given up says nothing
    }
    // Read after the wait and after the job's destruction, because the work stores this value
    // later than cutAfter.
    QVERIFY(!openedAgain->load());
}

void TestAppData::administratorsGrid()
{
    ScriptedPrompts prompts;
    auto admin = TestDb::ConnectRoot(Variant::Admin);
    TMemData grid;
    grid.SetFields({{QStringLiteral("id"), FieldType::Integer}, {QStringLiteral("name"), FieldType::String, 100},
                    {QStringLiteral("tel_in"), FieldType::String, 10}, {QStringLiteral("dateop"), FieldType::DateTime}});
    grid.Append();
    grid.SetValue(1, QStringLiteral("stays"));
    grid.Post();

    admin->GetMySQLGrid(grid, QString()); // empty table: view unchanged
    QCOMPARE(grid.RecordCount(), 1);
    QCOMPARE(grid.AsString(1), QStringLiteral("stays"));

    // Inserted out of order, so the sorting must come from the ORDER BY text: by name the rows
    // become Адам, Борис, Яков, and record 2, counting from 0, carries the date.
    m_root->Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN, DATEOP) VALUES ('Яков','300','2011-03-02 10:05:07'),('Адам','100',NULL),('Борис','200',NULL)"));
    admin->GetMySQLGrid(grid, QStringLiteral("ORDER BY NAME"));
    QCOMPARE(grid.RecordCount(), 3);
    QCOMPARE(grid.ValueAt(0, 1).toString(), QStringLiteral("Адам"));
    QCOMPARE(grid.ValueAt(2, 3).toDateTime(), QDateTime(QDate(2011, 3, 2), QTime(10, 5, 7)));
    // The cursor returns to the record it was on.
    grid.SetRecNo(1);
    const int id = grid.AsInteger(QStringLiteral("id"));
    admin->GetMySQLGrid(grid, QStringLiteral("ORDER BY TEL_IN"));
    QCOMPARE(grid.AsInteger(QStringLiteral("id")), id);
    QCOMPARE(grid.AsString(QStringLiteral("tel_in")), QStringLiteral("200"));
    QVERIFY(prompts.asked.isEmpty());

    // A missing table, unlike an empty one, is reported: one message appears and the grid keeps
    // its three records.
    m_root->Exec(QStringLiteral("DROP TABLE VELM_V2.VELM_BOOK"));
    admin->GetMySQLGrid(grid, QString());
    QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("Ошибка доступа к данным телефонного справочника - шаг 2")});
    QCOMPARE(grid.RecordCount(), 3);
}

void TestAppData::structureUpdates()
{
    // Starts without the tables so that both create calls return true and produce the structure as
    // it is before the administrator's update.
    TestDb::ResetDatabase(*m_root);
    auto client = TestDb::ConnectRoot(Variant::Client);
    QVERIFY(client->CreateVELM_Book());
    QVERIFY(client->CreateVELM_Users());
    client->Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_BOOK (NAME) VALUES ('Ёлкина Анна')"));
    QVERIFY(!client->IsUnicode(QStringLiteral("VELM_BOOK")));
    // 300 characters are more than TITLE takes before the update, and the server refuses them
    // rather than cutting them. The same text must fit afterwards, through the client connection
    // that was open all along.
    const QString longTitle(300, QLatin1Char('T'));
    QVERIFY_THROWS_EXCEPTION(DbError, client->Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_BOOK (TITLE) VALUES (?)"), {longTitle}));
    auto admin = TestDb::ConnectRoot(Variant::Admin);
    admin->UpdateBookStructure();
    client->Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_BOOK (TITLE) VALUES (?)"), {longTitle});
    QCOMPARE(client->GetMySQLQ(QStringLiteral("SELECT TITLE FROM VELM_V2.VELM_BOOK WHERE TITLE IS NOT NULL")), longTitle);
    // Any alphabet now, in both tables; what was there keeps its letters and compares
    // without regard to letter case as before.
    QVERIFY(client->IsUnicode(QStringLiteral("VELM_BOOK")) && client->IsUnicode(QStringLiteral("VELM_USER")));
    // Ø, ü and 李 do not exist in cp1251, so they come back intact only if the columns really store
    // Unicode.
    const QString foreign = QStringLiteral("Øystein Müller 李");
    client->Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_USER (NAME, USER_NAME) VALUES (?, ?)"), {foreign, foreign});
    QCOMPARE(client->GetMySQLQ(QStringLiteral("SELECT USER_NAME FROM VELM_V2.VELM_USER")), foreign);
    QCOMPARE(client->GetMySQLQ(QStringLiteral("SELECT NAME FROM VELM_V2.VELM_BOOK WHERE NAME = 'ЁЛКИНА АННА'")),
             QStringLiteral("Ёлкина Анна"));
}

void TestAppData::structureUpdateIndexesStatuses_data()
{
    QTest::addColumn<QString>("columns"); // BK_DT1 as an older program made it
    QTest::addRow("on DATEOP1 alone") << "DATEOP1";
    QTest::addRow("on DATEOP1 and ST, without the number") << "DATEOP1, ST";
}

void TestAppData::structureUpdateIndexesStatuses()
{
    QFETCH(QString, columns);
    const QString bk = QStringLiteral("BK_DT1");
    const QString st = QStringLiteral("ST");
    const QString telIn = QStringLiteral("TEL_IN");
    // A new database has the status columns' index from the start.
    QVERIFY(m_root->BookIndexHasColumn(bk, st));
    QVERIFY(m_root->BookIndexHasColumn(bk, telIn));

    // A directory table as older programs made it, with rows.
    m_root->Exec(QStringLiteral("ALTER TABLE VELM_V2.VELM_BOOK DROP INDEX BK_DT1, ADD INDEX BK_DT1 (%1)").arg(columns));
    m_root->Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_BOOK (NAME, ST, DATEOP1) VALUES ('Адам', 2, NOW()), ('Борис', 0, NULL)"));
    QVERIFY(m_root->BookIndexHasColumn(bk, QStringLiteral("DATEOP1")));
    // TEL_IN is the column missing in both data rows; ST is already present in the second.
    QVERIFY(!m_root->BookIndexHasColumn(bk, telIn));

    auto admin = TestDb::ConnectRoot(Variant::Admin);
    admin->UpdateBookStructure();
    QVERIFY(m_root->BookIndexHasColumn(bk, QStringLiteral("DATEOP1")));
    QVERIFY(m_root->BookIndexHasColumn(bk, st));
    QVERIFY(m_root->BookIndexHasColumn(bk, telIn));
    // Both rows planted before the update must survive the rebuilding of the index.
    QCOMPARE(m_root->GetMySQLQ1(QStringLiteral("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK")), QStringLiteral("2"));
    // Pressed again, the update leaves the index alone and does not fail.
    QVERIFY_THROWS_NO_EXCEPTION(admin->UpdateBookStructure());
    // BookIndexHasColumn tells whether a column is in the index but not where. Sorting by
    // SEQ_IN_INDEX checks the exact order, which decides what searches the index can serve, and
    // shows that the second update added nothing.
    QCOMPARE(m_root->GetMySQLQ1(QStringLiteral("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM information_schema.STATISTICS "
                                               "WHERE TABLE_SCHEMA = 'VELM_V2' AND TABLE_NAME = 'VELM_BOOK' AND INDEX_NAME = 'BK_DT1'")),
             QStringLiteral("DATEOP1,ST,TEL_IN"));
}

// Starts the tests without a window system but with an event loop, which the job tests need for
// their signals and timed waits.
QTEST_GUILESS_MAIN(TestAppData)
#include "TestAppData.moc"
