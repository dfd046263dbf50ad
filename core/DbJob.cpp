#include "DbJob.h"

#include "DbError.h"
#include "FileError.h"

#include <QMutex>
#include <QThread>

// What the job's thread and the job share for one piece of work: the thread's data module
// while the work runs, so that Cancel() can cut its connection, and whether it was given up.
struct TDbJob::TRun
{
    QMutex Lock;
    TAppData* App = nullptr;
    bool Cancelled = false;
};

TDbJob::TDbJob(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<TDbJob::TResult>();
}

TDbJob::~TDbJob()
{
    Cancel();
}

bool TDbJob::Start(const TAppData& source, TWork work)
{
    if (m_run)
        return false;
    auto run = std::make_shared<TRun>();
    m_run = run;
    // The thread ends on its own, also after the job is gone: it holds only the shared part
    // and reaches the job only while the job has not given the work up.
    QThread* thread = QThread::create([this, run, twin = source.TwinSettings(),
                                       work = std::move(work)] {
        std::unique_ptr<TAppData> app = TAppData::Twin(twin);
        app->SetHoldAfterLoss(true);
        {
            QMutexLocker lock(&run->Lock);
            if (run->Cancelled)
                return;
            run->App = app.get();
        }
        TResult result;
        try {
            result.Value = work(*app);
        } catch (const DbError& e) {
            result.Error = e.Text();
        } catch (const FileError& e) {
            result.Error = e.Text();
        } catch (const std::exception& e) {
            result.Error = QString::fromLocal8Bit(e.what());
        }
        result.Refused = app->AccessRefused();
        result.Answered = !app->ReconnectHeld() && !result.Refused;
        QMutexLocker lock(&run->Lock);
        run->App = nullptr;
        if (run->Cancelled)
            return;
        // Posted under the lock: a job being given up waits for the post to be made, and a
        // job that ends takes what was posted to it along.
        QMetaObject::invokeMethod(
            this, [this, run, result] { Done(run, result); }, Qt::QueuedConnection);
    });
    thread->setObjectName(QStringLiteral("velm-db-job"));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return true;
}

void TDbJob::Cancel()
{
    if (!m_run)
        return;
    {
        QMutexLocker lock(&m_run->Lock);
        m_run->Cancelled = true;
        if (m_run->App)
            m_run->App->Abandon();
    }
    m_run.reset();
}

void TDbJob::Done(const std::shared_ptr<TRun>& run, const TResult& result)
{
    if (run != m_run)
        return; // given up meanwhile
    m_run.reset();
    emit Finished(result);
}
