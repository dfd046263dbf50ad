/*
 * Lets the user tick which buttons of a speed bar are visible. Choosing a section runs
 * ListSectionsChange(), which refills the button list from the bar; ticking an item runs
 * ListButtonsChange(), which shows or hides the matching button. Items are matched to sections and
 * buttons by row alone, so both lists must keep the bar's order.
 */
#include "SpeedBarSetup.h"

#include "SpeedBar.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

TSpeedBarSetup::TSpeedBarSetup(TSpeedBar* bar) : QDialog(bar), m_bar(bar)
{
    setWindowTitle(QStringLiteral("Настройка панели"));
    m_listSections = new QListWidget(this);
    m_listButtons = new QListWidget(this);
    m_listButtons->setIconSize(QSize(16, 16));
    auto* labelSections = new QLabel(QStringLiteral("&Разделы:"), this);
    labelSections->setBuddy(m_listSections);
    auto* labelButtons = new QLabel(QStringLiteral("&Кнопки:"), this);
    labelButtons->setBuddy(m_listButtons);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(labelSections, 0, 0);
    layout->addWidget(labelButtons, 0, 1);
    layout->addWidget(m_listSections, 1, 0);
    layout->addWidget(m_listButtons, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);

    for (const TSpeedBar::Section& section : bar->Sections())
        m_listSections->addItem(section.Caption);
    // Connected before the first row is selected below, since that selection is what fills the
    // button list.
    connect(m_listSections, &QListWidget::currentRowChanged, this,
            &TSpeedBarSetup::ListSectionsChange);
    connect(m_listButtons, &QListWidget::itemChanged, this, &TSpeedBarSetup::ListButtonsChange);
    if (m_listSections->count() > 0)
        m_listSections->setCurrentRow(0);
}

void TSpeedBarSetup::ListSectionsChange(int row)
{
    // Setting an item's flags or tick emits itemChanged. Without this guard setFlags() would
    // report a still unticked item, and ListButtonsChange() would hide the button before its state
    // is read.
    m_filling = true;
    m_listButtons->clear();
    if (row >= 0 && row < m_bar->Sections().size()) {
        for (QToolButton* button : m_bar->Sections()[row].Buttons) {
            auto* item = new QListWidgetItem(button->icon(), button->text(), m_listButtons);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // isHidden() tells the button's own state; isVisible() would also be false whenever
            // the bar itself is not on screen.
            item->setCheckState(button->isHidden() ? Qt::Unchecked : Qt::Checked);
        }
    }
    m_filling = false;
}

void TSpeedBarSetup::ListButtonsChange(QListWidgetItem* item)
{
    const int section = m_listSections->currentRow();
    // No section is current while the list has no selection, and the row then is -1.
    if (m_filling || section < 0 || section >= m_bar->Sections().size())
        return;
    const auto& buttons = m_bar->Sections()[section].Buttons;
    const int row = m_listButtons->row(item);
    if (row >= 0 && row < buttons.size())
        buttons[row]->setVisible(item->checkState() == Qt::Checked);
}
