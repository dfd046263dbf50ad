#include "FormLogVelm.h"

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

#include <algorithm>

namespace {
// The label's blanks between the parentheses leave room for the remember box.
const QString kPasswordLabel = QStringLiteral("Пароль: (запомнить       )");
const QString kPasswordLabelBeforeBox = QStringLiteral("Пароль: (запомнить ");
} // namespace

void TFormLogVelm::RunLogin(TAppData& appData, SettingsStore& settings, const SecretStore& secrets)
{
    TFormLogVelm form(appData, settings, secrets);
    form.exec();
    if (!form.OkPressed())
        appData.LoginCancelled = true;
}

TFormLogVelm::TFormLogVelm(TAppData& appData, SettingsStore& settings,
                           const SecretStore& secrets, QWidget* parent)
    : QDialog(parent), m_appData(appData), m_settings(settings), m_secrets(secrets)
{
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
                            2 * buttonWidth + 5});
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
    y += errorHeight + 4;
    // The progress bar runs along the bottom of the edit panel.
    Indicator->setGeometry(0, y, width, 8);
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

void TFormLogVelm::BtnOkClick()
{
    m_appData.LoginName = EditUser->text();
    m_appData.LoginPassword = EditPSW->text();
    m_appData.IdentKind = 1;
    m_okPressed = true;

    Indicator->setValue(Indicator->value() + 1);
    LERR1->show();
    LERR2->show();
    LERR2->setText(QString::number(Indicator->value()));
    Indicator->show();

    // The last press ends the login whatever the identification yields.
    const bool outOfAttempts = Indicator->value() > LoginAttempts;
    if (outOfAttempts)
        BtnEsc->click();

    const bool identified = m_appData.UserInTel(EditUser->text(), EditPSW->text()) > 0;
    if (identified && !outOfAttempts)
        accept();

    // Unchecked, the remembered password stays as it was; it is only not filled in.
    if (CBoxPSW->isChecked())
        m_secrets.Write(EditUser->text(), EditPSW->text());
}

void TFormLogVelm::BtnEscClick()
{
    m_appData.LoginCancelled = true;
    QDialog::reject();
}

void TFormLogVelm::reject()
{
    BtnEscClick();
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
