/*
 * Paints the client's pictures with QPainter at run time. The helpers start from a transparent
 * canvas and hand back a finished pixmap, which the public functions gather into the grid's list
 * or draw at several sizes for the icon. Pixmaps need a running QGuiApplication, so nothing here
 * may be called before the application object exists.
 */
#include "Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {
QPixmap Canvas(int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap starts with undefined pixels, which would show around the shape without this
    // fill.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap StatusDot(const QColor& fill, bool crossed)
{
    QPixmap pixmap = Canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient shade(QPointF(6, 6), 8);
    shade.setColorAt(0, fill.lighter(160));
    shade.setColorAt(1, fill);
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(shade);
    // The outline spans 2.5 to 13.5, so the dot is centred on (8, 8) and its one-pixel pen covers
    // whole pixels.
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    if (crossed) {
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
    }
    return pixmap;
}

QPixmap RowMark()
{
    QPixmap pixmap = Canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 90, 200));
    QPainterPath arrow;
    arrow.moveTo(4, 3);
    arrow.lineTo(12, 8);
    arrow.lineTo(4, 13);
    arrow.closeSubpath();
    p.drawPath(arrow);
    return pixmap;
}

void DrawHandset(QPainter& p, qreal size, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The path is laid out on a 32-unit grid: size 16 scales it by 0.5, pen width included. The
    // restore below undoes the scale for the caller.
    p.scale(size / 32.0, size / 32.0);
    QPainterPath handset;
    handset.moveTo(7, 4);
    handset.cubicTo(4, 5, 3, 9, 5, 14);
    handset.cubicTo(8, 21, 12, 25, 18, 28);
    handset.cubicTo(23, 30, 27, 28, 28, 25);
    handset.lineTo(23, 20);
    handset.cubicTo(21, 19, 20, 21, 18, 22);
    handset.cubicTo(15, 20, 12, 17, 10, 14);
    handset.cubicTo(11, 12, 13, 11, 12, 9);
    handset.closeSubpath();
    p.setPen(QPen(color.darker(140), 1.2));
    p.setBrush(color);
    p.drawPath(handset);
    p.restore();
}
} // namespace

namespace Icons {

QList<QPixmap> ImageList()
{
    // The order is fixed by the indexes in the header, so inserting a picture shifts the meaning
    // of those after it.
    return {Canvas(16), RowMark(), StatusDot(QColor(150, 150, 150), true),
            StatusDot(QColor(235, 190, 0), false), StatusDot(QColor(20, 170, 40), false)};
}

QPixmap Telephone(int size)
{
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    DrawHandset(p, size, QColor(40, 110, 190));
    return pixmap;
}

QIcon AppIcon()
{
    QIcon icon;
    // Drawing the path anew for each size keeps small icons sharper than shrinking a large one.
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(Telephone(size));
    return icon;
}

} // namespace Icons
