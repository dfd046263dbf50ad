/*
 * Lets the user sort entries between two list widgets and put the first list in order. The widgets
 * themselves hold the state: callers fill them with SetList1 and SetList2, run Execute and read
 * the outcome back with List1 and List2. A move takes the item out of one widget and hands the
 * same item to the other, so text and value travel together. Moves by button or double click end
 * in UpdateButtons, which derives from the lists which buttons may be pressed.
 */
#include "DualListDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Reads the rows from top to bottom, so the result carries the order the user left, dragging
// included; the value comes back from Qt::UserRole, where Fill put it.
QList<TDualListDialog::Entry> EntriesOf(const QListWidget* list)
{
    QList<TDualListDialog::Entry> entries;
    for (int i = 0; i < list->count(); ++i)
        entries.append({list->item(i)->text(), list->item(i)->data(Qt::UserRole)});
    return entries;
}

void Fill(QListWidget* list, const QList<TDualListDialog::Entry>& entries)
{
    list->clear();
    for (const auto& entry : entries) {
        auto* item = new QListWidgetItem(entry.Text, list);
        item->setData(Qt::UserRole, entry.Value);
    }
}

QPushButton* SmallButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFixedWidth(32);
    // Push buttons in a dialog are auto-default, and Enter on a focused one would move entries;
    // without that, Enter goes to the default button, OK.
    button->setAutoDefault(false);
    return button;
}
} // namespace

TDualListDialog::TDualListDialog(QWidget* parent) : QDialog(parent)
{
    m_label1 = new QLabel(this);
    m_label2 = new QLabel(this);
    m_list1 = new QListWidget(this);
    m_list2 = new QListWidget(this);
    m_label1->setBuddy(m_list1);
    m_label2->setBuddy(m_list2);
    for (QListWidget* list : {m_list1, m_list2}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The order of the rows is part of the result, so the lists must not sort themselves.
        list->setSortingEnabled(false);
    }
    // The shown list is put in order by dragging its entries as well.
    m_list1->setDragDropMode(QAbstractItemView::InternalMove);

    m_btnExclude = SmallButton(QStringLiteral(">"), this);
    m_btnExcludeAll = SmallButton(QStringLiteral(">>"), this);
    m_btnInclude = SmallButton(QStringLiteral("<"), this);
    m_btnIncludeAll = SmallButton(QStringLiteral("<<"), this);
    m_btnUp = SmallButton(QStringLiteral("↑"), this);
    m_btnDown = SmallButton(QStringLiteral("↓"), this);
    m_btnUp->setToolTip(QStringLiteral("Выше"));
    m_btnDown->setToolTip(QStringLiteral("Ниже"));

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    for (QPushButton* b : {m_btnExclude, m_btnExcludeAll, m_btnInclude, m_btnIncludeAll})
        middle->addWidget(b);
    middle->addSpacing(12);
    middle->addWidget(m_btnUp);
    middle->addWidget(m_btnDown);
    middle->addStretch(1);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_label1, 0, 0);
    layout->addWidget(m_label2, 0, 2);
    layout->addWidget(m_list1, 1, 0);
    layout->addLayout(middle, 1, 1);
    layout->addWidget(m_list2, 1, 2);
    layout->addWidget(buttons, 2, 0, 1, 3);
    resize(420, 300);

    connect(m_btnExclude, &QPushButton::clicked, this, &TDualListDialog::BtnExcludeClick);
    connect(m_btnExcludeAll, &QPushButton::clicked, this, &TDualListDialog::BtnExcludeAllClick);
    connect(m_btnInclude, &QPushButton::clicked, this, &TDualListDialog::BtnIncludeClick);
    connect(m_btnIncludeAll, &QPushButton::clicked, this, &TDualListDialog::BtnIncludeAllClick);
    connect(m_btnUp, &QPushButton::clicked, this, &TDualListDialog::BtnUpClick);
    connect(m_btnDown, &QPushButton::clicked, this, &TDualListDialog::BtnDownClick);
    connect(m_list1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { MoveToList2(m_list1->row(item)); });
    connect(m_list2, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { MoveToList1(m_list2->row(item)); });
    connect(m_list1, &QListWidget::itemSelectionChanged, this, &TDualListDialog::UpdateButtons);
    connect(m_list2, &QListWidget::itemSelectionChanged, this, &TDualListDialog::UpdateButtons);
    connect(m_list1, &QListWidget::currentRowChanged, this, &TDualListDialog::UpdateButtons);
    UpdateButtons();
}

void TDualListDialog::SetLabel1Caption(const QString& caption)
{
    m_label1->setText(caption);
}

void TDualListDialog::SetLabel2Caption(const QString& caption)
{
    m_label2->setText(caption);
}

QString TDualListDialog::Label1Caption() const
{
    return m_label1->text();
}

QString TDualListDialog::Label2Caption() const
{
    return m_label2->text();
}

void TDualListDialog::SetList1(const QList<Entry>& entries)
{
    Fill(m_list1, entries);
    UpdateButtons();
}

void TDualListDialog::SetList2(const QList<Entry>& entries)
{
    Fill(m_list2, entries);
    UpdateButtons();
}

QList<TDualListDialog::Entry> TDualListDialog::List1() const
{
    return EntriesOf(m_list1);
}

QList<TDualListDialog::Entry> TDualListDialog::List2() const
{
    return EntriesOf(m_list2);
}

// Appends the entry to the end of the second list. takeItem gives up ownership and addItem passes
// it on, so nothing may return between them; a row out of range yields null and moves nothing.
void TDualListDialog::MoveToList2(int row)
{
    if (QListWidgetItem* item = m_list1->takeItem(row))
        m_list2->addItem(item);
    UpdateButtons();
}

void TDualListDialog::MoveToList1(int row)
{
    if (QListWidgetItem* item = m_list2->takeItem(row))
        m_list1->addItem(item);
    UpdateButtons();
}

// Here to is the row the entry has afterwards, counted with the entry already taken out: moving
// row 0 of A, B, C to 2 leaves B, C, inserts at 2 and gives B, C, A. Rows outside the list are
// ignored; the arrow handlers rely on this at either end and when no row is current.
void TDualListDialog::MoveInList1(int row, int to)
{
    if (row < 0 || row >= m_list1->count() || to < 0 || to >= m_list1->count() || row == to)
        return;
    QListWidgetItem* item = m_list1->takeItem(row);
    m_list1->insertItem(to, item);
    // The entry stays current, so pressing an arrow again moves the same one further.
    m_list1->setCurrentItem(item);
    UpdateButtons();
}

// Cancelling does not undo moves: the lists keep what the user did, so the caller should take them
// over only after true.
bool TDualListDialog::Execute()
{
    return exec() == QDialog::Accepted;
}

void TDualListDialog::BtnExcludeClick()
{
    QList<QListWidgetItem*> moved;
    // Going from the bottom keeps the rows still to be visited valid, and prepend restores their
    // order: with rows 1 and 3 of A, B, C, D selected, D is taken first, then B, and B, D is
    // appended.
    for (int row = m_list1->count() - 1; row >= 0; --row)
        if (m_list1->item(row)->isSelected())
            moved.prepend(m_list1->takeItem(row));
    for (QListWidgetItem* item : moved)
        m_list2->addItem(item);
    UpdateButtons();
}

void TDualListDialog::BtnExcludeAllClick()
{
    while (m_list1->count() > 0)
        m_list2->addItem(m_list1->takeItem(0));
    UpdateButtons();
}

void TDualListDialog::BtnIncludeClick()
{
    QList<QListWidgetItem*> moved;
    for (int row = m_list2->count() - 1; row >= 0; --row)
        if (m_list2->item(row)->isSelected())
            moved.prepend(m_list2->takeItem(row));
    for (QListWidgetItem* item : moved)
        m_list1->addItem(item);
    UpdateButtons();
}

void TDualListDialog::BtnIncludeAllClick()
{
    while (m_list2->count() > 0)
        m_list1->addItem(m_list2->takeItem(0));
    UpdateButtons();
}

void TDualListDialog::BtnUpClick()
{
    const int row = m_list1->currentRow();
    MoveInList1(row, row - 1);
}

void TDualListDialog::BtnDownClick()
{
    const int row = m_list1->currentRow();
    MoveInList1(row, row + 1);
}

// Called directly after changes of content as well as by signals, since a count can change while
// the selection and the current row do not. With three entries and row 2 current, up is enabled
// and down is not; row -1 disables both.
void TDualListDialog::UpdateButtons()
{
    m_btnExclude->setEnabled(!m_list1->selectedItems().isEmpty());
    m_btnExcludeAll->setEnabled(m_list1->count() > 0);
    m_btnInclude->setEnabled(!m_list2->selectedItems().isEmpty());
    m_btnIncludeAll->setEnabled(m_list2->count() > 0);
    const int row = m_list1->currentRow();
    m_btnUp->setEnabled(row > 0);
    m_btnDown->setEnabled(row >= 0 && row < m_list1->count() - 1);
}
