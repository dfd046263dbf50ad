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
    void statusesBelongToNumbers();
    void accountWithoutNumberFollowsItsRowThroughSave();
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
    TFreshStatuses expected;
    if (fresh)
        expected.ByTelIn.insert("100", 3);
    QCOMPARE(*statuses, expected);
    QVERIFY(id > 0);
}

void TestStatus::ownRows_data()
{
    QTest::addColumn<int>("identKind");
    QTest::addColumn<QString>("loginName");
    QTest::addColumn<QString>("userTelIn");
    QTest::addColumn<QString>("bookRow"); // name of the row UserBookId points to, or empty
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("read");    // the statuses read back, by person

    QTest::addRow("two people sharing a number both turn busy")
        << 1 << "100" << "" << "" << QStringList{"Андреев", "Борисов"} << "100=2";
    QTest::addRow("account with a number") << 2 << "petrov" << "200" << "Андреев" << QStringList{"Петров"} << "200=2";
    QTest::addRow("account without a number: its directory row")
        << 2 << "nonum" << "" << "Безномерный" << QStringList{"Безномерный"} << "#Безномерный=2";
    QTest::addRow("account without a number whose row has one: by the row's number")
        << 2 << "nonum" << "" << "Петров" << QStringList{"Петров"} << "200=2";
    QTest::addRow("account with neither") << 2 << "ghost" << "" << "" << QStringList{} << "";
    QTest::addRow("guest") << 1 << "VELM_V2" << "" << "" << QStringList{} << "";
    QTest::addRow("started with parameters, no identification") << 1 << "" << "" << "" << QStringList{} << "";
    QTest::addRow("unknown kind") << 0 << "100" << "200" << "Петров" << QStringList{} << "";
}

void TestStatus::ownRows()
{
    QFETCH(int, identKind);
    QFETCH(QString, loginName);
    QFETCH(QString, userTelIn);
    QFETCH(QString, bookRow);
    QFETCH(QStringList, written);
    QFETCH(QString, read);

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

    const auto statuses = m_client->ReadFreshStatuses();
    QVERIFY(statuses.has_value());
    QStringList got;
    for (auto it = statuses->ByTelIn.cbegin(); it != statuses->ByTelIn.cend(); ++it)
        got << it.key() + "=" + QString::number(it.value());
    for (auto it = statuses->ById.cbegin(); it != statuses->ById.cend(); ++it)
        got << "#" + ids.key(it.key()) + "=" + QString::number(it.value());
    QCOMPARE(got.join(","), read);
    // The user's own report is told apart from the others' (the start's active-elsewhere
    // check compares it), and asked for alone it is the same one.
    QCOMPARE(statuses->Own.has_value(), !written.isEmpty());
    if (statuses->Own) {
        QCOMPARE(statuses->Own->Key, m_client->OwnStatusKey());
        QCOMPARE(statuses->Own->Status, 2);
        QCOMPARE(m_client->FreshOwnReport(), statuses->Own);
    } else {
        QVERIFY(!m_client->FreshOwnReport());
    }
    // Nothing else was touched, not even with an old time.
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK WHERE DATEOP1 IS NOT NULL OR ST <> 0"),
             QString::number(written.size()));
}

void TestStatus::statusesBelongToNumbers()
{
    // A save carries a report over to the new rows of the number beside a newer one written
    // since: the newest report of a number is its status.
    const int shared1 = AddPerson("Андреев", "100");
    const int shared2 = AddPerson("Борисов", "100");
    const int without = AddPerson("Безномерный", QVariant());
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET ST = 3, DATEOP1 = NOW() - INTERVAL 3 SECOND WHERE ID = ?", {shared1});
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET ST = 2, DATEOP1 = NOW() WHERE ID = ?", {shared2});
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET ST = 1, DATEOP1 = NOW() WHERE ID = ?", {without});
    const auto statuses = m_client->ReadFreshStatuses();
    QVERIFY(statuses.has_value());
    QCOMPARE(statuses->ByTelIn, (QHash<QString, int>{{"100", 2}}));
    QCOMPARE(statuses->ById, (QHash<int, int>{{without, 1}}));
    QVERIFY(!statuses->Own); // nobody identified
}

void TestStatus::accountWithoutNumberFollowsItsRowThroughSave()
{
    // An account without a number reports into its directory row by id. A save replaces every
    // row, ids included: the heartbeat then finds the row of the account's name again instead
    // of writing into a row that is gone for the rest of the run.
    const int before = AddPerson("Безномерный", QVariant());
    AddPerson("Петров", "200");
    m_client->IdentKind = 2;
    m_client->LoginName = "nonum";
    m_client->UserFullName = "Безномерный";
    m_client->UserBookId = before;
    m_client->OwnStatus = 2;
    m_client->RefreshStatus();
    QCOMPARE(m_root->GetMySQLQ1("SELECT ST FROM VELM_V2.VELM_BOOK WHERE ID = ?", {before}), QStringLiteral("2"));

    // The directory account's save: the new rows, then the old ones deleted.
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN) SELECT NAME, TEL_IN FROM VELM_V2.VELM_BOOK ORDER BY ID");
    m_root->Exec("DELETE FROM VELM_V2.VELM_BOOK WHERE ID <= ?", {before + 1});
    const int after = m_root->GetMySQLQ1("SELECT ID FROM VELM_V2.VELM_BOOK WHERE NAME = 'Безномерный'").toInt();
    QVERIFY(after > before + 1);

    m_client->OwnStatus = 3;
    m_client->RefreshStatus();
    QCOMPARE(m_root->GetMySQLQ1("SELECT ST FROM VELM_V2.VELM_BOOK WHERE ID = ? AND DATEOP1 >= NOW() - INTERVAL 5 SECOND",
                                {after}),
             QStringLiteral("3"));
    QCOMPARE(m_client->UserBookId, after);
    // The next reports of the same second change nothing and find the same row.
    m_client->RefreshStatus();
    m_client->RefreshStatus();
    QCOMPARE(m_client->UserBookId, after);
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK WHERE ST <> 0"), QStringLiteral("1"));
}

void TestStatus::noDataIsNotEmpty()
{
    const auto empty = m_client->ReadFreshStatuses();
    QVERIFY(empty.has_value());
    QCOMPARE(*empty, TFreshStatuses{});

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
    // Answered from the index alone (it holds ST and TEL_IN, and the key ID), not by visiting
    // each row.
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
