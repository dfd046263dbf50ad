// "velm tel:..." as a click on a link starts it: a second start hands the number to the
// running client and ends, and nothing is called by it alone. The running client here was
// started with a parameter, without a login, so it has no caller: it says so instead of
// calling. The call dialog that asks before it calls, and the request it writes in the
// exchange's form, are checked in-process (TestFormMain), where the dialog can be seen.

#include "TestDb.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

class TestTelLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void linkHandedOverCallsNothing_data();
    void linkHandedOverCallsNothing();

private:
    std::unique_ptr<TAppData> m_root;
};

void TestTelLink::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestTelLink::linkHandedOverCallsNothing_data()
{
    QTest::addColumn<QString>("link");
    QTest::addRow("tel:") << "tel:+7-495-111-22-33";
    QTest::addRow("callto://") << "callto://+74951112233";
    QTest::addRow("percent-encoded, the city's own") << "tel:%2B7%20495%20777-00-11";
}

void TestTelLink::linkHandedOverCallsNothing()
{
    QFETCH(QString, link);
    TestDb::CreateFullDatabase(*m_root);
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN, TEL_G) "
                 "VALUES ('Иванова Анна', '456', '(495) 111-22-33')");
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1'), (6, '9'), (8, '7')"); // the dialling rules on

    QTemporaryDir dir;
    const QString program = dir.filePath("velm");
    QVERIFY(QFile::copy(VELM_PROGRAM, program));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir.path()); // the instance channel lives here
    env.insert("VELM_DEFAULT_DB_PASSWORD", TestDb::DirectoryPassword());

    // The program's configuration file names the server; a parameter skips the login, as a
    // client already running in the desktop session has passed it.
    QFile config(dir.filePath("Velm.config"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("server=" + TestDb::Server().toUtf8() + "\r\n");
    config.close();
    QProcess first;
    // Ended also when a check below fails.
    auto stopFirst = qScopeGuard([&first] {
        first.kill();
        first.waitForFinished();
    });
    first.setProcessEnvironment(env);
    first.start(program, {"SERVER=" + TestDb::Server()});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("velm-client.socket")), 15000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {link});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // A request written by the link alone came within a second or two; none comes.
    QTest::qWait(3000);
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_JOURNAL"), QStringLiteral("0"));
    QCOMPARE(first.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestTelLink)
#include "TestTelLink.moc"
