// One running client per user: a later start reaches the first and ends; a socket left behind
// by a crashed instance does not lock the user out.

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

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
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

QTEST_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
