#include "SecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {
SecretStore::Status StatusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretStore::Status::Ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::NotFound;
    default:
        return SecretStore::Status::Unavailable;
    }
}

// Starts job and waits for its end, at most timeout. The job deletes itself when it ends; one
// that outlives the limit ends on its own later and its answer is dropped (the connection goes
// with the loop). User input waits meanwhile, so a dialog cannot re-enter its own handler.
// onFinished runs only when the job ended in time.
template <typename Job, typename OnFinished>
SecretStore::Status RunJob(Job* job, std::chrono::milliseconds timeout, OnFinished onFinished)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain-text copy in a settings file
    QEventLoop loop;
    bool finished = false;
    SecretStore::Status status = SecretStore::Status::Unavailable;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
        finished = true;
        status = StatusOf(job->error());
        onFinished(*job);
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished ? status : SecretStore::Status::Unavailable;
}
} // namespace

SecretStore::SecretStore(const QString& service, std::chrono::milliseconds timeout)
    : m_service(service), m_timeout(timeout)
{
}

SecretStore::ReadResult SecretStore::Read(const QString& userName) const
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(userName);
    ReadResult result;
    result.status = RunJob(job, m_timeout, [&](QKeychain::ReadPasswordJob& done) {
        if (done.error() == QKeychain::NoError)
            result.password = done.textData();
    });
    if (result.status != Status::Ok)
        result.password.clear();
    return result;
}

SecretStore::Status SecretStore::Write(const QString& userName, const QString& password) const
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(userName);
    job->setTextData(password);
    return RunJob(job, m_timeout, [](QKeychain::WritePasswordJob&) {});
}

SecretStore::Status SecretStore::Remove(const QString& userName) const
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(userName);
    return RunJob(job, m_timeout, [](QKeychain::DeletePasswordJob&) {});
}
