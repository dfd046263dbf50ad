/*
 * Fills the combo box with colour swatches whose QColor is kept as item data, so reading the
 * selection and looking up a colour both go through that data. The entries below m_standard are
 * permanent; SetColorValue replaces whatever lies beyond them.
 */
#include "ColorComboBox.h"

#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

namespace {
const QRgb StandardColors[] = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128),   qRgb(0, 128, 128), qRgb(128, 128, 128),
    qRgb(192, 192, 192), qRgb(255, 0, 0),     qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255), qRgb(255, 255, 255),
};

QIcon Swatch(const QColor& color)
{
    QPixmap pixmap(24, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(0, 0, 24, 12), Qt::black);
    // One pixel is left free on each side, so the black shows as a frame and a white swatch stays
    // visible.
    painter.fillRect(QRect(1, 1, 22, 10), color);
    return QIcon(pixmap);
}
} // namespace

TColorComboBox::TColorComboBox(QWidget* parent) : QComboBox(parent)
{
    setIconSize(QSize(24, 12));
    for (const QRgb rgb : StandardColors)
        AddColor(QColor(rgb));
    m_standard = count();
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            emit Change(ColorValue());
    });
}

void TColorComboBox::AddColor(const QColor& color)
{
    addItem(Swatch(color), QString(), color);
    setItemData(count() - 1, color.name(), Qt::ToolTipRole);
}

QColor TColorComboBox::ColorValue() const
{
    return currentData().value<QColor>();
}

void TColorComboBox::SetColorValue(const QColor& color)
{
    // Not the user's choice: no Change.
    const QSignalBlocker blocker(this);
    const QRgb rgb = color.rgb();
    for (int i = 0; i < m_standard; ++i)
        if (itemData(i).value<QColor>().rgb() == rgb) {
            setCurrentIndex(i);
            return;
        }
    // At most one extra entry stays: with 16 standard ones, a colour found in none of them drops
    // index 16, if present, and is added there again.
    while (count() > m_standard)
        removeItem(count() - 1);
    AddColor(QColor(rgb));
    setCurrentIndex(count() - 1);
}
