/*
 * Builds the administration window around TAdminPanelView and turns its buttons and menus into
 * imports, searches, reorderings and the options dialog. Three in-memory tables owned here are
 * handed to the panel; the view works on two of them and the account editor on one, so they share
 * the same rows. FormCreate() runs apart from the constructor: it fills the connection fields,
 * then either performs one unattended job and leaves its status in m_unattendedExit, or reports
 * settings problems and leaves the window for interactive use.
 */
#include "FormMainAdm.h"

#include "AdminPanelView.h"
#include "ConsoleText.h"
#include "FormOptAdm.h"
#include "LdapDialog.h"
#include "NvDBGrid.h"
#include "Platform.h"
#include "Prompts.h"
#include "TAppData.h"
#include "UnattendedTls.h"
#include "XlsImport.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace VelmAdm {
namespace {
const QString kXlsFilter = QStringLiteral("справочник в Excel (*.xls *.xlsx *.csv);;все файлы (*)");
} // namespace

// The panel and the editor are given references to the tables, so the tables must stay declared
// before them in the class: members are constructed in declaration order and destroyed in reverse.
TFormMain::TFormMain(TAppData& appData, QWidget* parent)
    : QWidget(parent), m_appData(appData), m_panel(appData, m_memTel, m_memDBTel, &m_memDBTelPSW),
      m_accountEditor(appData, m_memDBTel)
{
    setObjectName(QStringLiteral("TFormMain"));
    setWindowTitle(QStringLiteral("Велм (Администрирование.)"));
    m_memTel.SetFields(XlsImport::AdminBookFields());
    auto viewFields = XlsImport::AdminBookFields();
    viewFields[2].Size = 100; // the view's name holds what the table holds
    m_memDBTel.SetFields(viewFields);
    m_memDBTelPSW.SetFields(XlsImport::AccountFields());

    // The database view is headed by the button of its search-and-order menu.
    m_btnVelmGrid = new QPushButton(QStringLiteral("Окно в БД VELM_V2"), this);
    m_btnVelmGrid->setToolTip(QStringLiteral("Поиск в справочнике"));
    m_btnVelmGrid->setEnabled(false);
    m_view = new TAdminPanelView(TAdminPanelView::THost::VelmAdm, m_panel, m_accountEditor,
                                 m_memTel, m_memDBTel, {.ViewHeading = m_btnVelmGrid}, this);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->addWidget(m_view);
    setFixedSize(541, 402);
    // The label's text is compared, not a number: "0" disables the search menu's button, while
    // "25" enables it. Until the first StateShown the button stays disabled.
    connect(m_view, &TAdminPanelView::StateShown, this, [this] {
        m_btnVelmGrid->setEnabled(m_view->LMemDBTelCnt()->text() != QStringLiteral("0"));
    });
    // Needs m_view and m_btnVelmGrid, which it dereferences, so it comes after both are created.
    WireOwnControls();
}

TFormMain::~TFormMain() = default;

void TFormMain::WireOwnControls()
{
    // Turns a member function into a slot that calls it inside m_view->Run. The returned lambda
    // holds the method pointer by value, because it outlives this function.
    auto run = [this](void (TFormMain::*handler)()) {
        return [this, handler] { m_view->Run([this, handler] { (this->*handler)(); }); };
    };
    QPushButton* btnImport = m_view->BtnImport();
    connect(btnImport, &QPushButton::clicked, this, run(&TFormMain::BtnImportClick));
    connect(m_view->BtnTimeOption(), &QPushButton::clicked, this,
            run(&TFormMain::BtnTimeOptionClick));

    // Without this policy Qt would not emit customContextMenuRequested, and the import menu would
    // never open on a right click.
    btnImport->setContextMenuPolicy(Qt::CustomContextMenu);
    m_popupLoadXLS = new QMenu(this);
    connect(m_popupLoadXLS->addAction(QStringLiteral("загрузить справочник ВЕЛМ в буфер памяти")),
            &QAction::triggered, this, run(&TFormMain::BtnImportClick));
    connect(
        m_popupLoadXLS->addAction(QStringLiteral("загрузить учетные данные пользователей в БД")),
        &QAction::triggered, this, run(&TFormMain::MnuLoadPSWClick));
    // A dialog of its own, which shows its progress: no hourglass over it.
    connect(m_popupLoadXLS->addAction(QStringLiteral("Загрузить из LDAP…")), &QAction::triggered,
            this, [this] {
                ShowErrors([this] { MnuLoadLdapClick(); });
                m_view->ShowState();
            });
    // The signal gives the point in the button's own coordinates, while popup() expects screen
    // coordinates.
    connect(btnImport, &QWidget::customContextMenuRequested, this, [this, btnImport](QPoint at) {
        m_popupLoadXLS->popup(btnImport->mapToGlobal(at));
    });

    TNvDBGrid* gridSQL = m_view->GridSQL();
    gridSQL->setContextMenuPolicy(Qt::CustomContextMenu);
    m_popupGridSQL = new QMenu(this);
    connect(m_popupGridSQL->addAction(QStringLiteral("поиск по ФИО")), &QAction::triggered, this,
            run(&TFormMain::MnuGridLocateFIOClick));
    connect(m_popupGridSQL->addAction(QStringLiteral("по номеру АТС")), &QAction::triggered, this,
            run(&TFormMain::MnuGridLocateATSClick));
    m_popupGridSQL->addSeparator();
    connect(m_popupGridSQL->addAction(QStringLiteral("упорядочить по ФИО")), &QAction::triggered,
            this, run(&TFormMain::MnuGridOrderFIOClick));
    connect(m_popupGridSQL->addAction(QStringLiteral("упорядочить по номеру АТС")),
            &QAction::triggered, this, run(&TFormMain::MnuGridOrderATSClick));
    // The same menu serves the button and the grid. Here it opens at the button's lower left
    // corner, at the pointer for the grid.
    connect(m_btnVelmGrid, &QPushButton::clicked, this, [this] {
        m_popupGridSQL->popup(m_btnVelmGrid->mapToGlobal(QPoint(0, m_btnVelmGrid->height())));
    });
    connect(gridSQL, &QWidget::customContextMenuRequested, this,
            [this, gridSQL](const QPoint& at) { m_popupGridSQL->popup(gridSQL->mapToGlobal(at)); });
}

void TFormMain::FormCreate()
{
    m_view->SetFields(m_appData.ServerAddress, m_appData.DbUserName, m_appData.DbPassword);
    // Every parameter is a configuration line, wherever it stands; then LOAD or LOAD+ among
    // them runs the unattended load, REQUIRESSL or REQUIRENONE the unattended switch.
    m_appData.GetParamsConfig();
    // The first parameter that names an unattended job decides: it runs, its status is stored and
    // the rest of the list is not examined. Configuration lines placed after LOAD still count,
    // since GetParamsConfig() has already gone through them.
    for (const QByteArray& param : m_appData.Params()) {
        if (const auto required = UnattendedTls::SwitchOf(param)) {
            ConsolePrompts console; // nobody at the screen: no box may stop the run
            m_unattendedExit = UnattendedTls::Run(m_appData, *required);
            return;
        }
        if (TAppData::IsLoadParam(param)) {
            m_unattendedExit = RunUnattendedLoad(QString::fromLocal8Bit(param));
            return;
        }
    }
    ConsoleText::PrintLines(stderr, m_appData.TakeSettingsWarnings());
    if (const QStringList errors = m_appData.TakeSettingsErrors(); !errors.isEmpty())
        prompts().Error(errors.join(QLatin1Char('\n')));
}

// Returns 1 when the log cannot be opened or the settings failed, before the panel is asked to
// load; otherwise the status is the one UnattendedLoad gives, with its error text printed when it
// is not 0.
int TFormMain::RunUnattendedLoad(const QString& param)
{
    ConsolePrompts console; // nobody at the screen: no box may stop the run
    // The log is the load's: opened first, so that everything the run says is in it.
    if (!m_appData.LogFile.isEmpty()) {
        QString reason;
        if (!Platform::AppendOutputToLog(m_appData.LogFile, &reason)) {
            ConsoleText::PrintLine(stderr, QStringLiteral("Журнал «%1» (LOG=) не открыт: %2. "
                                                          "Справочник не изменен.")
                                               .arg(QDir::toNativeSeparators(m_appData.LogFile),
                                                    reason));
            return 1;
        }
    }
    ConsoleText::PrintLines(stderr, m_appData.TakeSettingsWarnings());
    const QStringList errors = m_appData.TakeSettingsErrors();
    // Checked after the log is attached, so the reasons for refusing to load reach the log as
    // well.
    if (m_appData.SettingsFailed()) {
        ConsoleText::PrintLines(stderr, errors);
        ConsoleText::PrintLine(stderr, QStringLiteral("Справочник не изменен."));
        return 1;
    }
    QString error;
    const int status = m_panel.UnattendedLoad(param, &error);
    if (status != 0)
        ConsoleText::PrintLine(stderr, error);
    return status;
}

// A cancelled file dialog returns an empty name and nothing is touched. After an attempted import
// isVelm() is called on success and on failure alike; the exception is then passed on to the
// caller.
void TFormMain::BtnImportClick()
{
    const QString file = prompts().OpenFileName(
        QStringLiteral("Открыть и загрузить файл справочника в БД"), QString(), kXlsFilter);
    if (file.isEmpty())
        return;
    try {
        m_panel.LoadFileXLS(file);
    } catch (...) {
        m_panel.isVelm();
        throw;
    }
    m_panel.isVelm();
}

// isVelm() follows however the dialog was closed, so Open()'s result is not needed here.
void TFormMain::MnuLoadLdapClick()
{
    TLdapDialog::Open(m_panel, m_appData, this);
    m_panel.isVelm();
}

// Same pattern as BtnImportClick(), but it is the account editor that is brought up to date after
// the import, even a failed one.
void TFormMain::MnuLoadPSWClick()
{
    const QString file = prompts().OpenFileName(
        QStringLiteral("Открыть и загрузить файл с учетными данными пользователей в БД"), QString(),
        kXlsFilter);
    if (file.isEmpty())
        return;
    try {
        m_panel.LoadFileXLSPSW(file);
    } catch (...) {
        m_accountEditor.MemDBTelAfterScroll();
        throw;
    }
    m_accountEditor.MemDBTelAfterScroll();
}

// Finds the lowest matching ID in the database, then moves the in-memory view to that row. Typing
// "иван" searches for "%иван%" in any case. When several people match, the one with the smallest
// ID is chosen, whatever order the grid is in.
void TFormMain::MnuGridLocateFIOClick()
{
    const auto text = prompts().InputText(
        QStringLiteral("Искать ФИО (контекстный поиск в любом регистре)"), QString(), QString(), false);
    if (!text || text->isEmpty())
        return;
    // "%" and "_" typed by the administrator work as wildcards; the text itself is bound.
    const QString id = m_appData.GetMySQLQ1(
        QStringLiteral("SELECT MIN(ID) FROM ") + TAppData::kBook +
            QStringLiteral(" WHERE UPPER(NAME) LIKE UPPER(?)"),
        {QString(QLatin1Char('%') + *text + QLatin1Char('%'))});
    // MIN over no matching rows gives NULL rather than an ID; an empty result leaves the current
    // row where it was.
    if (!id.isEmpty())
        m_memDBTel.Locate(QStringLiteral("id"), id.toInt());
}

// Unlike the name search, this one looks only in the rows already held in m_memDBTel and sends no
// query of its own.
void TFormMain::MnuGridLocateATSClick()
{
    const auto text = prompts().InputText(QStringLiteral("Искать номер АТС (строгий поиск)"),
                                          QString(), QString(), false);
    if (!text || text->isEmpty())
        return;
    m_memDBTel.Locate(QStringLiteral("tel_in"), *text, TLocateOptions{false, false});
}

// Ordering is done by the database: the view is filled again with this clause rather than sorted
// in memory.
void TFormMain::MnuGridOrderFIOClick()
{
    m_appData.GetMySQLGrid(m_memDBTel, QStringLiteral("ORDER BY NAME"));
}

void TFormMain::MnuGridOrderATSClick()
{
    m_appData.GetMySQLGrid(m_memDBTel, QStringLiteral("ORDER BY TEL_IN"));
}

void TFormMain::BtnTimeOptionClick()
{
    TFormOptVelm options(m_appData, this);
    options.exec();
}

} // namespace VelmAdm
