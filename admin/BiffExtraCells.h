#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// What FreeXL leaves out of an .xls book, read from the file itself: which sheet the book opens
// on (FreeXL knows sheets only by their number), the results that Excel saved with each formula
// (FreeXL skips formula cells), booleans and error constants (FreeXL gives them as the numbers
// 0 and 1), and the merged ranges.
namespace BiffExtraCells {

struct Cell {
    int row; // from 0, as in the file
    int col;
    QString text;
};

struct Range {
    int firstRow; // from 0, as in the file
    int firstCol;
    int lastRow;
    int lastCol;
};

struct Sheet {
    // In the order of the book's tabs, which is how FreeXL numbers its sheets; -1 when the
    // book has no worksheet.
    int index = -1;
    std::vector<Cell> cells;
    std::vector<Range> merged;
};

// Whether FreeXL may be given file, an OLE2 compound file. FreeXL takes the lengths written
// in the file as they stand and copies that much, past the data it holds when they lie, so
// they are checked here first: the directory readable and each entry's name within its 64
// bytes, and in the "Workbook" stream the strings of the records FreeXL reads them from
// (FORMAT, LABEL, BOUNDSHEET, the shared strings) within their records, and one DIMENSION
// record of the BIFF8 size to a sheet.
bool Sound(const QByteArray& file);

// The sheet of the BIFF8 book in file, an OLE2 compound file, that the book is read from (see
// WorkbookReaders::ChooseSheet): the tabs are its BOUNDSHEET records, the active one WINDOW1's.
// Nothing when the file is no such book; FreeXL has then said why.
std::optional<Sheet> Read(const QByteArray& file);

} // namespace BiffExtraCells
