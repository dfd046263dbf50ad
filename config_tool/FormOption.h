#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// VelmOption's one window "ВЕЛМ. Формирование config - файла": the server address, the
// directory account's name and its password, written as the configuration file of Velm or
// of VelmAdm. For VelmAdm a "Каталог LDAP" button under the buttons opens the directory
// server's settings for the unattended load (LDAP=, LDAPUSER=, LDAPPASSWORD=, LDAPMAP=,
// LDAPCA=); closed, and for Velm, the window looks as it always did. Writing the file or
// "Отмена" closes it, which ends the program.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // exePath: the tool's own executable; the file is proposed in its folder.
    explicit TForm1(const QString& exePath, QWidget* parent = nullptr);

    static inline const QString kCaption = QStringLiteral("ВЕЛМ. Формирование config - файла");
    static inline const QString kSaveDialogTitle = QStringLiteral("Сохранить файл конфигурации");

    // Proposes the file for the module chosen and asks where to save it.
    void BtnOKClick();
    // The save dialog's outcome: empty (cancelled) writes nothing; otherwise the file is
    // written whole and the window closes. A file replaced keeps the lines the fields do not
    // write (KeptLines), its rights, owner and group; a new one is readable by its writer
    // alone. Raises FileError when it cannot be read or written; the window then stays open
    // and any earlier file stays as it was.
    void SaveDialogClose(const QString& fileName);
    void BtnEscClick();

    // The path BtnOKClick proposes: "Velm.config" or "VelmAdm.config" in the tool's folder.
    QString ProposedPath() const;
    // The file's bytes for the fields as they stand: lines ended by CR LF, the values as typed
    // (UTF-8), the password scrambled; an empty password field writes no password line. For
    // VelmAdm with a directory server's address, its lines follow (empty fields write none).
    QByteArray ConfigText() const;
    // The lines of an existing file that ConfigText() does not write, in their order and
    // bytes, each ended by CR LF: comments, empty lines, every other key (SSLCA=, TIMEOUT1=,
    // ADMIN ...). Only server=, user= and password= lines go, and the directory server's
    // (LDAP=, LDAPUSER=, LDAPPASSWORD=, LDAPMAP=, LDAPCA=) when ConfigText() writes them.
    QByteArray KeptLines(const QByteArray& existing) const;

    QLabel* Label1;
    QComboBox* ComboModule;
    QLineEdit* EditServer;
    QLineEdit* EditUserName;
    QLineEdit* EditPSW;
    QPushButton* BtnOK;
    QPushButton* BtnEsc;
    // The directory server's settings, VelmAdm's only.
    QToolButton* BtnLdap;
    QGroupBox* GroupLdap;
    QLineEdit* EditLdapUrl;
    QLineEdit* EditLdapUser;
    QLineEdit* EditLdapPSW;
    QComboBox* ComboLdapMap;
    QLineEdit* EditLdapCa;

private:
    void CreateControls();
    void CreateLdapControls();
    // Shows the LDAP button for VelmAdm and the group when it is open; the frame follows.
    void ShowLdap();

    QString m_exePath;
};
