/*
 * Saves and restores a form's geometry in a settings store and lets others keep their values in
 * the same store through signals. Each save or restore opens the store through OpenStorage,
 * handles the form's own entry, emits its signal and closes the store on return. GroupPath turns
 * section names into the group paths used for the keys.
 */
#include "FormPlacement.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

TFormPlacement::TFormPlacement(QWidget* form) : QObject(form), m_form(form) {}

TFormPlacement::~TFormPlacement() = default;

std::unique_ptr<QSettings> TFormPlacement::OpenSettings() const
{
    return OpenStorage(m_iniFileName, m_useRegistry);
}

QString TFormPlacement::PlacementGroup() const
{
    QString section = m_iniSection;
    if (!section.isEmpty())
        section += u'\\';
    // Section "Main\Forms" and class TFormFltr give "Main/Forms/TFormFltr", so forms of one class
    // share an entry within a section. The form is dereferenced here; callers check it first.
    return GroupPath(section + QString::fromLatin1(m_form->metaObject()->className()));
}

void TFormPlacement::SaveFormPlacement()
{
    const auto settings = OpenSettings();
    if (m_form)
        settings->setValue(PlacementGroup() + QStringLiteral("/Placement"), m_form->saveGeometry());
    // Emitted before sync, so that what the handlers write is flushed too. The store dies with
    // this function: handlers must not keep the reference.
    emit SavePlacement(*settings);
    settings->sync();
}

void TFormPlacement::RestoreFormPlacement()
{
    const auto settings = OpenSettings();
    if (m_form) {
        const QByteArray placement =
            settings->value(PlacementGroup() + QStringLiteral("/Placement")).toByteArray();
        // With nothing saved yet the form keeps its present geometry.
        if (!placement.isEmpty())
            m_form->restoreGeometry(placement);
    }
    emit RestorePlacement(*settings);
}

std::unique_ptr<QSettings> TFormPlacement::OpenStorage(const QString& fileName, bool useRegistry)
{
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    if (useRegistry) {
#ifdef Q_OS_WIN
        const QString key = fileName.isEmpty()
                                ? QStringLiteral("Software\\") + organization + u'\\' + application
                                : fileName;
        return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\") + key,
                                           QSettings::NativeFormat);
#else
        // "Software\Norvisoft\Велм" is the settings file of Norvisoft's Велм.
        QStringList parts = fileName.split(QRegularExpression(QStringLiteral("[\\\\/]")),
                                           Qt::SkipEmptyParts);
        if (!parts.isEmpty() && parts.first().compare(QStringLiteral("Software"), Qt::CaseInsensitive) == 0)
            parts.removeFirst();
        if (parts.isEmpty())
            return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                               organization, application);
        // "Software\A\B\C" opens organization "A" with application "B/C".
        const QString owner = parts.takeFirst();
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, owner,
                                           parts.join(u'/'));
#endif
    }
    QString path = fileName;
    if (path.isEmpty())
        path = application + QStringLiteral(".ini");
    // A relative name goes under the user's configuration folder, not the current directory.
    if (QDir::isRelativePath(path))
        path = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath(path);
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QString TFormPlacement::GroupPath(const QString& section)
{
    // Both slashes separate and empty parts vanish: "\A\\B/" gives "A/B".
    return section.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts).join(u'/');
}
