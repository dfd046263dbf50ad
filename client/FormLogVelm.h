#pragma once

#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class SecretStore;
class SettingsStore;
class TAppData;
class TDbJob;

// The login dialog "Идентификация": a user name (account name or internal number) and a
// password, a limited number of OK presses, and a password that can be remembered in the
// platform's protected storage for the next start. The identification runs off the dialog's
// thread: while it waits for the server the dialog shows so and Отмена gives the wait up; a
// server that does not answer is said as such and costs no attempt.
class TFormLogVelm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int LoginAttempts = 5;
    // Names of the values kept in this form's section of the settings store.
    static inline const QString kStoredUser = QStringLiteral("EditUser.Text");
    static inline const QString kStoredRemember = QStringLiteral("CBoxPSW.Checked");

    // The login flow: shows the dialog modally and leaves the outcome in appData:
    // LoginCancelled, or the values the identification sets (LoginName, LoginPassword,
    // IdentKind, UserFullName, UserTelIn, UserBookId).
    static void RunLogin(TAppData& appData, SettingsStore& settings, const SecretStore& secrets);
    // The login while the server cannot be reached, offering the local copy of the directory
    // taken at taken for the account login: true when it was chosen (the password typed for
    // that account, if any, is left in appData for going live later).
    static bool RunLoginOffering(TAppData& appData, SettingsStore& settings,
                                 const SecretStore& secrets, const QString& login,
                                 const QDateTime& taken);

    // Restores the last user name and remember box and fills in the remembered password.
    // settings and secrets must outlive the dialog; its destruction writes the settings.
    TFormLogVelm(TAppData& appData, SettingsStore& settings, const SecretStore& secrets,
                 QWidget* parent = nullptr);
    ~TFormLogVelm() override;

    bool OkPressed() const { return m_okPressed; }
    // An identification waits for the server.
    bool Checking() const;

    void BtnOkClick();
    void BtnEscClick();

    QFrame* PanelEdit;
    QLabel* LabelUser;
    QLineEdit* EditUser;
    QLabel* LabelPSW;
    QLineEdit* EditPSW;
    QCheckBox* CBoxPSW;
    QLabel* LERR1;
    QLabel* LERR2;
    QProgressBar* Indicator;
    QLabel* LNoAnswer;     // maroon, bold, hidden: the server did not answer the last press
    QProgressBar* Waiting; // hidden: runs while the identification waits for the server
    QPushButton* BtnOk;
    QPushButton* BtnEsc;
    // Under the buttons, only while the server cannot be reached and a copy is there.
    QPushButton* BtnOffline = nullptr;
    // Shows BtnOffline for the copy of login taken at taken.
    void OfferLocalCopy(const QString& login, const QDateTime& taken);
    bool LocalCopyChosen() const { return m_copyChosen; }

public slots:
    // Every way of closing without an identification is Отмена.
    void reject() override;
    // However the dialog closes, the typed password goes: from the field, and from the run's
    // LoginPassword unless the local copy was chosen (going live needs it then).
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void PlaceControls();
    void FormCreate();
    void FormDestroy();
    // Sees the keys of every control first; true when it used the key.
    bool FormKeyDown(QKeyEvent* key);
    // The end of a press: the attempt counted, identified or not.
    void Identified(bool identified);
    void ShowWaiting(bool on);
    void RememberPassword();

    TAppData& m_appData;
    SettingsStore& m_settings;
    const SecretStore& m_secrets;
    bool m_okPressed = false;
    bool m_copyChosen = false;
    QString m_copyLogin;
    TDbJob* m_check;
    QTimer* m_waitingShown;
    QWidget* m_focusBeforeCheck = nullptr;
};
