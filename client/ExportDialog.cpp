/*
 * Asks how the directory's list is to be exported and hands the answer back as a TExportChoice; no
 * file is written here. The combos and the field list carry enum values and field numbers as item
 * data, and Choice and SetChoice go by that data, not by captions or positions. UpdateState
 * disables what the chosen format has no use for but leaves the values in place.
 */
#include "ExportDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TExportDialog::TExportDialog(const QList<int>& shown, int people, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TExportDialog"));
    setWindowTitle(QStringLiteral("Экспорт"));
    m_format = new QComboBox(this);
    m_format->addItem(QStringLiteral("Книга Excel (*.xlsx)"), int(ExportList::Format::Xlsx));
    m_format->addItem(QStringLiteral("Текст CSV (*.csv)"), int(ExportList::Format::Csv));
    m_format->addItem(QStringLiteral("Визитные карточки vCard (*.vcf)"), int(ExportList::Format::Vcf));
    m_encoding = new QComboBox(this);
    m_encoding->addItem(QStringLiteral("UTF-8"), int(ExportList::Encoding::Utf8Bom));
    m_encoding->addItem(QStringLiteral("Windows-1251"), int(ExportList::Encoding::Cp1251));

    auto* columns = new QGroupBox(QStringLiteral("Столбцы"), this);
    m_listLayout = new QRadioButton(QStringLiteral("как в списке, и отмеченные поля:"), columns);
    m_listLayout->setChecked(true);
    m_fields = new QListWidget(columns);
    for (int field : ExportList::ExportableFields()) {
        // Columns the list already shows are not offered as extras.
        if (shown.contains(field))
            continue;
        auto* item = new QListWidgetItem(ExportList::FieldCaption(field), m_fields);
        item->setData(Qt::UserRole, field);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Room for seven rows plus the frame above and below: rows of 20 pixels and a frame of 1 give
    // 142. Longer lists scroll.
    m_fields->setMaximumHeight(m_fields->sizeHintForRow(0) * 7 + 2 * m_fields->frameWidth());
    // Both radio buttons have the group box as parent, which makes them exclusive: checking one
    // clears the other, and SetChoice relies on that by checking just one.
    m_forImport = new QRadioButton(QStringLiteral("для загрузки в справочник"), columns);
    m_forImport->setToolTip(
        QStringLiteral("Все поля в порядке загрузки: книгу можно загрузить на странице \"Администратор\""));
    auto* c = new QVBoxLayout(columns);
    c->addWidget(m_listLayout);
    c->addWidget(m_fields);
    c->addWidget(m_forImport);

    m_count = new QLabel(QStringLiteral("Будут выгружены строки списка: ") + QString::number(people), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Формат:"), m_format);
    form->addRow(QStringLiteral("&Кодировка:"), m_encoding);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Выгрузить..."));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(columns);
    layout->addWidget(m_count);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected only after the combos are filled, as adding the first item already changes the
    // current index. The call to UpdateState below then sets the initial state.
    connect(m_format, &QComboBox::currentIndexChanged, this, &TExportDialog::UpdateState);
    connect(m_forImport, &QRadioButton::toggled, this, &TExportDialog::UpdateState);
    UpdateState();
}

void TExportDialog::UpdateState()
{
    const auto format = ExportList::Format(m_format->currentData().toInt());
    // A vCard holds every field a card has; the encoding is a CSV text's only.
    m_encoding->setEnabled(format == ExportList::Format::Csv);
    const bool columns = format != ExportList::Format::Vcf;
    m_listLayout->setEnabled(columns);
    m_forImport->setEnabled(columns);
    m_fields->setEnabled(columns && !m_forImport->isChecked());
}

// Reads disabled controls as well: ticked fields are returned in Extra even with ForImport set or
// vCard chosen, and an encoding even for a workbook. The caller has to judge them by Format and
// ForImport.
TExportChoice TExportDialog::Choice() const
{
    TExportChoice choice;
    choice.Format = ExportList::Format(m_format->currentData().toInt());
    choice.Encoding = ExportList::Encoding(m_encoding->currentData().toInt());
    choice.ForImport = m_forImport->isChecked();
    for (int i = 0; i < m_fields->count(); ++i)
        if (m_fields->item(i)->checkState() == Qt::Checked)
            choice.Extra << m_fields->item(i)->data(Qt::UserRole).toInt();
    return choice;
}

// Puts an earlier choice back into the controls. A field in Extra that the list now shows has no
// item here, so it is passed over and a later Choice does not return it. Ticks not in Extra are
// cleared.
void TExportDialog::SetChoice(const TExportChoice& choice)
{
    m_format->setCurrentIndex(m_format->findData(int(choice.Format)));
    m_encoding->setCurrentIndex(m_encoding->findData(int(choice.Encoding)));
    (choice.ForImport ? m_forImport : m_listLayout)->setChecked(true);
    for (int i = 0; i < m_fields->count(); ++i)
        m_fields->item(i)->setCheckState(choice.Extra.contains(m_fields->item(i)->data(Qt::UserRole).toInt())
                                             ? Qt::Checked
                                             : Qt::Unchecked);
    UpdateState();
}
