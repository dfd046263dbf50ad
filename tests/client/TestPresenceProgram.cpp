// Presence between two running clients, each started from build/bin as a program of its own
// on a private Xvfb, logged in by typing (xdotool) as a user would: a desk left without input
// turns away in the database and in the other client, and comes back at a key; a desk killed
// outright fades to unknown in the other client after three status periods, not at its first
// missed report. What the other client shows is read from its "velm.presence" log.

#include "TestDb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
constexpr int kPeriod = 2;      // seconds: the status period the administrator sets (option 2)
constexpr int kIdleSeconds = 3; // the idle limit the first desk runs with
// Room for a loaded two-core machine on top of what the rule itself allows.
constexpr int kSlackMs = 4000;

// One running client, with a home, settings and instance channel of its own.
struct Desk
{
    QTemporaryDir dir;
    QProcess process;
    QString log; // standard error so far

    // The lines "<key> <status>" of its presence log so far.
    QStringList Seen()
    {
        log += QString::fromUtf8(process.readAllStandardError());
        static const QRegularExpression line("^velm\\.presence: (\\S+ \\d+)$",
                                             QRegularExpression::MultilineOption);
        QStringList seen;
        for (auto it = line.globalMatch(log); it.hasNext();)
            seen << it.next().captured(1);
        return seen;
    }
    QString Last(const QString& key)
    {
        QString last;
        for (const QString& s : Seen())
            if (s.section(u' ', 0, 0) == key)
                last = s.section(u' ', 1);
        return last;
    }
    ~Desk()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};
} // namespace

class TestPresenceProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void idleAwayAndKilledDeskSeenByTheOther();

private:
    // Starts the program logged in by internal number, typed into its login dialog.
    void StartDesk(Desk& desk, const QString& number, const QStringList& extraEnv);
    int Xdotool(const QStringList& args);
    QString OwnStatus(const QString& number);

    std::unique_ptr<TAppData> m_root;
    QProcess m_xvfb;
    QString m_display;
};

void TestPresenceProgram::initTestCase()
{
    VELM_REQUIRE_DB();
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        QSKIP("no Xvfb: the programs need a display (scripts/install-deps.sh installs xvfb)");
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        QSKIP("no xdotool to type into the programs (scripts/install-deps.sh installs it)");
    // A display nobody else uses: the server picks a free number and says which.
    m_xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    QVERIFY(m_xvfb.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), 10000);
    m_display = ":" + QString::fromLatin1(m_xvfb.readLine()).trimmed();
    m_root = TestDb::ConnectRoot();
}

void TestPresenceProgram::cleanupTestCase()
{
    m_xvfb.terminate();
    m_xvfb.waitForFinished(3000);
}

int TestPresenceProgram::Xdotool(const QStringList& args)
{
    QProcess x;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    x.setProcessEnvironment(env);
    x.start("xdotool", args);
    if (!x.waitForFinished(10000))
        return -1;
    return x.exitCode();
}

QString TestPresenceProgram::OwnStatus(const QString& number)
{
    return m_root->GetMySQLQ1("SELECT ST FROM VELM_V2.VELM_BOOK WHERE TEL_IN = ?", {number});
}

void TestPresenceProgram::StartDesk(Desk& desk, const QString& number, const QStringList& extraEnv)
{
    QVERIFY(desk.dir.isValid());
    const QString program = desk.dir.filePath("velm");
    QVERIFY(QFile::copy(VELM_PROGRAM, program));
    QFile config(desk.dir.filePath("Velm.config"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("server=" + TestDb::Server().toUtf8() + "\r\n");
    config.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", desk.dir.path());
    env.insert("XDG_CONFIG_HOME", desk.dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", desk.dir.path()); // each its own single instance
    env.insert("VELM_DEFAULT_DB_PASSWORD", TestDb::DirectoryPassword());
    env.insert("QT_LOGGING_RULES", "velm.presence.debug=true");
    for (const QString& pair : extraEnv)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    desk.process.setProcessEnvironment(env);
    desk.process.start(program, {});
    QVERIFY(desk.process.waitForStarted());

    // The login dialog of this process (the other one is logged in by now).
    const QString pid = QString::number(desk.process.processId());
    QTRY_VERIFY_WITH_TIMEOUT(
        Xdotool({"search", "--onlyvisible", "--pid", pid, "--name", "^Идентификация$"}) == 0, 20000);
    QProcess find;
    QProcessEnvironment xenv = QProcessEnvironment::systemEnvironment();
    xenv.insert("DISPLAY", m_display);
    find.setProcessEnvironment(xenv);
    find.start("xdotool", {"search", "--onlyvisible", "--pid", pid, "--name", "^Идентификация$"});
    QVERIFY(find.waitForFinished(10000));
    const QString window = QString::fromLatin1(find.readAllStandardOutput()).split('\n').first().trimmed();
    QVERIFY(!window.isEmpty());
    // No window manager runs: the window takes the keyboard from xdotool itself.
    QCOMPARE(Xdotool({"windowfocus", "--sync", window}), 0);
    QCOMPARE(Xdotool({"type", "--delay", "30", number}), 0);
    // To the (empty) password field; Enter there walks on to OK and presses it. An Enter
    // more than the dialog needs reaches the main window's find box, which an empty find
    // ignores.
    QCOMPARE(Xdotool({"key", "Tab"}), 0);
    // Logged in: the start writes the desk's status "В сети".
    for (int i = 0; i < 6 && OwnStatus(number) != QStringLiteral("1"); ++i) {
        QCOMPARE(Xdotool({"key", "Return"}), 0);
        if (QTest::qWaitFor([&] { return OwnStatus(number) == QStringLiteral("1"); }, 2000))
            break;
    }
    QCOMPARE(OwnStatus(number), QStringLiteral("1"));
}

void TestPresenceProgram::idleAwayAndKilledDeskSeenByTheOther()
{
    TestDb::CreateFullDatabase(*m_root);
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN, DATEOP) VALUES "
                 "('Петров Пётр', '123', NOW()), ('Иванова Анна', '456', NOW())");
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (1, '60'), (2, ?)",
                 {QString::number(kPeriod)});

    // The first desk goes away after a few seconds; the watching one keeps the user's minutes
    // (the display's idle time is both desks'). The watcher starts first, and keys go on
    // until it has seen the other desk come: a slow start must not send that one away early.
    Desk first, other;
    StartDesk(other, "456", {});
    if (QTest::currentTestFailed())
        return;
    QTimer keys;
    connect(&keys, &QTimer::timeout, this, [this] { Xdotool({"key", "shift"}); });
    keys.start(1000);
    StartDesk(first, "123", {"VELM_IDLE_SECONDS=" + QString::number(kIdleSeconds)});
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(other.Last("123"), QStringLiteral("1"), 2 * kPeriod * 1000 + kSlackMs);
    keys.stop();

    // (a) Nobody touches the display: away in the database after the idle limit, seen by the
    // other desk within a status period of that.
    QCOMPARE(Xdotool({"key", "shift"}), 0);
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(OwnStatus("123"), QStringLiteral("3"), kIdleSeconds * 1000 + kSlackMs);
    const qint64 awayMs = clock.restart();
    QVERIFY2(awayMs >= kIdleSeconds * 1000 - 300, qPrintable(QString::number(awayMs)));
    QTRY_COMPARE_WITH_TIMEOUT(other.Last("123"), QStringLiteral("3"), kPeriod * 1000 + kSlackMs);
    qInfo("away %lld ms after the last key, seen by the other desk %lld ms later", awayMs,
          clock.elapsed());
    QCOMPARE(OwnStatus("456"), QStringLiteral("1")); // the watcher's minutes have not passed

    // A key on the display: back "В сети", in the database and in the other desk. The keys go
    // on meanwhile, so that the idle limit does not send the desk away again first.
    clock.restart();
    Xdotool({"key", "shift"});
    keys.start(1000);
    QTRY_COMPARE_WITH_TIMEOUT(OwnStatus("123"), QStringLiteral("1"), 2 * 1000 + kSlackMs);
    QTRY_COMPARE_WITH_TIMEOUT(other.Last("123"), QStringLiteral("1"), kPeriod * 1000 + kSlackMs);
    keys.stop();
    qInfo("back %lld ms after the key", clock.elapsed());

    // (b) Killed outright: nothing says goodbye. The other desk keeps the colleague through
    // a missed report or two and shows nothing known after three periods.
    const QStringList seenBefore = other.Seen();
    ::kill(pid_t(first.process.processId()), SIGKILL);
    QVERIFY(first.process.waitForFinished(5000));
    clock.restart();
    QTRY_COMPARE_WITH_TIMEOUT(other.Last("123"), QStringLiteral("0"),
                              4 * kPeriod * 1000 + kSlackMs);
    const qint64 goneMs = clock.elapsed();
    qInfo("killed desk unknown to the other %lld ms after the kill", goneMs);
    // Its last report was at most a period old at the kill: the three periods' window ends
    // no sooner than two periods after it.
    QVERIFY2(goneMs >= 2 * kPeriod * 1000 - 500, qPrintable(QString::number(goneMs)));
    // Between the kill and then, nothing else was said about that desk.
    const QStringList seen = other.Seen();
    QCOMPARE(seen.mid(seenBefore.size()).filter(QRegularExpression("^123 ")), QStringList{"123 0"});
    QCOMPARE(other.process.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestPresenceProgram)
#include "TestPresenceProgram.moc"
