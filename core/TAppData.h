#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class TMemData;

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
    void DoMySQLConnect(const QString& user, const QString& password, const QString& server);
    // Opens the connection when it is closed. False and the driver's text when it fails.
    bool OpenConnection(QString* error = nullptr);
    // Whether the server turned the last opening down because it does not admit the account:
    // wrong name or password, a host the account may not come from, a locked account. Unlike
    // a server that went away, that lasts until the configuration or the server's accounts
    // are changed.
    bool AccessRefused() const { return m_accessRefused; }
    // Whether the server's error number (nativeErrorCode) is such a refusal.
    static bool IsAccessRefusal(const QString& code);
    // What the client tells the user about such a refusal of its connection's account;
    // serverText is the server's own words.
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
    static constexpr int kClientTimeout = 5; // seconds; the client's window waits no longer
    static constexpr int kAdminTimeout = 30; // administration statements may work longer
    static inline const QString kServerLostText = QStringLiteral("Нет связи с сервером БД.");

    // First column of the first row as text; empty on no row or any error. The result set
    // stays open on MySQLQ() / MySQLQ1() for the caller's walk.
    QString GetMySQLQ(const QString& sql, const QVariantList& binds = {});
    QString GetMySQLQ1(const QString& sql, const QVariantList& binds = {});
    QSqlQuery& MySQLQ() { return m_q; }
    QSqlQuery& MySQLQ1() { return m_q1; }
    // Runs a statement that returns no rows; raises DbError.
    void Exec(const QString& sql, const QVariantList& binds = {});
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
    // Creates the directory account (DbUserName in the client, VELM_V2 in VelmAdm) with
    // DefaultDbPassword and grants it the data rights on VELM_V2; raises DbError. False, and
    // nothing done, without an installation password.
    bool GrantDirectoryAccount();
    // Velm, when the administrator connects on the "Администратор" tab: widen TEL_2.
    void UpdateJournalStructure();
    // VelmAdm's "обновить структуру": widen TITLE (and USER_PSW for the stored hashes), give
    // an older directory table the status columns' index of the present one, and let the
    // directory and account tables hold any alphabet (ConvertToUnicode). Raises DbError.
    void UpdateBookStructure();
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
    // MAX(DATEOP) grew since the last load. onDept receives each loaded row's dept2. Database
    // errors are swallowed: target keeps what it had.
    void LoadFromSQL(TMemData& target, bool refreshOnly,
                     const std::function<void(const QString&)>& onDept = {});
    QString LastBookChange; // the newest DATEOP seen by the last load

    // --- Options --------------------------------------------------------------------------
    // Value empty: reads option num (empty when it is missing or the read fails). Otherwise
    // stores value unchanged and returns empty text; the write raises DbError. An option
    // cannot be cleared this way.
    QString GetOption(int num, const QString& value = QString());

    // --- Identification -------------------------------------------------------------------
    // 1 when the user is admitted, 0 when not; sets IdentKind, UserFullName, UserTelIn and
    // UserBookId. Name is an internal number of the directory, an account name, or the
    // directory account's user name (the guest entry, linked to no person).
    int UserInTel(const QString& Name, const QString& Password);
    // Writes an account row with the password's stored form; raises DbError.
    void AddUserAccount(const QString& name, const QString& telIn, const QString& userName,
                        const QString& password);

    // --- Subscriber status ----------------------------------------------------------------
    // Writes OwnStatus and the server's time into the user's own rows; errors are ignored,
    // the next period tries again.
    void RefreshStatus();
    // id -> status of every directory row whose report is at most StatusPeriod seconds old by
    // the server's clock. No value when the read failed, so that the caller keeps what it
    // showed; an empty hash when nobody reported.
    std::optional<QHash<int, int>> ReadFreshStatuses();
    // Whether the directory row id has a fresh report (someone works under it right now).
    bool HasFreshStatus(int id);
    // Its statement, with StatusPeriod as the one bound value (shown to EXPLAIN by the tests).
    static QString FreshStatusStatement();

    // --- Call exchange --------------------------------------------------------------------
    // The caller's new request for number (its digits, the last 20): the caller's waiting
    // requests are given up (3), then one is inserted. Raises DbError.
    void AddRingRequest(const QString& number);
    // The caller's number as a bound value of the journal: an empty number is empty text, not
    // NULL, so that the caller's own rows are found again.
    QString CallerNumber() const;
    // The user's own waiting requests take state; handed-over ones stay. Raises DbError.
    void RingSt(int State);
    // Writes a request file for every waiting journal row and marks the row handed over (1).
    // The first error stops the pass and is raised (DbError, FileError).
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
    // Reads the call directory from the options, empties "IN" and starts the call module
    // there; shows the missing-module box when it is not found.
    void RunDialvo();
    // Deletes the non-empty files of "IN"; sub-folders and empty files stay.
    void DeleteInCall();
    // Reads the call directory from the options and creates it with "IN" and "OUT" when they
    // are missing. False when a folder could not be created.
    bool PrepareCallDirectory();
    // The name of the stop request in "IN".
    static inline const QString kStopRequest = QStringLiteral("0__stop_dialvo");
    static inline const QString kDialvo = QStringLiteral("DialvoW.exe");

    // --- Run-time values ------------------------------------------------------------------
    QString ExePath;
    QString ServerAddress;
    QString DbUserName = kDatabase;
    QString DbPassword;
    QString DefaultDbPassword;
    QString XlsFileName;
    // The directory server the unattended load reads instead of a workbook (LDAP=, with
    // LDAPUSER=, LDAPPASSWORD= scrambled like PASSWORD=, LDAPMAP=, LDAPCA=, LDAPTIMEOUT=).
    QString LdapUrl;
    QString LdapUser;
    QString LdapPassword;
    QString LdapMap;
    QString LdapCaFile;
    int LdapTimeout = 30; // seconds, 1-3600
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

    QString LoginName;
    QString LoginPassword;
    int IdentKind = 1;
    QString UserFullName;
    QString UserTelIn;
    int UserBookId = 0; // 0: no directory row found through the account
    int OwnStatus = 1;
    QString CallDirectory;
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
    bool CreateAll(const QStringList& statements);
    QStringList AccountStatements();
    QString TableTail() const;
    // Writes content under name into "IN" through a temporary folder beside it.
    void WriteRequestFile(const QString& name, const QByteArray& content);
    QString InFolder() const;
    // IDs of the account rows selected by fromWhere (a FROM/WHERE tail naming the account
    // table as U) whose stored password matches password; candidates receives the number of
    // rows selected. Raises DbError.
    QList<int> MatchingAccounts(const QString& fromWhere, const QVariantList& binds,
                                const QString& password, bool firstOnly, int* candidates);

    Variant m_variant;
    QString m_connectionName;
    int m_timeout = 0;
    bool m_reconnectHeld = false;
    bool m_holdOnFailure = false;
    bool m_accessRefused = false;
    QList<QByteArray> m_params;
    QSqlQuery m_q;
    QSqlQuery m_q1;
};
