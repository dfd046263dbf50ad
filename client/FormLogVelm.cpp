#include "FormLogVelm.h"

#include "DbJob.h"
#include "Password.h"
#include "Prompts.h"
#include "SecretStore.h"
#include "SettingsStore.h"
#include "TAppData.h"

#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {
// The label's blanks between the parentheses leave room for the remember box.
const QString kPasswordLabel = QStringLiteral("Пароль: (запомнить       )");
const QString kPasswordLabelBeforeBox = QStringLiteral("Пароль: (запомнить ");
const QString kNoAnswer = QStringLiteral("Сервер БД не отвечает");

// What the identification found, carried from the job's data module to the dialog's.
struct TIdentity
{
    bool Identified = false;
    int IdentKind = 1;
    QString UserFullName, UserTelIn;
    int UserBookId = 0;
};
} // namespace

void TFormLogVelm::RunLogin(TAppData& appData, SettingsStore& settings, const SecretStore& secrets)
{
    TFormLogVelm form(appData, settings, secrets);
    form.exec();
    if (!form.OkPressed())
        appData.LoginCancelled = true;
}

bool TFormLogVelm::RunLoginOffering(TAppData& appData, SettingsStore& settings,
                                    const SecretStore& secrets, const QString& login,
                                    const QDateTime& taken)
{
    TFormLogVelm form(appData, settings, secrets);
    form.OfferLocalCopy(login, taken);
    form.exec();
    if (form.LocalCopyChosen()) {
        appData.LoginCancelled = false;
        return true;
    }
    if (!form.OkPressed())
        appData.LoginCancelled = true;
    return false;
}

void TFormLogVelm::OfferLocalCopy(const QString& login, const QDateTime& taken)
{
    m_copyLogin = login;
    BtnOffline = new QPushButton(QStringLiteral("Открыть сохранённый справочник от ") +
                                     taken.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                                 this);
    BtnOffline->setObjectName(QStringLiteral("BtnOffline"));
    BtnOffline->setToolTip(QStringLiteral("Сервер БД недоступен: справочник только для чтения, "
                                          "без присутствия и вызовов"));
    BtnOffline->installEventFilter(this);
    setTabOrder(BtnEsc, BtnOffline);
    // The dialog grows by the button's row; what was there stays where it was.
    const int buttonHeight = qMax(25, BtnOffline->sizeHint().height());
    const int width = qMax(this->width(), BtnOffline->sizeHint().width() + 16);
    BtnOffline->setGeometry(8, height(), width - 16, buttonHeight);
    setFixedSize(width, height() + buttonHeight + 6);
    BtnOffline->show();
    connect(BtnOffline, &QPushButton::clicked, this, [this] {
        if (Checking())
            return;
        m_copyChosen = true;
        // The copy is the last account's; a password typed for it serves going live later.
        m_appData.LoginPassword = EditUser->text() == m_copyLogin ? EditPSW->text() : QString();
        accept();
    });
}

TFormLogVelm::TFormLogVelm(TAppData& appData, SettingsStore& settings,
                           const SecretStore& secrets, QWidget* parent)
    : QDialog(parent), m_appData(appData), m_settings(settings), m_secrets(secrets),
      m_check(new TDbJob(this)), m_waitingShown(new QTimer(this))
{
    m_waitingShown->setSingleShot(true);
    m_waitingShown->setInterval(200);
    connect(m_waitingShown, &QTimer::timeout, this, [this] {
        Indicator->hide();
        Waiting->show();
    });
    CreateControls();
    FormCreate();
}

TFormLogVelm::~TFormLogVelm()
{
    FormDestroy();
}

void TFormLogVelm::CreateControls()
{
    setWindowTitle(QStringLiteral("Идентификация"));
    // A fixed dialog border with a caption and no title-bar buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    PanelEdit = new QFrame(this);
    PanelEdit->setObjectName(QStringLiteral("PanelEdit"));

    LabelUser = new QLabel(QStringLiteral("Пользователь:"), PanelEdit);
    EditUser = new QLineEdit(PanelEdit);
    EditUser->setObjectName(QStringLiteral("EditUser"));
    LabelUser->setBuddy(EditUser);

    LabelPSW = new QLabel(kPasswordLabel, PanelEdit);
    EditPSW = new QLineEdit(PanelEdit);
    EditPSW->setObjectName(QStringLiteral("EditPSW"));
    EditPSW->setEchoMode(QLineEdit::Password);
    EditPSW->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    LabelPSW->setBuddy(EditPSW);

    CBoxPSW = new QCheckBox(PanelEdit);
    CBoxPSW->setObjectName(QStringLiteral("CBoxPSW"));

    QFont bold = font();
    bold.setBold(true);
    QPalette maroon = palette();
    maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
    LERR1 = new QLabel(QStringLiteral("Ошибка подключения:"), PanelEdit);
    LERR1->setObjectName(QStringLiteral("LERR1"));
    LERR2 = new QLabel(PanelEdit);
    LERR2->setObjectName(QStringLiteral("LERR2"));
    for (QLabel* label : {LERR1, LERR2}) {
        label->setFont(bold);
        label->setPalette(maroon);
        label->hide();
    }

    Indicator = new QProgressBar(PanelEdit);
    Indicator->setObjectName(QStringLiteral("Indicator"));
    Indicator->setTextVisible(false);
    Indicator->hide();

    // In the row of the error labels, which it replaces while shown.
    LNoAnswer = new QLabel(kNoAnswer, PanelEdit);
    LNoAnswer->setObjectName(QStringLiteral("LNoAnswer"));
    LNoAnswer->setFont(bold);
    LNoAnswer->setPalette(maroon);
    LNoAnswer->hide();
    // In the place of the attempts bar, which it replaces while shown.
    Waiting = new QProgressBar(PanelEdit);
    Waiting->setObjectName(QStringLiteral("Waiting"));
    Waiting->setTextVisible(false);
    Waiting->setRange(0, 0); // runs without an end
    Waiting->setToolTip(QStringLiteral("Ожидание ответа сервера БД"));
    Waiting->hide();

    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnEsc = new QPushButton(QStringLiteral("Отмена"), this);
    BtnEsc->setObjectName(QStringLiteral("BtnEsc"));
    BtnEsc->setToolTip(QStringLiteral("Закрыть"));

    PlaceControls();

    setTabOrder(EditUser, EditPSW);
    setTabOrder(EditPSW, CBoxPSW);
    setTabOrder(CBoxPSW, BtnOk);
    setTabOrder(BtnOk, BtnEsc);

    connect(BtnOk, &QPushButton::clicked, this, &TFormLogVelm::BtnOkClick);
    connect(BtnEsc, &QPushButton::clicked, this, &TFormLogVelm::BtnEscClick);
    // Key preview: the form sees every control's keys before the control does.
    for (QWidget* control : {static_cast<QWidget*>(EditUser), static_cast<QWidget*>(EditPSW),
                             static_cast<QWidget*>(CBoxPSW), static_cast<QWidget*>(BtnOk),
                             static_cast<QWidget*>(BtnEsc)})
        control->installEventFilter(this);
}

// The dialog is 167 x 149 pixels with the small fonts it was drawn for; with larger fonts it
// grows just enough that no text is cut.
void TFormLogVelm::PlaceControls()
{
    constexpr int margin = 8;
    const int labelHeight = LabelUser->sizeHint().height();
    const int editHeight = qMax(21, EditUser->sizeHint().height());
    const int errorHeight = LERR1->sizeHint().height();
    const int counterWidth = LERR2->fontMetrics().horizontalAdvance(QStringLiteral("00"));
    const int buttonHeight = qMax(25, BtnOk->sizeHint().height());
    const int buttonWidth = std::max({73, BtnOk->sizeHint().width(), BtnEsc->sizeHint().width()});

    const int inner = std::max({151, LabelUser->sizeHint().width(), LabelPSW->sizeHint().width(),
                            LERR1->sizeHint().width() + 4 + counterWidth,
                            LNoAnswer->sizeHint().width(), 2 * buttonWidth + 5});
    const int width = qMax(167, inner + 2 * margin);

    int y = 4;
    LabelUser->setGeometry(margin, y, inner, labelHeight);
    y += labelHeight;
    EditUser->setGeometry(margin, y, inner, editHeight);
    y += editHeight + 4;
    LabelPSW->setGeometry(margin, y, inner, labelHeight);
    // The box sits on the blanks between the label's parentheses.
    CBoxPSW->adjustSize();
    CBoxPSW->move(margin + LabelPSW->fontMetrics().horizontalAdvance(kPasswordLabelBeforeBox),
                  y + (labelHeight - CBoxPSW->height()) / 2);
    y += labelHeight;
    EditPSW->setGeometry(margin, y, inner, editHeight);
    y += editHeight + 4;
    LERR1->setGeometry(margin, y, LERR1->sizeHint().width(), errorHeight);
    LERR2->setGeometry(margin + LERR1->width() + 4, y, counterWidth, errorHeight);
    LNoAnswer->setGeometry(margin, y, inner, errorHeight);
    y += errorHeight + 4;
    // The progress bar runs along the bottom of the edit panel.
    Indicator->setGeometry(0, y, width, 8);
    Waiting->setGeometry(Indicator->geometry());
    y += 8;
    PanelEdit->setGeometry(0, 0, width, y);

    const int buttonsTop = y + 6;
    const int height = qMax(149, buttonsTop + buttonHeight + 6);
    BtnOk->setGeometry(width / 2 - 2 - buttonWidth, height - 6 - buttonHeight, buttonWidth,
                       buttonHeight);
    BtnEsc->setGeometry(width / 2 + 3, height - 6 - buttonHeight, buttonWidth, buttonHeight);
    setFixedSize(width, height);
}

void TFormLogVelm::FormCreate()
{
    const QString section = SettingsStore::SectionOf(*this);
    m_settings.RestorePlacement(*this);
    EditUser->setText(m_settings.Text(section, kStoredUser));
    CBoxPSW->setChecked(m_settings.Flag(section, kStoredRemember));

    m_okPressed = false;
    Indicator->setRange(0, LoginAttempts + 1);
    Indicator->setValue(1);

    if (CBoxPSW->isChecked() && EditPSW->text().isEmpty()) {
        const SecretStore::ReadResult remembered = m_secrets.Read(EditUser->text());
        if (remembered.status == SecretStore::Status::Ok)
            EditPSW->setText(remembered.password);
    }
    EditUser->setFocus();
}

void TFormLogVelm::FormDestroy()
{
    const QString section = SettingsStore::SectionOf(*this);
    m_settings.SavePlacement(*this);
    m_settings.SetText(section, kStoredUser, EditUser->text());
    m_settings.SetFlag(section, kStoredRemember, CBoxPSW->isChecked());
}

bool TFormLogVelm::Checking() const
{
    return m_check->Busy();
}

void TFormLogVelm::BtnOkClick()
{
    if (Checking())
        return;
    m_appData.LoginName = EditUser->text();
    m_appData.LoginPassword = EditPSW->text();
    m_appData.IdentKind = 1;
    m_okPressed = true;

    // The last press ends the login whatever the identification would yield.
    if (Indicator->value() + 1 > LoginAttempts) {
        Identified(false);
        return;
    }

    const QString name = EditUser->text();
    const QString password = EditPSW->text();
    // The guest needs no database. A data module without the connection made at start (the
    // program offers the login only with one) identifies nobody else.
    if (m_appData.IsGuestName(name)) {
        Identified(m_appData.UserInTel(name, password) > 0);
        return;
    }
    if (!m_appData.IsConnected()) {
        Identified(false);
        return;
    }

    // The identification asks the server on a connection of its own, off this thread.
    auto found = std::make_shared<TIdentity>();
    disconnect(m_check, &TDbJob::Finished, this, nullptr);
    connect(m_check, &TDbJob::Finished, this, [this, found](const TDbJob::TResult& result) {
        ShowWaiting(false);
        if (result.Refused) {
            // The server turned the directory account down, not this user: said in the words
            // of the start, and no attempt counted.
            prompts().Error(m_appData.AccessRefusedText(result.Error));
            return;
        }
        if (!result.Answered) {
            // No wrong password either: the user may press again once the server answers.
            LERR1->hide();
            LERR2->hide();
            LNoAnswer->setToolTip(Qt::convertFromPlainText(result.Error)); // the server's words
            LNoAnswer->show();
            RememberPassword();
            return;
        }
        m_appData.IdentKind = found->IdentKind;
        m_appData.UserFullName = found->UserFullName;
        m_appData.UserTelIn = found->UserTelIn;
        m_appData.UserBookId = found->UserBookId;
        Identified(found->Identified);
    });
    ShowWaiting(true);
    m_check->Start(m_appData, [name, password, found](TAppData& app) {
        found->Identified = app.UserInTel(name, password) > 0;
        found->IdentKind = app.IdentKind;
        found->UserFullName = app.UserFullName;
        found->UserTelIn = app.UserTelIn;
        found->UserBookId = app.UserBookId;
        return QVariant();
    });
}

void TFormLogVelm::Identified(bool identified)
{
    Indicator->setValue(Indicator->value() + 1);
    LNoAnswer->hide();
    LERR1->show();
    LERR2->show();
    LERR2->setText(QString::number(Indicator->value()));
    Indicator->show();

    // Remembered before the dialog closes and lets the typed password go.
    RememberPassword();
    // The last press ends the login whatever the identification yielded.
    if (Indicator->value() > LoginAttempts)
        BtnEsc->click();
    else if (identified)
        accept();
}

void TFormLogVelm::RememberPassword()
{
    // Unchecked, the remembered password stays as it was; it is only not filled in.
    if (CBoxPSW->isChecked())
        m_secrets.Write(EditUser->text(), EditPSW->text());
}

void TFormLogVelm::ShowWaiting(bool on)
{
    if (on) {
        m_focusBeforeCheck = focusWidget();
        LNoAnswer->hide();
    }
    for (QWidget* control : {static_cast<QWidget*>(EditUser), static_cast<QWidget*>(EditPSW),
                             static_cast<QWidget*>(CBoxPSW), static_cast<QWidget*>(BtnOk)})
        control->setEnabled(!on);
    // The running bar comes only when the wait is long enough to be seen, in the place of the
    // attempts bar, which shows again (once an attempt was counted) when the wait is over.
    if (on) {
        m_waitingShown->start();
    } else {
        m_waitingShown->stop();
        Waiting->hide();
        Indicator->setVisible(Indicator->value() > 1);
    }
    if (on) {
        setCursor(Qt::BusyCursor);
        // The dialog itself holds the focus: Esc gives the wait up, a second Enter does not.
        setFocus();
    } else {
        unsetCursor();
        if (m_focusBeforeCheck && m_focusBeforeCheck->isEnabled())
            m_focusBeforeCheck->setFocus();
        m_focusBeforeCheck = nullptr;
    }
}

void TFormLogVelm::BtnEscClick()
{
    if (Checking()) {
        // Gives the wait up: the press is not counted, the dialog stays for another try.
        m_check->Cancel();
        ShowWaiting(false);
        return;
    }
    m_appData.LoginCancelled = true;
    QDialog::reject();
}

void TFormLogVelm::reject()
{
    BtnEscClick();
}

void TFormLogVelm::done(int result)
{
    // The identification has what it needs; the password is not left in memory for a dump
    // to find.
    EditPSW->clear();
    if (!m_copyChosen)
        Password::Wipe(m_appData.LoginPassword);
    QDialog::done(result);
}

bool TFormLogVelm::FormKeyDown(QKeyEvent* key)
{
    if (key->key() == Qt::Key_Escape) {
        BtnEsc->click();
        return true;
    }
    return false;
}

bool TFormLogVelm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (FormKeyDown(key))
        return true;
    // Enter in an edit field moves on to the next control; on a button it presses the button.
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (watched == EditUser || watched == EditPSW)) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
