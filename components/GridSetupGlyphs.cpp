/*
 * Paints the toolbar's icons at run time, so no image files are needed. Each public function hands
 * a drawing routine to Glyph, directly or through Letter or Lines, and gets back a finished icon;
 * the two column icons build on the picture Table paints first. Nothing is cached, so a call
 * paints anew, and as QPixmap is used, the GUI application object must exist before the first
 * call.
 */
#include "GridSetupGlyphs.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <functional>

namespace {
// Colours of the 16-colour palette the glyphs keep to.
const QColor Black(0, 0, 0);
const QColor Navy(0, 0, 128);
const QColor Gray(128, 128, 128);
const QColor Silver(192, 192, 192);
const QColor White(255, 255, 255);
const QColor Yellow(255, 255, 0);
const QColor Red(255, 0, 0);
const QColor Teal(0, 128, 128);

// draw runs to its end before this returns, so callers may pass lambdas that capture their
// arguments by reference.
QIcon Glyph(const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    draw(painter);
    // The painter has to release the pixmap before the icon takes its copy.
    painter.end();
    return QIcon(pixmap);
}

QIcon Letter(const QString& letter, bool bold, bool italic, bool underline)
{
    return Glyph([&](QPainter& p) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        font.setBold(bold);
        font.setItalic(italic);
        p.setFont(font);
        p.setPen(Black);
        // The box covers rows -1 to 13, which lifts the letter and leaves row 14 free for the
        // underline bar.
        p.drawText(QRect(0, -1, 16, 15), Qt::AlignCenter, letter);
        if (underline)
            p.fillRect(QRect(3, 14, 10, 1), Black);
    });
}

// Five text lines of alternating length, placed by align.
QIcon Lines(Qt::Alignment align)
{
    return Glyph([align](QPainter& p) {
        for (int i = 0; i < 5; ++i) {
            // Long lines are 12 pixels and short ones 8: centred they start at 2 and 4,
            // right-aligned at 2 and 6, so only the short ones move.
            const int length = i % 2 ? 8 : 12;
            int left = 2;
            if (align == Qt::AlignHCenter)
                left = 8 - length / 2;
            else if (align == Qt::AlignRight)
                left = 14 - length;
            p.fillRect(QRect(left, 2 + i * 3, length, 1), Black);
            p.fillRect(QRect(left, 3 + i * 3, length, 1), Gray);
        }
    });
}

// A small table: a frame, a title band and grid lines.
void Table(QPainter& p, const QColor& title)
{
    p.fillRect(QRect(1, 2, 14, 12), White);
    p.fillRect(QRect(2, 3, 12, 3), title);
    p.setPen(Gray);
    for (int y : {8, 11})
        p.drawLine(2, y, 13, y);
    for (int x : {5, 10})
        p.drawLine(x, 6, x, 13);
    p.setPen(Black);
    // With a one-pixel pen drawRect covers 14 x 12 pixels, exactly the edge of the white area. It
    // comes last, over the ends of the grid lines.
    p.drawRect(1, 2, 13, 11);
}
} // namespace

namespace GridSetupGlyphs {

QIcon Bold()
{
    return Letter(QStringLiteral("Ж"), true, false, false);
}

QIcon Italic()
{
    return Letter(QStringLiteral("К"), false, true, false);
}

QIcon Underline()
{
    return Letter(QStringLiteral("Ч"), false, false, true);
}

QIcon AlignLeft()
{
    return Lines(Qt::AlignLeft);
}

QIcon AlignCenter()
{
    return Lines(Qt::AlignHCenter);
}

QIcon AlignRight()
{
    return Lines(Qt::AlignRight);
}

QIcon ColumnChooser()
{
    return Glyph([](QPainter& p) {
        Table(p, Navy);
        // The chosen column stands out.
        p.fillRect(QRect(6, 6, 4, 7), Yellow);
        p.setPen(Teal);
        p.drawLine(7, 9, 8, 9);
        p.drawLine(7, 12, 8, 12);
    });
}

QIcon ColumnCaption()
{
    return Glyph([](QPainter& p) {
        Table(p, Silver);
        // A pencil writing into the title band.
        p.setPen(Red);
        // Six two-pixel steps climb from (8, 7) to (13, 2) and form the slanted shaft; the points
        // below add its upper end and its tip.
        for (int i = 0; i < 6; ++i)
            p.drawLine(8 + i, 7 - i, 9 + i, 7 - i);
        p.setPen(Yellow);
        p.drawPoint(14, 1);
        p.setPen(Black);
        p.drawPoint(7, 8);
        p.drawLine(3, 4, 6, 4);
    });
}

} // namespace GridSetupGlyphs
