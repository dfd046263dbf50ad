#include "SingleInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QWidget>

#ifdef Q_OS_UNIX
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
} // namespace

QString SingleInstance::DefaultKey()
{
#ifdef Q_OS_UNIX
    // A full path in the private runtime folder keeps other users from taking the name first.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("velm-client.socket"));
    const QString user = QString::number(::getuid());
#else
    const QString user = qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') +
                         qEnvironmentVariable("USERNAME");
#endif
    const QByteArray hash = QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("velm-client-") + QString::fromLatin1(hash.toHex().left(16));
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
    QLocalSocket socket;
    socket.connectToServer(m_key);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(request);
    const bool sent = socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectMs);
    return sent;
}

bool SingleInstance::Listen()
{
    return m_server.isListening() || m_server.listen(m_key);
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
