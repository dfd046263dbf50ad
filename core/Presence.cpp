/*
 * Keeps the last known report of each person and words it as a details line. Take feeds a read's
 * rows through Note into two tables, by internal number and by row id; Text looks a person up in
 * one of them and TextOf chooses the words. Ages are measured against ServerNow, so Take and Text
 * must be given readings of the same steady clock.
 */
#include "Presence.h"

#include <QDateTime>

void TPresence::Note(TEntry& entry, bool known, int status, qint64 stamp)
{
    // An equal stamp passes, so a changed status carrying the same second is still taken.
    if (known && stamp < entry.Stamp)
        return; // an older report read late says nothing new
    if (!known || entry.Status != status) {
        // A first report may find the status long under way, so its start counts as unseen and no
        // duration is shown.
        entry.SinceSeen = known;
        entry.Since = stamp;
        entry.Status = status;
    }
    entry.Stamp = stamp;
}

void TPresence::Take(const TFreshStatuses& read, qint64 monotonicMs)
{
    if (read.ServerNow > 0) {
        m_serverAt = read.ServerNow;
        m_monotonicAt = monotonicMs;
    }
    for (auto it = read.ByTelIn.cbegin(); it != read.ByTelIn.cend(); ++it) {
        // Asked before operator[] below, which inserts an empty entry and would make everyone look
        // known.
        const bool known = m_byTelIn.contains(it.key());
        Note(m_byTelIn[it.key()], known, it.value(), read.StampByTelIn.value(it.key()));
    }
    for (auto it = read.ById.cbegin(); it != read.ById.cend(); ++it) {
        const bool known = m_byId.contains(it.key());
        Note(m_byId[it.key()], known, it.value(), read.StampById.value(it.key()));
    }
}

qint64 TPresence::ServerNow(qint64 monotonicMs) const
{
    if (m_serverAt == 0)
        return 0;
    // With server time 1000 read at 5000 ms, a call at 65500 ms gives 1000 + 60 = 1060.
    return m_serverAt + (monotonicMs - m_monotonicAt) / 1000;
}

QString TPresence::TextOf(const TEntry& e, int periodSeconds, qint64 now) const
{
    // With a 60-second period a report exactly 180 seconds old still shows its status; at 181 it
    // is stale.
    if (now - e.Stamp > qint64(kStalePeriods) * periodSeconds) {
        // The time as this desk's clock shows times, of the server's instant; a report of
        // another day names its day.
        const QDateTime last = QDateTime::fromSecsSinceEpoch(e.Stamp);
        const QDateTime today = QDateTime::fromSecsSinceEpoch(now);
        const QString format = last.date() == today.date() ? QStringLiteral("HH:mm")
                                                           : QStringLiteral("dd.MM.yyyy HH:mm");
        return QStringLiteral("нет данных с ") + last.toString(format);
    }
    switch (e.Status) {
    case 1:
        return QStringLiteral("в сети");
    case 2:
        return QStringLiteral("занят");
    case 3: {
        if (!e.SinceSeen)
            return QStringLiteral("отошёл");
        // Whole minutes, rounded down: 59 seconds gives 0, "только что"; 725 gives 12.
        const qint64 minutes = (now - e.Since) / 60;
        return minutes < 1 ? QStringLiteral("отошёл только что")
                           : QStringLiteral("отошёл %1 мин назад").arg(minutes);
    }
    default:
        return QString();
    }
}

QString TPresence::Text(const QString& telIn, int id, int periodSeconds, qint64 monotonicMs) const
{
    const qint64 now = ServerNow(monotonicMs);
    // A number that is not found gives empty text; the id is not tried instead.
    if (!telIn.isEmpty()) {
        const auto it = m_byTelIn.constFind(telIn);
        return it == m_byTelIn.cend() ? QString() : TextOf(*it, periodSeconds, now);
    }
    const auto it = m_byId.constFind(id);
    return it == m_byId.cend() ? QString() : TextOf(*it, periodSeconds, now);
}
