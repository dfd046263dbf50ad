#pragma once

// Inside of the workbook readers: the sheet builder they fill, the three readers and the
// text forms of cell values they share. Not for the import code, which reads TWorkbook.

#include "Workbook.h"

#include <QByteArray>

class TWorkbook::Builder
{
public:
    explicit Builder(const QString& path);

    // A guess of the sheet's size, to spare regrowing the store of a large one.
    void Reserve(qsizetype cells, qsizetype characters);
    void SetSheetName(const QString& name);
    // raw is the cell's text before trimming; an empty one leaves the cell unused.
    void Add(int row, int col, QStringView raw);
    // A merged range, its corners in either order; Finish() gives each of its cells the
    // top-left cell's value.
    void Merge(int firstRow, int firstCol, int lastRow, int lastCol);
    std::unique_ptr<TWorkbook> Finish();

private:
    struct Range {
        int firstRow;
        int firstCol;
        int lastRow;
        int lastCol;
    };

    void FillMerged();

    std::unique_ptr<TWorkbook> m_book;
    bool m_ordered = true;
    int m_lastRow = 0;
    int m_lastCol = 0;
    std::vector<Range> m_merged;
};

namespace WorkbookReaders {

// A sheet of a book as its list of tabs has it.
struct SheetTab {
    bool worksheet; // not a chart, a macro sheet or a dialog
    bool visible;   // neither hidden nor very hidden
};

// Which of sheets (in tab order) a book is read from: the active tab when it is a visible
// worksheet, else the first visible worksheet, else the first worksheet; -1 when there is no
// worksheet. activeTab is -1 when the book marks none.
int ChooseSheet(const std::vector<SheetTab>& sheets, int activeTab);

std::unique_ptr<TWorkbook> ReadXls(const QString& path);
std::unique_ptr<TWorkbook> ReadXlsx(const QString& path);
// bytes: the whole file, known not to be empty.
std::unique_ptr<TWorkbook> ReadCsv(const QString& path, const QByteArray& bytes);

} // namespace WorkbookReaders

namespace CellText {

// A number as a person would have typed it: at most 15 significant digits, as Excel keeps,
// no exponent, no trailing zeros; '.' before the fraction.
QString Number(double value);

// An Excel date serial as DD.MM.YYYY, with " HH:MM:SS" when it has a time of day; below 1 in
// the 1900 system it is a time alone. Empty when the value is no date Excel could show
// (negative or past the year 9999).
QString SerialDate(double serial, bool date1904);

// Whether a cell of the number format numFmtId with the format text code shows a date or a
// time: the built-in ids 14-22 and 45-47, or a format with one of the letters d, m, y, h, s
// outside quoted text, [brackets] and escaped characters.
bool IsDateFormat(int numFmtId, QStringView code);

// Excel shows booleans in the language of its interface; the directory is kept in a Russian
// Excel, whose cells read ИСТИНА and ЛОЖЬ.
QString Boolean(bool value);

} // namespace CellText
