#pragma once

#include "TAppData.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// One piece of a window's database work done off the window's thread, over a connection of
// its own made like the window's (TAppData::Twin), so that a server that does not answer never
// holds the window: the window shows that it waits and can give the work up. The connection
// waits for the server as long as the window's would (its timeouts); after the first sign of
// a silent server the rest of the work fails at once instead of waiting again.
class TDbJob : public QObject
{
    Q_OBJECT
public:
    struct TResult
    {
        QVariant Value;        // what the work returned
        QString Error;         // the text of what the work raised; empty when nothing
        bool Answered = true;  // false: the server could not be reached or stopped answering
        bool Refused = false;  // the server turned the connection's account down
    };
    // Runs on the job's thread with the job's own data module; may raise.
    using TWork = std::function<QVariant(TAppData& app)>;

    explicit TDbJob(QObject* parent = nullptr);
    // Gives up the work in hand.
    ~TDbJob() override;

    // Starts work on a data module made like source; false, and nothing started, while work
    // is in hand. Finished follows on this object's thread.
    bool Start(const TAppData& source, TWork work);
    bool Busy() const { return m_run != nullptr; }
    // Gives the work in hand up: its statement is cut, Finished does not come for it, and its
    // thread ends on its own (a connection being made ends with its timeout, unseen).
    void Cancel();

signals:
    void Finished(const TDbJob::TResult& result);

private:
    struct TRun;
    void Done(const std::shared_ptr<TRun>& run, const TResult& result);

    std::shared_ptr<TRun> m_run;
};

Q_DECLARE_METATYPE(TDbJob::TResult)
