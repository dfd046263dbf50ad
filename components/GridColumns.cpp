/*
 * Keeps the grid's column list and turns each effective change into a ColumnChange for the grid's
 * handler. A title or column setter stores its value and calls TColumn::Changed, which passes to
 * the owner's Notify; the list's own methods call Notify directly. Between BeginUpdate and
 * EndUpdate, Notify only remembers the strongest change, and the outermost EndUpdate delivers it.
 * Columns live on the heap behind unique_ptr, so a TColumn reference survives additions and moves
 * but not Delete or Clear of that column.
 */
#include "GridColumns.h"

#include <algorithm>
#include <utility>

void TColumnTitle::SetCaption(const QString& caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    m_column->Changed(ColumnChange::Appearance);
}

void TColumnTitle::SetFont(const QFont& font)
{
    // Not compared with the old font as the other setters do: even an equal font has to turn
    // FontAssigned on, which ends the fallback to the grid's title font.
    m_font = font;
    m_fontAssigned = true;
    m_column->Changed(ColumnChange::Appearance);
}

void TColumnTitle::SetColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    m_column->Changed(ColumnChange::Appearance);
}

void TColumnTitle::SetAlignment(Qt::Alignment alignment)
{
    if (m_alignment == alignment)
        return;
    m_alignment = alignment;
    m_column->Changed(ColumnChange::Appearance);
}

void TColumn::SetFieldName(const QString& name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    Changed(ColumnChange::Layout);
}

void TColumn::SetWidth(int width)
{
    // Clamped before the comparison, so -5 on a column of width 0 counts as no change and sends
    // nothing.
    width = std::max(width, 0);
    if (m_width == width)
        return;
    m_width = width;
    Changed(ColumnChange::Width);
}

void TColumn::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    Changed(ColumnChange::Layout);
}

void TColumn::SetFont(const QFont& font)
{
    m_font = font;
    m_fontAssigned = true;
    Changed(ColumnChange::Appearance);
}

void TColumn::SetColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    Changed(ColumnChange::Appearance);
}

void TColumn::SetFontColor(const QColor& color)
{
    if (m_fontColor == color)
        return;
    m_fontColor = color;
    Changed(ColumnChange::Appearance);
}

void TColumn::SetAlignment(Qt::Alignment alignment)
{
    if (m_alignment == alignment)
        return;
    m_alignment = alignment;
    Changed(ColumnChange::Appearance);
}

int TColumn::Index() const
{
    const auto& items = m_owner->m_items;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this)
            return int(i);
    return -1;
}

void TColumn::Changed(ColumnChange change)
{
    m_owner->Notify(change);
}

// --- The list ---------------------------------------------------------------------------------

TColumn& TDBGridColumns::AddDefault(const QString& fieldName, const QString& caption, int width)
{
    // The constructor is private to this friend class, which std::make_unique could not reach. The
    // members are then filled directly, past the setters, so a new column causes one Layout
    // notification. The list's state is left as it is.
    m_items.push_back(std::unique_ptr<TColumn>(new TColumn(this)));
    TColumn& column = *m_items.back();
    column.m_fieldName = fieldName;
    column.m_title.m_caption = caption;
    if (width >= 0)
        column.m_width = width;
    Notify(ColumnChange::Layout);
    return column;
}

TColumn& TDBGridColumns::Add(const QString& fieldName, const QString& caption, int width)
{
    // Set directly instead of through SetState, which would send a second Layout notification.
    m_state = State::Customized;
    return AddDefault(fieldName, caption, width);
}

void TDBGridColumns::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_items.erase(m_items.begin() + index);
    Notify(ColumnChange::Layout);
}

void TDBGridColumns::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    // The target counts positions after the removal, so it is the column's final index: Move(0, 2)
    // on A B C D first leaves B C D and then gives B C A D.
    auto item = std::move(m_items[from]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(item));
    Notify(ColumnChange::Layout);
}

void TDBGridColumns::Clear()
{
    if (m_items.empty())
        return;
    m_items.clear();
    Notify(ColumnChange::Layout);
}

void TDBGridColumns::SetState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Notify(ColumnChange::Layout);
}

int TDBGridColumns::IndexOfField(const QString& fieldName) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[i]->m_fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TDBGridColumns::Notify(ColumnChange change)
{
    if (m_updating) {
        // ColumnChange is declared from strongest to weakest, so the smaller value wins: Width
        // followed by Layout leaves Layout pending, and a later Appearance does not lower it.
        if (!m_pending || int(change) < int(m_pendingChange))
            m_pendingChange = change;
        m_pending = true;
        return;
    }
    if (m_changed)
        m_changed(change);
}

void TDBGridColumns::EndUpdate()
{
    // A call without a matching BeginUpdate is ignored, which keeps the counter from going
    // negative.
    if (m_updating == 0 || --m_updating > 0)
        return;
    // The flag is cleared before the handler runs, so a batch started inside the handler begins
    // with nothing pending.
    if (std::exchange(m_pending, false))
        Notify(m_pendingChange);
}
