#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class TMemData;

// One report of the user's own rows: whose (TAppData::OwnStatusKey), when the server took it
// and the status it carried.
struct TOwnReport
{
    QString Key;
    qint64 Stamp = 0; // the server's UNIX_TIMESTAMP(DATEOP1)
    int Status = 0;
    bool operator==(const TOwnReport&) const = default;
};

// The fresh statuses of one read, by the person they belong to: statuses follow people, not
// directory rows, whose ids a save renews. A row with an internal number is its number's
// (people sharing a number share the status the heartbeat writes for it), a row without one
// its row id's.
struct TFreshStatuses
{
    QHash<QString, int> ByTelIn; // internal number -> status of its newest report
    QHash<int, int> ById;        // row id -> status, rows without a number
    // The user's own newest report among them (OwnStatusKey's rows); none when not read.
    std::optional<TOwnReport> Own;
    // When each status above was reported and the server's time of the read (UNIX seconds,
    // 0 when no row came): presence is aged by the server's clock, not the desk's. Two reads
    // that found the same statuses are equal whatever the time.
    QHash<QString, qint64> StampByTelIn;
    QHash<int, qint64> StampById;
    qint64 ServerNow = 0;
    bool operator==(const TFreshStatuses& other) const
    {
        return ByTelIn == other.ByTelIn && ById == other.ById && Own == other.Own;
    }
};

// What the administrator's structure update did for security.
struct TSecurityUpdate
{
    QStringList Narrowed;       // rights taken from the directory account
    int PasswordsConverted = 0; // account passwords taken out of the reversible form
    QStringList Unchecked;      // why a part could not be done (the server's words), by line
    bool Said() const { return !Narrowed.isEmpty() || PasswordsConverted > 0 || !Unchecked.isEmpty(); }
    // The Russian text for the administrator; empty when there is nothing to say.
    QString Text() const;
    // The same, a line each, for printing line by line.
    QStringList Lines() const;
};

// The data module: the one database connection of a program, its two one-value queries, the
// run-time values of the run and the operations on them. Velm and VelmAdm each carry one;
// the variant decides the few places where the two differ.
class TAppData : public QObject
{
    Q_OBJECT
public:
    enum class Variant { Client, Admin };
    static inline const QString kDatabase = QStringLiteral("VELM_V2");
    static inline const QString kBook = QStringLiteral("VELM_V2.VELM_BOOK");
    static inline const QString kJournal = QStringLiteral("VELM_V2.VELM_JOURNAL");
    static inline const QString kUsers = QStringLiteral("VELM_V2.VELM_USER");
    static inline const QString kOptions = QStringLiteral("VELM_V2.VELM_OPTIONS");

    explicit TAppData(Variant variant, QObject* parent = nullptr);
    ~TAppData() override;

    Variant GetVariant() const { return m_variant; }
    bool IsClient() const { return m_variant == Variant::Client; }

    // --- Start-up -------------------------------------------------------------------------
    // Velm: start-up marks, configuration file, first connection. params are the command-line
    // parameters as bytes (argv[1..]). Errors reach the user through prompts().
    void AppDataCreate(const QString& exePath, const QList<QByteArray>& params);
    // VelmAdm: only reads the configuration; the administrator connects from the window.
    void DataModuleCreate(const QString& exePath, const QList<QByteArray>& params = {});
    // Velm runs the login when it was started without parameters and not as VelmAdm.
    bool LoginWanted() const { return m_params.isEmpty() && !IsAdminProgram; }
    const QList<QByteArray>& Params() const { return m_params; }

    // --- Configuration file ---------------------------------------------------------------
    // The file this program reads, by the location rules; it need not exist.
    QString ConfigFilePath() const;
    // The executable's file name as the location rules take it: letters a to z upper-cased,
    // and any name that does not end in ".EXE" standing whole for NAME of NAME.EXE.
    static QString ExeNameAsExe(const QString& exePath);
    void GetFromConfigFile();
    void GetParamConfig(const QByteArray& line);
    // Every command-line parameter as a configuration line, in order. A password given there
    // (PASSWORD=, LDAPPASSWORD=) still counts, with a warning: any local user reads a running
    // program's command line.
    void GetParamsConfig();
    // What reading the configuration found, for the program to say where it says things:
    // warnings (a password on the command line, a password file others may read) and errors
    // (a password file that cannot be read). Each call hands over what came since the last.
    QStringList TakeSettingsWarnings() { return std::exchange(m_settingsWarnings, {}); }
    QStringList TakeSettingsErrors() { return std::exchange(m_settingsErrors, {}); }
    // Whether an error was found at all, said already or not: an unattended load does not run
    // on settings that cannot work.
    bool SettingsFailed() const { return m_settingsFailed; }
    static QByteArray EnDeCrypt(const QByteArray& text);
    // Whether a command-line parameter is exactly word, in any letter case: a command word
    // never hides inside another parameter (a path with "load" in it is a path).
    static bool IsWord(const QByteArray& param, const char* word);
    static bool HasParam(const QList<QByteArray>& params, const char* word);
    // The unattended load's command: LOAD (replace) or LOAD+ (add).
    static bool IsLoadParam(const QByteArray& param)
    {
        return IsWord(param, "LOAD") || IsWord(param, "LOAD+");
    }
    // The installation setting: $VELM_DEFAULT_DB_PASSWORD, else the line
    // "DefaultDbPassword=" of velm-install.conf in folder, else empty.
    static QString ReadDefaultDbPassword(const QString& folder);

    // --- Connection -----------------------------------------------------------------------
    // The encrypted connection's files (SSLCA=, SSLCERT=, SSLKEY=). With any of them a
    // connection is made only encrypted and only to a server whose certificate comes from an
    // authority of CaFile (the system's trusted ones without it) and bears the server's name
    // as given; a server without TLS is refused, never used in plain text.
    struct TTls
    {
        QString CaFile, CertFile, KeyFile;
        bool Wanted() const { return !CaFile.isEmpty() || !CertFile.isEmpty() || !KeyFile.isEmpty(); }
        bool operator==(const TTls&) const = default;
    };
    // Opens with the account, the server and the TLS files of the run-time values (SslCaFile,
    // SslCertFile, SslKeyFile); they stay the connection's for every reopening.
    void DoMySQLConnect(const QString& user, const QString& password, const QString& server);
    // The TLS files the connection was made with.
    const TTls& ConnectionTls() const { return m_tls; }
    // What the client library takes in the host's place to make the encrypted connection:
    // the host and the files as a connection string, with the server certificate's
    // verification (chain and name) on, which the Qt driver (6.4) cannot ask for.
    static QString TlsConnectionHost(const QString& host, const TTls& tls);
    // Why the encrypted connection cannot be tried at all (a file that is not there or
    // cannot be read, a path the connection string cannot carry); empty when it can.
    static QString TlsFileProblem(const TTls& tls);
    // Every text about a refused encrypted connection begins so.
    static inline const QString kTlsRefusedLead =
        QStringLiteral("Шифрованное соединение с сервером БД");
    // Opens the connection when it is closed. False and the driver's text when it fails.
    bool OpenConnection(QString* error = nullptr);
    // Whether the server turned the last opening down because it does not admit the account:
    // wrong name or password, a host the account may not come from, a locked account; or
    // the encrypted connection the configuration asks for could not be made. Unlike a server
    // that went away, that lasts until the configuration or the server are changed.
    bool AccessRefused() const { return m_accessRefused; }
    // Whether the server's error number (nativeErrorCode) is such a refusal.
    static bool IsAccessRefusal(const QString& code);
    // What the client tells the user about such a refusal of its connection's account;
    // serverText is the server's own words. A refused encrypted connection's text
    // (kTlsRefusedLead, as OpenConnection gives it) already says everything and stays as it is.
    QString AccessRefusedText(const QString& serverText) const;
    bool IsConnected() const;
    QSqlDatabase Connection() const;
    void CloseConnection();
    // Seconds the connection waits for the server to connect, answer or take a statement
    // before it counts as lost; takes effect at the next opening.
    void SetTimeouts(int seconds);
    int Timeouts() const { return m_timeout; }
    // While held, a closed connection is not reopened: statements fail at once with
    // kServerLostText instead of each waiting for an unreachable server. The client holds
    // it while its background refresh finds the server gone; with holdOnFailure a failed
    // reopen holds it too (until the owner releases it).
    void HoldReconnect(bool on) { m_reconnectHeld = on; }
    bool ReconnectHeld() const { return m_reconnectHeld; }
    void SetHoldOnFailure(bool on) { m_holdOnFailure = on; }
    // A connection lost during a statement is held closed instead of reopened at once, and so
    // is one that failed to open: the rest of the work then fails at once rather than waiting
    // for the server once more. For a piece of work that reports a silent server instead of
    // outlasting it (TDbJob).
    void SetHoldAfterLoss(bool on) { m_holdAfterLoss = on; }
    // Callable from any thread: cuts the connection under the statement in hand, which then
    // fails at once, and keeps the connection from being opened again. For work given up
    // while it waits for a server that does not answer; a connection being made is not cut,
    // it is closed as soon as it is made.
    void Abandon();
    static constexpr int kClientTimeout = 5; // seconds; the client's window waits no longer
    static constexpr int kAdminTimeout = 30; // administration statements may work longer
    static inline const QString kServerLostText = QStringLiteral("Нет связи с сервером БД.");
    // Whether the server's or the client library's error number (nativeErrorCode) means the
    // server could not be reached or the connection went while a statement ran.
    static bool IsServerLost(const QString& code);

    // First column of the first row as text; empty on no row or any error. The result set
    // stays open on MySQLQ() / MySQLQ1() for the caller's walk.
    QString GetMySQLQ(const QString& sql, const QVariantList& binds = {});
    QString GetMySQLQ1(const QString& sql, const QVariantList& binds = {});
    QSqlQuery& MySQLQ() { return m_q; }
    QSqlQuery& MySQLQ1() { return m_q1; }
    // Runs a statement that returns no rows; raises DbError. The number of rows it changed.
    int Exec(const QString& sql, const QVariantList& binds = {});
    // Runs a query whose rows the caller reads column by column; raises DbError.
    QSqlQuery Select(const QString& sql, const QVariantList& binds = {});
    // text as a string literal escaped by the driver, for the statements that cannot bind
    // (CREATE USER, GRANT).
    QString QuoteLiteral(const QString& text);

    // VelmAdm: fills target with the directory table; clause is fixed text ("ORDER BY NAME").
    void GetMySQLGrid(TMemData& target, const QString& clause);

    // --- Schema ---------------------------------------------------------------------------
    bool CreateVELM_Book();
    bool CreateVELM_Journal();
    bool CreateVELM_Users();
    bool CreateVELM_Options();
    // The one way VELM_V2 is made: the database (cp1251), the directory account with its
    // rights, then the tables options, users, directory and journal. Raises DbError; a part
    // that exists already stays as it is.
    void CreateVELM();
    void CreateVELM_Database(); // the database and the account
    void CreateVELM_Tables();   // the four tables
    // The server's text of the last failed CreateVELM_* statement.
    QString LastSchemaError;

    // --- The directory account and administrators -------------------------------------------
    // The account every desk shares is VELM_V2 from this host and from any host. Creates it
    // where it is missing, with DefaultDbPassword (never without one) and its rights on the
    // tables there are; an account that exists keeps its password, TLS requirement and rights
    // and only gets its rights on newTables, tables made just now. Raises DbError.
    void EnsureDirectoryAccount(const QStringList& newTables);
    // What the directory accounts hold beyond their rights, one text each ("VELM_V2@%: SELECT,
    // INSERT, UPDATE, DELETE ON *.*"); empty when nothing. Raises DbError.
    QStringList DirectoryAccountExcess();
    // Takes from the directory accounts everything beyond their rights (as an older installation
    // granted them); their passwords and TLS requirements stay. What was taken, as
    // DirectoryAccountExcess() said it; empty when there was nothing. Raises DbError.
    QStringList NarrowDirectoryAccount();
    // The security part of the administrator's structure update, run whenever an
    // administrator connects: narrows the directory account (NarrowDirectoryAccount) and
    // converts the old programs' reversible passwords (ConvertLegacyPasswords). Nothing under
    // the directory account itself. Never raises: what could not be done is said.
    TSecurityUpdate SecureDatabase();
    // Whether the directory account requires an encrypted connection: true when every host it
    // is on requires one (REQUIRE SSL, or a stricter X509, ISSUER, SUBJECT or CIPHER), false
    // when one does not; no value when it is on no host. Raises DbError.
    std::optional<bool> GetDirectoryAccountTls();
    // Lets every host the directory account is on connect only encrypted (REQUIRE SSL; a
    // stricter requirement stays) or also in plain text (REQUIRE NONE). The account's password
    // and rights stay; no host is added. Requiring is refused while the server offers no TLS,
    // which would lock every desk out. Raises DbError.
    void SetDirectoryAccountTls(bool required);
    static QStringList DirectoryAccountHosts();
    // 'VELM_V2'@'host', quoted for a statement.
    QString DirectoryAccount(const QString& host);
    // Whether the server knows the account. Raises DbError (it reads mysql.user).
    bool AccountExists(const QString& user, const QString& host);
    // Whether VELM_V2 has the table (name without the database). Raises DbError.
    bool TableExists(const QString& table);
    // The one rule for who is an administrator, which every check of a right asks: a program
    // in an administration mode (VelmAdm, Velm as the administration program or with ADMIN+)
    // whose connection's account the server lets administer. The ADMIN mark and the program's
    // name alone make nobody an administrator; without a connection nobody is one. Asked once
    // per connection.
    bool IsAdministrator();
    // Velm, when the administrator connects on the "Администратор" tab: widen TEL_2.
    void UpdateJournalStructure();
    // VelmAdm's "обновить структуру": widen TITLE (and USER_PSW for the stored hashes), give
    // an older directory table the status columns' index of the present one, and let the
    // directory and account tables hold any alphabet (ConvertToUnicode). Raises DbError.
    void UpdateBookStructure();
    // Its part for the status read: BK_DT1 on (DATEOP1, ST, TEL_IN), which an older directory
    // table has on DATEOP1 (and ST) only. Raises DbError.
    void UpdateStatusIndex();
    // Whether every text column of the table of VELM_V2 is utf8mb4. Raises DbError.
    bool IsUnicode(const QString& table);
    // Converts tables of VELM_V2 to utf8mb4 where they are not yet. Raises DbError.
    void ConvertToUnicode(const QStringList& tables = {QStringLiteral("VELM_BOOK"),
                                                       QStringLiteral("VELM_USER")});
    // Whether VELM_BOOK's index has the column. Raises DbError.
    bool BookIndexHasColumn(const QString& index, const QString& column);
    // The declared character widths of the text columns of a table of VELM_V2 (table without
    // the database's name), by column name; empty when the table is not there. Raises DbError.
    QHash<QString, int> ColumnWidths(const QString& table);

    // --- Directory ------------------------------------------------------------------------
    // Fills target (directory fields) from VELM_BOOK. refreshOnly reloads only when
    // MAX(DATEOP) grew or MAX(ID) is another since the last load. onDept receives each loaded
    // row's dept2. Database errors are swallowed: target keeps what it had.
    void LoadFromSQL(TMemData& target, bool refreshOnly,
                     const std::function<void(const QString&)>& onDept = {});
    QString LastBookChange; // the newest DATEOP seen by the last load
    // The largest ID seen by the last load. Every save gives its rows new ids beyond the old
    // ones, so a save shows here also when its rows' DATEOP is the second of the last load.
    int LastBookId = 0;

    // --- Options --------------------------------------------------------------------------
    // Value empty: reads option num (empty when it is missing or the read fails). Otherwise
    // stores value unchanged and returns empty text; the write raises DbError. An option
    // cannot be cleared this way.
    QString GetOption(int num, const QString& value = QString());
    // Option num; empty when it is missing. Unlike GetOption a failed read raises DbError, for
    // the places where an unreadable option must not pass for an empty one.
    QString ReadOption(int num);

    // --- Identification -------------------------------------------------------------------
    // 1 when the user is admitted, 0 when not; sets IdentKind, UserFullName, UserTelIn and
    // UserBookId. Name is an internal number of the directory, an account name, or the
    // directory account's user name (the guest entry, linked to no person).
    int UserInTel(const QString& Name, const QString& Password);
    // The guest entry of the login: the directory account's user name, linked to no person
    // and admitted without asking the database.
    bool IsGuestName(const QString& name) const { return !name.isEmpty() && name == DbUserName; }
    // Stores every account password still in the old programs' reversible form as an argon2id
    // string of the same password. The number of accounts converted. Raises DbError.
    int ConvertLegacyPasswords();
    // The server's expression of a legacy value's bytes, alias being "U." or empty.
    static QString LegacyDecoded(const QString& alias);
    // Writes an account row with the password's stored form; raises DbError.
    void AddUserAccount(const QString& name, const QString& telIn, const QString& userName,
                        const QString& password);

    // --- Subscriber status ----------------------------------------------------------------
    // Writes OwnStatus and the server's time into the user's own rows; errors are ignored,
    // the next period tries again. An account without a number writes into its directory row
    // by id; when a save replaced that row, the row of the account's name is found again.
    void RefreshStatus();
    // The own rows' key as the status read names it: the internal number the heartbeat writes
    // by, or "#" and the row id for an account without one; empty when nothing is written.
    QString OwnStatusKey() const;
    // Every directory row whose report is at most periods times StatusPeriod seconds old by
    // the server's clock. No value when the read failed, so that the caller keeps what it
    // showed.
    std::optional<TFreshStatuses> ReadFreshStatuses(int periods = 1);
    // The user's own newest report when it is fresh: someone works under this identity now.
    std::optional<TOwnReport> FreshOwnReport();
    // The read's statement, with StatusPeriod as the one bound value (shown to EXPLAIN by the
    // tests).
    static QString FreshStatusStatement();

    // --- Call exchange --------------------------------------------------------------------
    // The exchange's scan: every this many milliseconds one pass hands the journal's waiting
    // requests to the call module. The exchange's timer and the callers' waiting both take it
    // from here.
    static constexpr int kRingScanPeriodMs = 2000;
    // How long a caller's request waits for the exchange before the caller gives it up. A
    // request written just after a pass read the journal waits one whole period for the next
    // pass; one period more lets that pass come round late and reach it on a busy exchange
    // (its timer runs on a window, its work behind the connection of a worker).
    static constexpr int kRingWaitMs = 2 * kRingScanPeriodMs;
    // The exchange gives up a request still waiting this long after it was made.
    static constexpr int kRingExpirySeconds = (kRingWaitMs + kRingScanPeriodMs) / 1000;
    // The caller's new request for number (its digits, the last 20): the caller's waiting
    // requests are given up (3), then one is inserted. Its ID; 0 when number holds no digit.
    // Raises DbError.
    int AddRingRequest(const QString& number);
    // The caller's number as a bound value of the journal: an empty number is empty text, not
    // NULL, so that the caller's own rows are found again.
    QString CallerNumber() const;
    // The one rule for whether this run may place calls: it has a caller, a person logged in
    // by an account that carries an internal number. A login by internal number (no account,
    // no password asked), the guest entry and a run without a login have none. Everything
    // that places a call asks it: the call button's visibility, the city-number call, links.
    bool MayPlaceCalls() const;
    // The user's own waiting requests take state; handed-over ones stay. The number of
    // requests it withdrew. Raises DbError.
    int RingSt(int State);
    // Withdraws the request id with State (2 cancelled, 3 given up) when it still waits, and
    // returns the state it has then: State when withdrawn, 1 when the exchange took it first,
    // another state when it had been withdrawn already, -1 when the row is gone. Raises
    // DbError.
    int WithdrawRing(int id, int State);
    // Claims every waiting journal row for the call module (0 -> 1) and writes its request
    // file; a row the caller withdrew meanwhile is passed over. A row whose numbers the
    // exchange does not dial (TDialRules::HandOverRefusal), and a caller's older rows beside
    // its newest, are given up (3) instead. The first error stops the
    // pass and is raised (DbError, FileError); the row it met stays waiting.
    void ScanRing();
    // Its read of the waiting rows (shown to EXPLAIN by the tests and the benchmark).
    static QString WaitingRingStatement();
    // One request file in CallDirectory's "IN"; Stamp is the server's "YYYY-MM-DD HH:MM:SS".
    // Raises FileError.
    void CreateFileRing(const QString& Caller, const QString& Called, const QString& Stamp);
    // The name CreateFileRing gives that file: caller, called number and stamp joined by "_".
    static QString RingRequestName(const QString& Caller, const QString& Called,
                                   const QString& Stamp);
    // The stop request for the call module, and its removal. CreateFileRingEnd raises
    // FileError; ClearFileRingEnd ignores a file that is already gone.
    void CreateFileRingEnd();
    void ClearFileRingEnd();
    // The call directory: CALLDIR= of the configuration, else option 4.
    QString ConfiguredCallDirectory();
    // Takes the call directory (ConfiguredCallDirectory), empties "IN" of the requests this
    // program wrote and starts the call module there; shows the missing-module box when it is
    // not found, and then starts nothing and deletes nothing.
    void RunDialvo();
    // Deletes the requests this program wrote that are still in "IN": regular files of its
    // own user named as requests are named. Anything else stays: sub-folders, links, empty
    // files, files of other names or other users.
    void DeleteInCall();
    // Whether name is a request file's or the stop request's name.
    static bool IsRequestFileName(const QString& name);
    // Takes the call directory (ConfiguredCallDirectory) and creates it with "IN" and "OUT"
    // when they are missing; the three folders are made private to this user (0700), since
    // the requests say who calls whom. False when a folder could not be created.
    bool PrepareCallDirectory();
    // The name of the stop request in "IN".
    static inline const QString kStopRequest = QStringLiteral("0__stop_dialvo");
    static inline const QString kDialvo = QStringLiteral("DialvoW.exe");

    // --- A second connection like this one ------------------------------------------------
    // What a data module on another thread needs to work like this one: the connection's
    // server, account and TLS files as it was made (a configuration without SERVER= means the
    // local server), its timeouts, and the run-time values of the login. Taken on this module's
    // thread; Twin() makes the module on the thread that is to use it.
    struct TTwin
    {
        Variant Kind = Variant::Client;
        QString Server, User, Password;
        TTls Tls;
        int Timeouts = kClientTimeout;
        QString ExePath, DbUserName, LoginName, UserFullName, UserTelIn, CallDirectory;
        int IdentKind = 1, UserBookId = 0, StatusPeriod = 5;
    };
    TTwin TwinSettings() const;
    static std::unique_ptr<TAppData> Twin(const TTwin& settings);

    // --- Run-time values ------------------------------------------------------------------
    QString ExePath;
    QString ServerAddress;
    QString DbUserName = kDatabase;
    QString DbPassword;
    QString DefaultDbPassword;
    QString XlsFileName;
    // The directory server the unattended load reads instead of a workbook (LDAP=, with
    // LDAPUSER=, LDAPPASSWORD= scrambled like PASSWORD=, LDAPMAP=, LDAPCA=, LDAPTIMEOUT=). Both
    // passwords may come in clear from the first line of a file instead (PASSWORDFILE=,
    // LDAPPASSWORDFILE=).
    QString LdapUrl;
    QString LdapUser;
    QString LdapPassword;
    QString LdapMap;
    QString LdapCaFile;
    int LdapTimeout = 30; // seconds, 1-3600
    // The encrypted connection to the database server (SSLCA=, SSLCERT=, SSLKEY=; TTls).
    QString SslCaFile;
    QString SslCertFile;
    QString SslKeyFile;
    // Where the unattended load reads the directory: the last of XLS= and LDAP= given with a
    // value decides, so a parameter overrides the configuration file's line; a line that
    // empties the one in force leaves the other. Ldap only with an LdapUrl.
    enum class DirectorySource { Workbook, Ldap };
    DirectorySource LoadSource = DirectorySource::Workbook;
    int DirectoryPeriod = 60;
    int StatusPeriod = 5;
    bool AdminMark = false;
    bool AdminPlusMark = false;
    bool IsAdminProgram = false;
    // MAXSHRINK=: the share of the stored people, in percent, that an unattended replacing
    // load may remove; a load that would remove more is refused unless FORCE is given.
    int MaxShrink = 50;
    // LOG=: the file velmadm's unattended load appends its output to, standard output and
    // error alike (read by both programs, used by velmadm's load alone).
    QString LogFile;

    QString LoginName;
    QString LoginPassword;
    int IdentKind = 1;
    QString UserFullName;
    QString UserTelIn;
    int UserBookId = 0; // 0: no directory row found through the account
    int OwnStatus = 1;
    QString CallDirectory;
    // CALLDIR=: the call directory as the exchange desk's own configuration names it. It is read
    // before option 4, which any older installation's desk could write, so that nothing a desk
    // writes decides which program the exchange starts.
    QString CallDirectoryConfig;
    bool DatabaseMode = true;
    bool LoginCancelled = false;
    int StatusTick = 0;

private:
    QString OneValue(QSqlQuery& query, const QString& sql, const QVariantList& binds);
    bool Run(QSqlQuery& query, const QString& sql, const QVariantList& binds,
             bool forwardOnly = false);
    QSqlQuery RunOrRaise(const QString& sql, const QVariantList& binds, bool forwardOnly);
    // After a lost connection the connection is reopened, so that the next statement works.
    void RecoverFrom(const QSqlQuery& failed);
    // The same for the client library's error number of a statement run without the driver.
    void RecoverFromCode(const QString& code);
    // Closes the connection; Abandon() no longer reaches it.
    void CloseDb();
    // The text of a refused encrypted connection: why, and the client library's words.
    QString TlsRefusedText(const QString& why, const QString& detail) const;
    // The server as the texts name it: "host:port", or the local server.
    QString ServerText() const;
    bool CreateAll(const QStringList& statements);
    // Runs a table's statements and, when the table is new, gives the directory account its
    // rights on it.
    bool CreateTable(const QString& table, const QStringList& statements);
    void GrantDirectoryRights(const QString& host, const QStringList& tables);
    QStringList ExistingDirectoryTables();
    QString TableTail() const;
    // Writes content under name into "IN" through a temporary folder beside it.
    void WriteRequestFile(const QString& name, const QByteArray& content);
    QString InFolder() const;
    // Claims the journal row id and writes its request file in one transaction, so that the
    // caller's withdrawal waits for the hand-over and then finds it done. False when the row
    // no longer waits.
    bool HandOver(int id, const QString& caller, const QString& called, const QString& stamp);
    // Gives up the waiting request id (3) that the exchange does not hand over, and says why
    // in the exchange's log.
    void RefuseRing(int id, const QString& why);
    // Settles the hand-overs whose commit was lost with the connection (the file is written,
    // the row may or may not be marked).
    void SettleUncertainHandOvers();
    struct UncertainHandOver
    {
        int Id;
        QString File;
    };
    QList<UncertainHandOver> m_uncertainHandOvers;
    // IDs of the account rows selected by fromWhere (a FROM/WHERE tail naming the account
    // table as U) whose stored password matches password; candidates receives the number of
    // rows selected. Raises DbError.
    QList<int> MatchingAccounts(const QString& fromWhere, const QVariantList& binds,
                                const QString& password, bool firstOnly, int* candidates);

    Variant m_variant;
    QString m_connectionName;
    // Counts the openings of the connection: an answer about the account holds for one.
    int m_connectionSerial = 0;
    std::optional<bool> m_administrator;
    int m_administratorConnection = -1;
    int m_timeout = 0;
    bool m_reconnectHeld = false;
    bool m_holdOnFailure = false;
    bool m_holdAfterLoss = false;
    bool m_accessRefused = false;
    TTls m_tls;
    // The client library's handle of the open connection, for Abandon() from another thread;
    // set and cleared under the lock by the thread that opens and closes the connection.
    QMutex m_handleLock;
    void* m_handle = nullptr;
    std::atomic<bool> m_abandoned{false};
    QList<QByteArray> m_params;
    // The first line of the password file that key (PASSWORDFILE=, LDAPPASSWORDFILE=) names;
    // nothing, and an error noted, when it cannot be read.
    std::optional<QString> ReadPasswordFile(const QString& path, const char* key);
    // A password was given as key: warned of when it came on the command line, where fileKey
    // would have kept it out of sight.
    void WarnOfCommandLinePassword(const char* key, const char* fileKey);
    bool m_readingCommandLine = false;
    QStringList m_settingsWarnings;
    QStringList m_settingsErrors;
    bool m_settingsFailed = false;
    QSqlQuery m_q;
    QSqlQuery m_q1;
};
