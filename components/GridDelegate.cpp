/*
 * Paints a cell in layers: the state and colours are settled first, then background and text, and
 * after that an icon, the "..." mark or the search line's bold text may cover what is already
 * there. The grid supplies the columns, options and palette, and its optional callbacks can change
 * the state, the colours and the icon along the way. Later layers repaint with the same local
 * background, font and fontColor, so a callback's choices carry through to the end. When an editor
 * is filled, the same class also reports the cell's place and text to the grid's owner.
 */
#include "GridDelegate.h"

#include "GridPaint.h"
#include "MemData.h"
#include "NvDBGrid.h"

#include <QPainter>

using namespace GridPaint;

TGridDelegate::TGridDelegate(TNvDBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QSize TGridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Rows and columns have fixed sizes; nothing is measured per cell.
    const TDBGridColumns& columns = m_grid->Columns();
    // A model column beyond the list gets 64, the width a new TColumn starts with.
    const int width = index.column() < columns.Count() ? columns[index.column()].Width() : 64;
    return {width, m_grid->DefaultRowHeight()};
}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
{
    const int col = index.column();
    const int row = index.row();
    // The model can ask for a column that the list does not hold; operator[] would throw for it.
    if (col >= m_grid->Columns().Count())
        return;
    const TColumn& column = m_grid->Columns()[col];
    const TField* field = m_grid->ColumnField(col);
    const QRect rect = option.rect;
    const QPalette& pal = m_grid->palette();
    const QString text = index.data(Qt::DisplayRole).toString();

    TGridDrawState state = m_grid->CellState(row, col);
    // Runs before highlight is worked out, so a change the callback makes to Selected or Fixed
    // decides how the cell is drawn below.
    if (m_grid->OnGetCellState)
        m_grid->OnGetCellState(column, state);

    painter->save();
    QFont font = column.FontAssigned() ? column.Font() : m_grid->font();
    QColor background = column.Color().isValid() ? column.Color() : pal.color(QPalette::Base);
    QColor fontColor = column.FontColor().isValid() ? column.FontColor() : pal.color(QPalette::Text);
    // Without dgAlwaysShowSelection the selection is shown only while the grid has the focus.
    // Fixed cells are not highlighted.
    const bool highlight =
        state.Selected && !state.Fixed &&
        (m_grid->Options().testFlag(TNvDBGrid::dgAlwaysShowSelection) || m_grid->hasFocus());

    if (state.Fixed) {
        background = m_grid->FixedColor();
        painter->fillRect(rect, background);
        DrawEdge(*painter, pal, rect, Edge::SunkenInner, All);
        painter->setFont(font);
        painter->setPen(pal.color(QPalette::ButtonText));
        DrawCellText(*painter, rect, 2, 2, m_grid->DrawingEllipse(), column.Alignment(), text);
    } else {
        if (highlight) {
            background = pal.color(QPalette::Highlight);
            fontColor = pal.color(QPalette::HighlightedText);
        }
        if (m_grid->OnGetCellParams) {
            // The callback gets the colours with the highlight already applied, so it can override
            // that too. Its results are copied back into the locals because the icon, the mark and
            // the bold text use them again. Fixed cells do not reach this callback.
            TCellParams params{column, col, row, field, highlight, font, background, fontColor};
            m_grid->OnGetCellParams(params);
            font = params.Font;
            background = params.Background;
            fontColor = params.FontColor;
        }
        painter->fillRect(rect, background);
        painter->setFont(font);
        painter->setPen(fontColor);
        if (m_grid->MultiLineRows())
            DrawCellText(*painter, rect, 2, 2, false, column.Alignment(), text);
        else
            DrawCellLine(*painter, rect, 2, 2, column.Alignment(), text);
    }

    // Stays -1, meaning no icon, unless the callback sets it.
    int icon = -1;
    if (m_grid->OnGetIconIndex)
        m_grid->OnGetIconIndex(column, row, icon);
    if (icon >= 0) {
        // An icon replaces the text drawn above. An index past the end of the image list still
        // wipes the cell and leaves it blank.
        painter->fillRect(rect, background);
        const QList<QPixmap>& images = m_grid->ImageList();
        if (icon < images.size()) {
            const QPixmap& image = images[icon];
            const QSize size = image.deviceIndependentSize().toSize();
            // Centres the image: 16 pixels in a cell 64 wide start 24 from the left. An image
            // larger than the cell starts at its left or top edge, and the clip cuts the rest.
            const int x = rect.left() + std::max(0, (rect.width() - size.width()) / 2);
            const int y = rect.top() + std::max(0, (rect.height() - size.height()) / 2);
            painter->setClipRect(rect);
            painter->drawPixmap(x, y, image);
        }
        if (state.Focused)
            DrawFocusRect(*painter, rect, fontColor);
        painter->restore();
        return;
    }

    // The "..." at the right end marks a text that the cell cuts.
    const QFontMetrics metrics(font);
    if (!state.Fixed && field && m_grid->DrawingEllipse() &&
        metrics.horizontalAdvance(text) > rect.width()) {
        const QString dots = QStringLiteral("...");
        const int dotsWidth = metrics.horizontalAdvance(dots);
        // A cell too narrow for the dots keeps its plain cut text.
        if (dotsWidth < rect.width() + 2) {
            // QRect::right() is the last pixel inside, hence the + 1. With dots 9 wide in a cell
            // from 100 to 163, the mark starts at 153 and covers 11 pixels up to the cell's end.
            // It is filled first so that the text beneath does not show through.
            const QRect mark(rect.right() + 1 - (dotsWidth + 2), rect.top(), dotsWidth + 2,
                             rect.height());
            painter->fillRect(mark.intersected(rect), background);
            painter->setClipRect(rect);
            painter->drawText(QRect(mark.left() + 1, rect.top() + 2, dotsWidth + 1, rect.height()),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, dots);
        }
    }

    // While the search line is open the current row stands out in bold.
    if (m_grid->SearchOpen() && m_grid->currentIndex().row() == row) {
        QFont bold = font;
        bold.setBold(true);
        const bool current = m_grid->currentIndex().column() == col;
        if (!m_grid->Options().testFlag(TNvDBGrid::dgRowSelect) &&
            !(current && m_grid->Options().testFlag(TNvDBGrid::dgAlwaysShowSelection)))
            fontColor = pal.color(QPalette::Highlight);
        // Lifts the clip that the mark may have set. The cell is then filled again because the
        // bold text would otherwise lie over the normal text and the dots.
        painter->setClipping(false);
        painter->fillRect(rect, background);
        painter->setFont(bold);
        painter->setPen(fontColor);
        DrawCellText(*painter, rect, 2, 2, m_grid->DrawingEllipse(), column.Alignment(), text);
        if (current)
            DrawFocusRect(*painter, rect, fontColor);
    } else if (state.Focused && (state.Fixed || !m_grid->Options().testFlag(TNvDBGrid::dgRowSelect))) {
        DrawFocusRect(*painter, state.Fixed ? rect.adjusted(1, 1, -1, -1) : rect, fontColor);
    }
    painter->restore();
}

void TGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The editor is filled first; the conditions below concern only the callback, which is skipped
    // while the grid is hidden, disabled or cannot take the focus.
    QStyledItemDelegate::setEditorData(editor, index);
    const TField* field = m_grid->ColumnField(index.column());
    if (!field || !m_grid->OnGetEditText || m_grid->focusPolicy() == Qt::NoFocus ||
        !m_grid->isEnabled() || !m_grid->isVisible())
        return;
    QRect rect = m_grid->visualRect(index);
    QWidget* parent = m_grid->parentWidget();
    // visualRect is in viewport coordinates, while the callback gets the cell in those of the
    // grid's parent, or of the grid itself when it has no parent. Only the position is converted;
    // the size stays.
    rect.moveTopLeft(parent ? m_grid->viewport()->mapTo(parent, rect.topLeft())
                            : m_grid->viewport()->mapTo(m_grid, rect.topLeft()));
    m_grid->OnGetEditText(*field, rect, index.data(Qt::DisplayRole).toString());
}
