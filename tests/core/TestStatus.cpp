// Presence statuses against the private MariaDB. The session clock of the client's connection is
// frozen (SET timestamp), so that reports of a given age are exact without waiting.

#include "DbError.h"
#include "TestDb.h"

#include <QSqlRecord>
#include <QtTest>

class TestStatus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void freshnessWindow_data();
    void freshnessWindow();
    void ownRows_data();
    void ownRows();
    void noDataIsNotEmpty();
    void readUsesDateIndex();

private:
    int AddPerson(const QString& name, const QVariant& telIn);
    void FreezeClock(const QString& now);
    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<TAppData> m_client;
};

void TestStatus::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestStatus::init()
{
    TestDb::CreateFullDatabase(*m_root);
    m_client = TestDb::ConnectDirectory();
    m_client->StatusPeriod = 5;
}

int TestStatus::AddPerson(const QString& name, const QVariant& telIn)
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN) VALUES (?, ?)", {name, telIn});
    return m_root->GetMySQLQ1("SELECT MAX(ID) FROM VELM_V2.VELM_BOOK").toInt();
}

void TestStatus::FreezeClock(const QString& now)
{
    m_client->Exec("SET timestamp = UNIX_TIMESTAMP(?)", {now});
}

void TestStatus::freshnessWindow_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("age"); // seconds before the reading's NOW()
    QTest::addColumn<bool>("fresh");
    QTest::addRow("just now") << 5 << 0 << true;
    QTest::addRow("exactly the period old") << 5 << 5 << true;
    QTest::addRow("one second older") << 5 << 6 << false;
    QTest::addRow("written before midnight, read after it") << 5 << 4 << true;
    QTest::addRow("yesterday at the same time") << 5 << 86400 << false;
    QTest::addRow("one second in the future") << 5 << -1 << false;
    QTest::addRow("period 0, same second") << 0 << 0 << true;
    QTest::addRow("period 0, one second old") << 0 << 1 << false;
}

void TestStatus::freshnessWindow()
{
    QFETCH(int, period);
    QFETCH(int, age);
    QFETCH(bool, fresh);
    const int id = AddPerson("Иванов", "100");
    AddPerson("Никогда", "101"); // never reported: DATEOP1 NULL
    FreezeClock("2026-03-02 00:00:02"); // two seconds after midnight
    m_client->Exec("UPDATE VELM_V2.VELM_BOOK SET ST = 3, DATEOP1 = NOW() - INTERVAL ? SECOND WHERE ID = ?",
                   {age, id});
    m_client->StatusPeriod = period;
    const auto statuses = m_client->ReadFreshStatuses();
    QVERIFY(statuses.has_value());
    QHash<int, int> expected;
    if (fresh)
        expected.insert(id, 3);
    QCOMPARE(*statuses, expected);
}

void TestStatus::ownRows_data()
{
    QTest::addColumn<int>("identKind");
    QTest::addColumn<QString>("loginName");
    QTest::addColumn<QString>("userTelIn");
    QTest::addColumn<QString>("bookRow"); // name of the row UserBookId points to, or empty
    QTest::addColumn<QStringList>("written");

    QTest::addRow("two people sharing a number both turn busy")
        << 1 << "100" << "" << "" << QStringList{"Андреев", "Борисов"};
    QTest::addRow("account with a number") << 2 << "petrov" << "200" << "Андреев" << QStringList{"Петров"};
    QTest::addRow("account without a number: its directory row")
        << 2 << "nonum" << "" << "Безномерный" << QStringList{"Безномерный"};
    QTest::addRow("account with neither") << 2 << "ghost" << "" << "" << QStringList{};
    QTest::addRow("guest") << 1 << "VELM_V2" << "" << "" << QStringList{};
    QTest::addRow("started with parameters, no identification") << 1 << "" << "" << "" << QStringList{};
    QTest::addRow("unknown kind") << 0 << "100" << "200" << "Петров" << QStringList{};
}

void TestStatus::ownRows()
{
    QFETCH(int, identKind);
    QFETCH(QString, loginName);
    QFETCH(QString, userTelIn);
    QFETCH(QString, bookRow);
    QFETCH(QStringList, written);

    QHash<QString, int> ids;
    ids["Андреев"] = AddPerson("Андреев", "100");
    ids["Борисов"] = AddPerson("Борисов", "100");
    ids["Петров"] = AddPerson("Петров", "200");
    ids["Безномерный"] = AddPerson("Безномерный", QVariant());
    m_client->IdentKind = identKind;
    m_client->LoginName = loginName;
    m_client->UserTelIn = userTelIn;
    m_client->UserBookId = bookRow.isEmpty() ? 0 : ids.value(bookRow);
    m_client->OwnStatus = 2;

    m_client->RefreshStatus();

    QHash<int, int> expected;
    for (const QString& name : written)
        expected.insert(ids.value(name), 2);
    QCOMPARE(m_client->ReadFreshStatuses().value_or(QHash<int, int>{{-1, -1}}), expected);
    // Nothing else was touched, not even with an old time.
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK WHERE DATEOP1 IS NOT NULL OR ST <> 0"),
             QString::number(written.size()));
}

void TestStatus::noDataIsNotEmpty()
{
    const auto empty = m_client->ReadFreshStatuses();
    QVERIFY(empty.has_value());
    QVERIFY(empty->isEmpty());

    m_root->Exec("DROP TABLE VELM_V2.VELM_BOOK");
    QVERIFY(!m_client->ReadFreshStatuses().has_value());
    m_client->IdentKind = 1;
    m_client->LoginName = "100";
    QVERIFY_THROWS_NO_EXCEPTION(m_client->RefreshStatus()); // swallowed: the next period tries again
    // The failed write leaves the reading as it was: no data, not an empty list of statuses.
    QVERIFY(!m_client->ReadFreshStatuses().has_value());
}

void TestStatus::readUsesDateIndex()
{
    // Enough rows that a scan of the whole table would cost the server more than the index.
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN, ST, DATEOP1) "
                 "SELECT CONCAT('Человек ', seq), seq, 1, NOW() - INTERVAL seq MINUTE FROM VELM_V2.seq_1_to_3000");
    m_root->Exec("ANALYZE TABLE VELM_V2.VELM_BOOK");

    QSqlQuery plan = m_client->Select("EXPLAIN " + TAppData::FreshStatusStatement(), {m_client->StatusPeriod});
    QVERIFY(plan.next());
    const QSqlRecord r = plan.record();
    const QString key = plan.value(r.indexOf("key")).toString();
    const QString type = plan.value(r.indexOf("type")).toString();
    QVERIFY2(key == "BK_DT1" && type == "range", qPrintable(type + " on " + key));
    // Answered from the index alone (it holds ST, and the key ID), not by visiting each row.
    const QString extra = plan.value(r.indexOf("Extra")).toString();
    QVERIFY2(extra.contains("Using index") && !extra.contains("Using index condition"), qPrintable(extra));

    // And the read itself touches only the fresh rows, not the whole table.
    auto handlerReads = [&] {
        QSqlQuery s = m_client->Select("SELECT SUM(VARIABLE_VALUE) FROM information_schema.SESSION_STATUS "
                                       "WHERE VARIABLE_NAME IN ('HANDLER_READ_RND_NEXT', 'HANDLER_READ_NEXT', 'HANDLER_READ_KEY')");
        return s.next() ? s.value(0).toLongLong() : -1;
    };
    const qlonglong before = handlerReads();
    const auto statuses = m_client->ReadFreshStatuses();
    const qlonglong reads = handlerReads() - before;
    QVERIFY(statuses.has_value());
    QVERIFY2(reads < 1000, qPrintable(QString::number(reads)));
}

QTEST_GUILESS_MAIN(TestStatus)
#include "TestStatus.moc"
