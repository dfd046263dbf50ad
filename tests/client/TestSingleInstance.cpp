// One running client per user: a later start reaches the first and ends; a socket left behind
// by a crashed instance does not lock the user out; another local user can neither take the
// channel's name first nor talk on it (tested with a process of another uid, which needs root).

#include "FormMain.h"
#include "SingleInstance.h"

#include <QDialog>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <functional>
#include <thread>
#include <QtTest>

#include <QCryptographicHash>
#include <QScopeGuard>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <cerrno>
#include <csignal>
#endif

namespace {
// A later start, run beside this thread's event loop as another process would run it: the
// first instance answers on that loop. (Windows' pipes may hold a request until the other
// end reads it, which a loop blocked in the same thread never does.)
bool Beside(const std::function<bool()>& start)
{
    std::atomic<bool> done = false;
    bool result = false;
    std::thread other([&] {
        result = start();
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done.load(); }, 60000); // join() waits for the rest
    other.join();
    return result;
}

#ifdef Q_OS_LINUX
constexpr uid_t kOtherUid = 54321; // another local user, as a process of its own

sockaddr_un AddressOf(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    memcpy(address.sun_path, bytes.constData(),
           std::min(size_t(bytes.size()), sizeof(address.sun_path) - 1));
    return address;
}

// A process of the other user, forked from this one. Everything it needs is made before the
// fork; the child makes system calls only. What it has to say comes through a pipe.
class OtherUser
{
public:
    ~OtherUser() { End(); }

    // Makes each path's folder (as the other user, when missing) and listens on each path,
    // open to everyone; every connection's bytes are reported. Runs until End().
    bool Listen(const QStringList& paths)
    {
        std::vector<sockaddr_un> addresses;
        std::vector<QByteArray> folders;
        for (const QString& path : paths) {
            addresses.push_back(AddressOf(path));
            folders.push_back(QFile::encodeName(QFileInfo(path).path()));
        }
        return Start([&] {
            std::vector<pollfd> polls{{m_control[0], POLLIN, 0}};
            for (size_t i = 0; i < addresses.size(); ++i) {
                ::mkdir(folders[i].constData(), 0700);
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addresses[i]), sizeof addresses[i]) != 0 ||
                    ::listen(fd, 4) != 0 || ::chmod(addresses[i].sun_path, 0777) != 0)
                    return;
                polls.push_back({fd, POLLIN, 0});
            }
            (void)!::write(m_report[1], "L", 1); // listening
            for (;;) {
                if (::poll(polls.data(), polls.size(), 10000) <= 0 || polls[0].revents)
                    return; // ended, or nobody came for ten seconds
                for (size_t i = 1; i < polls.size(); ++i) {
                    if (!polls[i].revents)
                        continue;
                    const int peer = ::accept(polls[i].fd, nullptr, nullptr);
                    pollfd in{peer, POLLIN, 0};
                    char bytes[256];
                    while (peer >= 0 && ::poll(&in, 1, 500) > 0) {
                        const ssize_t n = ::read(peer, bytes, sizeof bytes);
                        if (n <= 0)
                            break;
                        (void)!::write(m_report[1], bytes, size_t(n));
                    }
                    if (peer >= 0)
                        ::close(peer);
                }
            }
        }) && Said(1) == "L";
    }

    // Connects to path, sends request and reports "C" and then whatever comes back.
    bool Ask(const QString& path, const QByteArray& request)
    {
        const sockaddr_un address = AddressOf(path);
        return Start([&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                return;
            (void)!::write(m_report[1], "C", 1);
            (void)!::write(fd, request.constData(), size_t(request.size()));
            pollfd in{fd, POLLIN, 0};
            char bytes[256];
            while (::poll(&in, 1, 2000) > 0) {
                const ssize_t n = ::read(fd, bytes, sizeof bytes);
                if (n <= 0)
                    break;
                (void)!::write(m_report[1], bytes, size_t(n));
            }
        });
    }

    // Ends the process and returns everything it reported that was not read yet.
    QByteArray End()
    {
        if (m_pid <= 0)
            return {};
        ::close(m_control[1]);
        // The event loop keeps turning: the process may be talking to this one's listener.
        (void)QTest::qWaitFor([this] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, 15000);
        m_pid = 0;
        QByteArray rest;
        char bytes[256];
        ssize_t n;
        while ((n = ::read(m_report[0], bytes, sizeof bytes)) > 0)
            rest.append(bytes, n);
        ::close(m_report[0]);
        return rest;
    }

private:
    template <class Body> bool Start(Body body)
    {
        if (::pipe(m_report) != 0 || ::pipe(m_control) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(m_report[0]);
            ::close(m_control[1]);
            if (::setgroups(0, nullptr) == 0 && ::setresgid(kOtherUid, kOtherUid, kOtherUid) == 0 &&
                ::setresuid(kOtherUid, kOtherUid, kOtherUid) == 0)
                body();
            ::_exit(0);
        }
        ::close(m_report[1]);
        ::close(m_control[0]);
        return m_pid > 0;
    }
    // The next n bytes it reported, waiting for them.
    QByteArray Said(int n)
    {
        QByteArray said;
        pollfd in{m_report[0], POLLIN, 0};
        char c;
        while (said.size() < n && ::poll(&in, 1, 10000) > 0 && ::read(m_report[0], &c, 1) == 1)
            said += c;
        return said;
    }

    pid_t m_pid = 0;
    int m_report[2] = {-1, -1};
    int m_control[2] = {-1, -1};
};
#endif
} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void laterStartRaisesTheFirst();
    void laterStartDuringLoginRaisesTheDialog();
    void staleSocketTakenOver();
    void freedWhenTheFirstEnds();
    void laterStartHandsOverANumber_data();
    void laterStartHandsOverANumber();
    void ownFolderWithoutRuntimeFolder_data();
    void ownFolderWithoutRuntimeFolder();
    void namesTakenByAnotherUserAreLeftAlone();
    void anotherUsersStartIsNotServed();
    void anotherUsersListenerIsNotTold();

private:
    QString Key(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_dir;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestSingleInstance::laterStartRaisesTheFirst()
{
    SingleInstance first(Key("raise"));
    QSignalSpy raised(&first, &SingleInstance::ActivationRequested);
    QVERIFY(first.Claim());
    QVERIFY(first.IsListening());

    QWidget window;
    window.showMinimized();
    connect(&first, &SingleInstance::ActivationRequested, &window,
            [&window] { SingleInstance::BringToFront(&window); });

    SingleInstance second(Key("raise"));
    QVERIFY(!Beside([&] { return second.Claim(); }));
    QVERIFY(!second.IsListening());
    QTRY_COMPARE(raised.count(), 1);
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());

    // Every later start is answered, not only the first one.
    SingleInstance third(Key("raise"));
    QVERIFY(!Beside([&] { return third.Claim(); }));
    QTRY_COMPARE(raised.count(), 2);

    // Another user's key is another lock.
    SingleInstance elsewhere(Key("other-user"));
    QVERIFY(elsewhere.Claim());
    QCOMPARE(raised.count(), 2);
}

void TestSingleInstance::laterStartDuringLoginRaisesTheDialog()
{
    // Before the main window exists, the login dialog (or a start-up message box) is what a
    // later start brings forward.
    SingleInstance first(Key("login"));
    QVERIFY(first.Claim());
    connect(&first, &SingleInstance::ActivationRequested, &first,
            [] { TFormMain::RaiseRunning(nullptr); });
    QDialog login;
    bool raised = false;
    QTimer::singleShot(0, &login, [&] {
        login.setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(login.isMinimized());
        SingleInstance second(Key("login"));
        QVERIFY(!Beside([&] { return second.Claim(); }));
        raised = QTest::qWaitFor([&] { return !login.isMinimized(); }, 5000);
        login.accept();
    });
    login.exec();
    QVERIFY(raised);
}

void TestSingleInstance::staleSocketTakenOver()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows takes a crashed instance's pipe and mutex away with its process");
#else
    // What a crashed instance leaves: a bound socket file nobody listens on.
    const QByteArray path = QFile::encodeName(Key("stale"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    QVERIFY(QFile::exists(Key("stale")));

    SingleInstance restarted(Key("stale"));
    QSignalSpy raised(&restarted, &SingleInstance::ActivationRequested);
    QVERIFY(restarted.Claim());
    QVERIFY(restarted.IsListening());

    SingleInstance later(Key("stale"));
    QVERIFY(!later.Claim());
    QTRY_COMPARE(raised.count(), 1);
#endif
}

void TestSingleInstance::freedWhenTheFirstEnds()
{
    {
        SingleInstance first(Key("freed"));
        QVERIFY(first.Claim());
    }
    SingleInstance next(Key("freed"));
    QVERIFY(next.Claim());
    QVERIFY(next.IsListening());
}

void TestSingleInstance::laterStartHandsOverANumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("received");
    QTest::addRow("plain") << "+7-495-123-45-67" << "+7-495-123-45-67";
    QTest::addRow("with an extension, not ASCII") << "+74951234567 доб. 12" << "+74951234567 доб. 12";
    // A line break would end the request early and leave the rest as a request of its own.
    QTest::addRow("line breaks folded") << "+7495\nraise\n1234567" << "+7495 raise 1234567";
    QTest::addRow("overlong cut, still one request") << QString(400, u'1') << QString(249, u'1');
}

void TestSingleInstance::laterStartHandsOverANumber()
{
    QFETCH(QString, number);
    QFETCH(QString, received);
    SingleInstance first(Key("call"));
    QVERIFY(first.Claim());
    QSignalSpy raised(&first, &SingleInstance::ActivationRequested);
    QSignalSpy called(&first, &SingleInstance::CallRequested);
    SingleInstance second(Key("call"));
    QVERIFY(Beside([&] { return second.NotifyRunning(number); }));
    QTRY_COMPARE(called.count(), 1);
    QCOMPARE(called.first().first().toString(), received);
    QCOMPARE(raised.count(), 1); // the window comes forward for its call dialog
    // Nobody listening: the start takes the call itself.
    SingleInstance nobody(Key("nobody"));
    QVERIFY(!nobody.NotifyRunning(number));
}

// Without a session's runtime folder the channel lives in a folder of the user's own in the
// temporary folder, which anyone can write to: what stands under its name first is taken over
// when it is the user's and left alone when it is another user's.
void TestSingleInstance::ownFolderWithoutRuntimeFolder_data()
{
    QTest::addColumn<QString>("before"); // what stands under the folder's name
    QTest::addRow("nothing") << "";
    QTest::addRow("the user's folder, open to others") << "open folder";
    QTest::addRow("the user's link to an open folder") << "link";
    QTest::addRow("the user's file") << "file";
    QTest::addRow("another user's folder") << "other's folder";
}

void TestSingleInstance::ownFolderWithoutRuntimeFolder()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows' pipe names are no files");
#else
    QFETCH(QString, before);
    if (before == "other's folder" && ::geteuid() != 0)
        QSKIP("another user's folder needs root to be made (chown)");
    QTemporaryDir tmp;
    QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 01777) == 0); // as /tmp is
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), tmpdir = qgetenv("TMPDIR");
    auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("TMPDIR", tmpdir);
    });
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString folder = tmp.filePath(QStringLiteral("velm-%1").arg(::geteuid()));
    const QByteArray f = QFile::encodeName(folder);
    const QString elsewhere = tmp.filePath("elsewhere");
    QVERIFY(QDir().mkdir(elsewhere));
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0777) == 0);
    if (before == "open folder" || before == "other's folder") {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(f.constData(), 0777) == 0);
    } else if (before == "link") {
        QVERIFY(QFile::link(elsewhere, folder));
    } else if (before == "file") {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (before == "other's folder")
        QVERIFY(::chown(f.constData(), kOtherUid, kOtherUid) == 0);

    const QString key = SingleInstance::DefaultKey();
    SingleInstance instance(key);
    QVERIFY(instance.Claim()); // also without a channel: Velm starts
    struct stat st{};
    QCOMPARE(::lstat(f.constData(), &st), 0);
    if (before == "other's folder") {
        // Not used, not touched: another user can read and write in it.
        QCOMPARE(key, QString());
        QVERIFY(!instance.IsListening());
        QCOMPARE(st.st_uid, kOtherUid);
        QCOMPARE(st.st_mode & 0777, mode_t(0777));
        return;
    }
    QCOMPARE(key, QDir(folder).filePath("velm-client.socket"));
    QVERIFY(instance.IsListening());
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    QVERIFY(QDir(elsewhere).isEmpty()); // a link is never followed
#endif
}

// The attack: another local user makes, before the desk's user starts Velm, every name the
// desk's channel can be guessed by from the user id (no secret): the user's folder in the
// temporary folder with a socket in it, and a bare per-user name there. Velm starts all the
// same, and the other user hears nothing: no "raise", no number to call.
void TestSingleInstance::namesTakenByAnotherUserAreLeftAlone()
{
#ifndef Q_OS_LINUX
    QSKIP("another user's process is made with fork and setresuid (Linux)");
#else
    if (::geteuid() != 0)
        QSKIP("another user's process needs root to be made (setresuid)");
    QTemporaryDir tmp;
    QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 01777) == 0);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), tmpdir = qgetenv("TMPDIR");
    auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("TMPDIR", tmpdir);
    });
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString uid = QString::number(::geteuid());
    const QString bare = QStringLiteral("velm-client-") +
                         QString::fromLatin1(QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha1)
                                                 .toHex()
                                                 .left(16));
    OtherUser squatter;
    QVERIFY(squatter.Listen({tmp.filePath("velm-" + uid + "/velm-client.socket"), tmp.filePath(bare)}));

    SingleInstance start(SingleInstance::DefaultKey());
    QVERIFY(!start.NotifyRunning(QStringLiteral("+74951234567")));
    QVERIFY(start.Claim());
    QCOMPARE(squatter.End(), QByteArray());
#endif
}

// Where another user can reach the channel (a runtime folder set up wrongly, a socket file
// opened by hand), the listening Velm serves only its own user.
void TestSingleInstance::anotherUsersStartIsNotServed()
{
#ifndef Q_OS_LINUX
    QSKIP("another user's process is made with fork and setresuid (Linux)");
#else
    if (::geteuid() != 0)
        QSKIP("another user's process needs root to be made (setresuid)");
    QTemporaryDir open;
    QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0777) == 0);
    const QString key = open.filePath("velm-client.socket");
    SingleInstance first(key);
    QVERIFY(first.Claim());
    QVERIFY(::chmod(QFile::encodeName(key).constData(), 0777) == 0);
    QSignalSpy raised(&first, &SingleInstance::ActivationRequested);
    QSignalSpy called(&first, &SingleInstance::CallRequested);

    OtherUser other;
    QVERIFY(other.Ask(key, "raise\ncall +74951234567\n"));
    QCOMPARE(other.End(), QByteArray("C")); // connected, and not a byte back
    QTest::qWait(100);
    QCOMPARE(raised.count(), 0);
    QCOMPARE(called.count(), 0);
    // The own user's start is served as ever.
    SingleInstance second(key);
    QVERIFY(Beside([&] { return second.NotifyRunning(); }));
    QTRY_COMPARE(raised.count(), 1);
#endif
}

// A later start that finds another user's program listening under its name tells it nothing,
// and takes the name over for itself.
void TestSingleInstance::anotherUsersListenerIsNotTold()
{
#ifndef Q_OS_LINUX
    QSKIP("another user's process is made with fork and setresuid (Linux)");
#else
    if (::geteuid() != 0)
        QSKIP("another user's process needs root to be made (setresuid)");
    QTemporaryDir open;
    QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0777) == 0);
    const QString key = open.filePath("velm-client.socket");
    OtherUser squatter;
    QVERIFY(squatter.Listen({key}));

    SingleInstance start(key);
    QVERIFY(!start.NotifyRunning(QStringLiteral("+74951234567")));
    QVERIFY(!start.NotifyRunning());
    QVERIFY(start.Claim());
    QVERIFY(start.IsListening());
    QCOMPARE(squatter.End(), QByteArray());
#endif
}

QTEST_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
