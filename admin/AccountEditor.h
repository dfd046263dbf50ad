#pragma once

#include <QList>
#include <QObject>
#include <QString>

class TAppData;
class TMemData;

// The account editor under the database view of both administration windows: it shows the
// account of the person selected in MemDBTel and creates, changes and deletes it. No widgets
// here: the window shows State(), fills its fields on ShowAccount and forwards the clicks
// with the fields' text.
class TAccountEditor : public QObject
{
    Q_OBJECT
public:
    struct TState
    {
        bool BtnUserOkEnabled = false;
        bool BtnUserDelEnabled = false;
    };

    // memDBTel: the view of the directory table; its current record is the selected person,
    // followed from its signals.
    TAccountEditor(TAppData& appData, TMemData& memDBTel, QObject* parent = nullptr);

    const TState& State() const { return m_state; }

    // Whether the selected person has an account, and its login name. The account is the
    // person's by internal number (by name for an account without a number), so a namesake's
    // account is never shown, changed or deleted for them.
    bool GetLinkUserName(QString* userName);
    void MemDBTelAfterScroll();
    // Typing into EditUserName (and EditPSW).
    void EditUserNameChange();
    void EditPSWChange() { EditUserNameChange(); }
    void BtnUserOkClick(const QString& userName, const QString& password);
    void BtnUserDelClick(const QString& userName);

signals:
    // The window puts userName into EditUserName and empties EditPSW (without this counting
    // as typing).
    void ShowAccount(const QString& userName);
    void Changed();

private:
    // The selected person's account rows (Accounts::OwnRows).
    QList<int> OwnRows();
    bool LoginTakenByOther(const QString& userName, const QList<int>& own);

    TAppData& m_app;
    TMemData& m_memDBTel;
    TState m_state;
};
