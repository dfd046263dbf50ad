/*
 * Builds the client's administration page around a shared panel view and answers its import, LDAP
 * load and call journal commands. The import row's controls are made here and handed to the view,
 * whose import button is then wired back to this page. Both ways of loading run through
 * m_view->Run, work on m_panel and emit DirectoryChanged when rows may have come in. SetFields
 * only fills in text and starts no load.
 */
#include "AdminPage.h"

#include "AdminPanelView.h"
#include "Directory.h"
#include "FormCallDesk.h"
#include "LdapDialog.h"
#include "Prompts.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

// Members are built in declaration order, not in the order written here: m_memDBTel is declared
// ahead of m_panel and m_accountEditor, so it exists by the time it is passed to them. Moving it
// below them in the class would break this.
TAdminPage::TAdminPage(TAppData& appData, TMemData& memTel, QWidget* parent)
    : QWidget(parent), m_appData(appData), m_panel(appData, memTel, m_memDBTel),
      m_accountEditor(appData, m_memDBTel)
{
    setObjectName(QStringLiteral("PanelAdmin"));
    m_memDBTel.SetFields(Directory::Fields());

    // The workbook to import, typed or chosen, between the import and the buffer's "X".
    m_filenameEdit = new QComboBox(this);
    m_filenameEdit->setEditable(true);
    m_filenameEdit->setMinimumContentsLength(16);
    m_btnBrowse = new QPushButton(QStringLiteral("..."), this);
    m_btnBrowse->setToolTip(QStringLiteral("Список файлов для загрузки"));
    m_btnBrowse->setFixedWidth(28);
    m_lTimer3 = new QLabel(QStringLiteral("0"), this);
    m_lTimer3->hide();
    // The exchange desk's live view of the journal: the page keeps its look and Tab order, so
    // the view opens from the page's context menu and by Ctrl+J (журнал).
    m_actCalls = new QAction(QStringLiteral("Вызовы на АТС..."), this);
    m_actCalls->setObjectName(QStringLiteral("ActCalls"));
    m_actCalls->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    m_actCalls->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_actCalls);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    m_view = new TAdminPanelView(
        TAdminPanelView::THost::Client, m_panel, m_accountEditor, memTel, m_memDBTel,
        {.ImportRow = {m_filenameEdit, m_btnBrowse}, .Footer = m_lTimer3}, this);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_view);

    connect(m_view->BtnImport(), &QPushButton::clicked, this,
            [this] { m_view->Run([this] { BtnImportClick(); }); });
    // The directory server's load is a menu of the import button: the page's controls and
    // their Tab order stay as they are.
    QPushButton* btnImport = m_view->BtnImport();
    // By default a button ignores the context menu event and it goes up to the parent widgets; the
    // custom policy turns it into the signal that opens the import menu.
    btnImport->setContextMenuPolicy(Qt::CustomContextMenu);
    m_popupImport = new QMenu(this);
    connect(m_popupImport->addAction(QStringLiteral("Загрузить из LDAP…")), &QAction::triggered,
            this, [this] { m_view->Run([this] { MnuLoadLdapClick(); }); });
    connect(btnImport, &QWidget::customContextMenuRequested, this, [this, btnImport](QPoint at) {
        m_popupImport->popup(btnImport->mapToGlobal(at));
    });
    connect(m_actCalls, &QAction::triggered, this, &TAdminPage::ActCallsExecute);
    connect(m_btnBrowse, &QPushButton::clicked, this, [this] {
        const QString file = prompts().OpenFileName(
            QStringLiteral("Список файлов для загрузки"), m_filenameEdit->currentText(),
            QStringLiteral("справочник в Excel (*.xls *.xlsx *.csv)"));
        if (!file.isEmpty())
            m_filenameEdit->setEditText(file);
    });
}

void TAdminPage::MnuLoadLdapClick()
{
    if (TLdapDialog::Open(m_panel, m_appData, this))
        emit DirectoryChanged();
    m_panel.isVelm();
}

void TAdminPage::SetFields(const QString& server, const QString& user, const QString& password,
                           const QString& workbook)
{
    m_filenameEdit->setEditText(workbook);
    m_view->SetFields(server, user, password);
}

void TAdminPage::BtnImportClick()
{
    const QString file = m_filenameEdit->currentText().trimmed();
    try {
        m_panel.LoadFileXLS(file);
    } catch (...) {
        // Listeners hear of a failed import too; the exception then goes on to the caller, so a
        // file that failed is not added to the combo's list.
        emit DirectoryChanged(); // the rows read before stay
        m_panel.isVelm();
        throw;
    }
    // The match is exact and case-sensitive, so the same path typed in another case becomes a
    // second entry.
    if (!file.isEmpty() && m_filenameEdit->findText(file) < 0)
        m_filenameEdit->addItem(file);
    emit DirectoryChanged();
    m_panel.isVelm();
}

void TAdminPage::ActCallsExecute()
{
    // The page owns the window and keeps it, so later calls bring the same one forward.
    if (!m_callDesk)
        m_callDesk = new TFormCallDesk(m_appData, this);
    m_callDesk->show();
    m_callDesk->raise();
    m_callDesk->activateWindow();
}
