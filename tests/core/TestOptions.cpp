// The numbered options against the private MariaDB.

#include "DbError.h"
#include "TestDb.h"

#include <QtTest>

// Checks GetOption, which both reads and writes a numbered option: with a non-empty value it
// stores the value, without one it returns the stored text. m_client makes the calls under test,
// while m_root prepares rows and inspects the table, so a write is confirmed from a second
// connection. initTestCase has to open m_root first, because init uses it to create the database
// before each test function and each data row.
class TestOptions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void writeInsertsThenUpdates();
    void emptyTableReadsEmpty();
    void valuesStoredAsPassed_data();
    void valuesStoredAsPassed();
    void readDoesNotDisturbWalk();
    void missingTable();

private:
    QString Rows(int num);
    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<TAppData> m_client;
};

void TestOptions::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestOptions::init()
{
    TestDb::CreateFullDatabase(*m_root);
    // Options are written by an administrator's account; a desk's may only read them.
    m_client = TestDb::ConnectRoot(TAppData::Variant::Client);
}

QString TestOptions::Rows(int num)
{
    return m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_OPTIONS WHERE NUM = ?", {num});
}

void TestOptions::writeInsertsThenUpdates()
{
    QCOMPARE(m_client->GetOption(6, "9"), QString()); // a write answers nothing
    QCOMPARE(Rows(6), "1");
    QCOMPARE(m_client->GetOption(6), "9");
    QCOMPARE(m_client->GetOption(6, "0"), QString());
    QCOMPARE(Rows(6), "1");
    QCOMPARE(m_client->GetOption(6), "0");
    // Checked after one insert and one update of option 6, so neither path may leave DATEOP null.
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_OPTIONS WHERE DATEOP IS NULL"), "0");

    // An empty value reads and changes nothing: an option cannot be cleared.
    QCOMPARE(m_client->GetOption(6, QString()), "0");
    QCOMPARE(m_client->GetOption(6), "0");

    // Two rows of one number, as two programs writing at once can leave: both are updated.
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (1, '60'), (1, '70')");
    m_client->GetOption(1, "90");
    QCOMPARE(Rows(1), "2");
    QCOMPARE(m_root->GetMySQLQ1("SELECT GROUP_CONCAT(DISTINCT NAME) FROM VELM_V2.VELM_OPTIONS WHERE NUM = 1"), "90");
    QCOMPARE(Rows(6), "1"); // other numbers untouched
}

void TestOptions::emptyTableReadsEmpty()
{
    for (int num = 1; num <= 6; ++num)
        QCOMPARE(m_client->GetOption(num), QString());
    // A row whose NAME is NULL has to read the same as no row at all.
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, NULL)");
    QCOMPARE(m_client->GetOption(5), QString());
}

void TestOptions::valuesStoredAsPassed_data()
{
    QTest::addColumn<QString>("value");
    QTest::addRow("backslash path") << "C:\\Program Files\\Dialvo\\";
    QTest::addRow("UNC path") << "\\\\server\\calls";
    QTest::addRow("apostrophe") << "O'Brien's folder";
    QTest::addRow("cyrillic") << "Д:\\Звонки";
    QTest::addRow("blanks kept") << "  9 ";
}

void TestOptions::valuesStoredAsPassed()
{
    QFETCH(QString, value);
    m_client->GetOption(4, value);
    QCOMPARE(m_client->GetOption(4), value);
    // BINARY compares bytes, so a collation cannot hide a changed letter case or lost trailing
    // blanks: "  9" would not pass for "  9 ".
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_OPTIONS WHERE NUM = 4 AND NAME = BINARY CONVERT(? USING cp1251)", {value}), "1");
}

void TestOptions::readDoesNotDisturbWalk()
{
    m_client->GetOption(2, "15");
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME) VALUES ('a'), ('b')");
    // Leaves the shared query standing on "a", the first of two rows; if GetOption ran through
    // that same query, the next() below would not reach "b".
    QCOMPARE(m_client->GetMySQLQ("SELECT NAME FROM VELM_V2.VELM_BOOK ORDER BY NAME"), "a");
    QCOMPARE(m_client->GetOption(2), "15");
    QVERIFY(m_client->MySQLQ().next());
    QCOMPARE(m_client->MySQLQ().value(0).toString(), "b");
}

void TestOptions::missingTable()
{
    m_root->Exec("DROP TABLE VELM_V2.VELM_OPTIONS");
    // A read hides the missing table behind an empty text, whereas a write must throw, with the
    // server's code 1146 for an unknown table.
    QCOMPARE(m_client->GetOption(4), QString());
    try {
        m_client->GetOption(4, "x");
        QFAIL("writing into a missing table raised nothing");
    } catch (const DbError& e) {
        QCOMPARE(e.Code(), "1146");
    }
}

QTEST_GUILESS_MAIN(TestOptions)
#include "TestOptions.moc"
