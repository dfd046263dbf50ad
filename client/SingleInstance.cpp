#include "SingleInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <QThread>
#include <windows.h>
#endif

namespace {
const QByteArray kRaise = QByteArrayLiteral("raise\n");
// "call " and the number, one line: a number to call from a "tel:" or "callto:" link.
const QByteArray kCall = QByteArrayLiteral("call ");
// The longest request line taken; a number of the world's plan with an extension fits many
// times over.
constexpr qint64 kLongestRequest = 256;
// A live instance answers a local connection at once; this only bounds a hung one.
constexpr int kConnectMs = 1000;

#ifdef Q_OS_UNIX
const QString kSocketName = QStringLiteral("velm-client.socket");

// A folder that only this user can enter: no link, the user's own, open to nobody else.
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat st{};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The user's own folder at path, made when missing (0700). What stands there otherwise is
// taken over when it is the user's (a folder open to others is closed, a link or a file is
// replaced) and refused when it is another user's: in the shared temporary folder anyone may
// make the name first, and nobody but its owner may remove it. Empty when refused.
QString PrivateFolder(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
            return {};
        struct stat st{};
        if (::lstat(p.constData(), &st) != 0 || st.st_uid != ::geteuid())
            return {};
        if (S_ISDIR(st.st_mode))
            return (st.st_mode & 077) == 0 || ::chmod(p.constData(), 0700) == 0 ? path : QString();
        if (::unlink(p.constData()) != 0)
            return {};
    }
    return {};
}
#endif

#ifdef Q_OS_LINUX
// Whether the other end of a local connection runs as this user: the kernel's word, taken
// when the connection was made (SO_PEERCRED), not anything the peer says.
bool PeerIsThisUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return descriptor >= 0 &&
           ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}
#else
bool PeerIsThisUser(qintptr)
{
    return true; // Windows' pipe admits this user alone (QLocalServer::UserAccessOption)
}
#endif
} // namespace

QString SingleInstance::DefaultKey()
{
#ifdef Q_OS_UNIX
    // A full path in a folder of the user's own keeps other users from taking the name first:
    // the session's runtime folder, else one of the user's own in the temporary folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder;
    if (!runtime.isEmpty() && IsPrivateFolder(QFile::encodeName(runtime)))
        folder = runtime;
    else
        folder = PrivateFolder(QDir::tempPath() + QStringLiteral("/velm-") +
                               QString::number(::geteuid()));
    if (folder.isEmpty()) {
        std::fprintf(stderr, "velm: %s/velm-%u is not this user's own folder: no check for a "
                             "running Velm\n",
                     qPrintable(QDir::tempPath()), unsigned(::geteuid()));
        return {};
    }
    return QDir(folder).filePath(kSocketName);
#else
    const QString user = qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') +
                         qEnvironmentVariable("USERNAME");
    const QByteArray hash = QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("velm-client-") + QString::fromLatin1(hash.toHex().left(16));
#endif
}

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent), m_key(key)
{
#ifdef Q_OS_WIN
    // Restricts the pipe to this user. On Unix the option would make listen() replace a live
    // instance's socket file instead of failing, and the per-user name already keeps it private.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
#endif
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::ServerNewConnection);
}

SingleInstance::~SingleInstance()
{
#ifdef Q_OS_WIN
    if (m_claim)
        CloseHandle(m_claim);
#endif
}

bool SingleInstance::NotifyRunning()
{
    return Send(kRaise);
}

bool SingleInstance::NotifyRunning(const QString& number)
{
    // Line breaks would end the request early: the number is one line.
    QString line = number.simplified();
    return Send(kCall + line.toUtf8().left(kLongestRequest - kCall.size() - 2) + '\n');
}

bool SingleInstance::Send(const QByteArray& request)
{
    if (m_key.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_key);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    // Another user's program listening under this name is told nothing: not to come forward,
    // not the number to call.
    if (!PeerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(request);
    const bool sent = socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectMs);
    return sent;
}

bool SingleInstance::Listen()
{
    return m_server.isListening() || (!m_key.isEmpty() && m_server.listen(m_key));
}

bool SingleInstance::Claim()
{
#ifdef Q_OS_WIN
    // Windows lets any number of servers listen on one pipe name, so the pipe cannot be the
    // lock: a mutex of the desktop session is, and Windows frees it when its process ends,
    // crashed or not.
    if (!m_claim) {
        const std::wstring name = QString(QStringLiteral("Local\\") + m_key).toStdWString();
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
        if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(mutex);
            // The holder may be starting and not listen yet: ask it a few times.
            for (int i = 0; i < 20 && !NotifyRunning(); ++i)
                QThread::msleep(100);
            return false;
        }
        m_claim = mutex; // none at all: run unguarded, a lock must never keep the user out
    }
    Listen();
    return true;
#else
    if (m_key.isEmpty())
        return true; // no folder of the user's own to listen in; run unguarded
    if (NotifyRunning())
        return false;
    if (Listen())
        return true;
    if (m_server.serverError() != QAbstractSocket::AddressInUseError)
        return true; // no lock to be had; run unguarded
    // The name is taken but nobody answered a moment ago: either another start has just begun
    // listening, or a crashed instance left its socket behind.
    if (NotifyRunning())
        return false;
    QLocalServer::removeServer(m_key);
    Listen();
    return true;
#endif
}

void SingleInstance::ServerNewConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // Another user's program is not served and learns nothing: not even a line back.
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto readRequest = [this, socket] {
            // The request is one short line; a peer that sends anything else is ignored.
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine(kLongestRequest);
            socket->disconnectFromServer();
            if (line == kRaise) {
                emit ActivationRequested();
            } else if (line.startsWith(kCall) && line.endsWith('\n')) {
                emit ActivationRequested();
                emit CallRequested(QString::fromUtf8(line.mid(kCall.size()).chopped(1)));
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        readRequest(); // the request may have arrived with the connection
    }
}

void SingleInstance::BringToFront(QWidget* window)
{
    auto forward = [](QWidget* w) {
        if (w->isMinimized())
            w->showNormal();
        else
            w->show();
        w->raise();
        w->activateWindow();
    };
    if (window)
        forward(window);
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window)
        forward(modal);
}
