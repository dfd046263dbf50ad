/*
 * Paints the grid's title row and its indicator column as two QHeaderView subclasses that take
 * sizes, colours and state from the grid each time they paint. Both pass a section through CellOf,
 * which draws the grid lines and returns the rest for the raised or sunken cell. In the title row
 * a mouse press records the held section in m_down, painting shows that section sunken, and the
 * release clears it. A title's logical index is used directly as an index into the grid's
 * Columns().
 */
#include "GridHeaders.h"

#include "GridPaint.h"
#include "NvDBGrid.h"

#include <QMouseEvent>
#include <QPainter>

using namespace GridPaint;

namespace {
// The cell of a section and the grid lines right and below it.
QRect CellOf(const TNvDBGrid* grid, QPainter& painter, const QRect& rect)
{
    // The size hints below add the line width that is taken off here: with a line of 1, a section
    // of 80 by 20 leaves a cell of 79 by 19.
    const int line = grid->GridLineWidth();
    if (line > 0) {
        painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), grid->GridLineColor());
        painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), grid->GridLineColor());
    }
    return rect.adjusted(0, 0, -line, -line);
}
} // namespace

TTitleHeader::TTitleHeader(TNvDBGrid* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
    // Lets sections become far narrower than the style's own minimum.
    setMinimumSectionSize(1);
    setHighlightSections(false);
    // Dragging titles would change only the header's visual order and leave the column list as it
    // was.
    setSectionsMovable(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QSize TTitleHeader::sizeHint() const
{
    return {length(), m_grid->TitleRowHeight() + m_grid->GridLineWidth()};
}

void TTitleHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The header may still have sections that the column list no longer holds, and operator[]
    // would throw for them.
    if (logicalIndex < 0 || logicalIndex >= m_grid->Columns().Count())
        return;
    const TColumn& column = m_grid->Columns()[logicalIndex];
    painter->save();
    const QRect cell = CellOf(m_grid, *painter, rect);
    // A title looks pressed for one of two reasons: the grid reports it as pressed in the tbFix
    // style, or the mouse holds it down now.
    const bool pressed = (m_grid->TitleBtnStyle() == TNvDBGrid::TTitleBtnStyle::tbFix &&
                          m_grid->TitlePressed(logicalIndex)) ||
                         m_down == logicalIndex;
    const Edge edge = pressed ? Edge::Sunken : Edge::RaisedInner;
    DrawEdge(*painter, palette(), cell, edge, Bottom | Left);
    DrawEdge(*painter, palette(), cell, edge, Top | Right);
    const QColor color = column.Title().Color().isValid() ? column.Title().Color()
                                                          : m_grid->FixedColor();
    // Inset by one pixel on each side so that the fill keeps the edge drawn just before.
    painter->fillRect(cell.adjusted(1, 1, -1, -1), color);

    // A column's own title font counts only in a customised list. Otherwise TitlesFont applies
    // with MultiCaption, and TitleFont without it.
    QFont font = m_grid->TitleFont();
    if (m_grid->Columns().GetState() == TDBGridColumns::State::Customized &&
        column.Title().FontAssigned())
        font = column.Title().Font();
    else if (m_grid->MultiCaption())
        font = m_grid->TitlesFont();
    painter->setFont(font);
    painter->setPen(palette().color(QPalette::ButtonText));
    const QString& caption = column.Title().Caption();
    if (!caption.isEmpty()) {
        // The caption moves one pixel right and down with the sunken edge, as on a pushed button.
        const QRect textRect = pressed ? cell.translated(1, 1) : cell;
        DrawCellText(*painter, textRect, 1, 1, m_grid->DrawingEllipse() && !m_grid->MultiCaption(),
                     column.Title().Alignment(), caption);
    }
    painter->restore();
}

void TTitleHeader::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, so resizing and its own click handling work whether or not the
    // titles are buttons.
    QHeaderView::mousePressEvent(event);
    // A press on a title (not on the edge between two) holds it down while the titles are
    // buttons.
    if (event->button() != Qt::LeftButton || !m_grid->TitleButtons())
        return;
    const int x = event->position().toPoint().x();
    const int section = logicalIndexAt(x);
    if (section < 0)
        return;
    const int left = sectionViewportPosition(section);
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    // Only sections the user can resize have edges. For a section at 100 that is 80 wide, with a
    // grip of 4, x from 100 to 103 and from 176 to 179 belongs to resizing, and the rest presses
    // the title.
    const bool onEdge = sectionResizeMode(section) == QHeaderView::Interactive &&
                        (x < left + grip || x >= left + sectionSize(section) - grip);
    if (!onEdge) {
        m_down = section;
        viewport()->update();
    }
}

void TTitleHeader::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasDown = m_down >= 0;
    // Cleared before the base class handles the release, because that can emit sectionClicked, and
    // its receivers should already find DownSection() at -1.
    m_down = -1;
    QHeaderView::mouseReleaseEvent(event);
    if (wasDown)
        viewport()->update();
}

// --- Indicator --------------------------------------------------------------------------------

TIndicatorHeader::TIndicatorHeader(TNvDBGrid* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
{
    setMinimumSectionSize(1);
    setHighlightSections(false);
    // Row heights come from the grid, so the user cannot drag them here.
    setSectionResizeMode(QHeaderView::Fixed);
}

QSize TIndicatorHeader::sizeHint() const
{
    return {TNvDBGrid::IndicatorWidth + m_grid->GridLineWidth(), length()};
}

void TIndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    const QRect cell = CellOf(m_grid, *painter, rect);
    painter->fillRect(cell, m_grid->FixedColor());
    DrawEdge(*painter, palette(), cell, Edge::RaisedInner, All);
    if (m_grid->currentIndex().isValid() && m_grid->currentIndex().row() == logicalIndex) {
        // The arrow at the current record.
        const int cx = cell.left() + cell.width() / 2 - 1;
        // The three points form a triangle pointing right, 4 pixels wide and 8 high, around the
        // middle of the cell. Antialiasing is off to keep so small a shape sharp.
        const int cy = cell.top() + cell.height() / 2;
        const QPoint arrow[] = {{cx - 1, cy - 4}, {cx + 3, cy}, {cx - 1, cy + 4}};
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        painter->drawPolygon(arrow, 3);
    }
    painter->restore();
}
