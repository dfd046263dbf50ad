#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class TAppData;

// The exchange desk's view of the call journal: the latest requests of every caller, with
// the names the directory gives their numbers, so that whoever sits at the exchange sees who
// is calling whom and which requests wait, were handed over or were given up.
namespace CallDesk {
// How many requests the desk shows: the newest ones. Reading them is a walk down the primary
// key, cheap enough to repeat every two seconds however long the journal has grown.
constexpr int kRows = 200;

struct Row
{
    int Id = 0;
    QString Stamp;      // DATEOP in the server's "YYYY-MM-DD HH:MM:SS"
    QString Caller;     // TEL_1 as stored
    QString CallerName; // the directory's name for it; empty when nobody has the number
    QString Called;     // TEL_2 as stored
    QString CalledName; // the name of the person whose internal number was called, if any
    QVariant State;     // ST; null when the row has none

    bool operator==(const Row&) const = default;
};

struct Answer
{
    QList<Row> Rows;   // newest first
    QString Error;     // empty when the read worked; the rows are then empty
    bool Lost = false; // the server could not be reached
};

// The newest limit requests of the journal, newest first, each with the names. Raises
// DbError.
QList<Row> Read(TAppData& app, int limit = kRows);

// The state as the desk names it: "ожидает" for a request still waiting, the journal window's
// words for the others, the number itself for a state nobody knows.
QString StateName(const QVariant& state);
} // namespace CallDesk
