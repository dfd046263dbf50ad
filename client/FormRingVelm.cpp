#include "FormRingVelm.h"

#include "Icons.h"
#include "Prompts.h"
#include "TAppData.h"

#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

TFormRingVelm::TFormRingVelm(TAppData& appData, const QString& number, QWidget* parent,
                             const QString& who, const QString& note, bool askFirst)
    : QDialog(parent), m_appData(appData), m_number(number)
{
    setObjectName(QStringLiteral("TFormRingVelm"));
    setWindowTitle(QStringLiteral("Вызов абонента ..."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    // The telephone picture stands in the caption: the widened button takes the width.
    setWindowIcon(QIcon(Icons::Telephone(32)));
    m_btnEsc = new QPushButton(QStringLiteral("  Отменить"), this);
    QFont bold = m_btnEsc->font();
    bold.setBold(true);
    m_btnEsc->setFont(bold);
    m_btnEsc->setFixedWidth(150);
    m_indicator = new QProgressBar(this);
    m_indicator->setRange(0, RingStepLimit);
    m_indicator->setValue(1);
    m_indicator->setTextVisible(false);
    m_indicator->setFixedHeight(12);
    // What the exchange dials, digit for digit: a caller who sees a wrong number knows at once
    // that the directory or the dialling rules need mending.
    QStringList lines;
    if (!who.isEmpty())
        lines << who.toHtmlEscaped();
    lines << QStringLiteral("<b>%1</b>").arg(number.toHtmlEscaped());
    if (!note.isEmpty())
        lines << note.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    m_lNumber = new QLabel(lines.join(QStringLiteral("<br>")), this);
    m_lNumber->setObjectName(QStringLiteral("LNumber"));
    m_lNumber->setTextFormat(Qt::RichText);
    m_lNumber->setAlignment(Qt::AlignHCenter);
    m_lNumber->setWordWrap(true);
    m_lNumber->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->addWidget(m_lNumber);
    if (askFirst) {
        m_btnCall = new QPushButton(QStringLiteral("Позвонить"), this);
        m_btnCall->setObjectName(QStringLiteral("BtnCall"));
        m_btnCall->setFont(bold);
        m_btnCall->setFixedWidth(150);
        layout->addWidget(m_btnCall, 0, Qt::AlignHCenter);
        connect(m_btnCall, &QPushButton::clicked, this, &TFormRingVelm::BtnCallClick);
    }
    layout->addWidget(m_btnEsc, 0, Qt::AlignHCenter);
    layout->addWidget(m_indicator);
    setFixedWidth(220);
    m_callingHeight = 65 + m_lNumber->heightForWidth(220 - 12) + layout->spacing();
    setFixedHeight(m_btnCall ? m_callingHeight + m_btnCall->sizeHint().height() + layout->spacing()
                             : m_callingHeight);

    connect(m_btnEsc, &QPushButton::clicked, this, &TFormRingVelm::BtnEscClick);
    connect(&m_timer1, &QTimer::timeout, this, &TFormRingVelm::Timer1Timer);
    // The bar fills while the request may wait for the exchange, and not a moment less.
    m_timer1.setInterval((TAppData::kRingWaitMs + RingStepLimit - 2) / (RingStepLimit - 1));
    if (m_btnCall) {
        // Nothing is written until the user says so; Enter does not say it.
        m_indicator->setValue(0);
        m_btnEsc->setFocus();
        m_btnCall->setAutoDefault(false);
        return;
    }
    StartRequest();
}

void TFormRingVelm::StartRequest()
{
    // An older waiting request of the caller is given up, the new one written.
    m_requestId = m_appData.AddRingRequest(m_number);
    m_timer1.start();
}

void TFormRingVelm::BtnCallClick()
{
    if (m_requestId)
        return;
    m_btnCall->setEnabled(false);
    bool written = false;
    ShowErrors([this, &written] {
        StartRequest();
        written = true;
    });
    if (!written) {
        reject(); // the error was said; there is nothing to wait for
        return;
    }
    m_btnCall->hide();
    m_indicator->setValue(1);
    setFixedHeight(m_callingHeight); // from now on as any call's dialog
    m_btnEsc->setFocus();
}

void TFormRingVelm::Timer1Timer()
{
    m_indicator->setValue(m_indicator->value() + 1);
    if (m_indicator->value() >= RingStepLimit) {
        m_timer1.stop();
        accept();
    }
}

void TFormRingVelm::BtnEscClick()
{
    m_timer1.stop();
    m_cancelled = true;
    reject();
    if (!m_requestId)
        return; // not confirmed: nothing to withdraw
    // An error reaches the error display; the request is then given up after the dialog.
    ShowErrors([this] { m_outcome = m_appData.WithdrawRing(m_requestId, 2); });
}

void TFormRingVelm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_requestId)
        return; // only the button cancels a call; a call not yet asked for goes with Esc
    QDialog::keyPressEvent(event);
}
