#include "FormMainAdm.h"

#include "AccountEditorView.h"
#include "FormOptAdm.h"
#include "NvDBGrid.h"
#include "Prompts.h"
#include "TAppData.h"
#include "XlsImport.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace VelmAdm {
namespace {
const QString kXlsFilter = QStringLiteral("справочник в Excel (*.xls *.xlsx *.csv);;все файлы (*)");

QPushButton* Button(const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setToolTip(hint);
    b->setEnabled(false);
    return b;
}

TNvDBGrid* Grid(TMemData& data, const QList<std::pair<QString, QString>>& columns, QWidget* parent)
{
    auto* grid = new TNvDBGrid(parent);
    grid->SetReadOnly(true);
    grid->SetBtnNvVisible(false);
    auto& list = grid->Columns();
    list.BeginUpdate();
    for (const auto& [field, title] : columns)
        list.Add(field, title, field == QStringLiteral("name") ? 170 : 50);
    list.EndUpdate();
    grid->SetDataSource(&data);
    return grid;
}

QFrame* Rule(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
} // namespace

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
    BuildWindow();
    m_panel.Progress = [this](int done, int total) { ShowProgress(done, total); };
    connect(&m_panel, &TAdminPanel::Changed, this, &TFormMain::ShowState);
    ConnectAccountEditor();
    ShowState();
}

TFormMain::~TFormMain() = default;

void TFormMain::BuildWindow()
{
    // Left: import buffer, database view, account editor.
    m_btnImport = Button(QStringLiteral("Загрузить из XLS-файла"),
                         QStringLiteral("Зазгрузить справочник из XLS-файла в буфер памяти"), this);
    m_btnImport->setContextMenuPolicy(Qt::CustomContextMenu);
    m_popupLoadXLS = new QMenu(this);
    QAction* loadBook = m_popupLoadXLS->addAction(QStringLiteral("загрузить справочник ВЕЛМ в буфер памяти"));
    QAction* loadPsw = m_popupLoadXLS->addAction(QStringLiteral("загрузить учетные данные пользователей в БД"));
    m_btnDel = Button(QStringLiteral("X"), QStringLiteral("Очистить буфер памяти"), this);
    m_btnDel->setFixedWidth(24);
    m_lMemTelCnt = new QLabel(QStringLiteral("0"), this);
    m_gridXLS = Grid(m_memTel,
                     {{QStringLiteral("name"), QStringLiteral("ФИО")},
                      {QStringLiteral("tel_in"), QStringLiteral("АТС")},
                      {QStringLiteral("title"), QStringLiteral("Title")}},
                     this);
    m_gridXLS->setObjectName(QStringLiteral("GridXLS"));
    m_btnVelmGrid = Button(QStringLiteral("Окно в БД VELM_V2"), QStringLiteral("Поиск в справочнике"), this);
    m_lMemDBTelCnt = new QLabel(QStringLiteral("0"), this);
    m_gridSQL = Grid(m_memDBTel,
                     {{QStringLiteral("name"), QStringLiteral("ФИО")},
                      {QStringLiteral("tel_in"), QStringLiteral("АТС")}},
                     this);
    m_gridSQL->setObjectName(QStringLiteral("GridSQL"));
    m_gridSQL->setContextMenuPolicy(Qt::CustomContextMenu);
    m_popupGridSQL = new QMenu(this);
    QAction* locateFio = m_popupGridSQL->addAction(QStringLiteral("поиск по ФИО"));
    QAction* locateAts = m_popupGridSQL->addAction(QStringLiteral("по номеру АТС"));
    m_popupGridSQL->addSeparator();
    QAction* orderFio = m_popupGridSQL->addAction(QStringLiteral("упорядочить по ФИО"));
    QAction* orderAts = m_popupGridSQL->addAction(QStringLiteral("упорядочить по номеру АТС"));
    m_editUserName = new QLineEdit(this);
    m_editPSW = new QLineEdit(this);
    m_editPSW->setEchoMode(QLineEdit::Password);
    m_btnUserOk = Button(QStringLiteral("Применить"), QString(), this);
    m_btnUserDel = Button(QStringLiteral("Удалить"), QStringLiteral("Удалить учетную запись пользователя"), this);

    auto* left = new QVBoxLayout;
    left->setSpacing(3);
    auto* importRow = new QHBoxLayout;
    importRow->addWidget(m_btnImport, 1);
    importRow->addWidget(m_btnDel);
    left->addLayout(importRow);
    auto* bufferRow = new QHBoxLayout;
    bufferRow->addWidget(new QLabel(QStringLiteral("Окно в буфер памяти:"), this));
    bufferRow->addWidget(m_lMemTelCnt);
    bufferRow->addStretch(1);
    left->addLayout(bufferRow);
    left->addWidget(m_gridXLS, 1);
    auto* viewRow = new QHBoxLayout;
    viewRow->addWidget(m_btnVelmGrid);
    viewRow->addWidget(m_lMemDBTelCnt);
    viewRow->addStretch(1);
    left->addLayout(viewRow);
    left->addWidget(m_gridSQL, 1);
    auto* account = new QHBoxLayout;
    auto labelled = [this](const QString& caption, QLineEdit* edit) {
        auto* box = new QVBoxLayout;
        box->setSpacing(0);
        auto* label = new QLabel(caption, this);
        label->setBuddy(edit);
        box->addWidget(label);
        box->addWidget(edit);
        return box;
    };
    account->addLayout(labelled(QStringLiteral("Имя пользователя"), m_editUserName));
    account->addLayout(labelled(QStringLiteral("Пароль"), m_editPSW));
    auto* accountButtons = new QVBoxLayout;
    accountButtons->setSpacing(0);
    accountButtons->addWidget(m_btnUserOk);
    accountButtons->addWidget(m_btnUserDel);
    account->addLayout(accountButtons);
    left->addLayout(account);

    // Right: connection and database actions.
    auto* connection = new QGroupBox(this);
    m_editServerAdr = new QLineEdit(connection);
    m_editUserRoot = new QLineEdit(connection);
    m_editUserPSW = new QLineEdit(connection);
    m_editUserPSW->setEchoMode(QLineEdit::Password);
    m_btnConnect = new QPushButton(QStringLiteral("Подключиться к MySQL"), connection);
    m_btnConnect->setToolTip(QStringLiteral("Подключиться к серверу MySQL"));
    m_textConnect = new QLabel(QStringLiteral(" Соединение установлено"), connection);
    m_textConnect->setStyleSheet(QStringLiteral("color: green"));
    m_textConnect->hide();
    m_cBoxRing = new QCheckBox(QStringLiteral("АТС"), connection);
    m_cBoxRing->setToolTip(QStringLiteral("Вкл/Выкл формирование звонков АТС"));
    m_cBoxRing->setChecked(true);
    m_cBoxRing->hide();
    auto* c = new QVBoxLayout(connection);
    c->setSpacing(1);
    c->setContentsMargins(4, 2, 4, 4);
    c->addLayout(labelled(QStringLiteral("Адрес сервера БД"), m_editServerAdr));
    c->addLayout(labelled(QStringLiteral("Администратор БД"), m_editUserRoot));
    c->addLayout(labelled(QStringLiteral("Пароль"), m_editUserPSW));
    c->addSpacing(3);
    c->addWidget(m_btnConnect);
    c->addWidget(m_textConnect);
    c->addWidget(m_cBoxRing);

    auto* actions = new QGroupBox(this);
    m_btnCreateVELM = Button(QStringLiteral("Создать БД  VELM_V2"), QStringLiteral("Создать БД и пользователя VELM_V2."), actions);
    m_btnDelVELM = Button(QStringLiteral("Удалить БД  VELM_V2"), QStringLiteral("Удалить базу VELM_V2"), actions);
    m_btnSaveVELM = Button(QStringLiteral("Сохранить Справочник"),
                           QStringLiteral("Сохранить справочник из буфера памяти в БД VELM_V2.velm_book"), actions);
    m_btnTruncTableBook = Button(QStringLiteral("Очистить  Справочник"),
                                 QStringLiteral("Очистить таблицу VELM_V2.velm_book"), actions);
    m_btnTimeOption = Button(QStringLiteral("Настройки"), QStringLiteral("Настройки периодов обновлений"), actions);
    auto* a = new QVBoxLayout(actions);
    a->setSpacing(2);
    a->setContentsMargins(4, 4, 4, 4);
    a->addWidget(m_btnCreateVELM);
    a->addWidget(m_btnDelVELM);
    a->addWidget(Rule(actions));
    a->addWidget(m_btnSaveVELM);
    a->addWidget(m_btnTruncTableBook);
    a->addWidget(Rule(actions));
    a->addWidget(m_btnTimeOption);

    auto* right = new QVBoxLayout;
    right->addWidget(connection);
    right->addWidget(actions);
    right->addStretch(1);

    m_indicator = new QProgressBar(this);
    m_indicator->setTextVisible(false);
    m_indicator->setFixedHeight(8);
    m_indicator->hide();

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 2);
    columns->addLayout(right, 1);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(4, 4, 4, 2);
    window->addLayout(columns, 1);
    window->addWidget(m_indicator);
    setFixedSize(541, 402);

    // The keyboard walks the window in the order the controls are listed.
    const QList<QWidget*> order = {m_btnImport,     m_btnDel,       m_gridXLS,      m_btnVelmGrid,
                                   m_gridSQL,       m_editUserName, m_editPSW,      m_btnUserOk,
                                   m_btnUserDel,    m_editServerAdr, m_editUserRoot, m_editUserPSW,
                                   m_btnConnect,    m_cBoxRing,     m_btnCreateVELM, m_btnDelVELM,
                                   m_btnSaveVELM,   m_btnTruncTableBook, m_btnTimeOption};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Handlers.
    connect(m_btnImport, &QPushButton::clicked, this, [this] { Run([this] { BtnImportClick(); }); });
    connect(m_btnImport, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popupLoadXLS->popup(m_btnImport->mapToGlobal(at)); });
    connect(loadBook, &QAction::triggered, this, [this] { Run([this] { BtnImportClick(); }); });
    connect(loadPsw, &QAction::triggered, this, [this] { Run([this] { MnuLoadPSWClick(); }); });
    connect(m_btnDel, &QPushButton::clicked, this, [this] { Run([this] { m_panel.BtnDelClick(); }); });
    connect(m_btnVelmGrid, &QPushButton::clicked, this, [this] {
        m_popupGridSQL->popup(m_btnVelmGrid->mapToGlobal(QPoint(0, m_btnVelmGrid->height())));
    });
    connect(m_gridSQL, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popupGridSQL->popup(m_gridSQL->mapToGlobal(at)); });
    connect(locateFio, &QAction::triggered, this, [this] { Run([this] { MnuGridLocateFIOClick(); }); });
    connect(locateAts, &QAction::triggered, this, [this] { Run([this] { MnuGridLocateATSClick(); }); });
    connect(orderFio, &QAction::triggered, this, [this] { Run([this] { MnuGridOrderFIOClick(); }); });
    connect(orderAts, &QAction::triggered, this, [this] { Run([this] { MnuGridOrderATSClick(); }); });
    connect(m_btnConnect, &QPushButton::clicked, this, [this] { Run([this] { m_panel.BtnConnectClick(); }); });
    connect(m_cBoxRing, &QCheckBox::clicked, this,
            [this] { Run([this] { m_panel.CBoxRingClick(m_cBoxRing->isChecked()); }); });
    connect(m_btnCreateVELM, &QPushButton::clicked, this, [this] { Run([this] { m_panel.BtnCreateVELMClick(); }); });
    connect(m_btnDelVELM, &QPushButton::clicked, this, [this] { Run([this] { m_panel.BtnDelVELMClick(); }); });
    connect(m_btnSaveVELM, &QPushButton::clicked, this, [this] { Run([this] { m_panel.BtnSaveVELMClick(); }); });
    connect(m_btnTruncTableBook, &QPushButton::clicked, this,
            [this] { Run([this] { m_panel.BtnTruncTableBookClick(); }); });
    connect(m_btnTimeOption, &QPushButton::clicked, this, [this] { Run([this] { BtnTimeOptionClick(); }); });
}

void TFormMain::Run(const std::function<void()>& work)
{
    TakeFields();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowErrors(work);
    QApplication::restoreOverrideCursor();
    ShowState();
}

void TFormMain::TakeFields()
{
    m_panel.EditServerAdr = m_editServerAdr->text();
    m_panel.EditUserRoot = m_editUserRoot->text();
    m_panel.EditUserPSW = m_editUserPSW->text();
}

void TFormMain::FormCreate()
{
    m_editServerAdr->setText(m_appData.ServerAddress);
    m_editUserRoot->setText(m_appData.DbUserName);
    m_editUserPSW->setText(m_appData.DbPassword);
    TakeFields();
    // Every parameter is a configuration line, wherever it stands; then LOAD or LOAD+ among
    // them runs the unattended load.
    for (const QByteArray& param : m_appData.Params())
        m_appData.GetParamConfig(param);
    for (const QByteArray& param : m_appData.Params()) {
        if (TAppData::IsLoadParam(param)) {
            ConsolePrompts console; // nobody at the screen: no box may stop the run
            QString error;
            m_unattendedExit = m_panel.UnattendedLoad(QString::fromLocal8Bit(param), &error);
            if (*m_unattendedExit != 0)
                std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return;
        }
    }
}

void TFormMain::ShowState()
{
    const TAdminPanel::TState& s = m_panel.State();
    m_btnConnect->setVisible(s.BtnConnectVisible);
    m_btnConnect->setEnabled(s.BtnConnectVisible);
    m_textConnect->setVisible(s.CBoxRingVisible);
    m_cBoxRing->setVisible(s.CBoxRingVisible);
    m_cBoxRing->setChecked(s.CBoxRingChecked);
    m_btnCreateVELM->setEnabled(s.BtnCreateEnabled);
    m_btnDelVELM->setEnabled(s.BtnDelEnabled);
    m_btnTruncTableBook->setEnabled(s.BtnDelEnabled);
    m_btnSaveVELM->setEnabled(s.BtnSaveEnabled);
    m_btnTimeOption->setEnabled(s.BtnTimeOptionEnabled);
    m_btnImport->setEnabled(s.Connected);
    m_btnDel->setEnabled(!m_memTel.IsEmpty());
    m_lMemTelCnt->setText(QString::number(m_memTel.StorageCount()));
    m_lMemDBTelCnt->setText(QString::number(m_memDBTel.StorageCount()));
    m_btnVelmGrid->setEnabled(m_lMemDBTelCnt->text() != QStringLiteral("0"));
}

void TFormMain::ShowProgress(int done, int total)
{
    if (total < 0) {
        m_indicator->hide();
        return;
    }
    m_indicator->setRange(0, std::max(total, 1));
    m_indicator->setValue(done);
    m_indicator->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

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
    if (!id.isEmpty())
        m_memDBTel.Locate(QStringLiteral("id"), id.toInt());
}

void TFormMain::MnuGridLocateATSClick()
{
    const auto text = prompts().InputText(QStringLiteral("Искать номер АТС (строгий поиск)"),
                                          QString(), QString(), false);
    if (!text || text->isEmpty())
        return;
    m_memDBTel.Locate(QStringLiteral("tel_in"), *text, TLocateOptions{false, false});
}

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

void TFormMain::ConnectAccountEditor()
{
    BindAccountEditor(m_accountEditor, this, m_editUserName, m_editPSW, m_btnUserOk, m_btnUserDel,
                      [this](const std::function<void()>& work) { Run(work); });
    m_panel.AccountsStored = [this](int inserted) {
        m_lMemDBTelCnt->setText(QStringLiteral("Пароли: ") + QString::number(inserted));
    };
}

} // namespace VelmAdm
