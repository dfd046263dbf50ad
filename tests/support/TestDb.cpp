/*
 * Gives tests their database servers, connections and schemas. The connection functions build a
 * TAppData from environment values and throw DbError when it does not open, so a caller never
 * receives an unopened one. Server processes are handled through signals and the project's shell
 * scripts, and the waits for a shutdown or a script keep the event loop running. The schema
 * functions work through a connection the caller passes in and begin by dropping the database and
 * the directory account, so the result does not depend on what an earlier test left.
 */
#include "TestDb.h"

#include "DbError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

namespace TestDb {

bool Available()
{
    return qEnvironmentVariableIsSet("VELM_DB_PORT");
}

QString Server()
{
    // The port has no default: without VELM_DB_PORT the result ends in a bare colon, so check
    // Available() first.
    return qEnvironmentVariable("VELM_DB_HOST", QStringLiteral("127.0.0.1")) + QLatin1Char(':') +
           qEnvironmentVariable("VELM_DB_PORT");
}

QString RootPassword()
{
    return qEnvironmentVariable("VELM_DB_ROOT_PASSWORD");
}

QString DirectoryPassword()
{
    // The value is dir'acc\ount-pw. Its quote and backslash break any SQL text that embeds it
    // without QuoteLiteral.
    return QStringLiteral("dir'acc\\ount-pw");
}

qint64 ServerPid(TAppData& root)
{
    // The server names the file but this process opens it, so both must see the same file system.
    QFile file(root.GetMySQLQ1(QStringLiteral("SELECT @@pid_file")));
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("server pid file: ") + file.fileName());
    // Text that is not a number gives 0, which PausedServer and StoppedServer take as nothing to
    // signal.
    return file.readAll().trimmed().toLongLong();
}

// The server is a process of the Linux machine: a test program built for Windows (run under
// Wine) cannot signal it, and the objects then pause and stop nothing.
PausedServer::PausedServer(qint64 pid) : m_pid(pid)
{
#ifdef Q_OS_UNIX
    // The check on pid matters because kill() with 0 or a negative number addresses whole process
    // groups.
    m_paused = pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0;
    if (!m_paused)
        return;
    // The signal is sent, not yet obeyed: a thread of the server still running may answer a
    // statement sent right after. Paused means every thread has stopped.
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    auto allStopped = [&tasks] {
        const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& tid : threads) {
            QFile stat(tasks + QLatin1Char('/') + tid + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue; // a thread that ended meanwhile
            // "tid (name) S ...": the state follows the name's closing bracket.
            const QByteArray line = stat.readAll();
            // Searching from the end copes with names that hold spaces or brackets. In "12 (a b)
            // S" the last bracket is at 7, so the state is at 9. With no bracket the sum is 1, and
            // the thread counts as still running.
            const int state = line.lastIndexOf(')') + 2;
            if (state < 2 || state >= line.size() || (line[state] != 'T' && line[state] != 't'))
                return false;
        }
        // An empty list shows nothing about the threads, so it does not count as stopped.
        return !threads.isEmpty();
    };
    QElapsedTimer clock;
    clock.start();
    // After 5 seconds the wait ends without an error; m_paused stays set, so Resume() still sends
    // SIGCONT.
    while (!allStopped() && clock.elapsed() < 5000)
        QThread::msleep(1);
#endif
}

void PausedServer::Resume()
{
#ifdef Q_OS_UNIX
    // Clearing the flag here makes a second call harmless, such as the destructor's after an
    // explicit Resume().
    if (std::exchange(m_paused, false))
        ::kill(pid_t(m_pid), SIGCONT);
#endif
}

StoppedServer::StoppedServer(qint64 pid)
{
#ifndef Q_OS_UNIX
    Q_UNUSED(pid);
    return;
#else
    if (pid <= 0 || ::kill(pid_t(pid), SIGTERM) != 0)
        return;
    m_stopped = true;
    QElapsedTimer waited;
    waited.start();
    // Signal 0 delivers nothing and only tests whether the process still exists. The wait gives up
    // after 60 seconds.
    while (::kill(pid_t(pid), 0) == 0 && waited.elapsed() < 60000)
        QTest::qWait(20); // windows under test go on turning meanwhile
#endif
}

bool StoppedServer::Start()
{
    // True also when there was nothing to restart. The flag is cleared before the attempt, so the
    // destructor does not repeat a start that failed.
    if (!std::exchange(m_stopped, false))
        return true;
    // The server's folder is the one its socket lies in.
    const QString dir = QFileInfo(qEnvironmentVariable("VELM_DB_SOCKET")).absolutePath();
    const QString script = QStringLiteral(VELM_SOURCE_ROOT "/scripts/db-start.sh");
    QProcess start;
    start.start(QStringLiteral("bash"), {script, dir, qEnvironmentVariable("VELM_DB_PORT")});
    QElapsedTimer waited;
    waited.start();
    while (!start.waitForFinished(20) && waited.elapsed() < 60000)
        QCoreApplication::processEvents(); // windows under test go on turning meanwhile
    // The state comes first because exit status and code mean something only once the script has
    // ended.
    return start.state() == QProcess::NotRunning && start.exitStatus() == QProcess::NormalExit &&
           start.exitCode() == 0;
}

namespace {
// Runs one of the project's scripts with the event loop turning; whether it ended well.
bool RunScript(const QString& name, const QStringList& args, const QProcessEnvironment& env,
               QString* output)
{
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("bash"),
              QStringList{QStringLiteral(VELM_SOURCE_ROOT "/scripts/") + name} + args);
    QElapsedTimer waited;
    waited.start();
    while (!run.waitForFinished(20) && waited.elapsed() < 120000)
        QCoreApplication::processEvents();
    // Filled on failure as well, so the caller can put the script's own messages into its error.
    if (output)
        *output = QString::fromLocal8Bit(run.readAll());
    return run.state() == QProcess::NotRunning && run.exitStatus() == QProcess::NormalExit &&
           run.exitCode() == 0;
}
} // namespace

QString TlsDir()
{
    return qEnvironmentVariable("VELM_DB_TLS_DIR");
}

// Failures do not throw here: they leave m_server empty and the reason in m_error, so read Error()
// before connecting.
PlainServer::PlainServer()
    : m_dir(QFileInfo(qEnvironmentVariable("VELM_DB_SOCKET")).absolutePath() + QStringLiteral("-plain"))
{
    // A port nobody listens on now; the server takes it a moment later.
    QTcpServer probe;
    // Port 0 lets the system choose a free port.
    if (!probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0)) {
        m_error = QStringLiteral("no free port: ") + probe.errorString();
        return;
    }
    const QString port = QString::number(probe.serverPort());
    // Released before the script runs, because the server could not bind a port the probe still
    // holds.
    probe.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELM_DB_TLS"), QStringLiteral("0"));
    QString output;
    if (!RunScript(QStringLiteral("db-start.sh"), {m_dir, port}, env, &output)) {
        m_error = QStringLiteral("db-start.sh failed: ") + output;
        return;
    }
    // A server left running by an earlier run is taken as it is, on its own port.
    QFile file(m_dir + QStringLiteral("/env"));
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return;
    }
    QHash<QString, QString> values;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // A line "export VELM_DB_PORT=3307" is stored as VELM_DB_PORT with the value 3307. The
        // split is at the first equals sign, so a value may contain more of them; lines without a
        // name before it are skipped.
        const QString text = QString::fromUtf8(line).trimmed().remove(QStringLiteral("export "));
        const int equals = text.indexOf(QLatin1Char('='));
        if (equals > 0)
            values.insert(text.left(equals), text.mid(equals + 1));
    }
    m_server = values.value(QStringLiteral("VELM_DB_HOST")) + QLatin1Char(':') +
               values.value(QStringLiteral("VELM_DB_PORT"));
    m_rootPassword = values.value(QStringLiteral("VELM_DB_ROOT_PASSWORD"));
}

PlainServer::~PlainServer()
{
    // Runs even when the constructor reported an error, since a constructor that returns early
    // still leaves an object to destroy.
    RunScript(QStringLiteral("db-stop.sh"), {m_dir}, QProcessEnvironment::systemEnvironment(), nullptr);
}

std::unique_ptr<TAppData> ConnectRoot(TAppData::Variant variant)
{
    auto data = std::make_unique<TAppData>(variant);
    data->DefaultDbPassword = DirectoryPassword();
    data->ServerAddress = Server();
    data->DoMySQLConnect(QStringLiteral("root"), RootPassword(), Server());
    QString error;
    if (!data->OpenConnection(&error))
        throw DbError(QStringLiteral("root connection: ") + error);
    return data;
}

std::unique_ptr<TAppData> ConnectDirectory(TAppData::Variant variant)
{
    auto data = std::make_unique<TAppData>(variant);
    data->DefaultDbPassword = DirectoryPassword();
    data->DbPassword = DirectoryPassword();
    data->ServerAddress = Server();
    // DbUserName is not set here; it is the name the new TAppData already carries.
    data->DoMySQLConnect(data->DbUserName, DirectoryPassword(), Server());
    QString error;
    if (!data->OpenConnection(&error))
        throw DbError(QStringLiteral("directory connection: ") + error);
    return data;
}

QString DataOnlyUser()
{
    return QStringLiteral("velm_data");
}

std::unique_ptr<TAppData> ConnectDataOnly(TAppData::Variant variant)
{
    {
        // The inner block closes the root connection before the data-only one is opened.
        auto root = ConnectRoot();
        // The server treats the same name at localhost and at % as two accounts, so each needs its
        // own creation and grant.
        for (const char* host : {"localhost", "%"}) {
            const QString account = root->QuoteLiteral(DataOnlyUser()) + QLatin1Char('@') +
                                    root->QuoteLiteral(QLatin1String(host));
            // An account that already exists keeps its password, which makes repeated calls
            // harmless.
            root->Exec(QStringLiteral("CREATE USER IF NOT EXISTS ") + account +
                       QStringLiteral(" IDENTIFIED BY ") + root->QuoteLiteral(DirectoryPassword()));
            root->Exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON VELM_V2.* TO ") + account);
        }
    }
    auto data = std::make_unique<TAppData>(variant);
    data->DefaultDbPassword = DirectoryPassword();
    data->DbUserName = DataOnlyUser();
    data->DbPassword = DirectoryPassword();
    data->ServerAddress = Server();
    data->DoMySQLConnect(DataOnlyUser(), DirectoryPassword(), Server());
    QString error;
    if (!data->OpenConnection(&error))
        throw DbError(QStringLiteral("data-only connection: ") + error);
    return data;
}

void ResetDatabase(TAppData& root)
{
    root.Exec(QStringLiteral("DROP DATABASE IF EXISTS VELM_V2"));
    // Accounts live outside the database, so dropping VELM_V2 alone would leave them and their
    // rights behind.
    root.Exec(QStringLiteral("DROP USER IF EXISTS 'VELM_V2'@'localhost', 'VELM_V2'@'%'"));
    root.Exec(QStringLiteral("CREATE DATABASE VELM_V2 DEFAULT CHARACTER SET cp1251"));
}

void CreateFullDatabase(TAppData& root)
{
    ResetDatabase(root);
    root.CreateVELM();
}

void CreateOldProgramsDatabase(TAppData& root, const QList<std::pair<QString, QString>>& people,
                               const QList<OldAccount>& accounts)
{
    root.Exec(QStringLiteral("DROP DATABASE IF EXISTS VELM_V2"));
    root.Exec(QStringLiteral("DROP USER IF EXISTS 'VELM_V2'@'localhost', 'VELM_V2'@'%'"));
    root.Exec(QStringLiteral("CREATE DATABASE /*!32312 IF NOT EXISTS*/ VELM_V2 "
                             "/*!40100 DEFAULT CHARACTER SET cp1251 COLLATE CP1251_BIN */;"));
    const QString password = root.QuoteLiteral(DirectoryPassword());
    for (const char* host : {"localhost", "%"}) {
        const QString account = QStringLiteral("'VELM_V2'@'%1'").arg(QLatin1String(host));
        // With the account just dropped, this GRANT also creates it, through IDENTIFIED BY.
        root.Exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON *.* TO ") + account +
                  QStringLiteral(" IDENTIFIED BY ") + password + QStringLiteral(" REQUIRE NONE"));
        root.Exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON VELM_V2.* TO ") + account);
    }
    // Closes each column list below, so the four tables share one engine, character set and
    // case-insensitive collation.
    const QString tail = QStringLiteral(" ) ENGINE=InnoDB CHARACTER SET 'CP1251' COLLATE 'CP1251_GENERAL_CI'");
    root.Exec(QStringLiteral(
                  "CREATE TABLE  IF NOT EXISTS VELM_V2.VELM_OPTIONS ( "
                  "ID        INTEGER(11)  NOT NULL AUTO_INCREMENT UNIQUE, NUM       INTEGER(3)   DEFAULT NULL, "
                  "NAME      VARCHAR(500) DEFAULT NULL, DATEOP    DATETIME     DEFAULT NULL, "
                  " PRIMARY KEY (id), INDEX   US_NM (NAME), INDEX   US_NUM (NUM)") + tail);
    root.Exec(QStringLiteral(
                  "CREATE TABLE VELM_V2.VELM_USER ( ID        INTEGER(11)  NOT NULL AUTO_INCREMENT UNIQUE, "
                  "NAME      VARCHAR(100) DEFAULT NULL, TEL_IN    VARCHAR(10)  DEFAULT NULL, "
                  "USER_NAME VARCHAR(20)  DEFAULT NULL, USER_PSW  VARCHAR(20)  DEFAULT NULL, "
                  "DATEOP    DATETIME     DEFAULT NULL, PRIMARY KEY (id), INDEX   US_NM (NAME), "
                  "INDEX   US_UN (USER_NAME)") + tail);
    root.Exec(QStringLiteral(
                  "CREATE TABLE VELM_V2.VELM_BOOK ( ID      INTEGER(11)  NOT NULL AUTO_INCREMENT UNIQUE, "
                  "TITLE   VARCHAR(500) DEFAULT NULL, NAME    VARCHAR(100) DEFAULT NULL, "
                  "DEPT1   VARCHAR(100) DEFAULT NULL, ADDRESS VARCHAR(100) DEFAULT NULL, "
                  "ADMIN   VARCHAR(10)  DEFAULT NULL, TEL_M   VARCHAR(20)  DEFAULT NULL, "
                  "EMAIL   VARCHAR(100) DEFAULT NULL, TEL_G   VARCHAR(40)  DEFAULT NULL, "
                  "ROOM    VARCHAR(20)  DEFAULT NULL, DEPT2   VARCHAR(100) DEFAULT NULL, "
                  "DEPT3   VARCHAR(100) DEFAULT NULL, TEL_IN  VARCHAR(10)  DEFAULT NULL, "
                  "DATEOP  DATETIME     DEFAULT NULL, OWNER   VARCHAR(40)  DEFAULT NULL, "
                  "DATEOP1 DATETIME     DEFAULT NULL, ST      INTEGER(1)   DEFAULT 0, "
                  " PRIMARY KEY (id), INDEX   BK_NM  (NAME), INDEX   BK_NT  (TEL_IN), "
                  "INDEX   BK_DT  (DATEOP), INDEX   BK_ST  (ST), INDEX   BK_DT1 (DATEOP1)") + tail);
    root.Exec(QStringLiteral(
                  "CREATE TABLE  IF NOT EXISTS VELM_V2.VELM_JOURNAL ( "
                  "ID      INTEGER(11)  NOT NULL AUTO_INCREMENT UNIQUE, TEL_1   VARCHAR(10)  DEFAULT NULL, "
                  "TEL_2   VARCHAR(20)  DEFAULT NULL, DATEOP  DATETIME     DEFAULT NULL, "
                  "ST      INTEGER(1)   DEFAULT 0, PRIMARY KEY (id), INDEX   BK_NT  (TEL_1), "
                  "INDEX   BK_DT  (DATEOP), INDEX   BK_ST  (ST)") + tail);
    // ST is not listed, so these rows take its default of 0. OWNER records the login of the
    // connection passed in.
    for (const auto& [name, telIn] : people)
        root.Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN, DATEOP, OWNER) "
                                 "VALUES (?, ?, NOW(), USER())"),
                  {name, telIn});
    // CONVERT comes before ENCODE so that the cp1251 bytes are encoded: a Cyrillic letter is one
    // byte there but two in UTF-8. ENCODE keeps the length, so a password of 20 characters still
    // fits USER_PSW.
    for (const OldAccount& a : accounts)
        root.Exec(QStringLiteral("INSERT INTO VELM_V2.VELM_USER (NAME, TEL_IN, USER_NAME, USER_PSW, DATEOP) "
                                 "VALUES (?, ?, ?, ENCODE(CONVERT(? USING cp1251), ''), NOW())"),
                  {a.Name, a.TelIn, a.UserName, a.Password});
}

} // namespace TestDb
