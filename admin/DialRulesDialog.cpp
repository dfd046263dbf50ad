/*
 * Shows the dialling rules as a form with a live preview of what would be dialled. The stored
 * rules are read once, in the constructor; from then on the fields hold the state. Rules() builds
 * a fresh TDialRules from them both for the preview and for saving, so the sample is worked out by
 * the same rules that OK writes. Each edit runs ShowSample, and nothing reaches the options before
 * BtnOkClick.
 */
#include "DialRulesDialog.h"

#include "Prompts.h"
#include "TAppData.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// appData is kept by reference and used again on OK, so it must outlive the dialog.
TDialRulesDialog::TDialRulesDialog(TAppData& appData, QWidget* parent)
    : QDialog(parent), m_appData(appData)
{
    setObjectName(QStringLiteral("TDialRulesDialog"));
    setWindowTitle(QStringLiteral("Правила набора"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    m_prefix = new QLineEdit(this);
    m_country = new QLineEdit(this);
    m_trunk = new QLineEdit(this);
    m_international = new QLineEdit(this);
    m_city = new QLineEdit(this);
    m_localShort = new QCheckBox(QStringLiteral("Номера своего города набирать без кода"), this);
    m_separators = new QLineEdit(this);
    m_separators->setToolTip(QStringLiteral("Слова, после которых в номере идёт добавочный, "
                                            "через пробел"));
    m_sample = new QLineEdit(this);
    m_sample->setPlaceholderText(QStringLiteral("8 (495) 123-45-67 доб. 1234"));
    m_lSample = new QLabel(this);
    m_lSample->setObjectName(QStringLiteral("LSample"));
    m_lSample->setTextFormat(Qt::PlainText); // the number as typed
    m_lSample->setWordWrap(true);
    m_lSample->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for two lines from the start, so that the dialog keeps its height while the sample goes
    // between one and two lines.
    m_lSample->setMinimumHeight(2 * m_lSample->fontMetrics().lineSpacing());

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Выход в город"), m_prefix);
    form->addRow(QStringLiteral("Код страны (+)"), m_country);
    form->addRow(QStringLiteral("Выход на межгород"), m_trunk);
    form->addRow(QStringLiteral("Выход на международную"), m_international);
    form->addRow(QStringLiteral("Код своего города"), m_city);
    form->addRow(QString(), m_localShort);
    form->addRow(QStringLiteral("Добавочный после"), m_separators);
    form->addRow(QStringLiteral("Проверка"), m_sample);
    form->addRow(QString(), m_lSample);

    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    m_btnOk->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The dialog follows its layout's size hint, so it grows when the sample needs more lines. The
    // fixed label width below gives the word wrap a width to break at; otherwise a long line could
    // widen the dialog.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_lSample->setFixedWidth(260);

    // The fields are filled before their signals are connected, so ShowSample runs once at the end
    // instead of once per field on half-filled rules.
    const TDialRules rules = TDialRules::Read(m_appData);
    m_prefix->setText(rules.OutsidePrefix);
    m_country->setText(rules.Country);
    m_trunk->setText(rules.Trunk);
    m_international->setText(rules.International);
    m_city->setText(rules.City);
    m_localShort->setChecked(rules.LocalShort);
    // Joined with blanks here and split at blanks in Rules(), so a separator has to be a single
    // word to come back unchanged.
    m_separators->setText(rules.ExtSeparators.join(u' '));

    for (QLineEdit* edit : {m_prefix, m_country, m_trunk, m_international, m_city, m_separators,
                            m_sample})
        connect(edit, &QLineEdit::textChanged, this, &TDialRulesDialog::ShowSample);
    connect(m_localShort, &QCheckBox::toggled, this, &TDialRulesDialog::ShowSample);
    connect(m_btnOk, &QPushButton::clicked, this, &TDialRulesDialog::BtnOkClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowSample();
}

TDialRules TDialRulesDialog::Rules() const
{
    TDialRules rules;
    rules.OutsidePrefix = m_prefix->text().trimmed();
    rules.Country = m_country->text().trimmed();
    rules.Trunk = m_trunk->text().trimmed();
    rules.International = m_international->text().trimmed();
    rules.City = m_city->text().trimmed();
    rules.LocalShort = m_localShort->isChecked();
    // Repeated blanks make no empty separators, and an empty field gives an empty list.
    rules.ExtSeparators = m_separators->text().split(u' ', Qt::SkipEmptyParts);
    return rules;
}

void TDialRulesDialog::ShowSample()
{
    const QString text = m_sample->text().trimmed();
    if (text.isEmpty()) {
        m_lSample->setText(QStringLiteral("Наберите номер, как он записан в справочнике."));
        return;
    }
    QStringList lines;
    // One text may hold several numbers; each gets its own line, in the order Numbers() gives
    // them.
    for (const TDialRules::TNumber& n : Rules().Numbers(text)) {
        // A number that cannot be dialled shows its reason in its place, and the others are still
        // listed.
        if (!n.Diallable()) {
            lines << n.Error;
            continue;
        }
        QString line = QStringLiteral("АТС наберёт: ") + n.Dial;
        if (!n.Extension.isEmpty())
            line += QStringLiteral(", затем доб. ") + n.Extension;
        lines << line;
    }
    // No lines means that Numbers() found nothing in a text that was not empty; the empty field
    // was answered above with the hint.
    m_lSample->setText(lines.isEmpty() ? QStringLiteral("В номере нет цифр.")
                                       : lines.join(u'\n'));
}

void TDialRulesDialog::BtnOkClick()
{
    // Set only after Write() has returned. If Write() raises an error, it stays false and the
    // dialog remains open with the edits in its fields.
    bool written = false;
    ShowErrors([this, &written] {
        Rules().Write(m_appData);
        written = true;
    });
    if (written)
        accept();
}
