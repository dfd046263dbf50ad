#pragma once

#include <optional>

#include <QtGlobal>

// Idle away: after the user's minutes without keyboard or mouse input, or while the session is
// locked, the own status becomes "away" (3, "Отключен") and returns to what it was at the first
// input. A status the user chose meanwhile is the user's: the return never overrides it. The
// caller looks at the session now and then (TIdleWatch) and hands each look in here, so that
// the rule is tested with made-up idle times and no clock.
class TIdleAway
{
public:
    static constexpr int kAway = 3;
    static constexpr int kDefaultMinutes = 10;

    // 0: never away by itself.
    void SetMinutes(int minutes);
    int Minutes() const { return m_minutes; }
    // The limit in seconds, finer than a user can choose: for the tests that run the program
    // itself and cannot wait minutes. Minutes() keeps the user's choice.
    void SetSeconds(int seconds);
    // One look at the session: milliseconds since the last input, whether the screen is
    // locked, and the own status now. The status to set, or none when it stays.
    std::optional<int> Look(qint64 idleMs, bool locked, int ownStatus);
    // The user chose a status: an away of ours ends without a return.
    void StatusChosen() { m_away = false; }
    bool Away() const { return m_away; }

private:
    int m_minutes = kDefaultMinutes;
    qint64 m_limitMs = qint64(kDefaultMinutes) * 60 * 1000; // 0: never away by itself
    bool m_away = false; // the away is ours, set by a look
    int m_before = 1;    // the status the away replaced
};
