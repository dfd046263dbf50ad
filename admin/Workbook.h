#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <stdexcept>
#include <vector>

// Raised when a workbook cannot be read. The text is Russian, names the file and the reason,
// and is meant to be shown to the administrator as it stands.
class WorkbookError : public std::runtime_error
{
public:
    enum class Reason {
        NotFound,    // no such file
        Unreadable,  // no access, a folder, a read error
        Empty,       // zero bytes
        NotWorkbook, // neither an Excel book nor a text table
        Damaged,     // recognised, but broken or cut short
        Encrypted,   // saved with a password to open
    };

    WorkbookError(Reason reason, const QString& path, const QString& detail = {});

    Reason GetReason() const { return m_reason; }
    const QString& Text() const { return m_text; }

private:
    Reason m_reason;
    QString m_text;
};

// One sheet of a workbook, read whole into memory when it is opened. The reader is chosen by
// the file's first bytes, so a book named .xls that is really .xlsx (or a CSV named .xls) is
// read all the same:
//   D0 CF 11 E0 ... (OLE2)  .xls, BIFF8, through FreeXL (formula results and merged ranges
//                           read by our own code, which FreeXL skips)
//   PK              (zip)   .xlsx, Office Open XML
//   anything else textual   CSV: UTF-8 with or without BOM, UTF-16 with BOM, else cp1251;
//                           the separator (';', ',' or tab) is taken from the first line
//
// The sheet read is the one Excel opens the book on: its active sheet. When no sheet is marked
// active, or the marked one is hidden (an organisation's book often keeps the lists of its
// drop-down values on a hidden first sheet) or is no worksheet (a chart, a macro sheet), it
// is the first visible worksheet; in a book whose worksheets are all hidden, the first one.
// A CSV file is one sheet.
//
// Cells are addressed from 1. Every cell reads as text, trimmed of
// the characters with codes 0 to 32 at both ends:
//   numbers   the value as typed, not as its number format shows it: at most 15 digits,
//             no exponent, no trailing zeros: 1234, 89001112233, 12.5, -0.25
//   dates     DD.MM.YYYY, with " HH:MM:SS" when the value has a time of day; a pure time
//             reads as HH:MM:SS
//   booleans  ИСТИНА / ЛОЖЬ, as a Russian Excel shows them
//   errors    their code: #N/A, #DIV/0!, ...
//   formulas  the result Excel saved with the book, in the forms above
// A CSV cell is its text as written.
//
// Every cell of a merged range reads what its top-left cell holds, as Excel shows it across
// the range: a department written once beside a block of people belongs to each of them. A
// value the range hides under it (a cell other than the top-left one that still holds text)
// reads as the top-left cell does, empty included.
//
// A cell counts as used when it holds a value (text of blanks included); a formatted empty
// cell does not. RowCount() and ColumnCount() are the last used row and column, counted from
// row and column 1 also when the first used cell lies further down or right. A merged range
// is filled no further than the last row and column used by the sheet's own values, so it
// never makes the used range larger; nor does an empty one.
class TWorkbook
{
public:
    // Throws WorkbookError.
    static std::unique_ptr<TWorkbook> Open(const QString& path);

    const QString& Path() const { return m_path; }
    // The name of the sheet read, as its tab shows it, for messages; empty for a CSV file.
    QString SheetName() const { return m_sheetName; }
    int RowCount() const { return m_rowCount; }
    int ColumnCount() const { return m_columnCount; }
    // Empty outside the used range.
    QString Cell(int row, int col) const;

    // Readers fill a sheet through this, in any order of cells.
    class Builder;

private:
    struct CellRef {
        int row;
        int col;
        qsizetype offset; // into m_text
        qsizetype length;
    };

    explicit TWorkbook(const QString& path) : m_path(path) {}

    QString m_path;
    QString m_sheetName;
    int m_rowCount = 0;
    int m_columnCount = 0;
    QString m_text;                // every cell's text, one after another
    std::vector<CellRef> m_cells;  // sorted by row, then column
    std::vector<qsizetype> m_rows; // m_rows[r]: first entry of row r in m_cells; r = 1..count+1
};

// The text without the characters with codes 0 to 32 at either end (spaces, tabs, line
// breaks, control characters); other blanks such as the no-break space stay.
QString TrimCodes(QStringView text);
