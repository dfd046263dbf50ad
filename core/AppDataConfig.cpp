// The configuration file beside the executable and the command-line lines of the same syntax.

#include "Cp1251.h"
#include "FileError.h"
#include "Platform.h"
#include "TAppData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Blanks and control characters, as the file's lines are trimmed.
QByteArray TrimBytes(const QByteArray& bytes)
{
    qsizetype begin = 0, end = bytes.size();
    while (begin < end && static_cast<unsigned char>(bytes[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(bytes[end - 1]) <= ' ')
        --end;
    return bytes.mid(begin, end - begin);
}

// Letters a to z only, as the location rules upper-case the path.
QString UpperLatin(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

// A whole number as the file gives it, fallback when it is not one; outside [low, 3600] is 0.
int Period(const QString& value, int fallback, int low)
{
    bool ok = false;
    int n = value.toInt(&ok);
    if (!ok)
        n = fallback;
    return (n < low || n > 3600) ? 0 : n;
}

} // namespace

QByteArray TAppData::EnDeCrypt(const QByteArray& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(255 - static_cast<unsigned char>(text[i]));
    return out;
}

bool TAppData::IsWord(const QByteArray& param, const char* word)
{
    return TrimBytes(param).compare(QByteArrayView(word), Qt::CaseInsensitive) == 0;
}

bool TAppData::HasParam(const QList<QByteArray>& params, const char* word)
{
    return std::any_of(params.cbegin(), params.cend(),
                       [word](const QByteArray& p) { return IsWord(p, word); });
}

QString TAppData::ReadDefaultDbPassword(const QString& folder)
{
    const QByteArray fromEnv = qgetenv("VELM_DEFAULT_DB_PASSWORD");
    if (!fromEnv.isEmpty())
        return QString::fromUtf8(fromEnv);
    QFile file(QDir(folder).filePath(QStringLiteral("velm-install.conf")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QByteArray key = "DEFAULTDBPASSWORD=";
    while (!file.atEnd()) {
        const QByteArray line = TrimBytes(file.readLine());
        if (line.toUpper().startsWith(key))
            return Cp1251::DecodeUtf8OrCp1251(TrimBytes(line.mid(key.size())));
    }
    return {};
}

QString TAppData::ExeNameAsExe(const QString& exePath)
{
    // The rules name the file after NAME.EXE. Any other executable name (none, ".bin",
    // "velm-1.2") stands whole for NAME, so the file is never the program's own name.
    QString name = UpperLatin(QFileInfo(exePath).fileName());
    if (!name.endsWith(QStringLiteral(".EXE")))
        name += QStringLiteral(".EXE");
    return name;
}

QString TAppData::ConfigFilePath() const
{
    QString name = ExeNameAsExe(ExePath);

    if (IsClient()) {
        name.replace(QStringLiteral("VELMADM.EXE"), QStringLiteral("velmadm.config"));
        if (AdminPlusMark)
            name.replace(QStringLiteral("VELM."), QStringLiteral("velmadm."));
        name.replace(QStringLiteral(".EXE"), QStringLiteral(".config"));
        name.replace(QStringLiteral(".exe"), QStringLiteral(".config"));
    } else {
        name.replace(QStringLiteral(".EXE"), QStringLiteral(".CONFIG"));
    }

    // It is looked up in the executable's real folder (through a link on PATH, the folder of
    // the program it leads to) without regard to letter case, as on the file system the
    // programs were made for; a folder of that name is found too, and then cannot be read.
    const QString folder = Platform::ProgramFolder(ExePath);
    const QString found = Platform::FindEntryIgnoringCase(folder, name);
    return found.isEmpty() ? QDir(folder).filePath(name) : found;
}

void TAppData::GetFromConfigFile()
{
    const QString path = ConfigFilePath();
    const QFileInfo info(path);
    // A link by the file's name that leads back to the program is no configuration.
    const QString exe = QFileInfo(ExePath).canonicalFilePath();
    const bool isProgram = !exe.isEmpty() && info.canonicalFilePath() == exe;
    if (info.exists() && !isProgram) {
        QFile file(path);
        // A file that is there but cannot be read (a folder of that name, no read right)
        // stops the start-up: the caller shows the system's text and makes no connection.
        if (!file.open(QIODevice::ReadOnly))
            throw FileError(file.errorString() + QStringLiteral(": ") +
                            QDir::toNativeSeparators(path));
        while (!file.atEnd()) {
            QByteArray line = file.readLine();
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            GetParamConfig(line);
        }
    }
    if (!IsClient()) {
        const QString upper = DbUserName.toUpper();
        if (upper == QStringLiteral("GUEST") || upper == QStringLiteral("ГОСТЬ")) {
            DbUserName = kDatabase;
            DbPassword = DefaultDbPassword;
        }
    }
}

void TAppData::GetParamConfig(const QByteArray& rawLine)
{
    if (rawLine.isEmpty() || QByteArrayView("-;\\/").contains(rawLine.front()))
        return;
    const QByteArray line = TrimBytes(rawLine);
    // Keys are ASCII, so upper-casing the ASCII letters decides the match exactly as
    // upper-casing the whole line would.
    const QByteArray upper = line.toUpper();
    auto value = [&line](const char* key) {
        return TrimBytes(line.mid(qstrlen(key)));
    };
    auto text = [&](const char* key) { return Cp1251::DecodeUtf8OrCp1251(value(key)); };

    if (upper.startsWith("SERVER="))
        ServerAddress = text("SERVER=");
    if (upper.startsWith("USER=")) {
        const QString user = text("USER=");
        if (!user.isEmpty() || !IsClient())
            DbUserName = user;
    }
    if (upper.startsWith("PASSWORD=")) {
        DbPassword = Cp1251::DecodeUtf8OrCp1251(EnDeCrypt(value("PASSWORD=")));
        if (!DbPassword.isEmpty())
            WarnOfCommandLinePassword("PASSWORD=", "PASSWORDFILE=");
    }
    if (upper.startsWith("PASSWORDFILE=")) {
        if (auto password = ReadPasswordFile(text("PASSWORDFILE="), "PASSWORDFILE="))
            DbPassword = *password;
    }
    // The source named last is read; a line that empties it leaves the other one.
    if (upper.startsWith("XLS=")) {
        XlsFileName = text("XLS=");
        if (!XlsFileName.isEmpty())
            LoadSource = DirectorySource::Workbook;
        else if (!LdapUrl.isEmpty())
            LoadSource = DirectorySource::Ldap;
    }
    if (upper.startsWith("LDAP=")) {
        LdapUrl = text("LDAP=");
        LoadSource = LdapUrl.isEmpty() ? DirectorySource::Workbook : DirectorySource::Ldap;
    }
    if (upper.startsWith("LDAPUSER="))
        LdapUser = text("LDAPUSER=");
    if (upper.startsWith("LDAPPASSWORD=")) {
        LdapPassword = Cp1251::DecodeUtf8OrCp1251(EnDeCrypt(value("LDAPPASSWORD=")));
        if (!LdapPassword.isEmpty())
            WarnOfCommandLinePassword("LDAPPASSWORD=", "LDAPPASSWORDFILE=");
    }
    if (upper.startsWith("LDAPPASSWORDFILE=")) {
        if (auto password = ReadPasswordFile(text("LDAPPASSWORDFILE="), "LDAPPASSWORDFILE="))
            LdapPassword = *password;
    }
    if (upper.startsWith("LDAPMAP="))
        LdapMap = text("LDAPMAP=");
    if (upper.startsWith("LDAPCA="))
        LdapCaFile = text("LDAPCA=");
    if (upper.startsWith("LDAPTIMEOUT=")) {
        bool ok = false;
        const int seconds = text("LDAPTIMEOUT=").toInt(&ok);
        if (ok && seconds >= 1 && seconds <= 3600)
            LdapTimeout = seconds;
    }
    if (upper.startsWith("CALLDIR="))
        CallDirectoryConfig = text("CALLDIR=");
    if (upper.startsWith("SSLCA="))
        SslCaFile = text("SSLCA=");
    if (upper.startsWith("SSLCERT="))
        SslCertFile = text("SSLCERT=");
    if (upper.startsWith("SSLKEY="))
        SslKeyFile = text("SSLKEY=");
    if (upper.startsWith("TIMEOUT1="))
        DirectoryPeriod = Period(text("TIMEOUT1="), 60, 60);
    if (upper.startsWith("TIMEOUT2="))
        StatusPeriod = Period(text("TIMEOUT2="), 10, 10);
    if (upper.startsWith("MAXSHRINK=")) {
        bool ok = false;
        const int percent = text("MAXSHRINK=").toInt(&ok);
        if (ok && percent >= 0 && percent <= 100)
            MaxShrink = percent;
    }
    if (upper.startsWith("LOG="))
        LogFile = text("LOG=");
    if (upper.startsWith("ADMIN"))
        AdminMark = true;
    if (upper.startsWith("ADMIN+"))
        AdminPlusMark = true;
}

void TAppData::GetParamsConfig()
{
    m_readingCommandLine = true;
    for (const QByteArray& param : m_params)
        GetParamConfig(param);
    m_readingCommandLine = false;
}

void TAppData::WarnOfCommandLinePassword(const char* key, const char* fileKey)
{
    if (!m_readingCommandLine)
        return;
    m_settingsWarnings << QStringLiteral("Внимание: пароль задан в командной строке (%1), а ее "
                                         "видит любой пользователь компьютера в списке процессов "
                                         "(ps, /proc). Задайте пароль в файле настроек (%1) или "
                                         "в файле, названном ключом %2.")
                              .arg(QLatin1String(key), QLatin1String(fileKey));
}

std::optional<QString> TAppData::ReadPasswordFile(const QString& path, const char* key)
{
    const QString shown = QDir::toNativeSeparators(path);
    auto fail = [this](const QString& text) -> std::optional<QString> {
        m_settingsErrors << text;
        m_settingsFailed = true;
        return std::nullopt;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("Ключ %1 не называет файл пароля.").arg(QLatin1String(key)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Файл пароля «%1» (%2) не прочитан: %3.")
                        .arg(shown, QLatin1String(key), file.errorString()));
    if (Platform::ReadableByOthers(file))
        m_settingsWarnings << QStringLiteral("Внимание: файл пароля «%1» (%2) могут прочитать все "
                                             "пользователи компьютера. Оставьте его владельцу "
                                             "(chmod 600) или владельцу и группе (chmod 640).")
                                  .arg(shown, QLatin1String(key));
    // The first line as it stands: blanks belong to the password, the line's end does not.
    QByteArray line = file.readLine(64 * 1024);
    if (line.isEmpty() && file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("Файл пароля «%1» (%2) не прочитан: %3.")
                        .arg(shown, QLatin1String(key), file.errorString()));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("\xEF\xBB\xBF")) // as Windows' Notepad saves UTF-8
        line.remove(0, 3);
    return Cp1251::DecodeUtf8OrCp1251(line);
}
