// The directory account: made where it is missing, given its rights on new tables, narrowed
// where an older installation gave it more, let in only encrypted or also in plain text; and
// who counts as an administrator.

#include "AccountRights.h"
#include "DbError.h"
#include "TAppData.h"

#include <QSqlError>
#include <QSqlQuery>

QStringList TAppData::DirectoryAccountHosts()
{
    return {QStringLiteral("localhost"), QStringLiteral("%")};
}

QString TAppData::DirectoryAccount(const QString& host)
{
    return QuoteLiteral(kDatabase) + QLatin1Char('@') + QuoteLiteral(host);
}

bool TAppData::AccountExists(const QString& user, const QString& host)
{
    QSqlQuery row = Select(QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE User = ? AND Host = ?"),
                           {user, host});
    return row.next() && row.value(0).toInt() > 0;
}

bool TAppData::TableExists(const QString& table)
{
    QSqlQuery row = Select(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES "
                                          "WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ?"),
                           {kDatabase, table});
    return row.next() && row.value(0).toInt() > 0;
}

void TAppData::GrantDirectoryRights(const QString& host, const QStringList& tables)
{
    for (const QString& table : tables)
        if (const auto* rights = AccountRights::RightsOf(AccountRights::DirectoryAccount(), table))
            Exec(AccountRights::GrantStatement(*rights, DirectoryAccount(host)));
}

QStringList TAppData::ExistingDirectoryTables()
{
    QStringList tables;
    for (const AccountRights::TTableRights& r : AccountRights::DirectoryAccount())
        if (TableExists(r.Table))
            tables << r.Table;
    return tables;
}

void TAppData::EnsureDirectoryAccount(const QStringList& newTables)
{
    // The account every desk shares is always VELM_V2, whatever account this program works
    // under: an administrator's own account is never named here, so nothing made or granted
    // here can change it. An existing account keeps its password, its TLS requirement and its
    // rights; it only gets its rights on the tables made just now.
    for (const QString& host : DirectoryAccountHosts()) {
        if (DefaultDbPassword.isEmpty()) {
            // An account open to any host is never made without a password; one that is there
            // still gets its rights on a new table.
            if (AccountExists(kDatabase, host))
                GrantDirectoryRights(host, newTables);
            continue;
        }
        // Made only when missing: the server refuses to make an account twice (1396), which
        // needs no right to read the server's accounts.
        try {
            Exec(QStringLiteral("CREATE USER ") + DirectoryAccount(host) +
                 QStringLiteral(" IDENTIFIED BY ") + QuoteLiteral(DefaultDbPassword));
        } catch (const DbError& e) {
            if (e.Code() != QLatin1String("1396"))
                throw;
            GrantDirectoryRights(host, newTables);
            continue;
        }
        GrantDirectoryRights(host, ExistingDirectoryTables());
    }
}

QStringList TAppData::DirectoryAccountExcess()
{
    QStringList excess;
    for (const QString& host : DirectoryAccountHosts()) {
        if (!AccountExists(kDatabase, host))
            continue;
        QStringList lines;
        QSqlQuery grants = Select(QStringLiteral("SHOW GRANTS FOR ") + DirectoryAccount(host));
        while (grants.next())
            lines << grants.value(0).toString();
        for (const QString& what : AccountRights::BeyondRights(lines, AccountRights::DirectoryAccount()))
            excess << kDatabase + QLatin1Char('@') + host + QStringLiteral(": ") + what;
    }
    return excess;
}

QStringList TAppData::NarrowDirectoryAccount()
{
    QStringList taken;
    for (const QString& host : DirectoryAccountHosts()) {
        if (!AccountExists(kDatabase, host))
            continue;
        QStringList lines;
        QSqlQuery grants = Select(QStringLiteral("SHOW GRANTS FOR ") + DirectoryAccount(host));
        while (grants.next())
            lines << grants.value(0).toString();
        const QStringList beyond =
            AccountRights::BeyondRights(lines, AccountRights::DirectoryAccount());
        if (beyond.isEmpty())
            continue;
        // Everything goes, at every level, and the account's own rights come back: its
        // password and TLS requirement are not rights and stay as they are.
        Exec(QStringLiteral("REVOKE ALL PRIVILEGES, GRANT OPTION FROM ") + DirectoryAccount(host));
        GrantDirectoryRights(host, ExistingDirectoryTables());
        for (const QString& what : beyond)
            taken << kDatabase + QLatin1Char('@') + host + QStringLiteral(": ") + what;
    }
    return taken;
}

namespace {
// The requirement of one host of the directory account ("" none, "ANY" TLS, "X509" or
// "SPECIFIED" more); no value when the account is not on that host.
std::optional<QString> TlsRequirement(TAppData& app, const QString& host)
{
    QSqlQuery row = app.Select(QStringLiteral("SELECT ssl_type FROM mysql.user WHERE User = ? AND Host = ?"),
                               {TAppData::kDatabase, host});
    if (!row.next())
        return std::nullopt;
    return row.value(0).toString();
}
} // namespace

std::optional<bool> TAppData::GetDirectoryAccountTls()
{
    std::optional<bool> all;
    for (const QString& host : DirectoryAccountHosts())
        if (const auto requirement = TlsRequirement(*this, host))
            all = all.value_or(true) && !requirement->isEmpty();
    return all;
}

void TAppData::SetDirectoryAccountTls(bool required)
{
    if (required) {
        QSqlQuery have = Select(QStringLiteral("SELECT @@have_ssl"));
        const QString state = have.next() ? have.value(0).toString() : QString();
        if (state != QLatin1String("YES"))
            throw DbError(QStringLiteral("Сервер БД не принимает шифрованных соединений (have_ssl: %1): "
                                         "учетная запись справочника VELM_V2, которой нужно "
                                         "шифрование, закрыла бы вход всем рабочим местам. "
                                         "Сначала включите TLS на сервере (ssl_cert, ssl_key).")
                              .arg(state));
    }
    bool found = false;
    for (const QString& host : DirectoryAccountHosts()) {
        const auto requirement = TlsRequirement(*this, host);
        if (!requirement)
            continue; // a host the account is not on is not made here
        found = true;
        // Only the TLS requirement changes: ALTER USER without IDENTIFIED keeps the password,
        // and requirements are no rights. A stricter requirement already meets the wish.
        if (required == !requirement->isEmpty())
            continue;
        Exec(QStringLiteral("ALTER USER ") + DirectoryAccount(host) +
             (required ? QStringLiteral(" REQUIRE SSL") : QStringLiteral(" REQUIRE NONE")));
    }
    if (!found)
        throw DbError(QStringLiteral("Учетной записи справочника VELM_V2 на сервере нет."));
}

bool TAppData::IsAdministrator()
{
    // The marks and the program's name are anybody's to give: an administrator is who the
    // server lets administer. The options table is what every administration writes, and
    // what the directory account may only read; a statement that changes nothing asks the
    // server without touching a row.
    if (IsClient() && !IsAdminProgram && !AdminPlusMark)
        return false;
    if (!IsConnected())
        return false;
    if (m_administrator.has_value() && m_administratorConnection == m_connectionSerial)
        return *m_administrator;
    bool may = false;
    try {
        Exec(QStringLiteral("UPDATE ") + kOptions + QStringLiteral(" SET NUM = NUM WHERE 1 = 0"));
        may = true;
    } catch (const DbError& e) {
        // A server that went away decides nothing; asked again at the next use.
        if (IsServerLost(e.Code()))
            return false;
    }
    m_administrator = may;
    m_administratorConnection = m_connectionSerial;
    return may;
}

QString TSecurityUpdate::Text() const
{
    return Lines().join(QLatin1Char('\n'));
}

QStringList TSecurityUpdate::Lines() const
{
    QStringList lines;
    auto paragraph = [&lines] {
        if (!lines.isEmpty())
            lines << QString();
    };
    if (!Narrowed.isEmpty())
        lines << QStringLiteral("Права учетной записи справочника VELM_V2 сужены до прав рабочего "
                                "места: чтение справочника, запись статуса присутствия и заявок "
                                "на звонки. Отнято:")
              << Narrowed;
    if (PasswordsConverted > 0) {
        paragraph();
        lines << QStringLiteral("Пароли учетных записей в обратимом виде старых программ (%1) "
                                "сохранены как хэши argon2id.")
                     .arg(PasswordsConverted);
    }
    if (!Unchecked.isEmpty()) {
        paragraph();
        lines << Unchecked;
    }
    return lines;
}

TSecurityUpdate TAppData::SecureDatabase()
{
    TSecurityUpdate done;
    // Under the directory account itself (an older installation's VelmAdm.config) nothing can
    // be narrowed, and nothing should: it would cut the connection's own rights.
    if (!IsConnected() || Connection().userName() == kDatabase)
        return done;
    try {
        done.Narrowed = NarrowDirectoryAccount();
    } catch (const DbError& e) {
        done.Unchecked << QStringLiteral("Права учетной записи справочника VELM_V2 не проверены: ") +
                              e.Text()
                       << QStringLiteral("Учетной записи администратора нужно право читать учетные "
                                         "записи сервера (GRANT SELECT ON mysql.* TO ...).");
    }
    try {
        if (TableExists(QStringLiteral("VELM_USER")))
            done.PasswordsConverted = ConvertLegacyPasswords();
    } catch (const DbError& e) {
        done.Unchecked << QStringLiteral("Пароли учетных записей не проверены: ") + e.Text();
    }
    return done;
}
