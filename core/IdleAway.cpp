#include "IdleAway.h"

void TIdleAway::SetMinutes(int minutes)
{
    m_minutes = qMax(0, minutes);
    m_limitMs = qint64(m_minutes) * 60 * 1000;
}

void TIdleAway::SetSeconds(int seconds)
{
    m_limitMs = qint64(qMax(0, seconds)) * 1000;
}

std::optional<int> TIdleAway::Look(qint64 idleMs, bool locked, int ownStatus)
{
    if (m_limitMs == 0 && !m_away)
        return std::nullopt;
    const qint64 limitMs = m_limitMs;
    if (m_away) {
        // The user chose another status while away: it stays.
        if (ownStatus != kAway) {
            m_away = false;
            return std::nullopt;
        }
        // The first input after the away (the idle time starts again) brings the status back;
        // a locked screen keeps it away, whatever the idle time.
        if (locked || (limitMs > 0 && idleMs >= limitMs))
            return std::nullopt;
        m_away = false;
        return m_before;
    }
    if (ownStatus == kAway || (!locked && idleMs < limitMs))
        return std::nullopt; // away by the user's own choice, or still at the desk
    m_away = true;
    m_before = ownStatus;
    return kAway;
}
