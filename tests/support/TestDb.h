#pragma once

#include "TAppData.h"

#include <memory>

// The private MariaDB that ./test.sh starts; its address and root password come from the
// environment (VELM_DB_HOST, VELM_DB_PORT, VELM_DB_ROOT_PASSWORD).
namespace TestDb {
bool Available();
QString Server(); // "host:port"
QString RootPassword();
// The password the tests give the directory account.
QString DirectoryPassword();

// A data module connected as the server's root; raises QFAIL-worthy DbError on failure.
std::unique_ptr<TAppData> ConnectRoot(TAppData::Variant variant = TAppData::Variant::Admin);
// A data module connected under the directory account (DbUserName "VELM_V2").
std::unique_ptr<TAppData> ConnectDirectory(TAppData::Variant variant = TAppData::Variant::Client);
// An administrator's account that may change the data of VELM_V2 but not its tables, as a
// database administrator may give a loading job: the saves that cannot build tables beside the
// old ones take the other way with it. Made (once per server) with DirectoryPassword().
QString DataOnlyUser(); // "velm_data"
std::unique_ptr<TAppData> ConnectDataOnly(TAppData::Variant variant = TAppData::Variant::Admin);
// The private server's process id, read through root (for pausing it with SIGSTOP).
qint64 ServerPid(TAppData& root);

// Stops the private server's process (SIGSTOP) for its lifetime; it goes on (SIGCONT) when
// the object ends or Resume() is called, also when a test fails half-way.
class PausedServer
{
public:
    explicit PausedServer(qint64 pid);
    ~PausedServer() { Resume(); }
    void Resume();

private:
    qint64 m_pid;
    bool m_paused = false;
};

// Shuts the private server down (SIGTERM, waiting for its end) for its lifetime; it is
// started again by scripts/db-start.sh, with the same data, port and password, when the
// object ends or Start() is called, also when a test fails half-way. Both waits keep the
// event loop turning.
class StoppedServer
{
public:
    explicit StoppedServer(qint64 pid);
    ~StoppedServer() { Start(); }
    bool Start();

private:
    bool m_stopped = false;
};

// The folder of the private server's test certificates (scripts/db-start.sh): ca.pem,
// client-cert.pem, client-key.pem and stranger-ca.pem; empty when the server offers no TLS.
QString TlsDir();

// A second private server, without TLS (scripts/db-start.sh with VELM_DB_TLS=0), in the
// folder beside the first one's with "-plain" added, on a free port of 127.0.0.1; stopped
// when the object ends. Error() says why it could not be started.
class PlainServer
{
public:
    PlainServer();
    ~PlainServer();
    const QString& Error() const { return m_error; }
    QString Server() const { return m_server; } // "host:port"
    QString RootPassword() const { return m_rootPassword; }

private:
    QString m_dir, m_server, m_rootPassword, m_error;
};

// Drops VELM_V2 and the directory account, creates an empty VELM_V2 (cp1251).
void ResetDatabase(TAppData& root);
// Drops and creates VELM_V2 with all four tables and the directory account.
void CreateFullDatabase(TAppData& root);

// An account as the old programs stored it: the password in MySQL's reversible ENCODE form.
struct OldAccount
{
    QString Name, TelIn, UserName, Password;
};
// Drops VELM_V2 and the directory account and makes them as the old programs did: the four
// tables in their old definitions (cp1251, passwords of 20 characters, the status index on
// DATEOP1 alone), the directory account with SELECT, INSERT, UPDATE, DELETE on *.* and on
// VELM_V2.*, the accounts' passwords reversible. people are (name, internal number) rows of
// the directory.
void CreateOldProgramsDatabase(TAppData& root, const QList<std::pair<QString, QString>>& people,
                               const QList<OldAccount>& accounts);
} // namespace TestDb

// Skips the test when no server was started for it.
#define VELM_REQUIRE_DB()                                                                       \
    do {                                                                                       \
        if (!TestDb::Available())                                                              \
            QSKIP("no private MariaDB (run ./test.sh)");                                       \
    } while (0)
