#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QFontMetrics;
class QPainter;
class QPalette;

// The drawing steps the grid's cells, titles and foot area share.
namespace GridPaint {

// The edges of a Windows-style 3D frame, one pixel each, or two for the full edges.
enum class Edge { RaisedInner, SunkenInner, Raised, Sunken };
enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8, TopLeft = Left | Top,
            BottomRight = Right | Bottom, All = Left | Top | Right | Bottom };

void DrawEdge(QPainter& painter, const QPalette& palette, const QRect& rect, Edge edge, int sides);

// The text shortened from its end with "..." until it is at most width wide: first two
// characters give way to "...", then one more each time.
QString ClipText(const QString& text, int width, const QFontMetrics& metrics);

// The cell text drawing: text aligned in rect with the given left and top margins, ending one
// pixel inside rect's right and bottom edges, word-wrapped with tabs expanded. A text without
// a blank that is wider than rect starts at the left whatever the alignment; with clip it is
// first shortened to rect's width. Uses the painter's font and pen.
void DrawCellText(QPainter& painter, const QRect& rect, int left, int top, bool clip,
                  Qt::Alignment alignment, const QString& text);

// The same on one line, as the grid draws its ordinary cells: a text wider than the cell
// cannot wrap, so it starts at the cell's left whatever the alignment and is cut at the right.
void DrawCellLine(QPainter& painter, const QRect& rect, int left, int top,
                  Qt::Alignment alignment, const QString& text);

// A dotted rectangle just inside rect.
void DrawFocusRect(QPainter& painter, const QRect& rect, const QColor& color);

} // namespace GridPaint
