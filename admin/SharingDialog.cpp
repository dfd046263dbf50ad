/*
 * Edits two options kept in the database: who may export and print, and the title of the printed
 * list. The constructor builds the form and then fills it from the stored values; accept() writes
 * both back through GetOption and closes the dialog only when neither write has thrown. A failed
 * read is shown in the label inside the dialog, a failed write through prompts().
 */
#include "SharingDialog.h"

#include "DbError.h"
#include "Prompts.h"
#include "SharingOption.h"
#include "TAppData.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSharingDialog::TSharingDialog(TAppData& appData, QWidget* parent) : QDialog(parent), m_appData(appData)
{
    setObjectName(QStringLiteral("TSharingDialog"));
    setWindowTitle(QStringLiteral("Экспорт и печать"));
    m_who = new QComboBox(this);
    // Each item carries its Who value as an int, and both reading and saving go by that value. The
    // items can therefore change places or wording without altering what stored options mean.
    m_who->addItem(QStringLiteral("всем"), int(SharingOption::Who::Everyone));
    m_who->addItem(QStringLiteral("только администраторам"), int(SharingOption::Who::Administrators));
    m_who->addItem(QStringLiteral("никому"), int(SharingOption::Who::Nobody));
    m_title = new QLineEdit(this);
    m_title->setMinimumWidth(260);
    m_title->setPlaceholderText(QStringLiteral("Телефонный справочник"));
    m_state = new QLabel(this);
    m_state->setTextFormat(Qt::PlainText); // the server's words
    m_state->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Экспорт и печать списка разрешены:"), m_who);
    form->addRow(QStringLiteral("&Заголовок печатного списка:"), m_title);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_state);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TSharingDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The first failure skips the remaining steps. If it comes before the choice is set, the box
    // stays at its first item, and the title stays empty with the placeholder showing.
    try {
        m_appData.CreateVELM_Options();
        const auto who = SharingOption::Parse(m_appData.ReadOption(SharingOption::WhoNumber));
        m_who->setCurrentIndex(m_who->findData(int(who)));
        m_title->setText(m_appData.ReadOption(SharingOption::TitleNumber));
    } catch (const DbError& e) {
        // What is chosen is written at OK all the same.
        m_state->setText(QStringLiteral("Настройки не прочитаны: ") + e.Text());
    }
}

// The choice is written first; if that throws, the title is not tried. A title with any visible
// character is stored as typed, outer blanks included.
void TSharingDialog::accept()
{
    try {
        m_appData.GetOption(SharingOption::WhoNumber, QString::number(m_who->currentData().toInt()));
        // An option cannot be emptied: a blank title is stored as a blank, which prints the
        // plain caption.
        m_appData.GetOption(SharingOption::TitleNumber,
                            m_title->text().trimmed().isEmpty() ? QStringLiteral(" ") : m_title->text());
    } catch (const DbError& e) {
        // Returning without the base accept() keeps the dialog open with its input, so the user
        // can try again or cancel.
        prompts().Error(e.Text());
        return;
    }
    QDialog::accept();
}
