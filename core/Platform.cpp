#include "Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace Platform {

QString StartedExecutablePath(const char* argv0)
{
    const QString started = QString::fromLocal8Bit(argv0 ? argv0 : "");
    if (started.contains(QLatin1Char('/')) || started.contains(QLatin1Char('\\')))
        return QDir::cleanPath(QFileInfo(started).absoluteFilePath());
    const QString found = QStandardPaths::findExecutable(started);
    return found.isEmpty() ? started : QDir::cleanPath(found);
}

QString ProgramFolder(const QString& exePath)
{
    const QFileInfo started(exePath);
    const QString real = started.canonicalFilePath();
    return real.isEmpty() ? started.absolutePath() : QFileInfo(real).absolutePath();
}

namespace {
QString FindIgnoringCase(const QString& folder, const QString& name, QDir::Filters kinds)
{
    const QDir dir(folder);
    if (dir.exists(name))
        return dir.filePath(name);
    const QStringList entries =
        dir.entryList(kinds | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}
} // namespace

QString FindFileIgnoringCase(const QString& folder, const QString& name)
{
    return FindIgnoringCase(folder, name, QDir::Files);
}

QString FindEntryIgnoringCase(const QString& folder, const QString& name)
{
    return FindIgnoringCase(folder, name, QDir::Files | QDir::Dirs);
}

namespace {
std::filesystem::path FsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}
} // namespace

bool ReplaceFile(const QString& from, const QString& to, QString* error)
{
    // QFile::rename refuses an existing target; the standard library's rename replaces it
    // (rename(2) on POSIX, MoveFileEx with MOVEFILE_REPLACE_EXISTING on Windows).
    std::error_code ec;
    std::filesystem::rename(FsPath(from), FsPath(to), ec);
    if (!ec)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(ec.message());
    return false;
}

void NoDisplayNeededWhenNoneIsThere()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
}

void SwitchToRussianKeyboard()
{
    // Keyboard layouts belong to the desktop session on Linux; there is no call to make.
}

} // namespace Platform
