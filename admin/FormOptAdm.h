#pragma once

#include <QDialog>

class QAction;
class QLineEdit;
class QPushButton;
class TAppData;

namespace VelmAdm {

// VelmAdm's "Настройки": the two refresh periods shown; the workbook path, the call directory
// and the outside-line prefix present but hidden, written back as they were loaded; the hidden
// "обновить структуру"; in the context menu the switches against the desks' local copies and
// for the directory account's encrypted connections.
class TFormOptVelm : public QDialog
{
    Q_OBJECT
public:
    explicit TFormOptVelm(TAppData& appData, QWidget* parent = nullptr);

    void BtnOkClick();
    void BtnRefreshClick();

    QLineEdit* EditTimeout1() const { return m_editTimeout1; }
    QLineEdit* EditTimeout2() const { return m_editTimeout2; }
    QLineEdit* FilenameEdit() const { return m_filenameEdit; }
    QLineEdit* DirectoryRing() const { return m_directoryRing; }
    QLineEdit* EditPrefix() const { return m_editPrefix; }
    QPushButton* BtnRefresh() const { return m_btnRefresh; }
    // The option that forbids the desks' local copies of the directory, in the context menu.
    QAction* NoCopies() const { return m_noCopies; }
    // The switch that lets the directory account in only by an encrypted connection, in the
    // context menu; written with OK. Disabled when the account's state cannot be read.
    QAction* RequireTls() const { return m_requireTls; }
    // Turned on, it asks first: desks without the TLS lines lose the server.
    void RequireTlsClick(bool checked);

protected:
    void keyPressEvent(QKeyEvent* event) override; // FormKeyDown

private:
    void FormCreate();

    TAppData& m_appData;
    QLineEdit* m_editTimeout1;
    QLineEdit* m_editTimeout2;
    QLineEdit* m_filenameEdit;
    QLineEdit* m_directoryRing;
    QLineEdit* m_editPrefix;
    QPushButton* m_btnOk;
    QPushButton* m_btnEsc;
    QPushButton* m_btnRefresh;
    QAction* m_noCopies;
    QAction* m_requireTls;
    bool m_requireTlsRead = false; // the account's requirement as read
};

} // namespace VelmAdm
