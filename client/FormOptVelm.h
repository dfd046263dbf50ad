#pragma once

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TAppData;
class TDbJob;

// "Настройки": the numbered options every client uses (periods, workbook, call directory,
// outside-line prefix), kept in the database. The options are read and written off the
// dialog's thread: the dialog is there at once and filled when they come, shows while it
// waits for the server, and Отмена gives the wait up; a server that does not answer is said.
class TFormOptVelm : public QDialog
{
    Q_OBJECT
public:
    explicit TFormOptVelm(TAppData& appData, QWidget* parent = nullptr);

    // Writes the filled fields, then closes; the dialog stays open when that fails.
    void BtnOkClick();
    // The options are being read or written.
    bool Busy() const;
    QLineEdit* EditTimeout1() const { return m_editTimeout1; }
    QLineEdit* EditTimeout2() const { return m_editTimeout2; }
    QLineEdit* FilenameEdit() const { return m_filenameEdit; }
    QLineEdit* DirectoryRing() const { return m_directoryRing; }
    QLineEdit* EditPrefix() const { return m_editPrefix; }
    QLabel* LState() const { return m_lState; }
    // The option that forbids the desks' local copies of the directory.
    QAction* NoCopies() const { return m_noCopies; }
    QAction* DialRules() const { return m_dialRules; }

public slots:
    // Also gives up the reading or writing in hand.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FilenameEditButtonClick();
    void DirectoryRingButtonClick();
    // Empty text: the dialog's work is done and the fields take input; else the fields wait
    // and text says for what.
    void ShowWork(const QString& text);

    TAppData& m_appData;
    TDbJob* m_job;
    QLineEdit* m_editTimeout1;
    QLineEdit* m_editTimeout2;
    QLineEdit* m_filenameEdit;
    QLineEdit* m_directoryRing;
    QLineEdit* m_editPrefix;
    QAction* m_noCopies;
    QString m_noCopiesRead; // the option as read; written again only when the switch changed it
    QList<QWidget*> m_inputs; // what waits while the options are read or written
    QLabel* m_lState;
    QProgressBar* m_busy;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
    QAction* m_dialRules = nullptr;
};
