// The encrypted connection to the database server: how the client library is asked for it,
// and what the user is told when it cannot be made.

#include "TAppData.h"

#include <QDir>
#include <QFileInfo>

QString TAppData::TlsConnectionHost(const QString& host, const TTls& tls)
{
    // Qt's driver (6.4) hands SSL_CA, SSL_CERT and SSL_KEY to mysql_ssl_set(), which makes
    // Connector/C check the certificate's chain but neither the server's name in it nor that
    // the server offers TLS at all: a server without it would be used in plain text. The one
    // way left to switch the full verification on before the connection is made is the
    // connection string Connector/C (3.3) reads from the host argument. Braces carry each
    // value whole (blanks, ";" and "=" included); "}" cannot be carried (TlsFileProblem).
    QStringList parts;
    auto add = [&parts](const char* key, const QString& value) {
        if (!value.isEmpty())
            parts << QLatin1String(key) + QStringLiteral("={") + value + QLatin1Char('}');
    };
    add("host", host);
    add("ssl-ca", tls.CaFile.isEmpty() ? QString() : QFileInfo(tls.CaFile).absoluteFilePath());
    add("ssl-cert", tls.CertFile.isEmpty() ? QString() : QFileInfo(tls.CertFile).absoluteFilePath());
    add("ssl-key", tls.KeyFile.isEmpty() ? QString() : QFileInfo(tls.KeyFile).absoluteFilePath());
    // Last, so that nothing before it can turn it off; it also makes a server without TLS an
    // error instead of a plain connection.
    parts << QStringLiteral("ssl-verify-server-cert=1");
    return parts.join(QLatin1Char(';'));
}

QString TAppData::TlsFileProblem(const TTls& tls)
{
    const struct
    {
        const QString& File;
        const char* Key;
        const char* What;
    } files[] = {{tls.CaFile, "SSLCA=", "сертификатов удостоверяющих центров"},
                 {tls.CertFile, "SSLCERT=", "сертификата рабочего места"},
                 {tls.KeyFile, "SSLKEY=", "ключа рабочего места"}};
    for (const auto& f : files) {
        if (f.File.isEmpty())
            continue;
        const QString shown = QDir::toNativeSeparators(f.File);
        const QFileInfo info(f.File);
        if (!info.isFile() || !info.isReadable())
            return QStringLiteral("файл %1 «%2» не найден или не читается (%3)")
                .arg(QString::fromUtf8(f.What), shown, QLatin1String(f.Key));
        if (info.absoluteFilePath().contains(QLatin1Char('}')))
            return QStringLiteral("путь к файлу %1 «%2» содержит знак «}», которого библиотека "
                                  "связи с сервером не принимает (%3)")
                .arg(QString::fromUtf8(f.What), shown, QLatin1String(f.Key));
    }
    return {};
}

QString TAppData::ServerText() const
{
    const QSqlDatabase db = Connection();
    if (db.hostName().isEmpty())
        return QStringLiteral("(локальный сервер)");
    return db.hostName() + (db.port() > 0 ? QLatin1Char(':') + QString::number(db.port()) : QString());
}

QString TAppData::TlsRefusedText(const QString& why, const QString& detail) const
{
    QString text = kTlsRefusedLead + QLatin1Char(' ') + ServerText() +
                   QStringLiteral(" не установлено: ") + why +
                   QStringLiteral(". Без шифрования программа с сервером не соединяется.\n"
                                  "Проверьте строки SSLCA=, SSLCERT= и SSLKEY= в файле "
                                  "конфигурации ") +
                   QDir::toNativeSeparators(ConfigFilePath()) +
                   QStringLiteral(" и сертификат сервера. Пока это не исправлено, справочник "
                                  "недоступен.");
    if (!detail.isEmpty())
        text += QStringLiteral("\n\nОтвет библиотеки связи: ") + detail;
    return text;
}
