// Presence between status reads: the details' "в сети", "отошёл 12 мин назад", "нет данных с
// 14:05", aged on the server's clock.

#include "Presence.h"

#include <QtTest>

class TestPresenceText : public QObject
{
    Q_OBJECT
private slots:
    void texts_data();
    void texts();
    void serverTimeCarriedOnWithoutRows();
    void lateOldReportChangesNothing();
    void rowsWithoutNumberByTheirId();
};

namespace {
using Reports = QList<QPair<int, int>>;
constexpr int kPeriod = 5;
// 14:05:30 of a day on this desk's clock, in the server's seconds.
const qint64 k1405 = QDateTime(QDate(2026, 12, 16), QTime(14, 5, 30)).toSecsSinceEpoch();

// One read in which the person of number 100 reported status at stamp, the server's time then
// being now.
TFreshStatuses Read(int status, qint64 stamp, qint64 now)
{
    TFreshStatuses read;
    read.ByTelIn.insert("100", status);
    read.StampByTelIn.insert("100", stamp);
    read.ServerNow = now;
    return read;
}

// A read in which only someone else reported: the server's time moves on.
TFreshStatuses Others(qint64 now)
{
    TFreshStatuses read;
    read.ByTelIn.insert("999", 1);
    read.StampByTelIn.insert("999", now);
    read.ServerNow = now;
    return read;
}
} // namespace

void TestPresenceText::texts_data()
{
    // Reads of (status, seconds after 14:05:30), then the server's time of the last read.
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<int>("now");
    QTest::addColumn<QString>("text");

    using R = Reports;
    QTest::addRow("online") << R{{1, 0}} << 0 << "в сети";
    QTest::addRow("busy") << R{{1, 0}, {2, 5}} << 5 << "занят";
    QTest::addRow("went away, seen to go") << R{{1, 0}, {3, 5}, {3, 725}} << 725
                                           << "отошёл 12 мин назад";
    QTest::addRow("went away under a minute ago") << R{{1, 0}, {3, 5}, {3, 64}} << 64 << "отошёл только что";
    QTest::addRow("away since before this desk looked") << R{{3, 0}, {3, 900}} << 900 << "отошёл";
    QTest::addRow("back from away") << R{{3, 0}, {1, 600}} << 600 << "в сети";
    QTest::addRow("three periods silent: still shown") << R{{1, 0}} << 3 * kPeriod << "в сети";
    QTest::addRow("a second more: no data since the last report")
        << R{{1, 0}} << 3 * kPeriod + 1 << "нет данных с 14:05";
    QTest::addRow("away and silent: no data, not away") << R{{1, 0}, {3, 5}} << 3600
                                                        << "нет данных с 14:05";
    QTest::addRow("silent since yesterday names the day")
        << R{{1, 0}} << 86400 << "нет данных с 16.12.2026 14:05";
}

void TestPresenceText::texts()
{
    QFETCH(Reports, reports);
    QFETCH(int, now);
    QFETCH(QString, text);
    TPresence presence;
    // This desk's clock stands still and far off: only the server's times count.
    const qint64 desk = 777;
    for (const auto& [status, at] : reports)
        presence.Take(Read(status, k1405 + at, k1405 + at), desk);
    presence.Take(Others(k1405 + now), desk);
    QCOMPARE(presence.Text("100", 0, kPeriod, desk), text);
    QCOMPARE(presence.Text("101", 0, kPeriod, desk), QString()); // never seen: nothing said
}

void TestPresenceText::serverTimeCarriedOnWithoutRows()
{
    // A read without any row (nobody reports, this desk without a row of its own) gives no
    // server time: the last one goes on by this desk's steady clock.
    TPresence presence;
    presence.Take(Read(1, k1405, k1405), 10'000);
    presence.Take(TFreshStatuses{}, 20'000);
    QCOMPARE(presence.ServerNow(20'000), k1405 + 10);
    QCOMPARE(presence.Text("100", 0, kPeriod, 20'000), "в сети");
    QCOMPARE(presence.Text("100", 0, kPeriod, 26'000), "нет данных с 14:05");
    // The next read with rows sets the server's time again, whatever the steady clock says.
    presence.Take(Read(1, k1405 + 100, k1405 + 100), 26'000);
    QCOMPARE(presence.ServerNow(26'000), k1405 + 100);
    QCOMPARE(presence.Text("100", 0, kPeriod, 26'000), "в сети");
}

void TestPresenceText::lateOldReportChangesNothing()
{
    // A save can carry an older report over beside the newest; it neither rolls the status
    // back nor restarts "since".
    TPresence presence;
    presence.Take(Read(1, k1405, k1405), 0);
    presence.Take(Read(3, k1405 + 60, k1405 + 60), 0);
    presence.Take(Read(1, k1405 + 30, k1405 + 180), 0);
    presence.Take(Read(3, k1405 + 180, k1405 + 180), 0);
    QCOMPARE(presence.Text("100", 0, kPeriod, 0), "отошёл 2 мин назад");
}

void TestPresenceText::rowsWithoutNumberByTheirId()
{
    TPresence presence;
    TFreshStatuses read;
    read.ById.insert(42, 2);
    read.StampById.insert(42, k1405);
    read.ServerNow = k1405;
    presence.Take(read, 0);
    QCOMPARE(presence.Text(QString(), 42, kPeriod, 0), "занят");
    QCOMPARE(presence.Text(QString(), 43, kPeriod, 0), QString());
    // A number decides before the id.
    QCOMPARE(presence.Text("42", 42, kPeriod, 0), QString());
}

QTEST_GUILESS_MAIN(TestPresenceText)
#include "TestPresenceText.moc"
