/*
 * Keeps the client's settings in QSettings, each value under a section and a key. Readers and
 * writers build the entry's name through the same helper, so they meet at the same place, and
 * window placements use the window's class name as their section. Setters change the QSettings
 * object at once, while the permanent store follows later or at Sync.
 */
#include "SettingsStore.h"

#include <QSettings>
#include <QWidget>

namespace {
const QString kPlacement = QStringLiteral("Placement");

// QSettings takes the slash as a group separator, so a slash inside a key would open a deeper
// group.
QString Path(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}
} // namespace

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             kOrganization, kApplication))
{
}

SettingsStore::SettingsStore(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

// Defined where QSettings is a complete type, which unique_ptr needs in order to delete it.
SettingsStore::~SettingsStore() = default;

// Gives the run-time class, so windows of one class share a section. A class without Q_OBJECT
// reports its nearest base that has it, and renaming a class loses its saved entries.
QString SettingsStore::SectionOf(const QObject& form)
{
    return QString::fromLatin1(form.metaObject()->className());
}

QString SettingsStore::Text(const QString& section, const QString& key,
                            const QString& fallback) const
{
    // Tells a missing entry from a stored empty text, which is returned as it is.
    const QVariant v = m_settings->value(Path(section, key));
    return v.isValid() ? v.toString() : fallback;
}

bool SettingsStore::Flag(const QString& section, const QString& key, bool fallback) const
{
    // Compared as text because an INI file gives back strings: " TRUE " counts as true, while
    // "yes" or a missing entry gives the fallback.
    const QString v = m_settings->value(Path(section, key)).toString().trimmed().toLower();
    if (v == QLatin1String("true") || v == QLatin1String("1"))
        return true;
    if (v == QLatin1String("false") || v == QLatin1String("0"))
        return false;
    return fallback;
}

int SettingsStore::Number(const QString& section, const QString& key, int fallback) const
{
    bool ok = false;
    // "12 " reads as 12; "12px", an empty text or a missing entry fails the conversion and gives
    // the fallback.
    const int v = m_settings->value(Path(section, key)).toString().trimmed().toInt(&ok);
    return ok ? v : fallback;
}

QByteArray SettingsStore::Bytes(const QString& section, const QString& key) const
{
    return m_settings->value(Path(section, key)).toByteArray();
}

QStringList SettingsStore::Texts(const QString& section, const QString& key) const
{
    // The store's own list form: a separator or quote inside a text stays part of it.
    return m_settings->value(Path(section, key)).toStringList();
}

void SettingsStore::SetTexts(const QString& section, const QString& key, const QStringList& values)
{
    m_settings->setValue(Path(section, key), values);
}

void SettingsStore::SetText(const QString& section, const QString& key, const QString& value)
{
    m_settings->setValue(Path(section, key), value);
}

void SettingsStore::SetFlag(const QString& section, const QString& key, bool value)
{
    m_settings->setValue(Path(section, key), value);
}

void SettingsStore::SetNumber(const QString& section, const QString& key, int value)
{
    m_settings->setValue(Path(section, key), value);
}

void SettingsStore::SetBytes(const QString& section, const QString& key, const QByteArray& value)
{
    m_settings->setValue(Path(section, key), value);
}

bool SettingsStore::Contains(const QString& section, const QString& key) const
{
    return m_settings->contains(Path(section, key));
}

void SettingsStore::Remove(const QString& section, const QString& key)
{
    // QSettings also removes whatever is stored beneath this name.
    m_settings->remove(Path(section, key));
}

void SettingsStore::SavePlacement(const QWidget& window)
{
    SetBytes(SectionOf(window), kPlacement, window.saveGeometry());
}

bool SettingsStore::RestorePlacement(QWidget& window) const
{
    // A missing entry reads as an empty array. False, for that or for data Qt rejects, tells the
    // caller that the window was not placed.
    const QByteArray placement = Bytes(SectionOf(window), kPlacement);
    // restoreGeometry also brings a window back onto a screen that still exists.
    return !placement.isEmpty() && window.restoreGeometry(placement);
}

void SettingsStore::Clear()
{
    m_settings->clear();
}

void SettingsStore::Sync()
{
    // Writes pending changes out and also takes in those made by other processes.
    m_settings->sync();
}

QString SettingsStore::Location() const
{
    // For the native store on Windows this is a registry path, not a file.
    return m_settings->fileName();
}
