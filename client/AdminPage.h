#pragma once

#include "AccountEditor.h"
#include "AdminPanel.h"
#include "MemData.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QAction;
class QMenu;
class QPushButton;
class TAdminPanelView;
class TAppData;
class TFormCallDesk;

// The client's "Администратор" page (PanelAdmin): the administration panel's controls
// (TAdminPanelView) with what is the client's own: the import of the workbook named in the
// combo FilenameEdit straight into the directory (the import button's context menu loads it
// from a directory server instead), the call timer's label, and the exchange desk's live view
// of the call journal (TFormCallDesk, from the page's context menu or Ctrl+J). The work is the
// administration library's TAdminPanel.
class TAdminPage : public QWidget
{
    Q_OBJECT
public:
    // memTel: the client's directory dataset, which the import fills.
    TAdminPage(TAppData& appData, TMemData& memTel, QWidget* parent = nullptr);

    TAdminPanel& Panel() { return m_panel; }
    TAccountEditor& AccountEditor() { return m_accountEditor; }
    TAdminPanelView& View() const { return *m_view; }
    TMemData& MemDBTel() { return m_memDBTel; }

    // The connection fields and the workbook path as the window's start fills them.
    void SetFields(const QString& server, const QString& user, const QString& password,
                   const QString& workbook);

    void BtnImportClick();
    // The directory server's dialog (TLdapDialog), from the import button's context menu.
    void MnuLoadLdapClick();
    QMenu* PopupImport() const { return m_popupImport; }

    QComboBox* FilenameEdit() const { return m_filenameEdit; }
    QPushButton* BtnBrowse() const { return m_btnBrowse; }
    QLabel* LTimer3() const { return m_lTimer3; }
    // "Вызовы на АТС...": shows the live view of the journal (made on first use).
    void ActCallsExecute();
    QAction* ActCalls() const { return m_actCalls; }
    TFormCallDesk* CallDesk() const { return m_callDesk; }

signals:
    // The directory dataset was filled by an import or a load (the window prepares its search).
    void DirectoryChanged();

private:
    TAppData& m_appData;
    TMemData m_memDBTel;
    TAdminPanel m_panel;
    TAccountEditor m_accountEditor;

    QComboBox* m_filenameEdit;
    QPushButton* m_btnBrowse;
    QLabel* m_lTimer3;
    QAction* m_actCalls = nullptr;
    TFormCallDesk* m_callDesk = nullptr;
    TAdminPanelView* m_view;
    QMenu* m_popupImport;
};
