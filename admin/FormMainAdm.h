#pragma once

#include "AccountEditor.h"
#include "AdminPanel.h"
#include "MemData.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QCheckBox;
class QProgressBar;
class QPushButton;
class TAppData;
class TNvDBGrid;

namespace VelmAdm {

// VelmAdm's one window, "Велм (Администрирование.)": the workbook import into its own buffer,
// the view of the directory table with its search-and-order menu, the account editor, the
// connection and the database actions. The database work is TAdminPanel's.
class TFormMain : public QWidget
{
    Q_OBJECT
public:
    explicit TFormMain(TAppData& appData, QWidget* parent = nullptr);
    ~TFormMain() override;

    // Connection fields from the configuration, then the command-line pass (a parameter with
    // "LOAD" runs the unattended load, after which UnattendedExit() holds the exit status).
    void FormCreate();
    std::optional<int> UnattendedExit() const { return m_unattendedExit; }

    void BtnImportClick();     // LoadDialogXLS, then the import
    void MnuLoadPSWClick();    // LoadDialogXLSPSW, then the credentials import
    void MnuGridLocateFIOClick();
    void MnuGridLocateATSClick();
    void MnuGridOrderFIOClick();
    void MnuGridOrderATSClick();
    void BtnTimeOptionClick();

    TAdminPanel& Panel() { return m_panel; }
    TAccountEditor& AccountEditor() { return m_accountEditor; }
    TMemData& MemTel() { return m_memTel; }
    TMemData& MemDBTel() { return m_memDBTel; }
    TMemData& MemDBTelPSW() { return m_memDBTelPSW; }
    QPushButton* BtnImport() const { return m_btnImport; }
    QPushButton* BtnDel() const { return m_btnDel; }
    QPushButton* BtnVelmGrid() const { return m_btnVelmGrid; }
    QMenu* PopupGridSQL() const { return m_popupGridSQL; }
    QMenu* PopupLoadXLS() const { return m_popupLoadXLS; }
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
    QLineEdit* EditUserName() const { return m_editUserName; }
    QLineEdit* EditPSW() const { return m_editPSW; }
    QPushButton* BtnUserOk() const { return m_btnUserOk; }
    QPushButton* BtnUserDel() const { return m_btnUserDel; }
    QLabel* LMemTelCnt() const { return m_lMemTelCnt; }
    QLabel* LMemDBTelCnt() const { return m_lMemDBTelCnt; }
    QProgressBar* Indicator() const { return m_indicator; }

private:
    void BuildWindow();
    void ShowState();
    void ShowProgress(int done, int total);
    void TakeFields();
    void ConnectAccountEditor();
    // Runs a handler's work with the fields taken, its errors shown, the busy cursor on.
    void Run(const std::function<void()>& work);

    TAppData& m_appData;
    TMemData m_memTel;
    TMemData m_memDBTel;
    TMemData m_memDBTelPSW;
    TAdminPanel m_panel;
    TAccountEditor m_accountEditor;
    std::optional<int> m_unattendedExit;

    QPushButton* m_btnImport = nullptr;
    QPushButton* m_btnDel = nullptr;
    QMenu* m_popupLoadXLS = nullptr;
    QLabel* m_lMemTelCnt = nullptr;
    TNvDBGrid* m_gridXLS = nullptr;
    QPushButton* m_btnVelmGrid = nullptr;
    QLabel* m_lMemDBTelCnt = nullptr;
    TNvDBGrid* m_gridSQL = nullptr;
    QMenu* m_popupGridSQL = nullptr;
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

} // namespace VelmAdm
