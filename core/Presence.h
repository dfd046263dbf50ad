#pragma once

#include "TAppData.h"

#include <QHash>
#include <QString>

// What the directory shows of people's presence beside the colours. The status read takes
// every report of the last three status periods (TAppData::ReadFreshStatuses), so that one
// report that comes late (a busy desk, a slow network) does not blank a colleague, while a
// desk that stopped reporting (switched off, killed, cut off) loses its colour then. This
// keeps each person's last report between reads, for the details: since when the status
// holds, or since when nothing came. Ages are taken on the server's clock, which every
// report's time comes from: desks' clocks drift.
class TPresence
{
public:
    static constexpr int kStalePeriods = 3;

    // Takes a successful read; monotonicMs: a steady clock of this desk (milliseconds), which
    // carries the server's time on across reads that found no row.
    void Take(const TFreshStatuses& read, qint64 monotonicMs);
    // The details line for a person (by internal number, or by row id without one): "в сети",
    // "занят", "отошёл 12 мин назад", "нет данных с 14:05"; empty when this desk has seen no
    // report of the person.
    QString Text(const QString& telIn, int id, int periodSeconds, qint64 monotonicMs) const;
    // The server's time now (UNIX seconds) as the last read gave it; 0 before any.
    qint64 ServerNow(qint64 monotonicMs) const;
    void Clear() { *this = TPresence(); }

private:
    struct TEntry
    {
        int Status = 0;
        qint64 Stamp = 0;  // the last report
        qint64 Since = 0;  // the first report of this status in an unbroken run
        bool SinceSeen = false; // the change to this status was seen, so Since is when it began
    };
    static void Note(TEntry& entry, bool known, int status, qint64 stamp);
    QString TextOf(const TEntry& entry, int periodSeconds, qint64 now) const;

    QHash<QString, TEntry> m_byTelIn;
    QHash<int, TEntry> m_byId;
    qint64 m_serverAt = 0;    // the server's time of the last read with rows
    qint64 m_monotonicAt = 0; // this desk's steady clock at that read
};
