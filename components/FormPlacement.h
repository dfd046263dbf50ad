#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QSettings;
class QWidget;

// The placement storage of a form: a settings file or key in which the form keeps its
// placement between runs, and to which components of the form (a grid's column layout)
// link to keep their own state. Saving and restoring open the store, handle the form's own
// placement and then tell the linked components through SavePlacement and RestorePlacement,
// while the store is open.
//
//   auto* storage = new TFormPlacement(this);
//   storage->SetIniFileName(u"Software\\Norvisoft\\Журнал"_s);
//   storage->SetUseRegistry(true);
//   GridRing->SetIniNvStorage(storage);
//   storage->RestoreFormPlacement();   // at the form's start
//   storage->SaveFormPlacement();      // when it closes
class TFormPlacement : public QObject
{
    Q_OBJECT
public:
    // form: the window whose placement is kept; it also owns the storage.
    explicit TFormPlacement(QWidget* form);
    ~TFormPlacement() override;

    // An INI file's path, or with UseRegistry a key of the user's settings
    // ("Software\Norvisoft\Велм"). Empty: the application's own file or key.
    const QString& IniFileName() const { return m_iniFileName; }
    void SetIniFileName(const QString& name) { m_iniFileName = name; }
    bool UseRegistry() const { return m_useRegistry; }
    void SetUseRegistry(bool on) { m_useRegistry = on; }
    // The storage's own section, in front of every section it and its components use.
    const QString& IniSection() const { return m_iniSection; }
    void SetIniSection(const QString& section) { m_iniSection = section; }

    void SaveFormPlacement();
    void RestoreFormPlacement();
    // The store of this storage, opened anew.
    std::unique_ptr<QSettings> OpenSettings() const;

    // Opens a store by name: with registry a key of the user's settings (on Windows the
    // registry under HKEY_CURRENT_USER; elsewhere the platform's settings file of the
    // organisation and application the key names after "Software"), else an INI file (a
    // relative path lies in the application's settings folder). Empty names pick the
    // application's own.
    static std::unique_ptr<QSettings> OpenStorage(const QString& fileName, bool useRegistry);
    // A section name as stored ("A\B\C") as a group path of QSettings ("A/B/C").
    static QString GroupPath(const QString& section);

signals:
    // The store is open; the linked components write (or read) their state into it.
    void SavePlacement(QSettings& settings);
    void RestorePlacement(QSettings& settings);

private:
    QString PlacementGroup() const;

    QPointer<QWidget> m_form;
    QString m_iniFileName;
    bool m_useRegistry = false;
    QString m_iniSection;
};
