/*
 * Turns a title click into a new sort order and brings the grid's display in line with it. Sort()
 * toggles the column's key in the dataset's semicolon-separated index field names, then
 * UpdatePressed() reads that list back and derives the pressed titles and the footer from it. The
 * dataset's list is the only record of the order, so nothing here can drift from it between
 * clicks.
 */
#include "TitleSort.h"

#include "MemData.h"
#include "NvDBGrid.h"

#include <QGuiApplication>
#include <QHeaderView>

namespace TitleSort {
namespace {

QStringList Items(const QString& list)
{
    QStringList items;
    // Blank items are dropped and spaces trimmed: "NAME; ;TITLE " gives NAME and TITLE.
    for (const QString& item : list.split(u';', Qt::SkipEmptyParts))
        if (const QString trimmed = item.trimmed(); !trimmed.isEmpty())
            items << trimmed;
    return items;
}

// The hourglass while the rows are reordered, restored however the sort ends.
struct TWaitCursor
{
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // The override cursors form a stack, so a copy would restore one time too many.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

QString SortKey(const TField& field)
{
    return field.Name.toUpper();
}

bool HasIndexField(const QString& list, const QString& key)
{
    return Items(list).contains(key.trimmed(), Qt::CaseInsensitive);
}

QString ToggleIndexField(const QString& list, const QString& key)
{
    QStringList items = Items(list);
    const QString wanted = key.trimmed();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].compare(wanted, Qt::CaseInsensitive) == 0) {
            // Toggling NAME in "NAME;TITLE" leaves "TITLE"; toggling it again gives "TITLE;NAME",
            // so the field returns as the last sort key.
            items.removeAt(i);
            return items.join(u';');
        }
    items << wanted;
    return items.join(u';');
}

void Sort(TNvDBGrid& grid, int col)
{
    TMemData* data = grid.DataSource();
    const TField* field = grid.ColumnField(col);
    if (grid.TitleBtnStyle() != TNvDBGrid::TTitleBtnStyle::tbFix || !data ||
        data->FieldCount() == 0 || !field || field->Kind == FieldKind::Calculated) {
        // A refused click leaves the order alone but still resets the titles to match it.
        UpdatePressed(grid);
        return;
    }
    {
        const TWaitCursor wait;
        data->SetIndexFieldNames(ToggleIndexField(data->IndexFieldNames(), SortKey(*field)));
    }
    UpdatePressed(grid);
    grid.viewport()->update();
}

void UpdatePressed(TNvDBGrid& grid)
{
    const TMemData* data = grid.DataSource();
    const QString order = data ? data->IndexFieldNames() : QString();
    for (int c = 0; c < grid.Columns().Count(); ++c) {
        const TField* field = grid.ColumnField(c);
        const bool pressed = field && HasIndexField(order, SortKey(*field));
        // Compared first, so that SetTitlePressed() runs only for columns whose state changes.
        if (grid.TitlePressed(c) != pressed)
            grid.SetTitlePressed(c, pressed);
    }
    const int footer = grid.FooterOrderNum();
    if (footer >= 0 && footer < grid.Footers().Count())
        grid.Footers()[footer].SetCaption(OrderCaption(grid));
}

QString OrderCaption(const TNvDBGrid& grid)
{
    const TMemData* data = grid.DataSource();
    if (!data)
        return {};
    QStringList names;
    for (const QString& item : Items(data->IndexFieldNames())) {
        // An order field without a column is left out of the caption, though the rows are still
        // sorted by it.
        const int col = grid.Columns().IndexOfField(item);
        if (col >= 0)
            names << grid.Columns()[col].Title().Caption();
    }
    return names.isEmpty() ? QString() : QStringLiteral(" Упорядочено по: ") + names.join(QStringLiteral(", "));
}

} // namespace TitleSort
