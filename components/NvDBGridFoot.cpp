// The grid's foot area (footers, indicator box, search slots), its layout, and the search line.

#include "GridModel.h"
#include "GridPaint.h"
#include "MemData.h"
#include "NvDBGrid.h"
#include "NvFootArea.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

using namespace GridPaint;

// --- Layout -----------------------------------------------------------------------------------

void TNvDBGrid::updateGeometries()
{
    // The base class places the headers and sets its own scroll range first; LayoutFoot then
    // corrects what depends on the foot, so this order must stay.
    QTableView::updateGeometries();
    // LayoutFoot changes geometries and the scroll range, which can lead back here. A nested call
    // still runs the base layout but not a second LayoutFoot.
    if (m_inLayout || !m_foot)
        return;
    m_inLayout = true;
    LayoutFoot();
    m_inLayout = false;
}

// Splits the grid's height into m_clientRect (column header and rows) and m_footRect, both in grid
// coordinates. Painting, mouse handling, scrolling and the search editor all measure from these
// two rectangles, so they are set before anything else is placed.
void TNvDBGrid::LayoutFoot()
{
    // Qt keeps the viewport the full height and lays the foot area over its bottom; rows
    // below the client rectangle are never scrolled to (AdjustScrollRange, scrollTo).
    const QRect contents = contentsRect();
    const QRect port = viewport()->geometry();
    const int top = contents.top();
    // QRect::bottom() is the last pixel inside, hence the + 1. With contents from 1 and a viewport
    // ending at 400, full is 400; a foot of 60 leaves a client of 340, and the foot starts at 341.
    const int full = port.bottom() + 1 - top;
    const int foot = FootHeight();
    // At least two default rows' height stays for the client. In a very low grid the foot is
    // therefore pushed past the bottom edge instead of covering everything.
    const int client = std::max(full - foot, 2 * DefaultRowHeight());
    m_clientRect = QRect(contents.left(), top, port.right() + 1 - contents.left(), client);
    m_footRect = QRect(m_clientRect.left(), top + client, m_clientRect.width(), foot);
    m_foot->setGeometry(m_footRect);
    m_foot->setVisible(foot > 0);
    if (foot > 0) {
        // The foot and the viewport are siblings that overlap, so the foot must lie on top.
        m_foot->raise();
        // The indicator column ends at the foot area too: the header aligns the last row with
        // its own bottom when scrolled to the end.
        QHeaderView* indicator = verticalHeader();
        QRect geometry = indicator->geometry();
        geometry.setHeight(DataAreaHeight());
        indicator->setGeometry(geometry);
    }
    // Needs the new m_clientRect, from which DataAreaHeight is computed.
    AdjustScrollRange();
    if (m_searchOpen && m_searchEditor)
        m_searchEditor->setGeometry(SearchSlotRect(SelectedIndex()));
    m_foot->update();
}

// The height of the viewport part above the foot, in viewport coordinates. Before the first layout
// m_clientRect is invalid and the whole viewport counts. A viewport from 25 to 400 with a client
// ending at 340 gives 341 - 25 = 316.
int TNvDBGrid::DataAreaHeight() const
{
    const int bottom = m_clientRect.isValid() ? m_clientRect.bottom() + 1 : viewport()->geometry().bottom() + 1;
    return std::clamp(bottom - viewport()->geometry().top(), 0, viewport()->height());
}

// The vertical bar counts rows here, not pixels. A data area of 316 with rows of 20 holds 15 whole
// rows, so 100 records give the range 0 to 85; the base range would let the last rows stay under
// the foot.
void TNvDBGrid::AdjustScrollRange()
{
    if (FootHeight() == 0 || m_model->rowCount() == 0)
        return;
    const int pitch = std::max(1, verticalHeader()->defaultSectionSize());
    const int rows = std::max(1, DataAreaHeight() / pitch);
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(rows);
    bar->setRange(0, std::max(0, m_model->rowCount() - rows));
}

void TNvDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QTableView::scrollTo(index, hint);
    if (!index.isValid() || FootHeight() == 0)
        return;
    const int limit = DataAreaHeight();
    const int y = rowViewportPosition(index.row());
    const int h = rowHeight(index.row());
    // The base class takes the full viewport as visible and may leave the row under the foot. The
    // row then becomes the last whole one: with 15 rows fitting, row 40 sets the bar to 26. A row
    // above the top edge is left to the base class.
    if (y >= 0 && y + h > limit) {
        const int rows = std::max(1, limit / std::max(1, h));
        verticalScrollBar()->setValue(index.row() - rows + 1);
    }
}

void TNvDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // The search slots follow the columns sideways, but the foot is a widget of its own and does
    // not scroll with the viewport. Vertical scrolling changes nothing in it.
    if (dx != 0)
        m_foot->update();
}

void TNvDBGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    update();
    m_foot->update();
}

void TNvDBGrid::FootChanged(bool layout)
{
    // Goes through updateGeometries rather than LayoutFoot directly, so that the guard against
    // nested layouts applies.
    if (layout)
        updateGeometries();
    m_foot->update();
}

// The slot of a column in grid coordinates, below the visible footers. The editor, a child of the
// grid, uses it as it is; PaintFoot shifts it into foot coordinates.
QRect TNvDBGrid::SearchSlotRect(int col) const
{
    const int height = m_incSearch->EffectiveHeight();
    const int top = m_footRect.top() + m_footers->TotalHeight();
    // An invalid column gives a slot of zero width, so callers need not check the index first.
    if (col < 0 || col >= m_columns->Count())
        return {m_footRect.left(), top, 0, height};
    const int left = viewport()->geometry().left() + columnViewportPosition(col);
    return {left, top, (*m_columns)[col].Width(), height};
}

// --- Painting ---------------------------------------------------------------------------------

void TNvDBGrid::PaintFoot(QPainter& painter) const
{
    // The painter's origin is the foot's own corner, while m_footRect and the header geometries
    // are in grid coordinates and must be shifted.
    const QRect area(QPoint(0, 0), m_footRect.size());
    if (area.isEmpty())
        return;
    painter.fillRect(area, palette().color(QPalette::Base));
    if (!m_data)
        return;

    // Footers, top down.
    int y = 0;
    // Hidden footers take no space, so y ends at TotalHeight(), the offset at which SearchSlotRect
    // and FootMousePress expect the search line.
    for (int i = 0; i < m_footers->Count(); ++i) {
        const TNvSFooter& footer = (*m_footers)[i];
        if (!footer.Visible())
            continue;
        const QRect band(0, y, area.width(), footer.Height());
        painter.fillRect(band, footer.Color());
        painter.setFont(footer.Font());
        painter.setPen(footer.FontColor());
        DrawCellText(painter, band, 2, 2, m_drawingEllipse, footer.Alignment(), footer.Caption());
        y += footer.Height();
    }

    const int lineHeight = m_incSearch->EffectiveHeight();
    if (lineHeight == 0)
        return;
    const QRect line(0, y, area.width(), lineHeight);
    const int dx = -m_footRect.left(); // grid to foot coordinates

    // The indicator box under the indicator column.
    if (m_options.testFlag(dgIndicator) && !verticalHeader()->isHidden()) {
        const QRect header = verticalHeader()->geometry();
        QRect box(QPoint(header.left() + dx - 1, line.top()),
                  QPoint(header.right() + dx - GridLineWidth(), line.bottom()));
        painter.fillRect(box, FixedColor());
        DrawEdge(painter, palette(), box, Edge::RaisedInner, Bottom);
        DrawEdge(painter, palette(), box, Edge::RaisedInner, BottomRight);
        DrawEdge(painter, palette(), box, Edge::SunkenInner, Top);
        DrawEdge(painter, palette(), box.adjusted(1, 1, -1, -1), Edge::RaisedInner, TopLeft);
    }

    // The search slots: one per visible column, and the top edge of the next one.
    const QRect port = viewport()->geometry();
    // Filled over the full width first, so that the space right of the last column has the line's
    // colour too.
    painter.fillRect(QRect(port.left() + dx, line.top(), port.width(), line.height()),
                     m_incSearch->Color());
    // Starts at the column under the left viewport edge, which may be partly scrolled out;
    // columnAt gives -1 when there is none, and no slot is drawn.
    for (int col = columnAt(0); col >= 0 && col < m_columns->Count(); ++col) {
        if (isColumnHidden(col))
            continue;
        const QRect slot = SearchSlotRect(col).translated(dx, -m_footRect.top());
        // A column at 250 with width 100 does not fit a viewport of 300: it gets only a top edge
        // and ends the loop, as the columns after it are out of view.
        const bool whole = columnViewportPosition(col) + columnWidth(col) <= port.width();
        painter.fillRect(slot, m_incSearch->Color());
        if (!whole) {
            DrawEdge(painter, palette(), slot, Edge::SunkenInner, Top);
            break;
        }
        DrawEdge(painter, palette(), slot, Edge::SunkenInner, BottomRight);
        DrawEdge(painter, palette(), slot, Edge::SunkenInner, TopLeft);
    }
}

void TNvDBGrid::FootMousePress(const QPoint& pos)
{
    const int lineTop = m_footers->TotalHeight();
    const int lineHeight = m_incSearch->EffectiveHeight();
    if (lineHeight == 0 || pos.y() < lineTop || pos.y() >= lineTop + lineHeight)
        return;
    // From foot to grid coordinates, as OpenSearchAt expects.
    const int x = pos.x() + m_footRect.left();
    if (x < viewport()->geometry().left())
        return; // the indicator box
    OpenSearchAt(x);
}

// --- Search line ------------------------------------------------------------------------------

bool TNvDBGrid::OpenSearchAt(int x)
{
    const int col = columnAt(x - viewport()->geometry().left());
    return col >= 0 && OpenSearch(col);
}

// Opens the search editor over the slot of col, with typed as its first text. Returns false when
// the column does not exist or OnShowSearch refuses; a search that was open before is closed even
// in the second case.
bool TNvDBGrid::OpenSearch(int col, const QString& typed)
{
    if (col < 0 || col >= m_columns->Count())
        return false;
    // A click into the line while it is open leaves the old search first, as the focus
    // moving to the grid would.
    if (m_searchOpen)
        CloseSearch();
    bool allow = true;
    if (OnShowSearch)
        OnShowSearch(ColumnField(col), allow);
    if (!allow)
        return false;

    // Created on first use and kept, owned by the grid. The look is set again at each opening
    // because the search line's settings may have changed since.
    if (!m_searchEditor)
        m_searchEditor = new TNvIncEdit(this);
    TNvIncEdit& editor = *m_searchEditor;
    QPalette pal = editor.palette();
    pal.setColor(QPalette::Base, m_incSearch->EditColor());
    editor.setPalette(pal);
    editor.setAutoFillBackground(true);
    editor.setFont(m_incSearch->Font());
    editor.SetCharCase(m_incSearch->CharCase());
    editor.SetDataSource(m_data);

    // LayoutFoot places the open editor by SelectedIndex(), so the selection must move to the
    // searched column.
    SetSelectedIndex(col);
    m_currentColumn = col;
    editor.SetDataField((*m_columns)[col].FieldName());
    editor.setGeometry(SearchSlotRect(col));

    // The record to return to if the search is cancelled. An empty dataset has none; m_hasBookmark
    // tells this, not the value 0.
    m_hasBookmark = m_data && !m_data->IsEmpty();
    m_searchBookmark = m_hasBookmark ? m_data->GetBookmark() : 0;
    editor.SetExitMode(TNvIncEdit::ExitMode::None);
    editor.clear();
    m_searchOpen = true;
    editor.show();
    // Above the foot area, which is a sibling covering the same place.
    editor.raise();
    editor.setFocus(Qt::OtherFocusReason);
    // Only the first character decides whether typed is taken. The letter case is applied here
    // before the text is set: "ab" becomes "AB" under UpperCase.
    if (!typed.isEmpty() && editor.IsValidChar(typed.front())) {
        const TEditCharCase charCase = m_incSearch->CharCase();
        const QString text = charCase == TEditCharCase::UpperCase   ? typed.toUpper()
                             : charCase == TEditCharCase::LowerCase ? typed.toLower()
                                                                    : typed;
        editor.setText(text);
        editor.setCursorPosition(int(text.size()));
    }
    viewport()->update();
    return true;
}

void TNvDBGrid::CloseSearch()
{
    if (!m_searchOpen)
        return;
    // Cleared first, so that a nested call, for example from the focus change when the editor
    // hides, returns at once.
    m_searchOpen = false;
    TNvIncEdit& editor = *m_searchEditor;
    // Only a cancelled search goes back; otherwise the dataset stays on the record found. The
    // bookmark is checked because its record may be gone by now.
    if (m_hasBookmark && m_data && editor.GetExitMode() == TNvIncEdit::ExitMode::Cancel &&
        m_data->BookmarkValid(m_searchBookmark))
        m_data->GotoBookmark(m_searchBookmark);
    m_hasBookmark = false;
    // Asked before hide(), which takes the focus away from the editor.
    const bool hadFocus = editor.hasFocus();
    editor.hide();
    editor.clear();
    editor.SetExitMode(TNvIncEdit::ExitMode::None);
    viewport()->update();
    m_foot->update();
    // The grid takes the focus back unless the user put it somewhere else.
    QWidget* focus = QApplication::focusWidget();
    if (hadFocus || !focus || focus == &editor || focus == this)
        setFocus(Qt::OtherFocusReason);
}

void TNvDBGrid::SearchTextChanged()
{
    clearSelection();
    viewport()->update();
}
