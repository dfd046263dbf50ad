#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

#include "CallDesk.h"
#include "QuickFilter.h"
#include "SharingOption.h"
#include "TAppData.h"

class QThread;
class TMemData;

// The client's periodic database work, done on a worker thread over a connection of its own,
// so that a slow, hung or unreachable server never holds the window: the status heartbeat and
// read, the directory check and reload, and the call-journal scan. The window's timers ask
// for work; the results come back as signals on the window's thread, where the window applies
// them. A request of a kind still waiting or running is refused, so a slow server never piles
// ticks up; the worker does one piece at a time, so no two refreshes overlap.
class TRefresher : public QObject
{
    Q_OBJECT
public:
    // Takes the connection settings and the user's identity from source as they are now.
    explicit TRefresher(const TAppData& source, QObject* parent = nullptr);
    // Gives the piece of work in hand a moment to end, then cuts its statement and waits for
    // the thread (a connection being made still ends only with its timeout).
    ~TRefresher() override;
    // Lets refresher go without waiting for a server that does not answer: the work in hand
    // is given a moment, then its statement is cut; a connection still being made is left to
    // end with its timeout while the refresher stays, unseen and unheard, until the program
    // ends. Never waits a second.
    static void Dismiss(std::unique_ptr<TRefresher> refresher);

    // False when the same kind of work is still in hand (the request is dropped).
    bool RequestStatus(int ownStatus, int statusPeriod);
    // Reloads only when MAX(DATEOP) is newer than lastBookChange (empty: any directory) or
    // MAX(ID) is not lastBookId; the new rows come ordered by order (index field names, as
    // TMemData::SetIndexFieldNames takes them), so that the window need not sort them.
    bool RequestDirectory(const QString& lastBookChange, int lastBookId,
                          const QString& order = QString());
    bool RequestScan(const QString& callDirectory);
    // The exchange desk's view: the newest limit requests of the journal with their names.
    bool RequestCalls(int limit = CallDesk::kRows);
    // Every directory loaded from now on is also kept as the local copy at path (empty: no
    // copy), unless the administrator's option forbids copies: then the copy is deleted.
    void KeepLocalCopy(const QString& path);
    // No work waiting, running or with its result still on the way.
    bool Idle() const { return m_pending == 0; }

    struct DirectoryResult
    {
        std::shared_ptr<TMemData> Rows; // the new directory; null when unchanged or unreadable
        std::shared_ptr<TQuickFilter::Index> Search; // the quick filter's texts of Rows
        QStringList Depts;              // the loaded rows' second-level departments, each once
        QString LastBookChange;         // the stamp the rows were loaded at
        int LastBookId = 0;             // and the largest id among them
        QString Order;                  // the index field names the rows are ordered by
        // The directory the request was made against: the rows replace only that one.
        QString SinceBookChange;
        int SinceBookId = 0;
        std::optional<int> RingOption;  // option 5 as a number; none when it could not be read
        // The export and print switch; none when it could not be read.
        std::optional<SharingOption::Who> Sharing;
        bool CopyKept = false; // Rows went into the local copy, with Sharing
    };

signals:
    // No value when the read failed.
    void StatusRead(const std::optional<TFreshStatuses>& statuses);
    void DirectoryRead(const TRefresher::DirectoryResult& result);
    void ScanDone(const QString& error); // empty when the pass worked
    void CallsRead(const CallDesk::Answer& answer);
    // After every piece of work: whether the server answered, and the driver's text if not;
    // refused when it answered by turning the account down (TAppData::AccessRefused).
    void ServerState(bool reachable, const QString& error, bool refused);

private:
    class Worker;
    enum Kind { Status = 1, Directory = 2, Scan = 4, Calls = 8 };
    bool Begin(Kind kind);
    // Runs on the window's thread once a piece of work is over.
    void Finish(Kind kind, bool reachable, const QString& error, bool refused);

    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;
    int m_pending = 0; // Kind bits in hand
    // A status tick in hand this long means a server that does not answer: it is said then,
    // not only once the tick's statements and reconnections have waited out their timeouts.
    QTimer m_silence;
};
