#include "TAppData.h"

#include "DbError.h"
#include "FileError.h"
#include "MemData.h"
#include "Platform.h"
#include "Prompts.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <mysql.h>

namespace {
QAtomicInt g_connectionCounter;

// Client errors after which the connection is gone: server has gone away, lost connection
// during query, connection killed, disconnected for inactivity.
bool IsLostConnection(const QString& code)
{
    static const QStringList codes = {QStringLiteral("2006"), QStringLiteral("2013"),
                                      QStringLiteral("1927"), QStringLiteral("4031")};
    return codes.contains(code);
}
} // namespace

TAppData::TAppData(Variant variant, QObject* parent)
    : QObject(parent), m_variant(variant),
      m_connectionName(QStringLiteral("velm-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
    // The driver's own reconnect would silently drop prepared statements and session state;
    // RecoverFrom() reopens instead.
    m_q = QSqlQuery(db);
    m_q1 = QSqlQuery(db);
    SetTimeouts(variant == Variant::Client ? kClientTimeout : kAdminTimeout);
}

void TAppData::SetTimeouts(int seconds)
{
    // Without read and write timeouts a server that stops answering after the connection
    // was made (a dropped VPN, a host losing power) would hold a statement for good.
    m_timeout = seconds;
    const QString s = QString::number(seconds);
    Connection().setConnectOptions(QStringLiteral("MYSQL_OPT_RECONNECT=0;MYSQL_OPT_CONNECT_TIMEOUT=") +
                                   s + QStringLiteral(";MYSQL_OPT_READ_TIMEOUT=") + s +
                                   QStringLiteral(";MYSQL_OPT_WRITE_TIMEOUT=") + s);
}

TAppData::~TAppData()
{
    m_q = QSqlQuery();
    m_q1 = QSqlQuery();
    CloseDb();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// --- Start-up ---------------------------------------------------------------------------------

void TAppData::AppDataCreate(const QString& exePath, const QList<QByteArray>& params)
{
    ExePath = exePath;
    m_params = params;
    DefaultDbPassword = ReadDefaultDbPassword(Platform::ProgramFolder(exePath));
    DbPassword = DefaultDbPassword;
    IsAdminProgram = exePath.toUpper().contains(QStringLiteral("VELMADM"));
    AdminPlusMark = !params.isEmpty() && params.first().toUpper().contains("ADMIN+");
    try {
        GetFromConfigFile();
    } catch (const FileError& e) {
        prompts().Error(e.Text()); // no connection, and so no login
        return;
    }
    // A password file that cannot be read leaves no password to connect with.
    if (const QStringList errors = TakeSettingsErrors(); !errors.isEmpty()) {
        prompts().Error(errors.join(QLatin1Char('\n')));
        return;
    }
    DoMySQLConnect(DbUserName, DbPassword, ServerAddress);
    QString error;
    if (!OpenConnection(&error))
        prompts().Error(m_accessRefused ? AccessRefusedText(error) : error);
}

void TAppData::DataModuleCreate(const QString& exePath, const QList<QByteArray>& params)
{
    ExePath = exePath;
    m_params = params;
    DefaultDbPassword = ReadDefaultDbPassword(Platform::ProgramFolder(exePath));
    DbPassword = DefaultDbPassword;
    try {
        GetFromConfigFile();
    } catch (const FileError& e) {
        prompts().Error(e.Text());
    }
}

// --- Connection -------------------------------------------------------------------------------

QSqlDatabase TAppData::Connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

void TAppData::DoMySQLConnect(const QString& user, const QString& password, const QString& server)
{
    QSqlDatabase db = Connection();
    if (IsClient() && db.isOpen())
        return; // the open connection keeps its account
    if (db.isOpen())
        CloseConnection();
    m_tls = {SslCaFile, SslCertFile, SslKeyFile};

    // "host", "host:port" or empty (the client library's default local server).
    QString host = server.trimmed();
    int port = -1;
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const int p = host.mid(colon + 1).toInt(&ok);
        if (ok) {
            port = p;
            host.truncate(colon);
        }
    }
    db.setHostName(host);
    db.setPort(port);
    db.setUserName(user);
    db.setPassword(password);
    // No default database: every statement names its tables with VELM_V2, and the
    // directory account has no rights on "mysql".
    db.setDatabaseName(QString());

    if (!IsClient())
        OpenConnection(); // a failure shows with the next statement
}

bool TAppData::OpenConnection(QString* error)
{
    QSqlDatabase db = Connection();
    if (db.isOpen())
        return true;
    if (m_reconnectHeld) {
        if (error)
            *error = kServerLostText;
        return false;
    }
    if (m_abandoned) {
        if (error)
            *error = kServerLostText;
        return false;
    }
    m_accessRefused = false;
    bool opened = false;
    if (!m_tls.Wanted()) {
        opened = db.open();
    } else if (const QString problem = TlsFileProblem(m_tls); !problem.isEmpty()) {
        // Nothing is tried that could only fail, or go out without the files' protection.
        m_accessRefused = true;
        if (error)
            *error = TlsRefusedText(problem, QString());
        return false;
    } else {
        // The connection string stands in the host's place only while the connection is
        // made: everybody who asks the connection for its host (texts, second connections,
        // the local copy's server) gets the host itself.
        const QString host = db.hostName();
        db.setHostName(TlsConnectionHost(host, m_tls));
        opened = db.open();
        db.setHostName(host);
    }
    if (opened) {
        ++m_connectionSerial;
        // Known to Abandon() first, then checked: a connection made while the work was being
        // given up is closed here, one made before is cut there.
        const QVariant handle = db.driver()->handle();
        {
            QMutexLocker lock(&m_handleLock);
            if (qstrcmp(handle.typeName(), "MYSQL*") == 0 ||
                qstrcmp(handle.typeName(), "st_mysql*") == 0)
                m_handle = *static_cast<void* const*>(handle.constData());
        }
        if (!m_abandoned)
            return true;
        CloseDb();
        if (error)
            *error = kServerLostText;
        return false;
    }
    const QString code = db.lastError().nativeErrorCode();
    // The client library's TLS error (2026): no TLS on the server, a certificate that did not
    // pass, or files it could not use. Like a refused account it lasts until the
    // configuration or the server changes.
    const bool tlsRefused = m_tls.Wanted() && code == QLatin1String("2026");
    m_accessRefused = IsAccessRefusal(code) || tlsRefused;
    if ((m_holdOnFailure || m_holdAfterLoss) && !m_accessRefused)
        m_reconnectHeld = true; // a server that refuses at once needs no holding back
    if (error)
        *error = tlsRefused ? TlsRefusedText(QStringLiteral("сервер не поддерживает TLS, или "
                                                            "его сертификат не прошел проверку: "
                                                            "выдан удостоверяющим центром не из "
                                                            "SSLCA= или на другое имя сервера"),
                                             DbError::From(db.lastError()).Text())
                            : DbError::From(db.lastError()).Text();
    return false;
}

bool TAppData::IsServerLost(const QString& code)
{
    // No connection to be had (local socket, TCP, unknown host), or it went during a
    // statement (see IsLostConnection).
    static const QStringList codes = {QStringLiteral("2002"), QStringLiteral("2003"),
                                      QStringLiteral("2005"), QStringLiteral("2006"),
                                      QStringLiteral("2013"), QStringLiteral("2055"),
                                      QStringLiteral("1927"), QStringLiteral("4031")};
    return codes.contains(code);
}

bool TAppData::IsAccessRefusal(const QString& code)
{
    // Access denied (to the server, to a database, through a socket login), host not
    // allowed to connect, password expired, account locked (MariaDB's and MySQL's numbers).
    static const QStringList codes = {QStringLiteral("1045"), QStringLiteral("1044"),
                                      QStringLiteral("1698"), QStringLiteral("1130"),
                                      QStringLiteral("1820"), QStringLiteral("1862"),
                                      QStringLiteral("4151"), QStringLiteral("3118")};
    return codes.contains(code);
}

QString TAppData::AccessRefusedText(const QString& serverText) const
{
    if (serverText.startsWith(kTlsRefusedLead))
        return serverText;
    const QSqlDatabase db = Connection();
    QString text = QStringLiteral("Сервер БД отказал во входе учетной записи «") + db.userName() +
                   QStringLiteral("»");
    if (!db.hostName().isEmpty())
        text += QStringLiteral(" (сервер ") + db.hostName() +
                (db.port() > 0 ? QLatin1Char(':') + QString::number(db.port()) : QString()) +
                QLatin1Char(')');
    text += QStringLiteral(".\nПроверьте имя и пароль в файле конфигурации ") +
            QDir::toNativeSeparators(ConfigFilePath()) +
            QStringLiteral(" (строки USER= и PASSWORD=; без строки PASSWORD= действует "
                           "DefaultDbPassword из velm-install.conf) и саму учетную запись на "
                           "сервере.");
    // An account that takes only encrypted connections refuses a plain one in the same words.
    if (!m_tls.Wanted())
        text += QStringLiteral(" Если сервер принимает эту учетную запись только по "
                               "шифрованному соединению, нужна и строка SSLCA=.");
    text += QStringLiteral(" Пока это не исправлено, справочник недоступен.");
    if (!serverText.isEmpty())
        text += QStringLiteral("\n\nОтвет сервера: ") + serverText;
    return text;
}

bool TAppData::IsConnected() const
{
    return Connection().isOpen();
}

void TAppData::CloseConnection()
{
    m_q = QSqlQuery();
    m_q1 = QSqlQuery();
    CloseDb();
}

void TAppData::CloseDb()
{
    {
        QMutexLocker lock(&m_handleLock);
        m_handle = nullptr;
    }
    QSqlDatabase db = Connection();
    db.close();
}

void TAppData::Abandon()
{
    m_abandoned = true;
    QMutexLocker lock(&m_handleLock);
    // The client library's own way to break a statement from outside: the socket is shut,
    // so that the waiting read ends at once; the handle stays valid until its owner closes it.
    if (m_handle)
        mariadb_cancel(static_cast<MYSQL*>(m_handle));
}

void TAppData::RecoverFrom(const QSqlQuery& failed)
{
    RecoverFromCode(failed.lastError().nativeErrorCode());
}

void TAppData::RecoverFromCode(const QString& code)
{
    if (!IsLostConnection(code))
        return;
    m_q.finish();
    m_q1.finish();
    CloseDb();
    if (m_holdAfterLoss) {
        m_reconnectHeld = true;
        return;
    }
    // Reopen now: the failed statement reports as it would, the next one finds a connection.
    OpenConnection();
}

TAppData::TTwin TAppData::TwinSettings() const
{
    // The account and server of the connection as it was made (the configuration's values
    // may have been left out, e.g. the local server without a SERVER= line).
    const QSqlDatabase db = Connection();
    TTwin t;
    t.Kind = m_variant;
    t.Server = db.hostName();
    if (db.port() > 0)
        t.Server += QLatin1Char(':') + QString::number(db.port());
    t.User = db.userName();
    t.Password = db.password();
    t.Tls = m_tls;
    t.Timeouts = m_timeout;
    t.ExePath = ExePath;
    t.DbUserName = DbUserName;
    t.LoginName = LoginName;
    t.UserFullName = UserFullName;
    t.UserTelIn = UserTelIn;
    t.CallDirectory = CallDirectory;
    t.IdentKind = IdentKind;
    t.UserBookId = UserBookId;
    t.StatusPeriod = StatusPeriod;
    return t;
}

std::unique_ptr<TAppData> TAppData::Twin(const TTwin& t)
{
    auto app = std::make_unique<TAppData>(t.Kind);
    app->SetTimeouts(t.Timeouts);
    app->ExePath = t.ExePath;
    app->DbUserName = t.DbUserName;
    app->LoginName = t.LoginName;
    app->UserFullName = t.UserFullName;
    app->UserTelIn = t.UserTelIn;
    app->CallDirectory = t.CallDirectory;
    app->IdentKind = t.IdentKind;
    app->UserBookId = t.UserBookId;
    app->StatusPeriod = t.StatusPeriod;
    app->SslCaFile = t.Tls.CaFile;
    app->SslCertFile = t.Tls.CertFile;
    app->SslKeyFile = t.Tls.KeyFile;
    app->DoMySQLConnect(t.User, t.Password, t.Server);
    return app;
}

bool TAppData::Run(QSqlQuery& query, const QString& sql, const QVariantList& binds,
                   bool forwardOnly)
{
    if (!OpenConnection())
        return false;
    query = QSqlQuery(Connection());
    query.setForwardOnly(forwardOnly);
    bool ok;
    if (binds.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        if (ok) {
            for (const QVariant& v : binds)
                query.addBindValue(v);
            ok = query.exec();
        }
    }
    if (!ok)
        RecoverFrom(query);
    return ok;
}

QString TAppData::OneValue(QSqlQuery& query, const QString& sql, const QVariantList& binds)
{
    if (!Run(query, sql, binds) || !query.isSelect() || !query.first())
        return {};
    return query.value(0).toString();
}

QString TAppData::GetMySQLQ(const QString& sql, const QVariantList& binds)
{
    return OneValue(m_q, sql, binds);
}

QString TAppData::GetMySQLQ1(const QString& sql, const QVariantList& binds)
{
    return OneValue(m_q1, sql, binds);
}

QSqlQuery TAppData::RunOrRaise(const QString& sql, const QVariantList& binds, bool forwardOnly)
{
    QString openError;
    if (!OpenConnection(&openError))
        throw DbError(openError, m_reconnectHeld ? QString() : Connection().lastError().nativeErrorCode());
    QSqlQuery query;
    if (!Run(query, sql, binds, forwardOnly))
        throw DbError::From(query.lastError());
    return query;
}

int TAppData::Exec(const QString& sql, const QVariantList& binds)
{
    return RunOrRaise(sql, binds, false).numRowsAffected();
}

QSqlQuery TAppData::Select(const QString& sql, const QVariantList& binds)
{
    return RunOrRaise(sql, binds, true);
}

QString TAppData::QuoteLiteral(const QString& text)
{
    OpenConnection();
    QSqlField field(QStringLiteral("v"), QMetaType(QMetaType::QString));
    field.setValue(text);
    return Connection().driver()->formatValue(field);
}

// --- Administrator's view of the directory ----------------------------------------------------

void TAppData::GetMySQLGrid(TMemData& target, const QString& clause)
{
    // Step 1 set the connection's character sets; the utf8mb4 connection already exchanges
    // Unicode text, so what remains of it is making sure there is a connection.
    if (!OpenConnection()) {
        prompts().Message(QStringLiteral("Ошибка доступа к данным телефонного справочника - шаг 1"));
        return;
    }
    QString sql = QStringLiteral("SELECT * FROM ") + kBook;
    if (!clause.isEmpty())
        sql += QLatin1Char(' ') + clause;
    QSqlQuery query;
    if (!Run(query, sql, {})) {
        prompts().Message(QStringLiteral("Ошибка доступа к данным телефонного справочника - шаг 2"));
        return;
    }
    if (!query.first())
        return;

    const QSqlRecord record = query.record();
    QList<int> fieldOf; // result column -> target field, -1 when the target lacks it
    for (int c = 0; c < record.count(); ++c)
        fieldOf.append(target.FieldIndex(record.fieldName(c)));

    const int keepId = target.IsEmpty() ? 0 : target.AsInteger(QStringLiteral("id"));
    target.DisableControls();
    try {
        target.EmptyTable();
        do {
            target.Append();
            for (int c = 0; c < fieldOf.size(); ++c)
                if (fieldOf[c] >= 0)
                    target.SetValue(fieldOf[c], query.value(c));
            target.Post();
        } while (query.next());
        if (query.lastError().isValid())
            throw DbError::From(query.lastError());
        if (!target.Locate(QStringLiteral("id"), keepId))
            target.First();
    } catch (const std::exception&) {
        target.EnableControls();
        prompts().Message(QStringLiteral("Ошибка доступа к данным телефонного справочника - шаг 3"));
        return;
    }
    target.EnableControls();
}
