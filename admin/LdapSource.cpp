/*
 * Reads people from an LDAP directory over an encrypted connection and puts them into a memory
 * table. A read parses the mapping and the URL, connects, binds, asks the server for a base if the
 * URL gives none, then fetches page after page and turns the entries into people or into lines of
 * the report. Failures are thrown as TLdapError, so a result comes back only when the last page
 * has been read; Append is a separate step that takes such a result. The waits for answers and the
 * TLS handshake share one timeout setting and one cancel flag. Without OpenLDAP's client library
 * the settings are still checked, and the read is then refused.
 */
#include "LdapSource.h"

#include "Accounts.h"
#include "MemData.h"
#include "TAppData.h"
#include "Workbook.h"
#include "XlsImport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QSslCertificate>
#include <QStringList>

#ifdef VELM_WITH_OPENLDAP
#include <ldap.h>
#endif

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#ifdef VELM_WITH_OPENLDAP
#include <sys/socket.h>
#endif

namespace Ldap {
namespace {

// Must stay below 1000: Wait puts kPollMs * 1000 into the microseconds of a timeval, which have to
// come to less than a second.
constexpr int kPollMs = 100;      // how often a wait looks at the cancel flag
constexpr int kSmallestPage = 10; // below this a server's page limit is not chased further
// Used twice: as the authorities to trust when nothing else names any, and as the list searched to
// explain a refused certificate when no CA file is set.
const char kSystemAuthorities[] = "/etc/ssl/certs/ca-certificates.crt";

[[noreturn]] void Fail(TFailure kind, const QString& text)
{
    throw TLdapError(kind, text);
}

#ifdef VELM_WITH_OPENLDAP
// Goes by the stored length, not by a closing zero, and copies the text, so the string may outlive
// the message that the berval points into.
QString FromBer(const berval& v)
{
    return QString::fromUtf8(v.bv_val, qsizetype(v.bv_len));
}

// The parts of an LDAP URL this source uses.
struct TUrl
{
    QByteArray Server;   // scheme://host:port, for ldap_initialize
    QString Host;
    bool Ldaps = false;
    // Empty after parsing when the URL gives none; Read then fills it in from the server.
    QByteArray Base;
    bool BaseGiven = false;
    int Scope = LDAP_SCOPE_SUBTREE;
    QByteArray Filter;   // empty: the mapping's
};

TUrl ParseUrl(const QString& text)
{
    const QString url = text.trimmed();
    const QByteArray bytes = url.toUtf8();
    LDAPURLDesc* desc = nullptr;
    const int rc = ldap_url_parse(bytes.constData(), &desc);
    // Takes the description over before the first check, so that each Fail below releases it.
    std::unique_ptr<LDAPURLDesc, decltype(&ldap_free_urldesc)> own(desc, &ldap_free_urldesc);
    if (rc != LDAP_URL_SUCCESS || !desc)
        Fail(TFailure::Settings,
             QStringLiteral("Адрес каталога «%1» не адрес LDAP: ldap://сервер/база или "
                            "ldaps://сервер/база (ошибка разбора %2).")
                 .arg(url)
                 .arg(rc));
    TUrl u;
    const QString scheme = QString::fromLatin1(desc->lud_scheme).toLower();
    // The library knows other schemes too, ldapi for one; Connect has a way to encrypt only these
    // two.
    if (scheme != QStringLiteral("ldap") && scheme != QStringLiteral("ldaps"))
        Fail(TFailure::Settings, QStringLiteral("Адрес каталога «%1»: нужен ldap:// (с StartTLS) "
                                                "или ldaps://.")
                                     .arg(url));
    u.Ldaps = scheme == QStringLiteral("ldaps");
    if (!desc->lud_host || !*desc->lud_host)
        Fail(TFailure::Settings, QStringLiteral("В адресе каталога «%1» не указан сервер.").arg(url));
    u.Host = QString::fromUtf8(desc->lud_host);
    // In an LDAP URL "!" marks an extension that a client must refuse if it does not know it. The
    // others may be ignored, and are.
    if (desc->lud_exts)
        for (char** e = desc->lud_exts; *e; ++e)
            if (**e == '!')
                Fail(TFailure::Settings, QStringLiteral("Адрес каталога «%1»: обязательное "
                                                        "расширение «%2» не поддерживается.")
                                             .arg(url, QString::fromUtf8(*e + 1)));
    // The parts after the host, as written: which of them were given at all.
    const qsizetype hostStart = url.indexOf(QStringLiteral("://")) + 3;
    const qsizetype slash = url.indexOf(QLatin1Char('/'), hostStart);
    const QString serverPart = slash < 0 ? url : url.left(slash);
    u.Server = serverPart.toUtf8();
    const QStringList parts = slash < 0 ? QStringList() : url.mid(slash + 1).split(QLatin1Char('?'));
    u.BaseGiven = !parts.isEmpty() && !parts[0].isEmpty();
    if (desc->lud_dn)
        u.Base = QByteArray(desc->lud_dn);
    // A URL without a scope means the base entry alone, by the LDAP standard. Taking lud_scope
    // then would read one entry instead of the tree, so the subtree default stays unless a scope
    // is written.
    if (parts.size() > 2 && !parts[2].isEmpty())
        u.Scope = desc->lud_scope;
    if (parts.size() > 3 && !parts[3].isEmpty() && desc->lud_filter)
        u.Filter = QByteArray(desc->lud_filter);
    return u;
}

// Active Directory's reason for a refused bind, from the "data" code of its text.
QString ActiveDirectoryReason(const QString& text)
{
    // Looked for inside a longer text such as "AcceptSecurityContext error, data 52e". No code is
    // the beginning of another, so the order of the rows does not matter. Without a match the
    // result is empty and Bind leaves the reason out.
    static const std::pair<const char*, const char*> reasons[] = {
        {"data 525", "учетная запись не найдена"},
        {"data 52e", "неверное имя или пароль"},
        {"data 530", "вход в это время запрещен"},
        {"data 531", "вход с этого компьютера запрещен"},
        {"data 532", "срок действия пароля истек"},
        {"data 533", "учетная запись отключена"},
        {"data 701", "срок действия учетной записи истек"},
        {"data 773", "пароль нужно сменить"},
        {"data 775", "учетная запись заблокирована"},
    };
    for (const auto& [code, reason] : reasons)
        if (text.contains(QLatin1String(code), Qt::CaseInsensitive))
            return QString::fromUtf8(reason);
    return {};
}

// Ignores SIGPIPE once for the process: a server that closes the connection while the
// library writes must end in an error, not end the program.
void IgnoreBrokenPipe()
{
#ifndef _WIN32
    // The signal's handling belongs to the whole process, so one call is enough however many
    // connections are opened and from whichever thread.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
#endif
}

// Ends a step the library waits in without a time limit of its own, the TLS handshake: when
// the timeout has passed or the read is cancelled first, the connection's socket is shut
// down, and the library's wait ends with an error.
class TWatchdog
{
public:
    // The socket is borrowed: it must stay open until the destructor has joined the thread. It is
    // shut down rather than closed, so the descriptor stays the library's to close.
    TWatchdog(int socket, int timeoutMs, const std::atomic<bool>* cancel)
    {
        // Started in the body, when the mutex, the condition and the flags already exist, because
        // the thread uses them at once.
        m_thread = std::thread([this, socket, timeoutMs, cancel] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            std::unique_lock lock(m_mutex);
            // The lock is held except while waiting. The cancel flag is a plain atomic that wakes
            // nobody, so it is looked at every kPollMs; only the destructor ends a wait early.
            while (!m_done) {
                const bool cancelled = cancel && cancel->load();
                if (cancelled || std::chrono::steady_clock::now() >= deadline) {
                    // Set before the shutdown and under the lock: the library's call can fail at
                    // once on the other thread, and Fired() there must already find the reason. If
                    // both conditions hold, it counts as cancelled.
                    m_fired = cancelled ? TFailure::Cancelled : TFailure::Server;
                    ::shutdown(socket, SHUT_RDWR);
                    return;
                }
                m_wake.wait_for(lock, std::chrono::milliseconds(kPollMs));
            }
        });
    }
    ~TWatchdog()
    {
        {
            // Set under the lock so that the thread cannot miss it between its look at m_done and
            // the start of its wait.
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        // A std::thread destroyed unjoined ends the program. After the join the socket is not
        // touched from here any more.
        m_thread.join();
    }
    // Why the socket was shut down, if it was.
    std::optional<TFailure> Fired()
    {
        std::lock_guard lock(m_mutex);
        return m_fired;
    }

private:
    // Guards m_done and m_fired, which both threads use.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::optional<TFailure> m_fired;
    std::thread m_thread;
};

// One connection to the server with the waits of this source: encrypted (ldaps://, or
// StartTLS on ldap://), the certificate checked as requireCert says.
class TConnection
{
public:
    // Only remembers its arguments: settings, url and the cancel flag must outlive the connection.
    // Nothing goes over the network before Connect().
    TConnection(const TSettings& settings, const TUrl& url, const std::atomic<bool>* cancel,
                int requireCert = LDAP_OPT_X_TLS_HARD)
        : m_settings(settings), m_url(url), m_cancel(cancel), m_requireCert(requireCert)
    {
        m_callbacks.lc_add = &TConnection::Connected;
        m_callbacks.lc_del = &TConnection::Disconnected;
        m_callbacks.lc_arg = this;
    }
    ~TConnection()
    {
        // Closes the connection and frees the handle. The handle is null when NewHandle failed,
        // which leaves nothing to release.
        if (m_ld)
            ldap_unbind_ext(m_ld, nullptr, nullptr);
    }
    // The library keeps the address of m_callbacks, which points back to this object, and the
    // handle is released once; a copy would break both.
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    LDAP* Handle() const { return m_ld; }
    int Timeout() const { return m_settings.TimeoutSeconds; }
    QString ServerName() const { return QString::fromUtf8(m_url.Server); }

    // The encrypted connection, nothing sent on it yet but StartTLS.
    void Connect()
    {
        IgnoreBrokenPipe();
        m_ld = NewHandle();
        if (m_url.Ldaps) {
            // The library connects and shakes hands here; the watchdog starts with the
            // socket (Connected).
            m_armOnConnect = true;
            const int rc = ldap_connect(m_ld);
            // Switched off again, so that the callback starts a watchdog only during this call.
            m_armOnConnect = false;
            // Read before the reset, which destroys the watchdog. There is none if the library
            // never got as far as a socket.
            const std::optional<TFailure> fired = m_watchdog ? m_watchdog->Fired() : std::nullopt;
            m_watchdog.reset();
            // Looked at before rc: a socket that was shut down also makes the call fail, and that
            // would be told as a refused TLS connection instead of a timeout or a cancel.
            if (fired)
                TimedOut(*fired, QStringLiteral("установление защищенного соединения"));
            if (rc != LDAP_SUCCESS)
                Fail(TFailure::Server, TlsRefused());
        } else {
            StartTls();
        }
    }

    void Open()
    {
        // The order matters: Connect() returns only with encryption on, and otherwise throws, so
        // the password is not sent before that.
        Connect();
        Bind();
    }

    // The next message of the answer to msgid, waited for until the step that started at
    // since has taken the timeout; what names the step for the messages.
    LDAPMessage* Wait(int msgid, const QElapsedTimer& since, const QString& what)
    {
        // The caller owns the returned message and must free it. Each turn waits at most one tick,
        // so a cancel is noticed within about kPollMs while the server is silent.
        for (;;) {
            // Looked at before every message: a cancel ends a read that the server answers
            // as fast as it is asked too.
            if (m_cancel && m_cancel->load()) {
                // Tells the server to drop the request, so that it does not go on working for an
                // answer nobody reads.
                ldap_abandon_ext(m_ld, msgid, nullptr, nullptr);
                TimedOut(TFailure::Cancelled, what);
            }
            timeval tick{0, kPollMs * 1000};
            LDAPMessage* message = nullptr;
            const int rc = ldap_result(m_ld, msgid, LDAP_MSG_ONE, &tick, &message);
            if (rc > 0)
                return message;
            if (rc < 0)
                Fail(TFailure::Server, Lost(what));
            // Reached only after a tick that brought nothing, so a step past its timeout goes on
            // as long as messages keep arriving. The clock is the step's, not this call's: the
            // messages of one page share it.
            if (since.elapsed() >= qint64(Timeout()) * 1000) {
                ldap_abandon_ext(m_ld, msgid, nullptr, nullptr);
                TimedOut(TFailure::Server, what);
            }
        }
    }

    // The text of the connection's last error: the library's words and the server's.
    QString LastError() const
    {
        int code = 0;
        // Both options belong to the handle's latest operation, so this has to be called before
        // another call on the handle replaces them. The result reads like "Can't contact LDAP
        // server (-1): ...".
        ldap_get_option(m_ld, LDAP_OPT_RESULT_CODE, &code);
        char* diagnostic = nullptr;
        ldap_get_option(m_ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic);
        QString text = QString::fromUtf8(ldap_err2string(code)) + QStringLiteral(" (%1)").arg(code);
        if (diagnostic) {
            const QString more = QString::fromUtf8(diagnostic).trimmed();
            if (!more.isEmpty() && more != QStringLiteral("(unknown error code)"))
                text += QStringLiteral(": ") + more;
            // The library hands out a copy of the text, which the caller has to free.
            ldap_memfree(diagnostic);
        }
        return text;
    }

    // The certificate the server showed on this connection.
    QSslCertificate PeerCertificate() const
    {
        berval der{0, nullptr};
        if (ldap_get_option(m_ld, LDAP_OPT_X_TLS_PEERCERT, &der) != LDAP_OPT_SUCCESS || !der.bv_val)
            return {};
        // Qt parses its own copy of the bytes, so the library's buffer can be freed right after.
        // Bytes that Qt cannot parse give a null certificate, which the caller tests for.
        const QSslCertificate certificate(QByteArray(der.bv_val, qsizetype(der.bv_len)), QSsl::Der);
        ber_memfree(der.bv_val);
        return certificate;
    }

private:
    static int Connected(LDAP*, Sockbuf* sb, LDAPURLDesc*, sockaddr*, ldap_conncb* context)
    {
        auto* self = static_cast<TConnection*>(context->lc_arg);
        ber_sockbuf_ctrl(sb, LBER_SB_OPT_GET_FD, &self->m_socket);
        if (self->m_armOnConnect)
            self->m_watchdog.emplace(self->m_socket, self->Timeout() * 1000, self->m_cancel);
        // Zero lets the library go on with the connection; another value would make it give up.
        return 0;
    }
    static void Disconnected(LDAP*, Sockbuf*, ldap_conncb*) {}

    [[noreturn]] void TimedOut(TFailure why, const QString& what) const
    {
        // A cancel keeps its own kind, so that callers can tell it from a server that is silent;
        // any other reason is told as a timeout.
        if (why == TFailure::Cancelled)
            Fail(TFailure::Cancelled, QStringLiteral("Чтение каталога LDAP отменено."));
        Fail(TFailure::Server, QStringLiteral("Сервер LDAP %1 не ответил за %2 с (%3).")
                                   .arg(ServerName())
                                   .arg(Timeout())
                                   .arg(what));
    }

    LDAP* NewHandle()
    {
        LDAP* ld = nullptr;
        if (ldap_initialize(&ld, m_url.Server.constData()) != LDAP_SUCCESS || !ld)
            Fail(TFailure::Settings, QStringLiteral("Адрес каталога «%1» не принят библиотекой LDAP.")
                                         .arg(m_settings.Url));
        // Until NewHandle returns, the handle is not in m_ld and the destructor would not release
        // it, so a refused option frees it here before the throw.
        auto set = [ld, this](int option, const void* value) {
            if (ldap_set_option(ld, option, value) != LDAP_OPT_SUCCESS) {
                ldap_unbind_ext(ld, nullptr, nullptr);
                Fail(TFailure::Settings, QStringLiteral("Библиотека LDAP не приняла параметр "
                                                        "соединения 0x%1.")
                                             .arg(option, 0, 16));
            }
        };
        // StartTLS and paging controls exist only in protocol version 3. Referrals are switched
        // off, so the library does not go by itself to servers that the URL does not name.
        const int version = LDAP_VERSION3;
        set(LDAP_OPT_PROTOCOL_VERSION, &version);
        set(LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
        // The network timeout limits connecting, the other one the library's own synchronous
        // waits.
        const timeval timeout{m_settings.TimeoutSeconds, 0};
        set(LDAP_OPT_NETWORK_TIMEOUT, &timeout);
        set(LDAP_OPT_TIMEOUT, &timeout);
        set(LDAP_OPT_CONNECT_CB, &m_callbacks);
        // The certificate is always checked, whatever ldap.conf or LDAPTLS_REQCERT say.
        set(LDAP_OPT_X_TLS_REQUIRE_CERT, &m_requireCert);
        const QByteArray authorities = Authorities(ld);
        if (!authorities.isEmpty())
            set(LDAP_OPT_X_TLS_CACERTFILE, authorities.constData());
        // Has to come last: it builds the TLS context from the options set so far, and TLS options
        // set after it would not be part of that context. Zero asks for a client's context.
        const int server = 0;
        set(LDAP_OPT_X_TLS_NEWCTX, &server);
        return ld;
    }

    // The CA file to trust: the given one, or, when the library's configuration names no
    // authorities, the system's bundle.
    QByteArray Authorities(LDAP* ld) const
    {
        if (!m_settings.CaFile.isEmpty()) {
            // Checked here so that the message can name the file; from the library the same
            // mistake would come back as a TLS error.
            const QFileInfo file(m_settings.CaFile);
            if (!file.isFile() || !file.isReadable())
                Fail(TFailure::Settings,
                     QStringLiteral("Файл сертификатов удостоверяющих центров «%1» не найден или "
                                    "не читается (LDAPCA=).")
                         .arg(m_settings.CaFile));
            // An absolute path, in the encoding of the system's file names, does not depend on the
            // working directory.
            return QFile::encodeName(file.absoluteFilePath());
        }
        char* file = nullptr;
        char* dir = nullptr;
        ldap_get_option(ld, LDAP_OPT_X_TLS_CACERTFILE, &file);
        ldap_get_option(ld, LDAP_OPT_X_TLS_CACERTDIR, &dir);
        // Authorities from the library's own configuration come before the system bundle. An empty
        // result then tells NewHandle to leave that configuration as it is.
        const bool configured = (file && *file) || (dir && *dir);
        ldap_memfree(file);
        ldap_memfree(dir);
        if (!configured && QFileInfo::exists(QString::fromLatin1(kSystemAuthorities)))
            return QByteArray(kSystemAuthorities);
        return {};
    }

    QString Lost(const QString& what) const
    {
        return QStringLiteral("Связь с сервером LDAP %1 потеряна (%2): %3")
            .arg(ServerName(), what, LastError());
    }

    void StartTls()
    {
        // Started before the connect, so that connecting, the server's answer and the handshake
        // share one timeout.
        QElapsedTimer since;
        since.start();
        int msgid = 0;
        // The library connects here, within the network timeout.
        if (ldap_start_tls(m_ld, nullptr, nullptr, &msgid) != LDAP_SUCCESS)
            Fail(TFailure::Server,
                 QStringLiteral("Нет связи с сервером LDAP %1: %2").arg(ServerName(), LastError()));
        LDAPMessage* answer = Wait(msgid, since, QStringLiteral("StartTLS"));
        int code = 0;
        char* text = nullptr;
        // The last argument, 1, frees the answer whatever the outcome. rc tells whether it could
        // be read, code is what the server decided; both have to be success.
        const int rc = ldap_parse_result(m_ld, answer, &code, nullptr, &text, nullptr, nullptr, 1);
        const QString serverText = text ? QString::fromUtf8(text).trimmed() : QString();
        ldap_memfree(text);
        if (rc != LDAP_SUCCESS)
            Fail(TFailure::Server, Lost(QStringLiteral("StartTLS")));
        if (code != LDAP_SUCCESS)
            Fail(TFailure::Server,
                 QStringLiteral("Сервер LDAP %1 не включил шифрование (StartTLS): %2 (%3)%4. "
                                "Без шифрования пароль и справочник не передаются; адрес "
                                "ldaps:// включает его сразу при соединении.")
                     .arg(ServerName(), QString::fromUtf8(ldap_err2string(code)))
                     .arg(code)
                     .arg(serverText.isEmpty() ? QString() : QStringLiteral(": ") + serverText));
        int rcTls = LDAP_SUCCESS;
        std::optional<TFailure> fired;
        {
            // The handshake gets what is left of the step: with a timeout of 30 s and 12 s gone,
            // 18000 ms. The floor of 1 keeps the limit positive when nothing is left. The block
            // ends the watchdog's thread before the outcome is judged.
            TWatchdog watchdog(m_socket, std::max<int>(1, Timeout() * 1000 - int(since.elapsed())), m_cancel);
            rcTls = ldap_install_tls(m_ld);
            fired = watchdog.Fired();
        }
        if (fired)
            TimedOut(*fired, QStringLiteral("установление защищенного соединения"));
        if (rcTls != LDAP_SUCCESS)
            Fail(TFailure::Server, TlsRefused());
    }

    // The encrypted connection failed. When the server's certificate is to blame, say why it
    // was not trusted, from a look at it over a connection that sends nothing else.
    QString TlsRefused() const
    {
        const QString error = LastError();
        // Opens a second connection to look at the certificate, so this can take up to another
        // timeout. An empty first part means no explanation was found, and the library's words
        // stand alone.
        const auto [why, advice] = CertificateProblem();
        if (why.isEmpty())
            return QStringLiteral("Нет защищенного соединения с сервером LDAP %1: %2")
                .arg(ServerName(), error);
        return QStringLiteral("Сертификат сервера LDAP %1 не прошел проверку: %2 (%3). "
                              "Соединение не установлено, справочник не прочитан. %4")
            .arg(ServerName(), why, error, advice);
    }

    // Why the certificate was not trusted, and what mends it; nothing when the handshake
    // fails for another reason.
    std::pair<QString, QString> CertificateProblem() const
    {
        // The probe below is a TConnection with another setting. If its handshake fails too, it
        // comes back here and stops, which keeps the probing one level deep.
        if (m_requireCert != LDAP_OPT_X_TLS_HARD)
            return {};
        QSslCertificate certificate;
        try {
            // ALLOW completes the handshake in spite of a certificate that fails the check, so
            // that it can be read. Only Connect() is called, never Bind(), so no account or
            // password goes over this connection.
            TConnection probe(m_settings, m_url, m_cancel, LDAP_OPT_X_TLS_ALLOW);
            probe.Connect();
            certificate = probe.PeerCertificate();
        } catch (const TLdapError&) {
            return {}; // no handshake at all: not the certificate's fault
        }
        if (certificate.isNull())
            return {QStringLiteral("сервер не предъявил читаемого сертификата"), QString()};

        // From here on the refusal is only explained; no answer below lets the connection pass.
        // The first cause that fits is told: the issuer, then the dates, then the names.
        const QString issuer = certificate.issuerDisplayName();
        const QString trusted = m_settings.CaFile.isEmpty()
                                    ? QStringLiteral("в системном хранилище")
                                    : QStringLiteral("в файле «%1»").arg(m_settings.CaFile);
        // A self-signed certificate is its own issuer, so it counts as known only if an authority
        // of the same name is in the file.
        if (!IssuerTrusted(certificate))
            return {certificate.isSelfSigned()
                        ? QStringLiteral("он самоподписанный («%1»), и его нет %2").arg(issuer, trusted)
                        : QStringLiteral("его выдал «%1», которого нет среди удостоверяющих центров %2")
                              .arg(issuer, trusted),
                    QStringLiteral("Укажите файл сертификата удостоверяющего центра, выдавшего "
                                   "сертификат сервера (LDAPCA=).")};
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (certificate.expiryDate().isValid() && certificate.expiryDate() < now)
            return {QStringLiteral("срок его действия истек %1")
                        .arg(certificate.expiryDate().toLocalTime().toString(QStringLiteral("dd.MM.yyyy"))),
                    QStringLiteral("Сертификат сервера нужно обновить.")};
        if (certificate.effectiveDate().isValid() && certificate.effectiveDate() > now)
            return {QStringLiteral("он действует только с %1")
                        .arg(certificate.effectiveDate().toLocalTime().toString(QStringLiteral("dd.MM.yyyy"))),
                    QStringLiteral("Проверьте часы этого компьютера и сервера.")};
        const QStringList names = Names(certificate);
        if (!names.isEmpty() && !Matches(names, m_url.Host))
            return {QStringLiteral("он выдан для «%1», а не для «%2»")
                        .arg(names.join(QStringLiteral(", ")), m_url.Host),
                    QStringLiteral("Укажите в адресе каталога имя сервера, для которого выдан его "
                                   "сертификат.")};
        // The issuer was compared by name only, so this is reached, for example, when the file
        // holds another authority that bears the same name.
        return {QStringLiteral("его выдал «%1», который есть %2, но проверка его не приняла")
                    .arg(issuer, trusted),
                QString()};
    }

    static QStringList Names(const QSslCertificate& certificate)
    {
        QStringList names;
        const auto alternatives = certificate.subjectAlternativeNames();
        for (auto it = alternatives.cbegin(); it != alternatives.cend(); ++it)
            if (it.key() == QSsl::DnsEntry || it.key() == QSsl::IpAddressEntry)
                names << it.value();
        // The common name is used only when the certificate lists no DNS name or address. An empty
        // list makes the caller skip the question of names.
        if (names.isEmpty())
            names << certificate.subjectInfo(QSslCertificate::CommonName);
        names.removeAll(QString());
        return names;
    }

    static bool Matches(const QStringList& names, const QString& host)
    {
        // Null unless host is a numeric address. An address is compared as an address, so "::1"
        // equals "0:0:0:0:0:0:0:1", and it never matches a DNS name or a wildcard.
        const QHostAddress address(host);
        for (const QString& name : names) {
            if (!address.isNull()) {
                if (QHostAddress(name) == address)
                    return true;
                continue;
            }
            if (name.compare(host, Qt::CaseInsensitive) == 0)
                return true;
            // The star stands for exactly one label. For "*.corp.test" the host "dc1.corp.test"
            // leaves ".corp.test" and matches, while "a.dc1.corp.test" leaves ".dc1.corp.test" and
            // does not.
            if (name.startsWith(QStringLiteral("*.")) && host.contains(QLatin1Char('.')) &&
                host.mid(host.indexOf(QLatin1Char('.'))).compare(name.mid(1), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    bool IssuerTrusted(const QSslCertificate& certificate) const
    {
        const QString file = m_settings.CaFile.isEmpty() ? QString::fromLatin1(kSystemAuthorities)
                                                         : m_settings.CaFile;
        // A file that cannot be read gives an empty list, so the issuer then counts as not found.
        // Signatures are not looked at, which is enough for wording a message but not for trusting
        // a certificate.
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(file);
        for (const QSslCertificate& ca : authorities)
            if (ca.subjectInfo(QSslCertificate::CommonName) ==
                    certificate.issuerInfo(QSslCertificate::CommonName) &&
                ca.subjectInfo(QSslCertificate::Organization) ==
                    certificate.issuerInfo(QSslCertificate::Organization))
                return true;
        return false;
    }

    void Bind()
    {
        // With both empty the bind is anonymous on purpose; only a name without a password is
        // stopped, before anything is sent.
        if (!m_settings.User.isEmpty() && m_settings.Password.isEmpty())
            Fail(TFailure::Settings,
                 QStringLiteral("Для учетной записи LDAP «%1» не задан пароль (LDAPPASSWORD=): "
                                "вход без пароля сервер принял бы как анонимный.")
                     .arg(m_settings.User));
        QElapsedTimer since;
        since.start();
        const QByteArray user = m_settings.User.toUtf8();
        // A copy of its own, because the library wants a writable pointer and because it is
        // overwritten below.
        QByteArray password = m_settings.Password.toUtf8();
        berval credentials{ber_len_t(password.size()), password.data()};
        int msgid = 0;
        // A simple bind carries the password as it is, which is why encryption has to come first.
        const int sent = ldap_sasl_bind(m_ld, user.isEmpty() ? nullptr : user.constData(),
                                        LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, &msgid);
        // Only after the call, which has built its request from these bytes by then; earlier,
        // zeros would be sent.
        password.fill('\0');
        if (sent != LDAP_SUCCESS)
            Fail(TFailure::Server, Lost(QStringLiteral("вход")));
        LDAPMessage* answer = Wait(msgid, since, QStringLiteral("вход"));
        int code = 0;
        char* text = nullptr;
        const int rc = ldap_parse_result(m_ld, answer, &code, nullptr, &text, nullptr, nullptr, 1);
        const QString serverText = text ? QString::fromUtf8(text).trimmed() : QString();
        ldap_memfree(text);
        if (rc != LDAP_SUCCESS)
            Fail(TFailure::Server, Lost(QStringLiteral("вход")));
        // The only way out without an exception: a return from Bind means that the server accepted
        // the account.
        if (code == LDAP_SUCCESS)
            return;
        QString words = QString::fromUtf8(ldap_err2string(code)) + QStringLiteral(" (%1)").arg(code);
        if (!serverText.isEmpty())
            words += QStringLiteral(": ") + serverText;
        const QString reason = ActiveDirectoryReason(serverText);
        // A refused account is of the Server kind, so the unattended load ends with status 2, not
        // 1.
        Fail(TFailure::Server,
             QStringLiteral("Сервер LDAP %1 отказал во входе %2%3: %4")
                 .arg(ServerName(),
                      m_settings.User.isEmpty() ? QStringLiteral("без учетной записи (анонимно)")
                                                : QStringLiteral("учетной записи «%1»").arg(m_settings.User),
                      reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason), words));
    }

    const TSettings& m_settings;
    // Read() fills in Base after the connection is open; only Server, Host and Ldaps are used
    // here.
    const TUrl& m_url;
    const std::atomic<bool>* m_cancel;
    int m_requireCert;
    // The library holds its address as long as the handle lives, so it has to be a member and not
    // a local of NewHandle.
    ldap_conncb m_callbacks{};
    LDAP* m_ld = nullptr;
    // Borrowed from the library, which closes it; -1 until a connection was made.
    int m_socket = -1;
    bool m_armOnConnect = false;
    std::optional<TWatchdog> m_watchdog;
};

// Turns entries into people by the mapping.
class TEntryReader
{
public:
    // Turns the rules' attribute names into positions once, so that reading an entry needs no
    // comparing of names per rule. m_names has to be complete before the first Index(). The
    // mapping is kept by reference and must outlive the reader.
    explicit TEntryReader(const TMapping& mapping) : m_mapping(mapping)
    {
        m_attributes = mapping.Attributes();
        for (const QByteArray& a : m_attributes)
            m_names.push_back(Canonical(a).toByteArray().toLower());
        // Rules of both kinds are prepared even if the preset uses one. Attributes that were not
        // asked for get -1, and Take passes over them.
        for (int kind = 0; kind < 2; ++kind)
            for (int f = 0; f < kFields; ++f)
                for (const TAttributeRule& rule : mapping.Rules(TKind(kind), f))
                    m_rules[kind][f].push_back({Index(rule.Attribute), rule.Extension});
        m_objectClass = Index(QByteArrayLiteral("objectClass"));
        m_accountControl = Index(QByteArrayLiteral("userAccountControl"));
    }

    // The attributes to ask the server for, as the library wants them.
    std::vector<char*> AttributeList()
    {
        // The pointers lead into m_attributes, so the list can be used only while the reader lives
        // and its attributes stay unchanged. The null at the end marks the end for the library.
        std::vector<char*> list;
        for (QByteArray& a : m_attributes)
            list.push_back(a.data());
        list.push_back(nullptr);
        return list;
    }

    void Take(LDAP* ld, LDAPMessage* entry, TResult& result)
    {
        // Counts people left out as well, so the progress shows what was read and not what will be
        // stored.
        ++result.Entries;
        BerElement* ber = nullptr;
        berval dnValue{0, nullptr};
        // Has to come before the loop: it also sets ber to the start of the entry's attributes.
        if (ldap_get_dn_ber(ld, entry, &ber, &dnValue) != LDAP_SUCCESS)
            return;
        // One place per attribute asked for, null when the entry lacks it. The values are not
        // copied but point into the message, which Read() keeps until this call is over.
        std::vector<berval> first(m_names.size(), berval{0, nullptr});
        bool user = false;
        berval attribute{0, nullptr};
        berval* values = nullptr;
        while (ldap_get_attribute_ber(ld, entry, ber, &attribute, &values) == LDAP_SUCCESS &&
               attribute.bv_val) {
            const int index = CachedIndex(attribute);
            if (values) {
                if (index == m_objectClass) {
                    // The class is one of several values, in no fixed place, so all are looked at.
                    // Of other attributes only the first value is kept.
                    for (berval* v = values; v->bv_val; ++v) {
                        const QByteArrayView name(v->bv_val, qsizetype(v->bv_len));
                        user = user || name.compare("user", Qt::CaseInsensitive) == 0;
                    }
                } else if (index >= 0 && values[0].bv_val && first[size_t(index)].bv_val == nullptr) {
                    // The first to come stays, should the server send two names that stand for the
                    // same attribute.
                    first[size_t(index)] = values[0];
                }
                // Frees the array only; the texts it pointed to belong to the message.
                ber_memfree(values);
                values = nullptr;
            }
        }
        ber_free(ber, 0); // the values and the DN stay in the message until it is freed

        // A fixed preset decides alone; only Auto goes by the class. It is settled before the next
        // test, which concerns Active Directory's entries only.
        const TKind kind = m_mapping.Preset() == TMapping::TPreset::ActiveDirectory ? TKind::ActiveDirectory
                           : m_mapping.Preset() == TMapping::TPreset::InetOrgPerson ? TKind::InetOrgPerson
                           : user ? TKind::ActiveDirectory
                                  : TKind::InetOrgPerson;
        if (kind == TKind::ActiveDirectory && !m_mapping.LoadDisabled() && m_accountControl >= 0) {
            const berval& control = first[size_t(m_accountControl)];
            // 514 & 2 is 2, so that account is left out; 512 & 2 is 0, so that one stays. A value
            // that is not a number reads as 0 and the entry stays.
            if (control.bv_val && (QByteArray(control.bv_val, qsizetype(control.bv_len)).toLongLong() & 2)) {
                ++result.Disabled;
                return;
            }
        }

        TPerson person;
        // Must match the order of TKind, by whose numbers the constructor filled m_rules.
        const int k = kind == TKind::ActiveDirectory ? 0 : 1;
        for (int f = 0; f < kFields; ++f) {
            // Tried in turn until one leaves text, so a telephone number without an extension lets
            // the field's next rule have its turn.
            for (const auto& [index, extension] : m_rules[k][f]) {
                if (index < 0 || !first[size_t(index)].bv_val)
                    continue;
                QString value = TrimCodes(FromBer(first[size_t(index)]));
                // "+7 495 123-45-67 доб. 1234" thus gives "1234" through an ext: rule and "+7 495
                // 123-45-67" in tel_g, so the extension does not stand in both.
                if (extension)
                    value = Extension(value);
                else if (f == kTelG)
                    value = WithoutExtension(value);
                if (!value.isEmpty()) {
                    person.Cells[f] = value;
                    break;
                }
            }
        }
        // Tested after the rules, since either field may come from a later one. Such an entry has
        // no name to show, so the report gives its DN.
        if (person.Cells[kName].isEmpty() && person.Cells[kTelIn].isEmpty()) {
            result.PassedOver.append({0, QStringLiteral("%1: нет ни ФИО, ни номера АТС").arg(FromBer(dnValue))});
            return;
        }
        const QList<XlsImport::TBookColumn>& columns = XlsImport::BookColumns();
        for (int f = 0; f < kFields; ++f) {
            QString& cell = person.Cells[f];
            if (cell.size() <= columns[f].Width)
                continue;
            // Written before the cut, while the full length is still known: 63 characters for a
            // width of 50 are reported as 63 and 50, and the first 50 are stored. The person is
            // named by the text that fits, whether or not those cells were cut yet.
            result.Cut.append(
                {0, QStringLiteral("%1, %2: длина %3, в столбце помещается %4")
                        .arg(Accounts::PersonText(person.Cells[kName].left(columns[kName].Width),
                                                  person.Cells[kTelIn].left(columns[kTelIn].Width)),
                             QString::fromLatin1(columns[f].Field).toUpper())
                        .arg(cell.size())
                        .arg(columns[f].Width)});
            cell.truncate(columns[f].Width);
        }
        result.People.push_back(std::move(person));
    }

private:
    // Must move together with the rule tables if the column order changes.
    static constexpr int kName = 1, kTelG = 7, kTelIn = 11; // in the workbook's column order

    // The index of an attribute the server named, looked up once per name: every entry of a
    // search names the same few.
    int CachedIndex(const berval& attribute)
    {
        // A view without a copy, enough for the lookup. The key inserted below is a real copy,
        // because the view's bytes go away with the message.
        const QByteArray name = QByteArray::fromRawData(attribute.bv_val, qsizetype(attribute.bv_len));
        const auto found = m_seen.constFind(name);
        if (found != m_seen.cend())
            return *found;
        const int index = Index(QByteArrayView(name));
        // Names that were not asked for are kept too, with -1, so they are not searched for again.
        // The key is the exact spelling; the search behind it ignores letter case.
        m_seen.insert(QByteArray(name.constData(), name.size()), index);
        return index;
    }

    int Index(QByteArrayView name) const
    {
        // Both sides are in their first form. With Auto both streetAddress and street are asked
        // for, and m_names holds "street" twice; rules and answers both get the first place, so
        // they still meet.
        const QByteArrayView canonical = Canonical(name);
        for (size_t i = 0; i < m_names.size(); ++i)
            if (canonical.compare(m_names[i], Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }

    // A server names an attribute by the first of its names (OpenLDAP answers "street" for
    // "streetAddress"): the standard schemas' other names stand for the first.
    static QByteArrayView Canonical(QByteArrayView name)
    {
        // The returned view points to these literals, so it stays valid after the call.
        static const std::pair<const char*, const char*> aliases[] = {
            {"streetAddress", "street"}, {"rfc822Mailbox", "mail"},
            {"mobileTelephoneNumber", "mobile"}, {"commonName", "cn"},
            {"surname", "sn"}, {"localityName", "l"}, {"organizationName", "o"},
            {"organizationalUnitName", "ou"}, {"stateOrProvinceName", "st"},
            {"userid", "uid"}, {"givenName", "gn"}, {"pagerTelephoneNumber", "pager"},
            {"homeTelephoneNumber", "homePhone"}, {"fax", "facsimileTelephoneNumber"},
            {"domainComponent", "dc"}, {"countryName", "c"}};
        for (const auto& [alias, first] : aliases)
            if (name.compare(alias, Qt::CaseInsensitive) == 0)
                return first;
        return name;
    }

    const TMapping& m_mapping;
    QList<QByteArray> m_attributes;
    // In step with m_attributes: the same index, in first form and lower case.
    std::vector<QByteArray> m_names;
    QHash<QByteArray, int> m_seen;
    // By kind and field: the attribute's index and whether its extension is wanted.
    std::vector<std::pair<int, bool>> m_rules[2][kFields];
    int m_objectClass = -1;
    int m_accountControl = -1;
};

// A search's outcome that is not success: the server's words, and what they mean here.
[[noreturn]] void SearchFailed(const TConnection& connection, const TUrl& url, int code,
                               const QString& serverText, char** referrals)
{
    QString words = QString::fromUtf8(ldap_err2string(code)) + QStringLiteral(" (%1)").arg(code);
    if (!serverText.isEmpty())
        words += QStringLiteral(": ") + serverText;
    const QString base = QString::fromUtf8(url.Base);
    // The kind chosen here sets the unattended load's status: a wrong base, a referral or a limit
    // is Search and gives 1, a server that breaks off is Server and gives 2.
    switch (code) {
    case LDAP_NO_SUCH_OBJECT:
        Fail(TFailure::Search, QStringLiteral("На сервере LDAP %1 нет базы поиска «%2»: %3")
                                   .arg(connection.ServerName(), base, words));
    case LDAP_REFERRAL: {
        QStringList to;
        for (char** r = referrals; r && *r; ++r)
            to << QString::fromUtf8(*r);
        Fail(TFailure::Search, QStringLiteral("Сервер LDAP %1 отсылает поиск в «%2» к другому "
                                              "серверу (%3); укажите его в адресе каталога.")
                                   .arg(connection.ServerName(), base, to.join(QStringLiteral(", "))));
    }
    // A list cut short is refused as a whole, even when earlier pages were read: the exception
    // drops the people gathered so far.
    case LDAP_SIZELIMIT_EXCEEDED:
    case LDAP_ADMINLIMIT_EXCEEDED:
        Fail(TFailure::Search, QStringLiteral("Сервер LDAP %1 отдал не весь справочник (предел "
                                              "числа записей): %2. Справочник не изменен.")
                                   .arg(connection.ServerName(), words));
    case LDAP_SERVER_DOWN:
    case LDAP_UNAVAILABLE:
    case LDAP_BUSY:
    case LDAP_TIMEOUT:
    case LDAP_TIMELIMIT_EXCEEDED:
    case LDAP_CONNECT_ERROR:
        Fail(TFailure::Server, QStringLiteral("Сервер LDAP %1 прервал поиск: %2")
                                   .arg(connection.ServerName(), words));
    default:
        Fail(TFailure::Search, QStringLiteral("Сервер LDAP %1 отказал в поиске в «%2»: %3")
                                   .arg(connection.ServerName(), base, words));
    }
}

// Without a base in the URL: the naming context the server names (Active Directory's
// default one, else the first).
QByteArray NamingContext(TConnection& connection)
{
    // Writable arrays, because the library takes the names as char* and not as const.
    char defaultContext[] = "defaultNamingContext";
    char contexts[] = "namingContexts";
    char* attributes[] = {defaultContext, contexts, nullptr};
    int msgid = 0;
    QElapsedTimer since;
    since.start();
    // The empty base with base scope is the server's own root entry, which lists what it holds. It
    // is asked after the bind, on the same connection.
    if (ldap_search_ext(connection.Handle(), "", LDAP_SCOPE_BASE, "(objectClass=*)", attributes, 0,
                        nullptr, nullptr, nullptr, 1, &msgid) != LDAP_SUCCESS)
        Fail(TFailure::Server, connection.LastError());
    QByteArray found, first;
    for (;;) {
        LDAPMessage* message = connection.Wait(msgid, since, QStringLiteral("корневая запись"));
        const int type = ldap_msgtype(message);
        if (type == LDAP_RES_SEARCH_ENTRY) {
            for (const char* name : {"defaultNamingContext", "namingContexts"}) {
                berval** values = ldap_get_values_len(connection.Handle(), message, name);
                if (values && values[0]) {
                    // namingContexts often has several values; only the first is taken. Both
                    // attributes are gathered, and the choice is made when the answer is complete.
                    QByteArray& target = qstrcmp(name, "namingContexts") == 0 ? first : found;
                    if (target.isEmpty())
                        target = QByteArray(values[0]->bv_val, qsizetype(values[0]->bv_len));
                }
                ldap_value_free_len(values);
            }
        }
        ldap_msgfree(message);
        if (type == LDAP_RES_SEARCH_RESULT)
            break;
    }
    // Empty if the server names neither; the search then starts from the empty base.
    return found.isEmpty() ? first : found;
}
#endif // VELM_WITH_OPENLDAP

} // namespace

TSettings SettingsOf(const TAppData& app)
{
    // A copy of the values, so a read on another thread need not look at app while it runs.
    // PageSize is not set here and keeps the value TSettings starts with.
    TSettings s;
    s.Url = app.LdapUrl;
    s.User = app.LdapUser;
    s.Password = app.LdapPassword;
    s.Map = app.LdapMap;
    s.CaFile = app.LdapCaFile;
    s.TimeoutSeconds = app.LdapTimeout;
    return s;
}

#ifdef VELM_WITH_OPENLDAP
TResult Read(const TSettings& settings, const Progress& progress, const std::atomic<bool>* cancel)
{
    if (settings.Url.trimmed().isEmpty())
        Fail(TFailure::Settings, QStringLiteral("Адрес каталога LDAP не задан (LDAP= в файле настроек)."));
    // Parsed before connecting, so that a mistake in the settings is told without waiting for the
    // server.
    const TMapping mapping = TMapping::Parse(settings.Map);
    TUrl url = ParseUrl(settings.Url);
    // Declared after url, which it refers to, so it is destroyed first.
    TConnection connection(settings, url, cancel);
    connection.Open();
    if (!url.BaseGiven)
        url.Base = NamingContext(connection);
    const QByteArray filter = url.Filter.isEmpty() ? mapping.DefaultFilter().toUtf8() : url.Filter;

    TResult result;
    result.Url = settings.Url.trimmed();
    TEntryReader reader(mapping);
    std::vector<char*> attributes = reader.AttributeList();
    LDAP* ld = connection.Handle();
    // A copy, because a refusing server makes it smaller; zero or a negative setting becomes 1.
    int pageSize = std::max(1, settings.PageSize);
    // The server's place in the search, handed back with the next page's request.
    struct TCookie
    {
        berval Value{0, nullptr};
        ~TCookie() { Free(); }
        void Free()
        {
            // Reset after the free, so that a second Free() does nothing and the next request
            // without a cookie starts from the beginning.
            ber_memfree(Value.bv_val);
            Value = berval{0, nullptr};
        }
    } cookie;

    // Asks for the next page, from the cookie of the last one.
    auto request = [&]() -> int {
        LDAPControl* page = nullptr;
        // Not marked critical (the 0), so a server that does not know paging may ignore it and
        // send all in one answer. The first call passes an empty cookie; later ones repeat the
        // same search with the server's last cookie.
        if (ldap_create_page_control(ld, pageSize, &cookie.Value, 0, &page) != LDAP_SUCCESS)
            Fail(TFailure::Server, connection.LastError());
        LDAPControl* controls[] = {page, nullptr};
        int msgid = 0;
        const int sent = ldap_search_ext(ld, url.Base.constData(), url.Scope, filter.constData(),
                                         attributes.data(), 0, controls, nullptr, nullptr,
                                         LDAP_NO_LIMIT, &msgid);
        ldap_control_free(page);
        // The library finds this while building the request, before anything is sent, so it is a
        // mistake in the settings and not the server's refusal.
        if (sent == LDAP_FILTER_ERROR)
            Fail(TFailure::Settings, QStringLiteral("Фильтр «%1» в адресе каталога не фильтр LDAP.")
                                         .arg(QString::fromUtf8(filter)));
        if (sent != LDAP_SUCCESS)
            Fail(TFailure::Server, QStringLiteral("Связь с сервером LDAP %1 потеряна (поиск): %2")
                                       .arg(connection.ServerName(), connection.LastError()));
        return msgid;
    };
    using TMessage = std::unique_ptr<LDAPMessage, decltype(&ldap_msgfree)>;
    QElapsedTimer since;
    int msgid = request();
    since.start();
    for (;;) {
        // A page's entries are held until its end brings the cookie; the next page is asked
        // for before they are read, so that the server works while this program does.
        std::vector<TMessage> entries;
        const QString what = QStringLiteral("страница %1 поиска").arg(result.Pages + 1);
        bool more = false, again = false;
        for (;;) {
            TMessage message(connection.Wait(msgid, since, what), &ldap_msgfree);
            const int type = ldap_msgtype(message.get());
            if (type == LDAP_RES_SEARCH_ENTRY) {
                entries.push_back(std::move(message));
                continue;
            }
            if (type != LDAP_RES_SEARCH_RESULT)
                continue; // continuation references lead to other servers: not followed
            int code = 0;
            char* text = nullptr;
            char** referrals = nullptr;
            LDAPControl** answered = nullptr;
            // The last argument, 0, leaves the message alone; the unique_ptr frees it.
            if (ldap_parse_result(ld, message.get(), &code, nullptr, &text, &referrals, &answered, 0) != LDAP_SUCCESS)
                Fail(TFailure::Server, connection.LastError());
            const QString serverText = text ? QString::fromUtf8(text).trimmed() : QString();
            ldap_memfree(text);
            // Taken over before the code is judged: SearchFailed throws while it still reads the
            // referrals, and they are freed as the exception leaves this block.
            std::unique_ptr<char*, void (*)(char**)> ownReferrals(referrals, [](char** r) {
                ldap_memvfree(reinterpret_cast<void**>(r));
            });
            std::unique_ptr<LDAPControl*, decltype(&ldap_controls_free)> ownControls(answered, &ldap_controls_free);
            // A server whose page limit is below the size asked for (OpenLDAP's size.pr)
            // refuses the first page: ask again for smaller ones. Active Directory cuts the
            // page to its limit by itself.
            if (code == LDAP_ADMINLIMIT_EXCEEDED && result.Pages == 0 && entries.empty() &&
                pageSize > kSmallestPage) {
                // A size of 500 goes to 125, then 31, then 10, since 31 / 4 = 7 is below the
                // floor. At the floor the condition above fails, and the refusal is reported.
                pageSize = std::max(kSmallestPage, pageSize / 4);
                again = true;
                break;
            }
            if (code != LDAP_SUCCESS)
                SearchFailed(connection, url, code, serverText, referrals);
            ++result.Pages;
            // The old cookie was needed for the request already answered; it is freed before the
            // new one takes its place.
            cookie.Free();
            if (LDAPControl* response = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, answered, nullptr)) {
                ber_int_t estimate = 0;
                if (ldap_parse_pageresponse_control(ld, response, &estimate, &cookie.Value) != LDAP_SUCCESS)
                    Fail(TFailure::Server, connection.LastError());
                // The last page brings a cookie of length zero, perhaps with a pointer that is not
                // null. Freeing it makes the pointer alone tell whether more follows.
                if (cookie.Value.bv_len == 0)
                    cookie.Free();
            }
            // Also false when the answer had no paging control, as from a server that sent
            // everything at once.
            more = cookie.Value.bv_val != nullptr;
            break;
        }
        if (again || more) {
            msgid = request();
            // Each page gets the full timeout.
            since.restart();
        }
        for (const TMessage& entry : entries)
            reader.Take(ld, entry.get(), result);
        // A refused page held no entries, so the loop above did nothing; there is no progress to
        // tell and the smaller request is already under way.
        if (again)
            continue;
        // The total so far, not the page's count; called on the thread that runs the read.
        if (progress)
            progress(result.Entries);
        if (!more)
            break;
    }
    return result;
}
#else
// A build without OpenLDAP's client library (the Windows release so far) still reads and
// checks the settings, so that a mistake in them is said first, and then says what it lacks.
TResult Read(const TSettings& settings, const Progress&, const std::atomic<bool>*)
{
    if (settings.Url.trimmed().isEmpty())
        Fail(TFailure::Settings, QStringLiteral("Адрес каталога LDAP не задан (LDAP= в файле настроек)."));
    // Called for its exception alone; the mapping itself is not used.
    TMapping::Parse(settings.Map);
    Fail(TFailure::Settings, QStringLiteral("Эта сборка не умеет читать каталог LDAP; загрузите "
                                            "справочник из книги Excel."));
}
#endif // VELM_WITH_OPENLDAP

void Append(const TResult& result, TMemData& memTel, TLoadReport* report)
{
    const QList<XlsImport::TBookColumn>& columns = XlsImport::BookColumns();
    int field[kFields];
    // Looked up once by name, so the memory table's fields may stand in another order than the
    // workbook's columns.
    for (int c = 0; c < kFields; ++c)
        field[c] = memTel.FieldByName(QString::fromLatin1(columns[c].Field));
    const int idField = memTel.FieldByName(QStringLiteral("id"));
    // Numbers go on from what is stored: with a StorageCount() of 3, the new people get 4, 5 and
    // so on. It is taken before the loop, because the loop adds records.
    const int firstId = memTel.StorageCount() + 1;
    // Has to be paired with EnableControls() after the loop.
    memTel.DisableControls();
    int n = 0;
    for (const TPerson& person : result.People) {
        memTel.Append();
        memTel.SetValue(idField, firstId + n++);
        // Empty cells are not written, so the field keeps whatever a new record starts with.
        for (int c = 0; c < kFields; ++c)
            if (!person.Cells[c].isEmpty())
                memTel.SetValue(field[c], person.Cells[c]);
        memTel.Post();
    }
    if (!memTel.IsEmpty())
        memTel.First();
    memTel.EnableControls();
    if (report) {
        // The source is replaced and the counts are added to, so one report can sum up several
        // loads while naming the last server. File and sheet are emptied because these people came
        // from neither.
        report->File.clear();
        report->Sheet.clear();
        report->Server = result.Url;
        report->People += int(result.People.size());
        report->Disabled += result.Disabled;
        report->PassedOver += result.PassedOver;
        report->Cut += result.Cut;
    }
}

} // namespace Ldap
