#pragma once

#include <QIcon>

// The 16 x 16 glyphs of the grid's setup toolbar, drawn in the sixteen standard colours.
namespace GridSetupGlyphs {
QIcon Bold();
QIcon Italic();
QIcon Underline();
QIcon AlignLeft();
QIcon AlignCenter();
QIcon AlignRight();
QIcon ColumnChooser();
QIcon ColumnCaption();
} // namespace GridSetupGlyphs
