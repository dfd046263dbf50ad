// The velm program as started from the desktop: a second start of the ordinary client hands
// over to the running one and ends before it makes a data module. What the running one
// brings forward is checked in-process (TestSingleInstance), where its windows can be seen.
// The three programs leave no image of their memory, which holds passwords.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

class TestVelmProgram : public QObject
{
    Q_OBJECT
private slots:
    void secondStartEndsAndLeavesTheFirstRunning();
    void versionAndHelpWithoutDisplay_data();
    void versionAndHelpWithoutDisplay();
    void unattendedLoadWithoutDisplay_data();
    void unattendedLoadWithoutDisplay();
    void noCoreDumps_data();
    void noCoreDumps();
};

void TestVelmProgram::secondStartEndsAndLeavesTheFirstRunning()
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.path()); // the instance lock lives here
    // A parameter skips the login; the unreachable server makes a started data module show
    // its error box and wait there, which a second start must never reach.
    const QStringList args{"SERVER=127.0.0.1:1"};

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(VELM_PROGRAM, args);
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(home.path()).entryList(QDir::System).isEmpty(), 10000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(VELM_PROGRAM, args);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished();
}

void TestVelmProgram::versionAndHelpWithoutDisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("output"); // the start of standard output
    QTest::addRow("velm --version") << VELM_PROGRAM << QStringList{"--version"} << "velm " VELM_VERSION "\n";
    QTest::addRow("velm --help") << VELM_PROGRAM << QStringList{"--help"} << "Usage: velm ";
    QTest::addRow("velm ADMIN+ -h") << VELM_PROGRAM << QStringList{"ADMIN+", "-h"} << "Usage: velm ";
    QTest::addRow("velmadm --version") << VELMADM_PROGRAM << QStringList{"--version"} << "velmadm " VELM_VERSION "\n";
    QTest::addRow("velmadm --help") << VELMADM_PROGRAM << QStringList{"--help"} << "Usage: velmadm ";
}

void TestVelmProgram::versionAndHelpWithoutDisplay()
{
    // Answered before the program needs a display, its instance lock or the server: with no
    // display at all the answer comes, and the lock's folder stays empty.
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QString, output);
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkdir("runtime"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(name);
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(QString::fromUtf8(process.readAllStandardOutput()).startsWith(output), qPrintable(output));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QVERIFY(QDir(home.filePath("runtime")).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(!QDir(home.filePath("config")).exists());
}

void TestVelmProgram::unattendedLoadWithoutDisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    const QStringList config{"SERVER=127.0.0.1:1", "XLS=/nonexistent/directory.xlsx"};
    QTest::addRow("velm ADMIN+ LOAD") << VELM_PROGRAM << QStringList{"ADMIN+"} + config + QStringList{"LOAD"};
    QTest::addRow("velmadm LOAD+") << VELMADM_PROGRAM << config + QStringList{"LOAD+"};
}

void TestVelmProgram::unattendedLoadWithoutDisplay()
{
    // A scheduler's job has no display: the load runs all the same and ends with its status
    // (here the missing workbook or the unreachable server), not with Qt's refusal to start.
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.path());

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    QVERIFY(process.waitForFinished(60000));
    const QByteArray errors = process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 1 || process.exitCode() == 2, errors.constData());
}

void TestVelmProgram::noCoreDumps_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    // Each waits with a window: velm's error box (no server), the others' main windows.
    QTest::addRow("velm") << VELM_PROGRAM << QStringList{"SERVER=127.0.0.1:1"};
    QTest::addRow("velmadm") << VELMADM_PROGRAM << QStringList();
    QTest::addRow("velmoption") << VELMOPTION_PROGRAM << QStringList();
}

// Started where core files are allowed, a program allows itself none: the limit the kernel
// shows for it is 0.
void TestVelmProgram::noCoreDumps()
{
#ifndef Q_OS_LINUX
    QSKIP("/proc/PID/limits is Linux's");
#else
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.setChildProcessModifier([] {
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max = ::geteuid() == 0 ? RLIM_INFINITY : core.rlim_max;
        ::setrlimit(RLIMIT_CORE, &core);
    });
    process.start(program, args);
    QVERIFY(process.waitForStarted());
    auto coreLimit = [&process] {
        QFile limits(QStringLiteral("/proc/%1/limits").arg(process.processId()));
        if (!limits.open(QIODevice::ReadOnly))
            return QString();
        for (const QByteArray& line : limits.readAll().split('\n'))
            if (line.startsWith("Max core file size"))
                return QString::fromLatin1(line.mid(26)).simplified();
        return QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(coreLimit(), QStringLiteral("0 0 bytes"), 10000);
    QCOMPARE(process.state(), QProcess::Running); // the limit is the program's, not its end's
    process.kill();
    process.waitForFinished();
#endif
}

QTEST_GUILESS_MAIN(TestVelmProgram)
#include "TestVelmProgram.moc"
