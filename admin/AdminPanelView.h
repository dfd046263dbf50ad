#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TAccountEditor;
class TAdminPanel;
class TMemData;
class TNvDBGrid;

// The administration panel's controls as both of its hosts place them, velmadm's window and
// the client's "Администратор" page: the import and buffer buttons, the buffer and the view of
// the directory table with their counters, the account editor, the connection, the database
// actions and the progress bar. It shows TAdminPanel's state and progress and forwards the
// clicks to it and to the account editor. The host adds its own controls in the places TExtras
// names and answers BtnImport and BtnTimeOption itself.
class TAdminPanelView : public QWidget
{
    Q_OBJECT
public:
    // velmadm's fixed window is packed tighter than the client's page and shows more of the
    // buffer; its import and buffer buttons wait for a connection and for rows (the client's
    // are always on) and its clicks show the hourglass.
    enum class THost { VelmAdm, Client };

    // The host's own controls: the view lays them out and Tab walks them in these places.
    struct TExtras
    {
        QList<QWidget*> ImportRow;      // between BtnImport and BtnDel; the first takes the room
        QWidget* ViewHeading = nullptr; // heads the database view instead of "Окно в БД VELM_V2:"
        QWidget* Footer = nullptr;      // under the database actions, out of the Tab order
    };

    // memTel: the directory buffer; memDBTel: the view of the directory table.
    TAdminPanelView(THost host, TAdminPanel& panel, TAccountEditor& accountEditor, TMemData& memTel,
                    TMemData& memDBTel, const TExtras& extras, QWidget* parent = nullptr);

    // The connection fields as the host's start fills them; the panel takes them at once.
    void SetFields(const QString& server, const QString& user, const QString& password);
    // A click's work: the panel takes the connection fields first; errors are shown.
    void Run(const std::function<void()>& work);
    void ShowState();

    QPushButton* BtnImport() const { return m_btnImport; }
    QPushButton* BtnDel() const { return m_btnDel; }
    TNvDBGrid* GridXLS() const { return m_gridXLS; }
    TNvDBGrid* GridSQL() const { return m_gridSQL; }
    QLabel* LMemTelCnt() const { return m_lMemTelCnt; }
    QLabel* LMemDBTelCnt() const { return m_lMemDBTelCnt; }
    QLineEdit* EditUserName() const { return m_editUserName; }
    QLineEdit* EditPSW() const { return m_editPSW; }
    QPushButton* BtnUserOk() const { return m_btnUserOk; }
    QPushButton* BtnUserDel() const { return m_btnUserDel; }
    QLineEdit* EditServerAdr() const { return m_editServerAdr; }
    QLineEdit* EditUserRoot() const { return m_editUserRoot; }
    QLineEdit* EditUserPSW() const { return m_editUserPSW; }
    QPushButton* BtnConnect() const { return m_btnConnect; }
    QLabel* TextConnect() const { return m_textConnect; }
    QCheckBox* CBoxRing() const { return m_cBoxRing; }
    QPushButton* BtnCreateVELM() const { return m_btnCreateVELM; }
    QPushButton* BtnDelVELM() const { return m_btnDelVELM; }
    QPushButton* BtnSaveVELM() const { return m_btnSaveVELM; }
    QPushButton* BtnTruncTableBook() const { return m_btnTruncTableBook; }
    QPushButton* BtnTimeOption() const { return m_btnTimeOption; }
    QProgressBar* Indicator() const { return m_indicator; }

signals:
    // ShowState is done: the host's own controls may follow the state shown.
    void StateShown();

private:
    void Build(const TExtras& extras);
    void Wire();
    void ShowProgress(int done, int total);
    void TakeFields();

    const THost m_host;
    TAdminPanel& m_panel;
    TAccountEditor& m_accountEditor;
    TMemData& m_memTel;
    TMemData& m_memDBTel;

    QPushButton* m_btnImport = nullptr;
    QPushButton* m_btnDel = nullptr;
    QLabel* m_lMemTelCnt = nullptr;
    TNvDBGrid* m_gridXLS = nullptr;
    QLabel* m_lMemDBTelCnt = nullptr;
    TNvDBGrid* m_gridSQL = nullptr;
    QLineEdit* m_editUserName = nullptr;
    QLineEdit* m_editPSW = nullptr;
    QPushButton* m_btnUserOk = nullptr;
    QPushButton* m_btnUserDel = nullptr;
    QLineEdit* m_editServerAdr = nullptr;
    QLineEdit* m_editUserRoot = nullptr;
    QLineEdit* m_editUserPSW = nullptr;
    QPushButton* m_btnConnect = nullptr;
    QLabel* m_textConnect = nullptr;
    QCheckBox* m_cBoxRing = nullptr;
    QPushButton* m_btnCreateVELM = nullptr;
    QPushButton* m_btnDelVELM = nullptr;
    QPushButton* m_btnSaveVELM = nullptr;
    QPushButton* m_btnTruncTableBook = nullptr;
    QPushButton* m_btnTimeOption = nullptr;
    QProgressBar* m_indicator = nullptr;
};
