// The unattended load as a scheduler starts it: velm ADMIN+ ... LOAD, with nobody at the
// screen. It must never wait on a message box; a run that saved ends with 0, any other with
// a message on standard error and a status that is not 0.

#include "TestDb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// velmadm.config beside the program, as on the exchange desk: the server and the
// administrator's own account, which velm ADMIN+ reads and loads under.
void WriteAdminConfig(const QTemporaryDir& dir, const QString& server)
{
    QFile config(dir.filePath("velmadm.config"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("server=" + server.toUtf8() + "\r\nuser=root\r\npassword=" +
                 TAppData::EnDeCrypt(TestDb::RootPassword().toUtf8()) + "\r\n");
}
} // namespace

class TestUnattended : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void load_data();
    void load();
    void killedMidSaveLeavesOneWholeDirectory_data();
    void killedMidSaveLeavesOneWholeDirectory();
    void loadAsCronStartsItSaysNothingAboutQt();

private:
    std::unique_ptr<TAppData> m_root;
};

void TestUnattended::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestUnattended::load_data()
{
    QTest::addColumn<QString>("param");
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("names");
    const QString server = TestDb::Server();
    QTest::addRow("LOAD replaces the directory") << "LOAD" << true << server << 0 << "Новиков,Орлова";
    QTest::addRow("LOAD+ appends") << "LOAD+" << true << server << 0 << "Старый,Новиков,Орлова";
    QTest::addRow("missing workbook") << "LOAD" << false << server << 1 << "Старый";
    QTest::addRow("no server") << "LOAD" << true << "127.0.0.1:1" << 2 << "Старый";
}

void TestUnattended::load()
{
    QFETCH(QString, param);
    QFETCH(bool, workbook);
    QFETCH(QString, server);
    QFETCH(int, status);
    QFETCH(QString, names);
    TestDb::CreateFullDatabase(*m_root);
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME) VALUES ('Старый')");

    // The program runs from a folder of its own, so that no configuration file of another
    // run lies beside it.
    QTemporaryDir dir;
    const QString program = dir.filePath("velm");
    QVERIFY(QFile::copy(VELM_PROGRAM, program));
    const QString book = dir.filePath("Справочник.csv");
    if (workbook) {
        QFile file(book);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("Должность;Фамилия Имя Отчество\r\nИнженер;Новиков\r\nБухгалтер;Орлова\r\n").toUtf8());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("VELM_DEFAULT_DB_PASSWORD", TestDb::DirectoryPassword());
    QProcess velm;
    velm.setProcessEnvironment(env);
    WriteAdminConfig(dir, server);
    velm.start(program, {"ADMIN+", "XLS=" + book, param});
    QVERIFY(velm.waitForFinished(30000)); // a message box would hold it here
    QCOMPARE(velm.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromLocal8Bit(velm.readAllStandardError());
    QVERIFY2(velm.exitCode() == status, qPrintable(errors));
    if (status != 0)
        QVERIFY2(!errors.trimmed().isEmpty(), "a failed run says why");
    QCOMPARE(m_root->GetMySQLQ1("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM VELM_V2.VELM_BOOK"), names);
}

void TestUnattended::killedMidSaveLeavesOneWholeDirectory_data()
{
    QTest::addColumn<int>("rowsWritten"); // the save's transaction has changed this many rows
    QTest::addRow("first batch") << 1;
    QTest::addRow("a third") << 20000;
    QTest::addRow("near the end") << 50000; // the table emptied, most rows written
}

void TestUnattended::killedMidSaveLeavesOneWholeDirectory()
{
    QFETCH(int, rowsWritten);
    TestDb::CreateFullDatabase(*m_root);
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME) VALUES ('Первый'), ('Второй'), ('Третий')");
    QTemporaryDir dir;
    const QString program = dir.filePath("velm");
    QVERIFY(QFile::copy(VELM_PROGRAM, program));
    const QString book = dir.filePath("big.csv");
    {
        QFile file(book);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray text;
        for (int i = 1; i <= 60000; ++i)
            text += QStringLiteral("Инженер;Сотрудник %1\r\n").arg(i).toUtf8();
        file.write(text);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("VELM_DEFAULT_DB_PASSWORD", TestDb::DirectoryPassword());
    QProcess velm;
    velm.setProcessEnvironment(env);
    WriteAdminConfig(dir, TestDb::Server());
    velm.start(program, {"ADMIN+", "XLS=" + book, "LOAD"});
    // Killed while the save's transaction is under way, as a power cut or a kill would.
    // The server refreshes its list of transactions only when nobody read it for 0.1 s, so
    // it is read less often than that.
    int seen = 0;
    QElapsedTimer sinceRead;
    sinceRead.start();
    const bool caught = QTest::qWaitFor([&] {
        if (sinceRead.elapsed() < 120)
            return velm.state() == QProcess::NotRunning;
        sinceRead.restart();
        seen = m_root->GetMySQLQ1("SELECT MAX(trx_rows_modified) FROM information_schema.INNODB_TRX").toInt();
        if (seen >= rowsWritten) {
            velm.kill();
            return true;
        }
        return velm.state() == QProcess::NotRunning;
    }, 30000);
    QVERIFY(caught);
    velm.waitForFinished(5000);
    if (velm.exitStatus() != QProcess::CrashExit) // the save outran the reads of the server
        QSKIP(qPrintable(QString("the save ended before %1 rows were seen").arg(rowsWritten)));
    // The server rolls the dead connection's transaction back: the old directory is whole.
    QTRY_COMPARE_WITH_TIMEOUT(m_root->GetMySQLQ1("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM VELM_V2.VELM_BOOK"),
                              QStringLiteral("Первый,Второй,Третий"), 10000);
}

void TestUnattended::loadAsCronStartsItSaysNothingAboutQt()
{
    // cron gives a job neither a display nor a runtime folder; what the job prints lands in
    // the load's log, which holds the load's own words only.
    TestDb::CreateFullDatabase(*m_root);
    QTemporaryDir dir;
    const QString program = dir.filePath("velm");
    QVERIFY(QFile::copy(VELM_PROGRAM, program));
    const QString book = dir.filePath("book.csv");
    {
        QFile file(book);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("Должность;Фамилия Имя Отчество\r\nИнженер;Новиков\r\n").toUtf8());
    }
    QVERIFY(QDir(dir.path()).mkdir("tmp"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(name);
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("TMPDIR", dir.filePath("tmp"));
    env.insert("VELM_DEFAULT_DB_PASSWORD", TestDb::DirectoryPassword());
    QProcess velm;
    velm.setProcessEnvironment(env);
    WriteAdminConfig(dir, TestDb::Server());
    velm.start(program, {"ADMIN+", "XLS=" + book, "LOAD"});
    QVERIFY(velm.waitForFinished(30000));
    const QByteArray errors = velm.readAllStandardError();
    QVERIFY2(velm.exitStatus() == QProcess::NormalExit && velm.exitCode() == 0, errors.constData());
    QVERIFY2(!errors.contains("XDG_RUNTIME_DIR") && !errors.contains("QStandardPaths"), errors.constData());
    QCOMPARE(m_root->GetMySQLQ1("SELECT GROUP_CONCAT(NAME) FROM VELM_V2.VELM_BOOK"), QStringLiteral("Новиков"));
    // The run's own runtime folder went with it.
    QVERIFY(QDir(dir.filePath("tmp")).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
}

QTEST_GUILESS_MAIN(TestUnattended)
#include "TestUnattended.moc"
