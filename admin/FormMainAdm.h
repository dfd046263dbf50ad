#pragma once

#include "AccountEditor.h"
#include "AdminPanel.h"
#include "MemData.h"

#include <QWidget>
#include <optional>

class QMenu;
class QPushButton;
class TAdminPanelView;
class TAppData;

namespace VelmAdm {

// VelmAdm's one window, "Велм (Администрирование.)": the administration panel's controls
// (TAdminPanelView) with what is velmadm's own: the workbook and credentials imports through a
// file dialog and BtnImport's menu (with the load from a directory server), the search-and-order menu of the database view, its options
// dialog. The database work is TAdminPanel's.
class TFormMain : public QWidget
{
    Q_OBJECT
public:
    explicit TFormMain(TAppData& appData, QWidget* parent = nullptr);
    ~TFormMain() override;

    // Connection fields from the configuration, then the command-line pass (a parameter with
    // "LOAD" runs the unattended load, REQUIRESSL or REQUIRENONE the unattended switch of the
    // directory account's encrypted connections, after which UnattendedExit() holds the exit
    // status).
    void FormCreate();
    std::optional<int> UnattendedExit() const { return m_unattendedExit; }

    void BtnImportClick();     // LoadDialogXLS, then the import
    void MnuLoadPSWClick();    // LoadDialogXLSPSW, then the credentials import
    void MnuLoadLdapClick();   // the directory server's dialog (TLdapDialog)
    void MnuGridLocateFIOClick();
    void MnuGridLocateATSClick();
    void MnuGridOrderFIOClick();
    void MnuGridOrderATSClick();
    void BtnTimeOptionClick();

    TAdminPanel& Panel() { return m_panel; }
    TAccountEditor& AccountEditor() { return m_accountEditor; }
    TAdminPanelView& View() const { return *m_view; }
    TMemData& MemTel() { return m_memTel; }
    TMemData& MemDBTel() { return m_memDBTel; }
    TMemData& MemDBTelPSW() { return m_memDBTelPSW; }
    QPushButton* BtnVelmGrid() const { return m_btnVelmGrid; }
    QMenu* PopupGridSQL() const { return m_popupGridSQL; }
    QMenu* PopupLoadXLS() const { return m_popupLoadXLS; }

private:
    void WireOwnControls();
    // The unattended load of the command line; its exit status. Its output goes to the log of
    // LOG= when one is given.
    int RunUnattendedLoad(const QString& param);

    TAppData& m_appData;
    TMemData m_memTel;
    TMemData m_memDBTel;
    TMemData m_memDBTelPSW;
    TAdminPanel m_panel;
    TAccountEditor m_accountEditor;
    std::optional<int> m_unattendedExit;

    QPushButton* m_btnVelmGrid = nullptr;
    TAdminPanelView* m_view = nullptr;
    QMenu* m_popupLoadXLS = nullptr;
    QMenu* m_popupGridSQL = nullptr;
};

} // namespace VelmAdm
