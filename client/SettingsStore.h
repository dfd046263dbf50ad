#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QObject;
class QSettings;
class QWidget;

// The per-user settings store of Velm: window placements and view choices, kept between runs.
// Every form has its own section, named by the form's class name ("TFormLogVelm"); inside it
// each value is named after the control and property it belongs to ("EditUser.Text").
// Nothing secret belongs here: the store is readable by anyone who can read the user's files.
class SettingsStore
{
public:
    static inline const QString kOrganization = QStringLiteral("Norvisoft");
    static inline const QString kApplication = QStringLiteral("Велм");

    // The current user's store ("Software\Norvisoft\Велм" in the registry on Windows,
    // ~/.config/Norvisoft/Велм.conf elsewhere).
    SettingsStore();
    // A store kept in the INI file filePath (tests, a copy of the defaults).
    explicit SettingsStore(const QString& filePath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The section of a form: its class name.
    static QString SectionOf(const QObject& form);

    // Typed values; the fallback answers when the value is missing or does not read as the type.
    QString Text(const QString& section, const QString& key, const QString& fallback = {}) const;
    bool Flag(const QString& section, const QString& key, bool fallback = false) const;
    int Number(const QString& section, const QString& key, int fallback = 0) const;
    QByteArray Bytes(const QString& section, const QString& key) const;
    // A list of texts, in its order; empty when missing.
    QStringList Texts(const QString& section, const QString& key) const;
    void SetText(const QString& section, const QString& key, const QString& value);
    void SetFlag(const QString& section, const QString& key, bool value);
    void SetNumber(const QString& section, const QString& key, int value);
    void SetBytes(const QString& section, const QString& key, const QByteArray& value);
    void SetTexts(const QString& section, const QString& key, const QStringList& values);
    bool Contains(const QString& section, const QString& key) const;
    void Remove(const QString& section, const QString& key);

    // Window placement (position, size, maximised state) in the section of the window's class.
    void SavePlacement(const QWidget& window);
    // False when nothing usable was stored; the window then keeps its own placement.
    bool RestorePlacement(QWidget& window) const;

    // Removes everything this user has stored (before the defaults are brought back).
    void Clear();
    // Writes pending changes out now (they are written at destruction anyway).
    void Sync();
    // Where the values live: the file path, or the registry path on Windows.
    QString Location() const;

private:
    std::unique_ptr<QSettings> m_settings;
};
