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

// The cells of the first worksheet of the BIFF8 book in file, an OLE2 compound file.
// Empty when the file is no such book; FreeXL has then said why.
std::vector<Cell> Read(const QByteArray& file);

} // namespace BiffExtraCells
