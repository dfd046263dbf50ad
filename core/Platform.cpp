#include "Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Platform {

QString StartedExecutablePath(const char* argv0)
{
    const QString started = QString::fromLocal8Bit(argv0 ? argv0 : "");
    if (started.contains(QLatin1Char('/')) || started.contains(QLatin1Char('\\')))
        return QDir::cleanPath(QFileInfo(started).absoluteFilePath());
    const QString found = QStandardPaths::findExecutable(started);
    return found.isEmpty() ? started : QDir::cleanPath(found);
}

QString FindFileIgnoringCase(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    if (dir.exists(name))
        return dir.filePath(name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

void SwitchToRussianKeyboard()
{
    // Keyboard layouts belong to the desktop session on Linux; there is no call to make.
}

} // namespace Platform
