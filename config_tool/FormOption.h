#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// VelmOption's one window "ВЕЛМ. Формирование config - файла": the server address, the
// directory account's name and its password, written as the configuration file of Velm or
// of VelmAdm. Writing the file or "Отмена" closes it, which ends the program.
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
    // written whole and the window closes. A new file is readable by its writer alone; a
    // file replaced keeps its rights, owner and group. Raises FileError when it cannot be
    // written; the window then stays open and any earlier file stays as it was.
    void SaveDialogClose(const QString& fileName);
    void BtnEscClick();

    // The path BtnOKClick proposes: "Velm.config" or "VelmAdm.config" in the tool's folder.
    QString ProposedPath() const;
    // The file's bytes for the fields as they stand: lines ended by CR LF, the values as typed
    // (UTF-8), the password scrambled; an empty password field writes no password line.
    QByteArray ConfigText() const;

    QLabel* Label1;
    QComboBox* ComboModule;
    QLineEdit* EditServer;
    QLineEdit* EditUserName;
    QLineEdit* EditPSW;
    QPushButton* BtnOK;
    QPushButton* BtnEsc;

private:
    void CreateControls();

    QString m_exePath;
};
