#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QObject;
class TAppData;

// The caller's own call requests of a period, for the journal window: read on a pooled
// thread over a connection of its own, so that the window opens at once and never waits for a
// slow or lost server.
namespace RingJournal {
struct Row
{
    QString Called; // TEL_2
    QString Stamp;  // DATEOP in the server's "YYYY-MM-DD HH:MM:SS"
    QVariant State; // ST; null when the row has none
};

struct Answer
{
    QList<Row> Rows;
    QString Error;     // empty when the read worked
    bool Lost = false; // the server could not be reached
};

// Reads the requests of source's user whose DATEOP lies within the days from and to
// ("yyyy-mm-dd", both included), newest first, with source's account, server and timeouts.
// done runs on the program's main thread once the answer is there, and not at all when
// context is gone by then. A connection whose reopening is held (the window knows the server
// is lost) answers at once, without trying.
void Read(const TAppData& source, const QString& from, const QString& to, QObject* context,
          std::function<void(const Answer&)> done);
} // namespace RingJournal
