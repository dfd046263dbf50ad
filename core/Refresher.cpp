#include "Refresher.h"

#include "Presence.h"

#include "DbError.h"
#include "Directory.h"
#include "FileError.h"
#include "LocalCopy.h"
#include "MemData.h"
#include "Presence.h"
#include "TAppData.h"

#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QThread>

// Lives on the worker thread; its data module (and so its connection) is made there on first
// use and ends there when the thread finishes.
class TRefresher::Worker : public QObject
{
public:
    explicit Worker(TAppData::TTwin setup) : m_setup(std::move(setup)) {}

    TAppData& App()
    {
        if (!m_app) {
            auto app = TAppData::Twin(m_setup);
            QMutexLocker lock(&m_lock);
            m_app = std::move(app);
            if (m_abandoned)
                m_app->Abandon();
        }
        return *m_app;
    }
    void End()
    {
        QMutexLocker lock(&m_lock);
        m_app.reset();
    }
    // From the window's thread: the statement in hand fails at once, and no connection is
    // opened any more.
    void Abandon()
    {
        QMutexLocker lock(&m_lock);
        m_abandoned = true;
        if (m_app)
            m_app->Abandon();
    }

    // The local copy each loaded directory is written to; empty for none.
    QString CopyPath;

    // Opens the connection when it is closed; the driver's text when that fails.
    bool Connect(QString& error) { return App().OpenConnection(&error); }
    // Whether the last opening failed because the server does not admit the account.
    bool Refused() const { return m_app && m_app->AccessRefused(); }
    // Whether the connection survived the work (a lost one was reopened or is closed now).
    bool Reachable(QString& error)
    {
        if (App().IsConnected())
            return true;
        error = App().Connection().lastError().text().trimmed();
        if (error.isEmpty())
            error = TAppData::kServerLostText;
        return false;
    }

private:
    TAppData::TTwin m_setup;
    QMutex m_lock; // m_app's birth and end against Abandon() from the window's thread
    bool m_abandoned = false;
    std::unique_ptr<TAppData> m_app;
};

namespace {
// How long a dismissed refresher's work in hand may go on before its statement is cut, and
// how long the cut work then has to end before the refresher is left behind.
constexpr int kGraceMs = 200;
constexpr int kCutMs = 300;
constexpr int kSilenceMs = 3000;
} // namespace

TRefresher::TRefresher(const TAppData& source, QObject* parent) : QObject(parent)
{
    qRegisterMetaType<std::optional<TFreshStatuses>>();
    qRegisterMetaType<TRefresher::DirectoryResult>();
    qRegisterMetaType<CallDesk::Answer>();
    // Made like the window's connection as it was made: server, account, TLS files.
    m_worker = new Worker(source.TwinSettings());
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("velm-refresh"));
    m_worker->moveToThread(m_thread);
    Worker* worker = m_worker;
    // Emitted on the worker thread as it ends: the connection closes where it was made.
    connect(m_thread, &QThread::finished, m_worker, [worker] { worker->End(); },
            Qt::DirectConnection);
    m_thread->start();

    m_silence.setSingleShot(true);
    m_silence.setInterval(kSilenceMs);
    connect(&m_silence, &QTimer::timeout, this, [this] {
        if (m_pending & Status)
            emit ServerState(false, QStringLiteral("Сервер БД не отвечает."), false);
    });
}

TRefresher::~TRefresher()
{
    m_thread->quit();
    if (!m_thread->wait(kGraceMs)) {
        m_worker->Abandon();
        m_thread->wait();
    }
    delete m_worker;
}

void TRefresher::Dismiss(std::unique_ptr<TRefresher> refresher)
{
    if (!refresher)
        return;
    refresher->disconnect(); // what it still finds reaches nobody
    refresher->m_silence.stop();
    QThread* thread = refresher->m_thread;
    thread->quit();
    if (thread->wait(kGraceMs))
        return;
    refresher->m_worker->Abandon();
    if (thread->wait(kCutMs))
        return;
    // A connection being made cannot be cut: the thread ends with its timeout, and the
    // refresher that its results go to stays until the program ends.
    static QList<TRefresher*> leftBehind;
    leftBehind.append(refresher.release());
}

bool TRefresher::Begin(Kind kind)
{
    if (m_pending & kind)
        return false;
    m_pending |= kind;
    if (kind == Status)
        m_silence.start();
    return true;
}

void TRefresher::Finish(Kind kind, bool reachable, const QString& error, bool refused)
{
    m_pending &= ~kind;
    if (kind == Status)
        m_silence.stop();
    emit ServerState(reachable, error, refused);
}

bool TRefresher::RequestStatus(int ownStatus, int statusPeriod)
{
    if (!Begin(Status))
        return false;
    Worker* w = m_worker;
    QMetaObject::invokeMethod(m_worker, [this, w, ownStatus, statusPeriod] {
        std::optional<TFreshStatuses> statuses;
        QString error;
        bool reachable = w->Connect(error);
        if (reachable) {
            TAppData& app = w->App();
            app.OwnStatus = ownStatus;
            app.StatusPeriod = statusPeriod;
            app.RefreshStatus();
            // A report that comes late keeps its colour; a desk silent for three periods
            // (switched off, killed, cut off) loses it.
            statuses = app.ReadFreshStatuses(TPresence::kStalePeriods);
            reachable = w->Reachable(error);
        }
        const bool refused = !reachable && w->Refused();
        QMetaObject::invokeMethod(this, [this, statuses, reachable, error, refused] {
            Finish(Status, reachable, error, refused);
            emit StatusRead(statuses);
        });
    });
    return true;
}

bool TRefresher::RequestDirectory(const QString& lastBookChange, int lastBookId,
                                  const QString& order)
{
    if (!Begin(Directory))
        return false;
    Worker* w = m_worker;
    QMetaObject::invokeMethod(m_worker, [this, w, lastBookChange, lastBookId, order] {
        DirectoryResult result;
        result.SinceBookChange = lastBookChange;
        result.SinceBookId = lastBookId;
        QByteArray copy; // encoded with the rows, written once they are on their way
        QString error;
        bool reachable = w->Connect(error);
        if (reachable) {
            TAppData& app = w->App();
            app.LastBookChange = lastBookChange;
            app.LastBookId = lastBookId;
            auto rows = std::make_shared<TMemData>();
            rows->SetFields(Directory::Fields());
            // Each department once, in the order the rows bring them: the window's menu offers
            // these, and a large directory's rows need not pass through it one by one.
            QSet<QString> seen;
            app.LoadFromSQL(*rows, true, [&result, &seen](const QString& dept) {
                if (!seen.contains(dept)) {
                    seen.insert(dept);
                    result.Depts << dept;
                }
            });
            // Read at every check: the copy carries it, and the window keeps it for the time
            // without the server.
            try {
                result.Sharing = SharingOption::Parse(app.ReadOption(SharingOption::WhoNumber));
            } catch (const std::exception&) {
            }
            if (rows->StorageCount() > 0 && !w->CopyPath.isEmpty()) {
                // In the order of the server, as a load at start has them.
                if (app.GetOption(LocalCopy::kForbidOption) == QStringLiteral("1")) {
                    LocalCopy::Remove(w->CopyPath);
                } else {
                    copy = LocalCopy::Encode(
                        *rows, {LocalCopy::ServerOf(app.Connection()), app.LoginName,
                                app.UserFullName, app.UserTelIn, app.IdentKind, app.UserBookId,
                                app.LastBookChange, app.LastBookId,
                                QDateTime::currentDateTimeUtc(), result.Sharing});
                    result.CopyKept = true;
                }
            }
            if (rows->StorageCount() > 0) {
                // Sorted here, before the searched texts are built over them: sorting a large
                // directory on the window's thread would hold the window, and the texts would
                // have to be built there again.
                if (!order.isEmpty())
                    rows->SetIndexFieldNames(order);
                result.Order = order;
                result.Search = TQuickFilter::BuildIndex(*rows);
                result.Rows = std::move(rows);
                result.LastBookChange = app.LastBookChange;
                result.LastBookId = app.LastBookId;
            }
            const QString ring = app.GetOption(5);
            reachable = w->Reachable(error);
            if (reachable)
                result.RingOption = ring.toInt();
        }
        const bool refused = !reachable && w->Refused();
        QMetaObject::invokeMethod(this, [this, result, reachable, error, refused] {
            Finish(Directory, reachable, error, refused);
            emit DirectoryRead(result);
        });
        if (!copy.isEmpty())
            LocalCopy::WriteEncoded(w->CopyPath, copy); // a copy not written is only older
    });
    return true;
}

void TRefresher::KeepLocalCopy(const QString& path)
{
    Worker* w = m_worker;
    QMetaObject::invokeMethod(m_worker, [w, path] { w->CopyPath = path; });
}

bool TRefresher::RequestScan(const QString& callDirectory)
{
    if (!Begin(Scan))
        return false;
    Worker* w = m_worker;
    QMetaObject::invokeMethod(m_worker, [this, w, callDirectory] {
        QString error;
        bool reachable = w->Connect(error);
        QString failure = error;
        if (reachable) {
            w->App().CallDirectory = callDirectory;
            try {
                w->App().ScanRing();
            } catch (const DbError& e) {
                failure = e.Text();
            } catch (const FileError& e) {
                failure = e.Text();
            } catch (const std::exception& e) {
                failure = QString::fromLocal8Bit(e.what());
            }
            reachable = w->Reachable(error);
        }
        const bool refused = !reachable && w->Refused();
        QMetaObject::invokeMethod(this, [this, failure, reachable, error, refused] {
            Finish(Scan, reachable, error, refused);
            emit ScanDone(failure);
        });
    });
    return true;
}

bool TRefresher::RequestCalls(int limit)
{
    if (!Begin(Calls))
        return false;
    Worker* w = m_worker;
    QMetaObject::invokeMethod(m_worker, [this, w, limit] {
        CallDesk::Answer answer;
        QString error;
        bool reachable = w->Connect(error);
        if (reachable) {
            try {
                answer.Rows = CallDesk::Read(w->App(), limit);
            } catch (const DbError& e) {
                answer.Error = e.Text();
            }
            reachable = w->Reachable(error);
        }
        if (!reachable) {
            // Never an empty text: an answer without one would pass for an empty journal.
            answer.Rows.clear();
            answer.Lost = true;
            answer.Error = error.isEmpty() ? TAppData::kServerLostText : error;
        }
        const bool refused = !reachable && w->Refused();
        QMetaObject::invokeMethod(this, [this, answer, reachable, error, refused] {
            Finish(Calls, reachable, error, refused);
            emit CallsRead(answer);
        });
    });
    return true;
}
