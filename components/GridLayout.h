#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class QSettings;
class TNvDBGrid;

// The column layout of a TNvDBGrid in a settings store. A section holds one value per column,
// in column order, named after the column's field, whose text has eleven fields separated by
// commas:
//
//   index,caption,width,font name,font size,bold,italic,underline,alignment,colour,font colour
//   2,ФИО,190,MS Sans Serif,8,0,0,0,0,-2147483643,0
//
// Index counts from 0; width in pixels; font size in points; bold, italic and underline 1 or 0;
// alignment 0 left, 1 right, 2 centre; colours as Windows colour values: 0x00BBGGRR, or a
// negative system colour (-2147483643 the window colour, -2147483640 the window text).
//
// Two sections per grid: the working layout ("…\NvColumns"), kept with the form's placement,
// and the default layout ("…\Default") written by the corner menu's "По умолчанию" and read
// back by "Восстановить".
namespace GridLayout {

// What reading accepts, so that no stored text can make a grid unusable.
constexpr int MaxColumns = 512;
constexpr int MaxWidth = 10000;
constexpr int MinFontSize = 1;
constexpr int MaxFontSize = 200;
constexpr int MaxTextLength = 1000; // caption and font name
// The grid's font is never smaller than this after a layout was read.
constexpr int SmallestGridFontSize = 8;

constexpr int clWindow = -2147483643;     // 0x80000005
constexpr int clWindowText = -2147483640; // 0x80000008

// One stored column as read back; what is missing or not a number stays unset.
struct TColumnText
{
    std::optional<int> Index; // a whole number of 0 or more
    QString Caption;
    std::optional<int> Width;
    QString FontName;
    std::optional<int> FontSize;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int Alignment = 0;
    std::optional<int> Color;
    int FontColor = 0;
};

// The text of column col.
QString ColumnText(const TNvDBGrid& grid, int col);
// Reads a value's text. A text of eleven or more pieces whose last seven and ninth-last are
// numbers is read by position from both ends, so that a caption may be empty or hold commas;
// any other text is read from its non-empty pieces in turn (two commas count as one).
TColumnText ParseColumnText(const QString& text);

// Windows colour values. An invalid colour (the column follows the grid) is written as
// systemDefault and read back from it.
int ColorCode(const QColor& color, int systemDefault);
QColor ColorOf(int code, int systemDefault);

// Section names as stored, "\"-separated: root (the storage's own section, may be empty),
// the class of the grid's form, the grid's name, the dataset's name when it has one, and
// "NvColumns" or "Default". Without a dataset both are root + form + grid.
QString WorkingSection(const TNvDBGrid& grid, const QString& root = {});
QString DefaultSection(const TNvDBGrid& grid, const QString& root = {});

// Erases section and writes the grid's columns into it; nothing happens (false) while the
// grid has no dataset with fields.
bool Write(const TNvDBGrid& grid, QSettings& settings, const QString& section);
// Reads section into the grid's columns; false when it holds nothing usable.
bool Read(TNvDBGrid& grid, QSettings& settings, const QString& section);

// The reading rules over name and value pairs: pairs naming no field of the grid's dataset
// are dropped (while it has fields), the rest ordered by their stored index (values come
// back from a settings store sorted by name), and the grid's columns replaced by one column
// per pair. Afterwards the grid's font and title font take the largest column font size, at
// least SmallestGridFontSize. False, with the columns unchanged, when no pair is left.
using TPairs = QList<std::pair<QString, QString>>;
bool Apply(TNvDBGrid& grid, TPairs pairs);

// The corner menu's "По умолчанию" and "Восстановить": the default layout in the grid's
// IniNvStorage, or, for a grid without one, in the application's per-user settings.
void StoreDefault(TNvDBGrid& grid);
bool RestoreDefault(TNvDBGrid& grid);

} // namespace GridLayout
