#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// What FreeXL leaves out of an .xls sheet, read from the file itself: the results that Excel
// saved with each formula (FreeXL skips formula cells), and booleans and error constants
// (FreeXL gives them as the numbers 0 and 1).
namespace BiffExtraCells {

struct Cell {
    int row; // from 0, as in the file
    int col;
    QString text;
};

// Whether FreeXL may be given file, an OLE2 compound file. FreeXL takes the lengths written
// in the file as they stand and copies that much, past the data it holds when they lie, so
// they are checked here first: the directory readable and each entry's name within its 64
// bytes, and in the "Workbook" stream the strings of the records FreeXL reads them from
// (FORMAT, LABEL, BOUNDSHEET, the shared strings) within their records, and one DIMENSION
// record of the BIFF8 size to a sheet.
bool Sound(const QByteArray& file);

// The cells of the first worksheet of the BIFF8 book in file, an OLE2 compound file.
// Empty when the file is no such book; FreeXL has then said why.
std::vector<Cell> Read(const QByteArray& file);

} // namespace BiffExtraCells
