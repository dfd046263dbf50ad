#include "AdminPage.h"

#include "AccountEditorView.h"
#include "Directory.h"
#include "NvDBGrid.h"
#include "Prompts.h"
#include "TAppData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPushButton* Button(const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setToolTip(hint);
    return b;
}

QFrame* Rule(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

TNvDBGrid* Grid(TMemData& data, const QList<std::pair<QString, QString>>& columns, QWidget* parent)
{
    auto* grid = new TNvDBGrid(parent);
    grid->SetReadOnly(true);
    grid->SetBtnNvVisible(false);
    auto& list = grid->Columns();
    list.BeginUpdate();
    for (const auto& [field, title] : columns)
        list.Add(field, title, field == QStringLiteral("name") ? 190 : 60);
    list.EndUpdate();
    grid->SetDataSource(&data);
    return grid;
}
} // namespace

TAdminPage::TAdminPage(TAppData& appData, TMemData& memTel, QWidget* parent)
    : QWidget(parent), m_appData(appData), m_memTel(memTel),
      m_panel(appData, memTel, m_memDBTel), m_accountEditor(appData, m_memDBTel)
{
    setObjectName(QStringLiteral("PanelAdmin"));
    m_memDBTel.SetFields(Directory::Fields());

    // Left: the import into the directory and the view of the directory table.
    m_btnImport = Button(QStringLiteral("Загрузить из XLS-файла"),
                         QStringLiteral("Зазгрузить справочник из XLS-файла в буфер памяти"), this);
    m_filenameEdit = new QComboBox(this);
    m_filenameEdit->setEditable(true);
    m_filenameEdit->setMinimumContentsLength(16);
    m_btnBrowse = Button(QStringLiteral("..."), QStringLiteral("Список файлов для загрузки"), this);
    m_btnBrowse->setFixedWidth(28);
    m_btnDel = Button(QStringLiteral("X"), QStringLiteral("Очистить буфер памяти"), this);
    m_btnDel->setFixedWidth(28);
    m_lMemTelCnt = new QLabel(QStringLiteral("0"), this);
    m_gridXLS = Grid(memTel, {{QStringLiteral("name"), QStringLiteral("ФИО")}}, this);
    m_gridXLS->setObjectName(QStringLiteral("GridXLS"));
    m_lMemDBTelCnt = new QLabel(QStringLiteral("0"), this);
    m_gridSQL = Grid(m_memDBTel,
                     {{QStringLiteral("name"), QStringLiteral("ФИО")},
                      {QStringLiteral("tel_in"), QStringLiteral("АТС")}},
                     this);
    m_gridSQL->setObjectName(QStringLiteral("GridSQL"));

    auto* importRow = new QHBoxLayout;
    importRow->addWidget(m_btnImport);
    importRow->addWidget(m_filenameEdit, 1);
    importRow->addWidget(m_btnBrowse);
    importRow->addWidget(m_btnDel);
    auto counter = [this](const QString& caption, QLabel* count) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(caption, this));
        row->addWidget(count);
        row->addStretch(1);
        return row;
    };
    auto* left = new QVBoxLayout;
    left->addLayout(importRow);
    left->addLayout(counter(QStringLiteral("Окно в буфер памяти:"), m_lMemTelCnt));
    left->addWidget(m_gridXLS, 1);
    left->addLayout(counter(QStringLiteral("Окно в БД VELM_V2:"), m_lMemDBTelCnt));
    left->addWidget(m_gridSQL, 1);

    // Under the database view: the selected person's account.
    m_editUserName = new QLineEdit(this);
    m_editPSW = new QLineEdit(this);
    m_editPSW->setEchoMode(QLineEdit::Password);
    m_btnUserOk = Button(QStringLiteral("Применить"), QString(), this);
    m_btnUserOk->setEnabled(false);
    m_btnUserDel = Button(QStringLiteral("Удалить"), QStringLiteral("Удалить учетную запись пользователя"), this);
    m_btnUserDel->setEnabled(false);
    auto* account = new QGridLayout;
    account->addWidget(new QLabel(QStringLiteral("Имя пользователя"), this), 0, 0);
    account->addWidget(new QLabel(QStringLiteral("Пароль"), this), 0, 1);
    account->addWidget(m_editUserName, 1, 0);
    account->addWidget(m_editPSW, 1, 1);
    account->addWidget(m_btnUserOk, 1, 2);
    account->addWidget(m_btnUserDel, 1, 3);
    account->setColumnStretch(0, 3);
    account->setColumnStretch(1, 2);
    left->addLayout(account);

    // Right: the connection and the database actions.
    auto* connection = new QGroupBox(this);
    m_editServerAdr = new QLineEdit(connection);
    m_editUserRoot = new QLineEdit(connection);
    m_editUserPSW = new QLineEdit(connection);
    m_editUserPSW->setEchoMode(QLineEdit::Password);
    m_btnConnect = Button(QStringLiteral("Подключиться к MySQL"),
                          QStringLiteral("Подключиться к серверу MySQL"), connection);
    m_textConnect = new QLabel(QStringLiteral(" Соединение установлено"), connection);
    m_textConnect->setStyleSheet(QStringLiteral("color: green"));
    m_textConnect->hide();
    m_cBoxRing = new QCheckBox(QStringLiteral("АТС"), connection);
    m_cBoxRing->setToolTip(QStringLiteral("Вкл/Выкл формирование звонков АТС"));
    m_cBoxRing->setChecked(true);
    m_cBoxRing->hide();
    auto* form = new QVBoxLayout(connection);
    form->setSpacing(3);
    const std::pair<const char*, QLineEdit*> fields[] = {{"Адрес сервера БД", m_editServerAdr},
                                                         {"Администратор БД", m_editUserRoot},
                                                         {"Пароль", m_editUserPSW}};
    for (const auto& [caption, edit] : fields) {
        auto* label = new QLabel(QString::fromUtf8(caption), connection);
        label->setBuddy(edit);
        form->addWidget(label);
        form->addWidget(edit);
    }
    form->addSpacing(4);
    form->addWidget(m_btnConnect);
    form->addWidget(m_textConnect);
    form->addWidget(m_cBoxRing);

    auto* actions = new QGroupBox(this);
    m_btnCreateVELM = Button(QStringLiteral("Создать БД  VELM_V2"),
                             QStringLiteral("Создать БД и пользователя VELM_V2."), actions);
    m_btnDelVELM = Button(QStringLiteral("Удалить БД  VELM_V2"), QStringLiteral("Удалить базу VELM_V2"), actions);
    m_btnSaveVELM = Button(QStringLiteral("Сохранить Справочник"),
                           QStringLiteral("Сохранить справочник из буфера памяти в БД VELM_V2.velm_book"),
                           actions);
    m_btnTruncTableBook = Button(QStringLiteral("Очистить  Справочник"),
                                 QStringLiteral("Очистить таблицу VELM_V2.velm_book"), actions);
    m_btnTimeOption = Button(QStringLiteral("Настройки"), QStringLiteral("Настройки периодов обновлений"),
                             actions);
    auto* actionList = new QVBoxLayout(actions);
    actionList->addWidget(m_btnCreateVELM);
    actionList->addWidget(m_btnDelVELM);
    actionList->addWidget(Rule(actions));
    actionList->addWidget(m_btnSaveVELM);
    actionList->addWidget(m_btnTruncTableBook);
    actionList->addWidget(Rule(actions));
    actionList->addWidget(m_btnTimeOption);

    m_lTimer3 = new QLabel(QStringLiteral("0"), this);
    m_lTimer3->hide();
    auto* right = new QVBoxLayout;
    right->addWidget(connection);
    right->addWidget(actions);
    right->addStretch(1);
    right->addWidget(m_lTimer3);

    m_indicator = new QProgressBar(this);
    m_indicator->setTextVisible(false);
    m_indicator->setFixedHeight(10);
    m_indicator->hide();

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 2);
    columns->addLayout(right, 1);
    auto* page = new QVBoxLayout(this);
    page->addLayout(columns, 1);
    page->addWidget(m_indicator);

    // The keyboard walks the page in the order the controls are listed above.
    const QList<QWidget*> order = {m_btnImport,     m_filenameEdit,  m_btnBrowse,
                                   m_btnDel,        m_gridXLS,       m_gridSQL,
                                   m_editUserName,  m_editPSW,       m_btnUserOk,
                                   m_btnUserDel,
                                   m_editServerAdr, m_editUserRoot,  m_editUserPSW,
                                   m_btnConnect,    m_cBoxRing,      m_btnCreateVELM,
                                   m_btnDelVELM,    m_btnSaveVELM,   m_btnTruncTableBook,
                                   m_btnTimeOption};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    m_panel.Progress = [this](int done, int total) { ShowProgress(done, total); };
    connect(&m_panel, &TAdminPanel::Changed, this, &TAdminPage::ShowState);
    auto guarded = [this](auto work) {
        return [this, work] { ShowErrors([&] { TakeFields(); work(); }); };
    };
    connect(m_btnImport, &QPushButton::clicked, this, guarded([this] { BtnImportClick(); }));
    connect(m_btnBrowse, &QPushButton::clicked, this, [this] {
        const QString file = prompts().OpenFileName(QStringLiteral("Список файлов для загрузки"),
                                                    m_filenameEdit->currentText(),
                                                    QStringLiteral("справочник в Excel (*.xls *.xlsx *.csv)"));
        if (!file.isEmpty())
            m_filenameEdit->setEditText(file);
    });
    connect(m_btnDel, &QPushButton::clicked, this, guarded([this] { m_panel.BtnDelClick(); }));
    connect(m_btnConnect, &QPushButton::clicked, this, guarded([this] { BtnConnectClick(); }));
    connect(m_btnCreateVELM, &QPushButton::clicked, this, guarded([this] { m_panel.BtnCreateVELMClick(); }));
    connect(m_btnDelVELM, &QPushButton::clicked, this, guarded([this] { m_panel.BtnDelVELMClick(); }));
    connect(m_btnTruncTableBook, &QPushButton::clicked, this,
            guarded([this] { m_panel.BtnTruncTableBookClick(); }));
    connect(m_btnSaveVELM, &QPushButton::clicked, this, guarded([this] { m_panel.BtnSaveVELMClick(); }));
    connect(m_cBoxRing, &QCheckBox::clicked, this,
            guarded([this] { m_panel.CBoxRingClick(m_cBoxRing->isChecked()); }));
    ConnectAccountEditor();
    ShowState();
}

void TAdminPage::ConnectAccountEditor()
{
    BindAccountEditor(m_accountEditor, this, m_editUserName, m_editPSW, m_btnUserOk, m_btnUserDel,
                      [](const std::function<void()>& work) { ShowErrors(work); });
}

void TAdminPage::SetFields(const QString& server, const QString& user, const QString& password,
                           const QString& workbook)
{
    m_editServerAdr->setText(server);
    m_editUserRoot->setText(user);
    m_editUserPSW->setText(password);
    m_filenameEdit->setEditText(workbook);
    TakeFields();
}

void TAdminPage::TakeFields()
{
    m_panel.EditServerAdr = m_editServerAdr->text();
    m_panel.EditUserRoot = m_editUserRoot->text();
    m_panel.EditUserPSW = m_editUserPSW->text();
}

void TAdminPage::BtnImportClick()
{
    const QString file = m_filenameEdit->currentText().trimmed();
    try {
        m_panel.LoadFileXLS(file);
    } catch (...) {
        emit DirectoryChanged(); // the rows read before stay
        m_panel.isVelm();
        throw;
    }
    if (!file.isEmpty() && m_filenameEdit->findText(file) < 0)
        m_filenameEdit->addItem(file);
    emit DirectoryChanged();
    m_panel.isVelm();
}

void TAdminPage::BtnConnectClick()
{
    m_panel.BtnConnectClick();
}

void TAdminPage::ShowState()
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
    m_lMemTelCnt->setText(s.MemTelCnt);
    m_lMemDBTelCnt->setText(s.MemDBTelCnt);
}

void TAdminPage::ShowProgress(int done, int total)
{
    if (total < 0) {
        m_indicator->hide();
        return;
    }
    m_indicator->setRange(0, std::max(total, 1));
    m_indicator->setValue(done);
    m_indicator->show();
    // The bar moves and the window repaints; clicks wait until the work is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
