#pragma once

#include <QColor>

// The named colours the windows of the programs are described with, as RGB values. System
// colours (window, button face, highlight) come from the palette instead.
namespace VclColors {
inline QColor Aqua() { return QColor(0, 255, 255); }
inline QColor InfoBk() { return QColor(255, 255, 225); }
inline QColor MoneyGreen() { return QColor(192, 220, 192); }
inline QColor Navy() { return QColor(0, 0, 128); }
inline QColor Lime() { return QColor(0, 255, 0); }
inline QColor Yellow() { return QColor(255, 255, 0); }
inline QColor Silver() { return QColor(192, 192, 192); }
} // namespace VclColors
