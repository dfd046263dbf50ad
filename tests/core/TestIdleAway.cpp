// Idle away: made-up looks at the session, no clock.

#include "IdleAway.h"

#include <QtTest>

class TestIdleAway : public QObject
{
    Q_OBJECT
private slots:
    void looks_data();
    void looks();
    void secondsForTheProgramTests();
};

namespace {
constexpr qint64 kMin = 60 * 1000;
// One look: idle time, locked, the status the user chose just before it (0: none).
struct Step
{
    qint64 idleMs;
    bool locked;
    int chosen;
};
using Steps = QList<Step>;
} // namespace
Q_DECLARE_METATYPE(Steps)

void TestIdleAway::looks_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("start");  // the status before the first look
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QList<int>>("statuses"); // the status after each look

    QTest::addRow("idle for the minutes: away, back at the first input")
        << 10 << 1 << Steps{{9 * kMin, false, 0}, {10 * kMin, false, 0}, {15 * kMin, false, 0}, {200, false, 0}}
        << QList<int>{1, 3, 3, 1};
    QTest::addRow("busy comes back busy")
        << 10 << 2 << Steps{{11 * kMin, false, 0}, {0, false, 0}} << QList<int>{3, 2};
    QTest::addRow("locked screen: away at once, back only after unlocking")
        << 10 << 1 << Steps{{5000, true, 0}, {100, true, 0}, {100, false, 0}} << QList<int>{3, 3, 1};
    QTest::addRow("status chosen while away stays")
        << 10 << 1 << Steps{{11 * kMin, false, 0}, {0, false, 2}, {0, false, 0}}
        << QList<int>{3, 2, 2};
    QTest::addRow("away chosen by hand is not returned")
        << 10 << 3 << Steps{{11 * kMin, false, 0}, {0, false, 0}} << QList<int>{3, 3};
    QTest::addRow("away chosen by hand while idle-away: stays away")
        << 10 << 1 << Steps{{11 * kMin, false, 0}, {12 * kMin, false, 3}, {0, false, 0}}
        << QList<int>{3, 3, 3};
    QTest::addRow("0 minutes: never away, not even locked")
        << 0 << 1 << Steps{{600 * kMin, false, 0}, {10, true, 0}} << QList<int>{1, 1};
    QTest::addRow("1 minute") << 1 << 1 << Steps{{59'999, false, 0}, {60'000, false, 0}, {1, false, 0}}
                              << QList<int>{1, 3, 1};
}

void TestIdleAway::looks()
{
    QFETCH(int, minutes);
    QFETCH(int, start);
    QFETCH(Steps, steps);
    QFETCH(QList<int>, statuses);
    TIdleAway idle;
    idle.SetMinutes(minutes);
    int status = start;
    QList<int> seen;
    for (const Step& s : steps) {
        if (s.chosen != 0) {
            status = s.chosen;
            idle.StatusChosen();
        }
        if (const auto next = idle.Look(s.idleMs, s.locked, status))
            status = *next;
        seen << status;
    }
    QCOMPARE(seen, statuses);
}

// The limit in seconds that the tests running the program set: exact to the millisecond, and
// the user's minutes chosen afterwards take over again.
void TestIdleAway::secondsForTheProgramTests()
{
    TIdleAway idle;
    idle.SetMinutes(10);
    idle.SetSeconds(3);
    QCOMPARE(idle.Minutes(), 10); // the setting shown to the user is untouched
    QCOMPARE(idle.Look(2999, false, 1), std::nullopt);
    QCOMPARE(idle.Look(3000, false, 1), std::optional<int>(3));
    QCOMPARE(idle.Look(3500, false, 3), std::nullopt);
    QCOMPARE(idle.Look(10, false, 3), std::optional<int>(1));

    idle.SetMinutes(1);
    QCOMPARE(idle.Look(59'999, false, 1), std::nullopt);
    QCOMPARE(idle.Look(60'000, false, 1), std::optional<int>(3));
}

QTEST_GUILESS_MAIN(TestIdleAway)
#include "TestIdleAway.moc"
