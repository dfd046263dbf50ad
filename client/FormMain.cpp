// The main window: building it, the start branches, settings and closing.

#include "FormMain.h"

#include "AdminPage.h"
#include "AdminPanelView.h"
#include "ConsoleText.h"
#include "DbError.h"
#include "GridLayout.h"
#include "Directory.h"
#include "Icons.h"
#include "NvDBGrid.h"
#include "Platform.h"
#include "Prompts.h"
#include "SettingsStore.h"
#include "TAppData.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <utility>

namespace {
const QString kForm = QStringLiteral("TFormMain");

QToolButton* DropButton(QWidget* parent, const QString& hint, QMenu* menu)
{
    auto* button = new QToolButton(parent);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    if (menu) {
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
    }
    return button;
}
} // namespace

TFormMain::TFormMain(TAppData& appData, SettingsStore& settings, QWidget* parent)
    : QMainWindow(parent), m_appData(appData), m_settings(settings)
{
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("Велм"));
    setWindowIcon(Icons::AppIcon());
    m_presenceClock.start();
    PresenceClock = [this] { return m_presenceClock.elapsed(); };
    m_memTel.SetFields(Directory::Fields());
    m_memTel.SetOnFilterRecord([](const TMemData& d, int row) {
        return d.RowTag(row) >= 0; // the rows the quick filter marked
    });
    BuildWindow();
    BuildMenus();
    BuildTray();
    ConnectHandlers();
    for (QTimer* t : {&m_timer1, &m_timer2})
        t->setInterval(3600 * 1000);
    m_timer3.setInterval(TAppData::kRingScanPeriodMs);
    m_clearRefresh.setSingleShot(true);
    m_clearRefresh.setInterval(1000);
    resize(640, 560);
    RestoreSettings();
}

TFormMain::~TFormMain()
{
    // The program ends now, also when the server does not answer the refresh in hand.
    TRefresher::Dismiss(std::move(m_refresher));
}

void TFormMain::BuildWindow()
{
    m_pgCtrl = new QTabWidget(this);
    m_pgTel = new QWidget;
    m_pgAdmin = new QWidget;
    m_pgCtrl->addTab(m_pgTel, QStringLiteral("Телефоны"));
    m_pgCtrl->addTab(m_pgAdmin, QStringLiteral("Администратор"));
    setCentralWidget(m_pgCtrl);

    // Top bar: clear, find box and the drop-down buttons.
    auto* panelCaptGrid = new QWidget(m_pgTel);
    auto* top = new QHBoxLayout(panelCaptGrid);
    top->setContentsMargins(2, 2, 2, 2);
    top->setSpacing(2);
    m_btnClear = DropButton(panelCaptGrid, QStringLiteral("Полный справочник (Ctrl-Home)"), nullptr);
    m_btnClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    m_editFind = new QLineEdit(panelCaptGrid);
    QFont bold = m_editFind->font();
    bold.setBold(true);
    bold.setPixelSize(13);
    m_editFind->setFont(bold);
    m_editFind->setClearButtonEnabled(false);
    m_popupHist = new QMenu(this);
    m_popupHist->addAction(QStringLiteral("удалить историю"));
    m_popupHist->addSeparator();
    m_btnHist = DropButton(panelCaptGrid, QStringLiteral("История поиска"), m_popupHist);
    m_btnHist->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_btnHist->hide();
    // The recent searches drop down under the find box itself: no button of their own.
    m_popupRecent = new QMenu(this);
    m_popupRecent->setObjectName(QStringLiteral("PopupRecent"));
    m_popupDept = new QMenu(this);
    m_btnDept = DropButton(panelCaptGrid, QStringLiteral("Подразделения..."), m_popupDept);
    m_btnDept->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    m_popupTelExt = new QMenu(this);
    QAction* gts = m_popupTelExt->addAction(QStringLiteral("городской"));
    connect(gts, &QAction::triggered, this, &TFormMain::MnuRingGTSClick);
    m_popupTelExt->addAction(QStringLiteral("мобильный"))->setVisible(false);
    m_btnRing = DropButton(panelCaptGrid, QStringLiteral("Вызов абонента"), m_popupTelExt);
    m_btnRing->setPopupMode(QToolButton::MenuButtonPopup); // split: the main part calls
    m_btnRing->setIcon(Icons::AppIcon());
    m_btnRing->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_btnFiltr = new QPushButton(panelCaptGrid);
    m_btnFiltr->setToolTip(QStringLiteral("Фильтр"));
    m_btnFiltr->hide();
    m_btnFind = new QPushButton(panelCaptGrid);
    m_btnFind->setToolTip(QStringLiteral("Поиск"));
    m_btnFind->hide();
    top->addWidget(m_btnClear);
    top->addWidget(m_editFind, 1);
    top->addWidget(m_btnHist);
    top->addWidget(m_btnDept);
    top->addWidget(m_btnRing);

    // The grid, a splitter and the detail memo.
    m_gridTel = new TNvDBGrid(m_pgTel);
    m_gridTel->setObjectName(QStringLiteral("GridTel"));
    m_gridTel->SetReadOnly(true);
    m_gridTel->SetTitleButtons(true);
    m_gridTel->SetImageList(Icons::ImageList());
    m_gridTel->SetDefaultRowHeight(17);
    m_gridTel->SetBtnNvVisible(false);
    auto& columns = m_gridTel->Columns();
    columns.BeginUpdate();
    columns.Add(QStringLiteral("flag"), QStringLiteral("*"), 11);
    columns.Add(QStringLiteral("title"), QStringLiteral("Должность"), 140);
    columns.Add(QStringLiteral("name"), QStringLiteral("ФИО"), 190);
    columns.Add(QStringLiteral("tel_in"), QStringLiteral("АТС"), 41);
    columns.Add(QStringLiteral("tel_g"), QStringLiteral("ГТС"), 135);
    columns.EndUpdate();
    m_gridTel->SetDataSource(&m_memTel);
    // PopupGrid: "Фильтр" and "Поиск" are there for their keys only.
    m_gridTel->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto gridItem = [this](const QString& text, void (TFormMain::*handler)(), bool visible) {
        auto* item = new QAction(text, m_gridTel);
        item->setVisible(visible);
        connect(item, &QAction::triggered, this, handler);
        m_gridTel->addAction(item);
    };
    gridItem(QStringLiteral("Фильтр"), &TFormMain::BtnFiltrClick, false);
    gridItem(QStringLiteral("Поиск"), &TFormMain::BtnFindClick, false);
    auto* separator = new QAction(m_gridTel);
    separator->setSeparator(true);
    separator->setVisible(false);
    m_gridTel->addAction(separator);
    gridItem(QStringLiteral("Очистить фильтр"), &TFormMain::BtnClearClick, true);

    m_panelGridDetail = new QWidget;
    auto* detail = new QVBoxLayout(m_panelGridDetail);
    detail->setContentsMargins(0, 0, 0, 0);
    m_telMemo = new QPlainTextEdit(m_panelGridDetail);
    m_telMemo->setReadOnly(true);
    detail->addWidget(m_telMemo);
    m_splitter = new QSplitter(Qt::Vertical, m_pgTel);
    m_splitter->addWidget(m_gridTel);
    m_splitter->addWidget(m_panelGridDetail);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setSizes({360, 151});

    // Bottom bar.
    auto* panelGridBottom = new QWidget(m_pgTel);
    auto* bottom = new QHBoxLayout(panelGridBottom);
    bottom->setContentsMargins(4, 0, 4, 2);
    m_memTelFoot = new QLabel(panelGridBottom);
    m_memTelFoot->setMinimumWidth(110);
    m_popupStatus = new QMenu(this);
    const QStringList statuses = {QStringLiteral("В сети"), QStringLiteral("Занят"),
                                  QStringLiteral("Отключен")};
    const QList<QPixmap> images = Icons::ImageList();
    for (int tag = 1; tag <= 3; ++tag) {
        QAction* item = m_popupStatus->addAction(QIcon(images[5 - tag]), statuses[tag - 1]);
        connect(item, &QAction::triggered, this, [this, tag] { MnuStatClick(tag); });
    }
    m_btnStatus = DropButton(panelGridBottom, QStringLiteral("Статус"), m_popupStatus);
    m_btnStatus->setIcon(QIcon(images[4]));
    auto box = [panelGridBottom](const QString& text, const QString& hint) {
        auto* b = new QCheckBox(text, panelGridBottom);
        b->setToolTip(hint);
        b->setChecked(true);
        return b;
    };
    m_cBoxFind = box(QStringLiteral("Поиск"), QStringLiteral("Строка поиск по первым буквам  Ctrl-F"));
    m_cBoxColor = box(QStringLiteral("Подсветка"), QStringLiteral("Подсветка справочника"));
    m_cBoxAutoFiltr = box(QStringLiteral("Автофильтр"), QStringLiteral("Автофильтр строки поиска"));
    m_cBoxAutoFiltr->hide();
    m_cBoxPrivate = box(QStringLiteral("Дополнительно"), QStringLiteral("Показать личные данные"));
    m_cBoxPrivate->hide();
    bottom->addWidget(m_memTelFoot);
    bottom->addWidget(m_btnStatus);
    bottom->addWidget(m_cBoxFind);
    bottom->addWidget(m_cBoxColor);
    bottom->addWidget(m_cBoxAutoFiltr);
    bottom->addWidget(m_cBoxPrivate);
    bottom->addStretch(1);

    auto* page = new QVBoxLayout(m_pgTel);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(panelCaptGrid);
    m_treeSplitter = new QSplitter(Qt::Horizontal, m_pgTel);
    m_treeSplitter->setChildrenCollapsible(false);
    m_treeSplitter->addWidget(m_splitter);
    page->addWidget(m_treeSplitter, 1);
    page->addWidget(panelGridBottom);

    // The administration page.
    auto* admin = new QVBoxLayout(m_pgAdmin);
    admin->setContentsMargins(0, 0, 0, 0);
    m_adminPage = new TAdminPage(m_appData, m_memTel, m_pgAdmin);
    admin->addWidget(m_adminPage);
    m_btnTimeOption = m_adminPage->View().BtnTimeOption();
    m_cBoxRing = m_adminPage->View().CBoxRing();
    m_lTimer3 = m_adminPage->LTimer3();
    connect(m_btnTimeOption, &QPushButton::clicked, this, &TFormMain::BtnTimeOptionClick);
    TAdminPanel& panel = m_adminPage->Panel();
    panel.LoadDirectory = [this](TMemData& target) {
        if (&target == &m_memTel)
            LoadDirectory(false);
        else
            m_appData.LoadFromSQL(target, false);
    };
    panel.SetCallTimer = [this](bool on) {
        if (on)
            m_timer3.start();
        else
            m_timer3.stop();
    };
    panel.AdminOnlyWindow = [this] { return windowTitle().contains(QStringLiteral("админ")); };
    connect(m_adminPage, &TAdminPage::DirectoryChanged, this, [this] {
        m_quickFilter.Prepare();
        m_foundCount = m_memTel.RecordCount();
    });
}

void TFormMain::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
    connect(file->addAction(QStringLiteral("&О программе")), &QAction::triggered, this,
            &TFormMain::ItemAboutClick);
    m_n3 = file->addAction(QStringLiteral("Версия Сервера БД"));
    m_n3->setVisible(false);
    connect(m_n3, &QAction::triggered, this, &TFormMain::N3Click);
    file->addSeparator();
    connect(file->addAction(QStringLiteral("Вы&ход")), &QAction::triggered, this, &QWidget::close);

    m_mService = menuBar()->addMenu(QStringLiteral("Сервис"));
    connect(m_mService->addAction(QStringLiteral("Поиск")), &QAction::triggered, this,
            &TFormMain::BtnFindClick);
    connect(m_mService->addAction(QStringLiteral("Фильтр")), &QAction::triggered, this,
            &TFormMain::BtnFiltrClick);
    connect(m_mService->addAction(QStringLiteral("Очистить фильтр")), &QAction::triggered, this,
            &TFormMain::BtnClearClick);
    connect(m_mService->addAction(QStringLiteral("История вызовов")), &QAction::triggered, this,
            &TFormMain::ItemHistClick);
    m_mService->addSeparator();
    connect(m_mService->addAction(QStringLiteral("Восстановить настройки")), &QAction::triggered,
            this, &TFormMain::ItemRestoreOptionsClick);
    m_itemNotPsw = m_mService->addAction(QStringLiteral("Закрыть вход без пароля"));
    m_itemNotPsw->setVisible(false);
    connect(m_mService->addAction(QStringLiteral("Настройки...")), &QAction::triggered, this,
            &TFormMain::ItemSettingsClick);
    connect(m_itemNotPsw, &QAction::triggered, this, &TFormMain::ItemNotPswClick);
    BuildSharing(file);
}

void TFormMain::ConnectHandlers()
{
    connect(&m_timer1, &QTimer::timeout, this, &TFormMain::Timer1Timer);
    connect(&m_timer2, &QTimer::timeout, this, &TFormMain::Timer2Timer);
    connect(&m_timer3, &QTimer::timeout, this, &TFormMain::Timer3Timer);
    connect(&m_clearRefresh, &QTimer::timeout, this, &TFormMain::Timer2Timer);
    connect(&m_memTel, &TMemData::AfterScroll, this, &TFormMain::MemTelAfterScroll);
    connect(m_cBoxColor, &QCheckBox::clicked, m_gridTel->viewport(), qOverload<>(&QWidget::update));
    connect(m_cBoxPrivate, &QCheckBox::clicked, this, &TFormMain::MemTelAfterScroll);
    connect(m_cBoxFind, &QCheckBox::clicked, this, &TFormMain::CBoxFindClick);
    connect(m_btnClear, &QToolButton::clicked, this, &TFormMain::BtnClearClick);
    connect(m_btnRing, &QToolButton::clicked, this, &TFormMain::BtnRingClick);
    connect(m_btnFiltr, &QPushButton::clicked, this, &TFormMain::BtnFiltrClick);
    connect(m_btnFind, &QPushButton::clicked, this, &TFormMain::BtnFindClick);
    connect(m_editFind, &QLineEdit::textEdited, this, &TFormMain::EditFindChange);
    connect(m_pgCtrl, &QTabWidget::currentChanged, this, [this] {
        if (DirectoryPageShown())
            m_editFind->setFocus();
    });
    connect(m_popupHist, &QMenu::triggered, this, &TFormMain::ClickHist);
    connect(m_popupRecent, &QMenu::triggered, this, &TFormMain::ClickRecent);
    connect(m_popupDept, &QMenu::triggered, this, &TFormMain::ClickDept);
    m_editFind->installEventFilter(this);
    for (QWidget* w : {m_gridTel->viewport(), m_telMemo->viewport()})
        w->installEventFilter(this); // the wheel gives the grid the focus

    m_gridTel->OnGetCellParams = [this](TCellParams& p) { GridTelGetCellParams(p); };
    m_gridTel->OnGetIconIndex = [this](const TColumn& column, int row, int& index) {
        GridTelGetIconIndex(column, row, index);
    };
    m_gridTel->OnTitleBtnClick = [this](int col, const TField*) { GridTelTitleBtnClick(col); };
    m_gridTel->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift, QKeyEvent* event) {
        GridTelKeyDown(key, shift, event);
    };
}

// --- Start ------------------------------------------------------------------------------------

void TFormMain::FormCreate()
{
    m_adminPage->SetFields(m_appData.ServerAddress, m_appData.LoginName, m_appData.LoginPassword,
                           m_appData.XlsFileName);
    m_detailEnabled = true;

    // Every parameter is also a configuration line, wherever it stands; then LOAD or LOAD+
    // among them starts the unattended load in the administration modes.
    m_appData.GetParamsConfig();
    ConsoleText::PrintLines(stderr, m_appData.TakeSettingsWarnings());
    const QStringList settingsErrors = m_appData.TakeSettingsErrors();
    for (const QByteArray& param : m_appData.Params()) {
        if (TAppData::IsLoadParam(param) && (m_appData.IsAdminProgram || m_appData.AdminPlusMark)) {
            if (m_appData.SettingsFailed()) {
                ConsoleText::PrintLines(stderr, settingsErrors);
                ConsoleText::PrintLine(stderr, QStringLiteral("Справочник не изменен."));
                m_unattendedExit = 1;
                return;
            }
            m_adminPage->SetFields(m_appData.ServerAddress, m_appData.LoginName,
                                   m_appData.LoginPassword, m_appData.XlsFileName);
            m_unattendedExit = RunUnattendedLoad(QString::fromLocal8Bit(param));
            return;
        }
    }
    if (!settingsErrors.isEmpty())
        prompts().Error(settingsErrors.join(QLatin1Char('\n')));

    InitFormMain();
    m_btnTimeOption->setEnabled(m_appData.IsConnected());
    // The start's own connection was refused: the data module has said so.
    m_refusalShown = m_appData.AccessRefused();

    if (m_appData.AdminPlusMark) {
        m_editFind->setFocus();
        return; // both pages, nothing loaded, no timer
    }

    // One page only: the other one is taken out of reach (Ctrl+Tab included).
    m_pgCtrl->tabBar()->hide();
    if (m_appData.IsAdminProgram) {
        m_pgCtrl->setCurrentWidget(m_pgAdmin);
        m_pgCtrl->setTabEnabled(0, false);
        setWindowTitle(windowTitle() + QStringLiteral(" (администрирование)"));
        m_mService->menuAction()->setVisible(false);
        m_appData.RunDialvo();
        m_adminPage->Panel().ConnectMySQL(true, false, m_adminPage->MemDBTel());
        if (m_appData.GetOption(5) == QStringLiteral("1"))
            m_timer3.start();
        else
            m_timer3.stop();
    } else {
        m_pgCtrl->setCurrentWidget(m_pgTel);
        m_pgCtrl->setTabEnabled(1, false);
        if (m_appData.DatabaseMode) {
            RunTimer(false);
            FromConfigFile();
            if (GetScanDublUser()) {
                QString text = QStringLiteral("Внимание!\nУчетная запись ") + m_appData.UserFullName +
                               QLatin1Char(' ');
                if (!m_appData.LoginName.isEmpty())
                    text += QLatin1Char('(') + m_appData.LoginName + QLatin1Char(')');
                text += QStringLiteral(" - активна на другом рабочем месте.");
                prompts().Message(text);
            }
            RunTimer(true);
            Timer2Timer();
            StartIdleWatch();
            m_foundCount = m_memTel.RecordCount();
        }
    }
    try {
        MnuStatClick(1);
        m_memTel.First();
    } catch (const std::exception&) {
        // The start status is a courtesy; the next refresh writes it again.
    }
    if (DirectoryPageShown())
        m_editFind->setFocus(); // a person can type a name at once
}

void TFormMain::InitFormMain()
{
    m_editFind->clear();
    m_memTelFoot->clear();
    m_telMemo->clear();
    m_gridTel->SetBtnNvVisible(m_appData.AdminMark || m_appData.AdminPlusMark);

    // Only a run with a caller shows the call button: a login by internal number and the
    // guest hide it.
    m_btnRing->setVisible(m_appData.MayPlaceCalls());
    m_btnStatus->setVisible(m_appData.IdentKind > 0);

    if (!m_appData.XlsFileName.isEmpty() && m_appData.ServerAddress.isEmpty()) {
        m_appData.DatabaseMode = false;
        ShowErrors([this] { m_adminPage->Panel().LoadFileXLS(m_appData.XlsFileName); });
        m_quickFilter.Prepare();
    }
    Platform::SwitchToRussianKeyboard();
}

void TFormMain::FromConfigFile()
{
    // The client's path of the configured connection: connect with the directory account
    // (the connection made at start is kept), load the directory, read the periods. Without
    // a server address the connection made at start to the local server serves the same way,
    // so that the directory is there at once and not only at the first reload.
    if (!m_appData.ServerAddress.isEmpty() || m_appData.IsConnected()) {
        m_appData.DoMySQLConnect(m_appData.DbUserName, m_appData.DbPassword,
                                 m_appData.ServerAddress);
        QString error;
        if (!m_appData.OpenConnection(&error)) {
            // A refused account is said in its own words, and once: the start's connection
            // was refused the same way and said so already.
            if (!m_appData.AccessRefused())
                prompts().Message(QStringLiteral("Неверно указаны параметры доступа к БД!"));
            else if (!std::exchange(m_refusalShown, true))
                prompts().Error(m_appData.AccessRefusedText(error));
        } else {
            // Known before the directory, so that a copy written with it carries it.
            const auto sharing = ReadSharing();
            if (sharing)
                m_sharingWho = sharing;
            // The copy this desk kept is shown at once; the refresher then checks its stamp
            // as at every period, off the window, and loads only a changed directory.
            if (ShowLocalCopy())
                QTimer::singleShot(0, this, &TFormMain::Timer1Timer);
            else
                LoadDirectory(false);
            TakeSharing(sharing); // the copy shown may hold an older value
            bool ok = false;
            int period = m_appData.GetOption(1).toInt(&ok);
            if (ok)
                m_appData.DirectoryPeriod = period;
            period = m_appData.GetOption(2).toInt(&ok);
            if (ok)
                m_appData.StatusPeriod = period;
        }
    }
    // Option values are not checked when stored: a period too long for a timer is capped.
    auto start = [](QTimer& timer, int seconds) {
        if (seconds <= 0)
            return;
        timer.setInterval(int(std::min<qint64>(qint64(seconds) * 1000, INT_MAX)));
        timer.start();
    };
    start(m_timer1, m_appData.DirectoryPeriod);
    start(m_timer2, m_appData.StatusPeriod);
}

bool TFormMain::DirectoryPageShown() const
{
    return m_pgCtrl->currentIndex() < 1;
}

// --- Settings ---------------------------------------------------------------------------------

void TFormMain::RestoreSettings()
{
    m_settings.RestorePlacement(*this);
    RestoreRecent();
    m_cBoxColor->setChecked(m_settings.Flag(kForm, QStringLiteral("CBoxColor.Checked"), true));
    m_cBoxFind->setChecked(m_settings.Flag(kForm, QStringLiteral("CBoxFind.Checked"), true));
    m_cBoxAutoFiltr->setChecked(m_settings.Flag(kForm, QStringLiteral("CBoxAutoFiltr.Checked"), true));
    const int detail = m_settings.Number(kForm, QStringLiteral("PanelGridDetail.Height"), 0);
    if (detail > 0)
        m_splitter->setSizes({std::max(100, m_splitter->height() - detail), detail});
    const QStringList columns =
        m_settings.Text(kForm, QStringLiteral("GridTel.Columns")).split(u'|', Qt::SkipEmptyParts);
    auto& grid = m_gridTel->Columns();
    grid.BeginUpdate();
    for (int to = 0; to < columns.size(); ++to) {
        // field:width:visible, columns joined by "|" in their order
        const QStringList parts = columns[to].split(u':');
        const int from = grid.IndexOfField(parts.value(0));
        if (from < 0 || parts.size() != 3)
            continue;
        grid.Move(from, std::min(to, grid.Count() - 1));
        TColumn& column = grid[std::min(to, grid.Count() - 1)];
        // Bounded as a grid layout's widths are: a column as wide as the largest integer
        // overflows the grid's width and pushes its search line out of sight. A width that
        // is no number leaves the column as designed.
        bool isNumber = false;
        const int width = parts[1].toInt(&isNumber);
        if (isNumber)
            column.SetWidth(std::clamp(width, 4, GridLayout::MaxWidth));
        column.SetVisible(parts[2] != QStringLiteral("0"));
    }
    grid.EndUpdate();
    CBoxFindClick();
    // No column carries a sort mark after the placement was restored, and the rows are in
    // load order again, as the unmarked titles say (and as the reloads keep them).
    for (int c = 0; c < grid.Count(); ++c)
        grid[c].Title().SetColor(palette().color(QPalette::Button));
    if (!m_memTel.IndexFieldNames().isEmpty())
        m_memTel.SetIndexFieldNames(QStringLiteral("ID"));
    RestoreSharing();
}

void TFormMain::SaveSettings()
{
    KeepRecent(); // closing leaves the search too
    m_settings.SavePlacement(*this);
    m_settings.SetFlag(kForm, QStringLiteral("CBoxColor.Checked"), m_cBoxColor->isChecked());
    m_settings.SetFlag(kForm, QStringLiteral("CBoxFind.Checked"), m_cBoxFind->isChecked());
    m_settings.SetFlag(kForm, QStringLiteral("CBoxAutoFiltr.Checked"), m_cBoxAutoFiltr->isChecked());
    m_settings.SetNumber(kForm, QStringLiteral("PanelGridDetail.Height"), m_panelGridDetail->height());
    QStringList columns;
    const auto& grid = m_gridTel->Columns();
    for (int c = 0; c < grid.Count(); ++c)
        columns << grid[c].FieldName() + u':' + QString::number(grid[c].Width()) + u':' +
                       (grid[c].Visible() ? u'1' : u'0');
    m_settings.SetText(kForm, QStringLiteral("GridTel.Columns"), columns.join(u'|'));
    SaveSharing();
    m_settings.Sync();
}

// --- Closing ----------------------------------------------------------------------------------

void TFormMain::closeEvent(QCloseEvent* event)
{
    // Nothing more is asked of the server; the window goes at once, what closing still does
    // happens behind it.
    RunTimer(false);
    m_timer3.stop();
    SaveSettings();
    hide();
    if (m_trayIcon)
        m_trayIcon->hide();
    FormClose();
    event->accept();
    qApp->quit();
}

void TFormMain::FormClose()
{
    // The administration program stops the call module it started, when calls are on. The
    // calls switch holds option 5 as this window read it at connecting and wrote it since:
    // asking the server again could hold the closing for a server that does not answer.
    const TAdminPanel::TState& panel = m_adminPage->Panel().State();
    if (!windowTitle().contains(QStringLiteral("админ")) || !panel.CBoxRingVisible ||
        !panel.CBoxRingChecked)
        return;
    try {
        m_appData.CreateFileRingEnd();
        QThread::msleep(500);
        m_appData.ClearFileRingEnd();
    } catch (const std::exception&) {
        // Closing goes on; the module is stopped by hand then.
    }
}
