/*
 * Draws 3D edges, cell texts and focus rectangles with QPainter. DrawEdge builds its frames from
 * one-pixel lines in palette colours. The two text routines reduce the alignment to left, right or
 * centre, fall back to left when a text is too wide, and clip what they draw. The four public
 * drawing routines wrap their changes in save and restore, so the caller gets its pen, clip and
 * render hints back.
 */
#include "GridPaint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace GridPaint {

namespace {
void Frame(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight, int sides)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    p.setPen(topLeft);
    if (sides & Left)
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    if (sides & Top)
        p.drawLine(r.left(), r.top(), r.right(), r.top());
    // The right and bottom lines come second and cover the shared corners: with all four sides,
    // the top-right and bottom-left pixels end in this colour.
    p.setPen(bottomRight);
    if (sides & Right)
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    if (sides & Bottom)
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

Qt::Alignment Horizontal(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return Qt::AlignRight;
    if (a & Qt::AlignHCenter)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}
} // namespace

void DrawEdge(QPainter& painter, const QPalette& pal, const QRect& rect, Edge edge, int sides)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor light = pal.color(QPalette::Light);
    const QColor midlight = pal.color(QPalette::Midlight);
    const QColor dark = pal.color(QPalette::Dark);
    const QColor shadow = pal.color(QPalette::Shadow);
    switch (edge) {
    case Edge::RaisedInner:
        Frame(painter, rect, light, dark, sides);
        break;
    case Edge::SunkenInner:
        Frame(painter, rect, shadow, midlight, sides);
        break;
    case Edge::Raised:
        // Full edges are two nested frames. A rect 2 pixels wide leaves the inner one with width
        // 0, which Frame skips.
        Frame(painter, rect, midlight, shadow, sides);
        Frame(painter, rect.adjusted(1, 1, -1, -1), light, dark, sides);
        break;
    case Edge::Sunken:
        Frame(painter, rect, dark, light, sides);
        Frame(painter, rect.adjusted(1, 1, -1, -1), shadow, midlight, sides);
        break;
    }
    painter.restore();
}

QString ClipText(const QString& text, int width, const QFontMetrics& metrics)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    // "abcdef" is tried as "abcd...", then "abc...", and so on. The loop ends when nothing is
    // kept, so the result can be "..." alone even where that is wider than width.
    QString kept = text.left(std::max<qsizetype>(0, text.size() - 2));
    QString shown = kept + dots;
    while (!kept.isEmpty() && metrics.horizontalAdvance(shown) > width) {
        kept.chop(1);
        shown = kept + dots;
    }
    return shown;
}

void DrawCellText(QPainter& painter, const QRect& rect, int left, int top, bool clip,
                  Qt::Alignment alignment, const QString& text)
{
    if (rect.isEmpty() || text.isEmpty())
        return;
    const QFontMetrics metrics = painter.fontMetrics();
    QString shown = text;
    Qt::Alignment align = Horizontal(alignment);
    // Right-aligned or centred, an overlong word would lose its beginning to the clip.
    if (!text.contains(u' ') && metrics.horizontalAdvance(text) > rect.width())
        align = Qt::AlignLeft;
    if (clip)
        shown = ClipText(shown, rect.width(), metrics);
    // QRect's right edge is inclusive: a rect from 0 with width 100 ends at 99, so a left margin
    // of 2 gives 2 to 98, 97 pixels.
    const QRect inner(QPoint(rect.left() + left, rect.top() + top),
                      QPoint(rect.right() - 1, rect.bottom() - 1));
    painter.save();
    painter.setClipRect(inner, Qt::IntersectClip);
    painter.drawText(inner, int(align | Qt::AlignTop) | Qt::TextWordWrap | Qt::TextExpandTabs,
                     shown);
    painter.restore();
}

void DrawCellLine(QPainter& painter, const QRect& rect, int left, int top,
                  Qt::Alignment alignment, const QString& text)
{
    if (rect.isEmpty() || text.isEmpty())
        return;
    const QRect inner(QPoint(rect.left() + left, rect.top() + top),
                      QPoint(rect.right() - 1, rect.bottom() - 1));
    Qt::Alignment align = Horizontal(alignment);
    if (painter.fontMetrics().horizontalAdvance(text) > inner.width())
        align = Qt::AlignLeft;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    // An unbounded width keeps Qt from eliding or wrapping; the clip does the cutting.
    QRect line = inner;
    // Right and centred texts keep inner, because they fit and need its real right edge to align
    // to.
    if (align == Qt::AlignLeft)
        line.setRight(inner.left() + 100000);
    painter.drawText(line, int(align | Qt::AlignTop) | Qt::TextSingleLine | Qt::TextExpandTabs,
                     text);
    painter.restore();
}

void DrawFocusRect(QPainter& painter, const QRect& rect, const QColor& color)
{
    if (rect.width() < 2 || rect.height() < 2)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(color, 1, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the rect's width and height, hence
    // the -1.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace GridPaint
