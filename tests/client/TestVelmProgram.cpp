// The velm program as started from the desktop: a second start of the ordinary client hands
// over to the running one and ends before it makes a data module. What the running one
// brings forward is checked in-process (TestSingleInstance), where its windows can be seen.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestVelmProgram : public QObject
{
    Q_OBJECT
private slots:
    void secondStartEndsAndLeavesTheFirstRunning();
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

QTEST_GUILESS_MAIN(TestVelmProgram)
#include "TestVelmProgram.moc"
