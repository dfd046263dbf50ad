/*
 * Lays out one administration panel for two hosts and keeps it in step with a TAdminPanel that
 * lives elsewhere. The constructor builds the widgets, wires them and paints the first state, in
 * that order, because the last two steps use the pointers the first one sets. A click passes
 * through Run, which copies the connection fields into the panel before the work starts. Results
 * come back through the Changed signal to ShowState, and progress through a callback to
 * ShowProgress. The hosts differ in look through a TLook table and in behaviour through tests of
 * m_host.
 */
#include "AdminPanelView.h"

#include "AccountEditorView.h"
#include "AdminPanel.h"
#include "MemData.h"
#include "NvDBGrid.h"
#include "Prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// What the two hosts' looks differ in; -1 leaves a spacing or margin to the style.
struct TLook
{
    int NameWidth, OtherWidth; // the grids' columns
    int DelWidth;              // "X"
    int Spacing;               // between the rows of the left side
    QMargins Margins;          // around the whole panel
    int FormSpacing, FieldSpacing, ConnectGap; // the connection: between fields, caption to
                                               // field, above the connect button
    QMargins FormMargins;
    int ActionSpacing;
    QMargins ActionMargins;
    int IndicatorHeight;
};

const QMargins kStyleMargins(-1, -1, -1, -1);

// velmadm's window has a fixed size: its rows are packed tight.
const TLook kVelmAdmLook{.NameWidth = 170, .OtherWidth = 50, .DelWidth = 24, .Spacing = 3,
                         .Margins = {4, 4, 4, 2}, .FormSpacing = 1, .FieldSpacing = 0,
                         .ConnectGap = 3, .FormMargins = {4, 2, 4, 4}, .ActionSpacing = 2,
                         .ActionMargins = {4, 4, 4, 4}, .IndicatorHeight = 8};
const TLook kClientLook{.NameWidth = 190, .OtherWidth = 60, .DelWidth = 28, .Spacing = -1,
                        .Margins = kStyleMargins, .FormSpacing = 3, .FieldSpacing = 3,
                        .ConnectGap = 4, .FormMargins = kStyleMargins, .ActionSpacing = -1,
                        .ActionMargins = kStyleMargins, .IndicatorHeight = 10};

QPushButton* Button(const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setToolTip(hint);
    return b;
}

// The grid is bound to a buffer the caller owns and is read-only, so it serves as a window on the
// data and not as an editor.
TNvDBGrid* Grid(TMemData& data, const QList<std::pair<QString, QString>>& columns,
                const TLook& look, QWidget* parent)
{
    auto* grid = new TNvDBGrid(parent);
    grid->SetReadOnly(true);
    grid->SetBtnNvVisible(false);
    auto& list = grid->Columns();
    list.BeginUpdate();
    // Only a field called exactly "name" gets the wide column; the others share OtherWidth.
    // velmadm's buffer grid thus adds up to 170 + 50 + 50 = 270, and the client's database grid to
    // 190 + 60 = 250.
    for (const auto& [field, title] : columns)
        list.Add(field, title, field == QStringLiteral("name") ? look.NameWidth : look.OtherWidth);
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

// A caption above its field.
QVBoxLayout* Labelled(const QString& caption, QLineEdit* edit, int spacing, QWidget* parent)
{
    // The box starts without a parent and belongs to the outer layout once the caller passes it to
    // addLayout.
    auto* box = new QVBoxLayout;
    box->setSpacing(spacing);
    auto* label = new QLabel(caption, parent);
    label->setBuddy(edit);
    box->addWidget(label);
    box->addWidget(edit);
    return box;
}

QHBoxLayout* Row(const QList<QWidget*>& widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets)
        row->addWidget(w);
    // The stretch takes the spare width, so a counter stays right beside its caption.
    row->addStretch(1);
    return row;
}
} // namespace

// The panel, the account editor and both buffers are kept by reference and must outlive the view.
TAdminPanelView::TAdminPanelView(THost host, TAdminPanel& panel, TAccountEditor& accountEditor,
                                 TMemData& memTel, TMemData& memDBTel, const TExtras& extras,
                                 QWidget* parent)
    : QWidget(parent), m_host(host), m_panel(panel), m_accountEditor(accountEditor),
      m_memTel(memTel), m_memDBTel(memDBTel)
{
    Build(extras);
    Wire();
    // No host can be connected to StateShown before the constructor returns, so this first
    // emission goes unheard. A host that relies on the signal has to set its own controls once
    // itself or call ShowState again.
    ShowState();
}

void TAdminPanelView::Build(const TExtras& extras)
{
    const TLook& look = m_host == THost::VelmAdm ? kVelmAdmLook : kClientLook;

    // Left: the import into the buffer, the view of the directory table, the selected
    // person's account.
    m_btnImport = Button(QStringLiteral("Загрузить из XLS-файла"),
                         QStringLiteral("Зазгрузить справочник из XLS-файла в буфер памяти"), this);
    m_btnDel = Button(QStringLiteral("X"), QStringLiteral("Очистить буфер памяти"), this);
    m_btnDel->setFixedWidth(look.DelWidth);
    m_lMemTelCnt = new QLabel(QStringLiteral("0"), this);
    QList<std::pair<QString, QString>> bufferColumns{
        {QStringLiteral("name"), QStringLiteral("ФИО")}};
    if (m_host == THost::VelmAdm)
        bufferColumns += {{QStringLiteral("tel_in"), QStringLiteral("АТС")},
                          {QStringLiteral("title"), QStringLiteral("Title")}};
    m_gridXLS = Grid(m_memTel, bufferColumns, look, this);
    m_gridXLS->setObjectName(QStringLiteral("GridXLS"));
    m_lMemDBTelCnt = new QLabel(QStringLiteral("0"), this);
    m_gridSQL = Grid(m_memDBTel,
                     {{QStringLiteral("name"), QStringLiteral("ФИО")},
                      {QStringLiteral("tel_in"), QStringLiteral("АТС")}},
                     look, this);
    m_gridSQL->setObjectName(QStringLiteral("GridSQL"));
    m_editUserName = new QLineEdit(this);
    m_editPSW = new QLineEdit(this);
    m_editPSW->setEchoMode(QLineEdit::Password);
    m_btnUserOk = Button(QStringLiteral("Применить"), QString(), this);
    // ShowState leaves both account buttons alone; they start disabled and are handed to
    // BindAccountEditor in Wire.
    m_btnUserOk->setEnabled(false);
    m_btnUserDel = Button(QStringLiteral("Удалить"),
                          QStringLiteral("Удалить учетную запись пользователя"), this);
    m_btnUserDel->setEnabled(false);

    auto* left = new QVBoxLayout;
    left->setSpacing(look.Spacing);
    auto* importRow = new QHBoxLayout;
    // Exactly one widget of the row stretches. Without extras it is the import button; with two
    // extras the factors are 0 for import, 1 and 0 for the extras, and 0 for "X".
    importRow->addWidget(m_btnImport, extras.ImportRow.isEmpty() ? 1 : 0);
    for (QWidget* w : extras.ImportRow)
        importRow->addWidget(w, w == extras.ImportRow.first() ? 1 : 0);
    importRow->addWidget(m_btnDel);
    left->addLayout(importRow);
    left->addLayout(Row({new QLabel(QStringLiteral("Окно в буфер памяти:"), this), m_lMemTelCnt}));
    left->addWidget(m_gridXLS, 1);
    QWidget* viewHeading = extras.ViewHeading
                               ? extras.ViewHeading
                               : new QLabel(QStringLiteral("Окно в БД VELM_V2:"), this);
    left->addLayout(Row({viewHeading, m_lMemDBTelCnt}));
    left->addWidget(m_gridSQL, 1);
    if (m_host == THost::VelmAdm) { // the buttons stacked beside the fields
        auto* account = new QHBoxLayout;
        account->addLayout(Labelled(QStringLiteral("Имя пользователя"), m_editUserName, 0, this));
        account->addLayout(Labelled(QStringLiteral("Пароль"), m_editPSW, 0, this));
        auto* accountButtons = new QVBoxLayout;
        accountButtons->setSpacing(0);
        accountButtons->addWidget(m_btnUserOk);
        accountButtons->addWidget(m_btnUserDel);
        account->addLayout(accountButtons);
        left->addLayout(account);
    } else { // the buttons in line with the fields
        auto* account = new QGridLayout;
        account->addWidget(new QLabel(QStringLiteral("Имя пользователя"), this), 0, 0);
        account->addWidget(new QLabel(QStringLiteral("Пароль"), this), 0, 1);
        account->addWidget(m_editUserName, 1, 0);
        account->addWidget(m_editPSW, 1, 1);
        account->addWidget(m_btnUserOk, 1, 2);
        account->addWidget(m_btnUserDel, 1, 3);
        // The fields share the width the buttons leave in the ratio 3 to 2: 300 pixels become 180
        // for the name and 120 for the password, minimum widths permitting.
        account->setColumnStretch(0, 3);
        account->setColumnStretch(1, 2);
        left->addLayout(account);
    }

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
    // A hidden widget takes no room in a box layout, so the button, this text and the check box
    // can follow one another without gaps while ShowState switches them.
    m_textConnect->hide();
    m_cBoxRing = new QCheckBox(QStringLiteral("АТС"), connection);
    m_cBoxRing->setToolTip(QStringLiteral("Вкл/Выкл формирование звонков АТС"));
    m_cBoxRing->setChecked(true);
    m_cBoxRing->hide();
    auto* form = new QVBoxLayout(connection);
    form->setSpacing(look.FormSpacing);
    form->setContentsMargins(look.FormMargins);
    const std::pair<const char*, QLineEdit*> fields[] = {{"Адрес сервера БД", m_editServerAdr},
                                                         {"Администратор БД", m_editUserRoot},
                                                         {"Пароль", m_editUserPSW}};
    // The captions are narrow literals, so they must reach fromUtf8 as UTF-8 bytes, or the
    // Cyrillic comes out garbled.
    for (const auto& [caption, edit] : fields)
        form->addLayout(Labelled(QString::fromUtf8(caption), edit, look.FieldSpacing, connection));
    form->addSpacing(look.ConnectGap);
    form->addWidget(m_btnConnect);
    form->addWidget(m_textConnect);
    form->addWidget(m_cBoxRing);

    auto* actions = new QGroupBox(this);
    m_btnCreateVELM = Button(QStringLiteral("Создать БД  VELM_V2"),
                             QStringLiteral("Создать БД и пользователя VELM_V2."), actions);
    m_btnDelVELM = Button(QStringLiteral("Удалить БД  VELM_V2"),
                          QStringLiteral("Удалить базу VELM_V2"), actions);
    m_btnSaveVELM = Button(
        QStringLiteral("Сохранить Справочник"),
        QStringLiteral("Сохранить справочник из буфера памяти в БД VELM_V2.velm_book"), actions);
    m_btnTruncTableBook = Button(QStringLiteral("Очистить  Справочник"),
                                 QStringLiteral("Очистить таблицу VELM_V2.velm_book"), actions);
    m_btnTimeOption = Button(QStringLiteral("Настройки"),
                             QStringLiteral("Настройки периодов обновлений"), actions);
    auto* actionList = new QVBoxLayout(actions);
    actionList->setSpacing(look.ActionSpacing);
    actionList->setContentsMargins(look.ActionMargins);
    actionList->addWidget(m_btnCreateVELM);
    actionList->addWidget(m_btnDelVELM);
    actionList->addWidget(Rule(actions));
    actionList->addWidget(m_btnSaveVELM);
    actionList->addWidget(m_btnTruncTableBook);
    actionList->addWidget(Rule(actions));
    actionList->addWidget(m_btnTimeOption);

    auto* right = new QVBoxLayout;
    right->addWidget(connection);
    right->addWidget(actions);
    // The stretch keeps the group boxes at the top and pushes a footer to the bottom edge.
    right->addStretch(1);
    if (extras.Footer)
        right->addWidget(extras.Footer);

    m_indicator = new QProgressBar(this);
    m_indicator->setTextVisible(false);
    m_indicator->setFixedHeight(look.IndicatorHeight);
    // Stays hidden until ShowProgress gets a total of zero or more; only then do the columns above
    // give up height for it.
    m_indicator->hide();

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 2);
    columns->addLayout(right, 1);
    auto* panel = new QVBoxLayout(this);
    panel->setContentsMargins(look.Margins);
    // The outer layout is already installed on the view, so this call makes the widgets of the
    // nested layouts its children, including host controls that were created without a parent.
    panel->addLayout(columns, 1);
    panel->addWidget(m_indicator);

    // The keyboard walks the panel in the order the controls are listed above.
    QList<QWidget*> order{m_btnImport};
    order += extras.ImportRow;
    order += {m_btnDel, m_gridXLS};
    if (extras.ViewHeading)
        order += extras.ViewHeading;
    order += {m_gridSQL,       m_editUserName, m_editPSW,     m_btnUserOk,  m_btnUserDel,
              m_editServerAdr, m_editUserRoot, m_editUserPSW, m_btnConnect, m_cBoxRing,
              m_btnCreateVELM, m_btnDelVELM,   m_btnSaveVELM, m_btnTruncTableBook,
              m_btnTimeOption};
    // Each call links one neighbour to the next, hence the start at 1. It has to come after the
    // layouts are joined: setTabOrder refuses two widgets of different windows, and a parentless
    // host control enters this window only there.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TAdminPanelView::Wire()
{
    // Both callbacks capture this and are not Qt connections, so destroying the view does not
    // detach them; the panel may call them only while the view exists.
    m_panel.Progress = [this](int done, int total) { ShowProgress(done, total); };
    // The number borrows the database counter's label: 12 stored accounts read "Пароли: 12" until
    // the next ShowState writes its own text there.
    m_panel.AccountsStored = [this](int inserted) {
        m_lMemDBTelCnt->setText(QStringLiteral("Пароли: ") + QString::number(inserted));
    };
    // With both objects in one thread the slot runs inside the emit, so the controls can change in
    // the middle of a click's work.
    connect(&m_panel, &TAdminPanel::Changed, this, &TAdminPanelView::ShowState);
    // The method pointer is captured by value because the slot outlives this call. Only void
    // methods without arguments fit, so the check box below has a connection of its own.
    auto forward = [this](QPushButton* button, void (TAdminPanel::*click)()) {
        connect(button, &QPushButton::clicked, this,
                [this, click] { Run([this, click] { (m_panel.*click)(); }); });
    };
    forward(m_btnDel, &TAdminPanel::BtnDelClick);
    forward(m_btnConnect, &TAdminPanel::BtnConnectClick);
    forward(m_btnCreateVELM, &TAdminPanel::BtnCreateVELMClick);
    forward(m_btnDelVELM, &TAdminPanel::BtnDelVELMClick);
    forward(m_btnSaveVELM, &TAdminPanel::BtnSaveVELMClick);
    forward(m_btnTruncTableBook, &TAdminPanel::BtnTruncTableBookClick);
    // Connected to clicked and not to toggled: setChecked in ShowState emits toggled, which would
    // send a mere repaint back to the panel as a user's choice. By the time of clicked, isChecked
    // already gives the new value.
    connect(m_cBoxRing, &QCheckBox::clicked, this,
            [this] { Run([this] { m_panel.CBoxRingClick(m_cBoxRing->isChecked()); }); });
    // The editor receives Run as its way to do work, so what it passes there also takes the
    // connection fields first and has its errors shown.
    BindAccountEditor(m_accountEditor, this, m_editUserName, m_editPSW, m_btnUserOk, m_btnUserDel,
                      [this](const std::function<void()>& work) { Run(work); });
}

void TAdminPanelView::SetFields(const QString& server, const QString& user, const QString& password)
{
    m_editServerAdr->setText(server);
    m_editUserRoot->setText(user);
    m_editUserPSW->setText(password);
    // setText is no click, so without this call the panel would keep its old values until the next
    // Run.
    TakeFields();
}

// The copy goes one way and takes the text as typed, untrimmed and possibly empty. Values put into
// these panel members by other code are overwritten at the next Run.
void TAdminPanelView::TakeFields()
{
    m_panel.EditServerAdr = m_editServerAdr->text();
    m_panel.EditUserRoot = m_editUserRoot->text();
    m_panel.EditUserPSW = m_editUserPSW->text();
}

void TAdminPanelView::Run(const std::function<void()>& work)
{
    TakeFields();
    // The client gets no repaint from here: its controls follow the Changed signal, and work that
    // does not emit it leaves them as they were.
    if (m_host == THost::Client) {
        ShowErrors(work);
        return;
    }
    // Override cursors form a stack, so each set needs its restore; an early return between the
    // two would leave the hourglass on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowErrors(work);
    QApplication::restoreOverrideCursor();
    // velmadm's counters show the buffers as they are, also after work that changed no state.
    ShowState();
}

// Paints from the panel's state and changes nothing in it, so it may be called again at any time
// once Build has run.
void TAdminPanelView::ShowState()
{
    const TAdminPanel::TState& s = m_panel.State();
    m_btnConnect->setVisible(s.BtnConnectVisible);
    // Disabling the button as well as hiding it makes click() from code do nothing while
    // connecting is not offered.
    m_btnConnect->setEnabled(s.BtnConnectVisible);
    m_textConnect->setVisible(s.CBoxRingVisible);
    m_cBoxRing->setVisible(s.CBoxRingVisible);
    m_cBoxRing->setChecked(s.CBoxRingChecked);
    m_btnCreateVELM->setEnabled(s.BtnCreateEnabled);
    m_btnDelVELM->setEnabled(s.BtnDelEnabled);
    // Emptying the directory has no flag of its own and is allowed exactly when deleting the
    // database is.
    m_btnTruncTableBook->setEnabled(s.BtnDelEnabled);
    m_btnSaveVELM->setEnabled(s.BtnSaveEnabled);
    m_btnTimeOption->setEnabled(s.BtnTimeOptionEnabled);
    // velmadm's counters and "X" button are read from the buffers at the moment of the call, while
    // the client prints texts the panel has prepared. For the client the import and "X" buttons
    // are not touched here.
    if (m_host == THost::VelmAdm) {
        m_btnImport->setEnabled(s.Connected);
        m_btnDel->setEnabled(!m_memTel.IsEmpty());
        m_lMemTelCnt->setText(QString::number(m_memTel.StorageCount()));
        m_lMemDBTelCnt->setText(QString::number(m_memDBTel.StorageCount()));
    } else {
        m_lMemTelCnt->setText(s.MemTelCnt);
        m_lMemDBTelCnt->setText(s.MemDBTelCnt);
    }
    // Emitted last, so a listener finds every control settled and its own changes are not painted
    // over in this pass. A listener must not call ShowState, which would recurse without end.
    emit StateShown();
}

// A negative total means the work is over and hides the bar, whatever done is. Otherwise events
// are processed before returning, so timers and queued slots may run in the middle of the caller's
// work.
void TAdminPanelView::ShowProgress(int done, int total)
{
    if (total < 0) {
        m_indicator->hide();
        return;
    }
    // A range of 0 to 0 would turn QProgressBar into a busy indicator, so a total of 0 becomes 0
    // to 1 and shows an empty bar. The range goes before the value because setValue ignores what
    // lies outside it: after an old range of 0 to 10, step 50 of 200 would be dropped.
    m_indicator->setRange(0, std::max(total, 1));
    m_indicator->setValue(done);
    m_indicator->show();
    // The bar moves and the window repaints; clicks wait until the work is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
