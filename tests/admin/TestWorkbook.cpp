// Workbook readers: the cell texts of .xls, .xlsx and CSV books, the used range, the choice
// of reader by content, and the messages for files that cannot be read.
//
// Books are written at run time by tests/support/make_workbook.py with Debian's python3
// (xlwt for .xls, openpyxl for .xlsx).

#include "Workbook.h"
#include "WorkbookReaders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "Cp1251.h"

using Reason = WorkbookError::Reason;
using Rows = QList<QStringList>;
using Places = QList<QPair<int, int>>; // row and column of cells

// Makes the nested enum known to Qt's metatype system, through which addColumn and QFETCH pass the
// reason column of the error table. The macro has to stand at global scope.
Q_DECLARE_METATYPE(WorkbookError::Reason)

class TestWorkbook : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the tests and leaves cells.xls and cells.xlsx in m_dir. Both cellText() and
    // errors_data() read them, the latter to make damaged copies.
    void initTestCase();

    void cellText_data();
    void cellText();
    void usedRange_data();
    void usedRange();
    void firstSheetOnly_data();
    void firstSheetOnly();
    void activeSheet_data();
    void activeSheet();
    void chooseSheet_data();
    void chooseSheet();
    void merged_data();
    void merged();
    void mergedWholeSheet_data();
    void mergedWholeSheet();
    void directoryTable_data();
    void directoryTable();
    void date1904_data();
    void date1904();
    void xlsxMarkup_data();
    void xlsxMarkup();
    void csv_data();
    void csv();
    void readByContent_data();
    void readByContent();
    void errors_data();
    void errors();

    void trimCodes_data();
    void trimCodes();
    void number_data();
    void number();
    void serialDate_data();
    void serialDate();
    void dateFormat_data();
    void dateFormat();

private:
    QString PathOf(const QString& name) const { return m_dir.filePath(name); }
    // Writes the book described by json under name; false with m_error set on failure.
    bool Make(const QString& name, const QByteArray& json);
    // False when the file cannot be opened or fewer bytes were taken than given. An existing file
    // of that name is replaced.
    bool Write(const QString& name, const QByteArray& bytes);
    // The whole used range as rows of texts, for comparison with an expected table in one step.
    static Rows ReadAll(const TWorkbook& book);

    // Holds the books for the life of the test object and is then removed. Several tests use one
    // file name for all their rows, so a file holds only what the latest row wrote.
    QTemporaryDir m_dir;
    QString m_generator;
    // Why the last failed Make() failed. A later success does not clear it, so it means something
    // only right after Make() returned false.
    QString m_error;
    // The table directoryTable() expects. directoryTable_data() fills it, since that function's
    // locals are gone by the time the rows run.
    Rows m_directory;
};

namespace {

// One cell of the type table: JSON fields of the cell, and its text in each format.
struct CellCase {
    // Used as the row title and also written unescaped into column 1 of the book, so it must hold
    // no double quote or backslash.
    const char* name;
    // Only the fields that follow "c": 2 in the cell's object, without braces. In the raw literals
    // \t or \" is an escape for the JSON parser, not for C++.
    const char* json;
    // One text for both formats: a case whose .xls and .xlsx readings differ fails in one of them.
    const char* text;
};

// The position in this table sets the row in the book, so a case can be added anywhere without
// touching other code. "beyond 15 digits" shows the rounding: 1.2345678901234568e20 keeps
// 123456789012346 and is filled up with six zeros, with no exponent. The format cases show that a
// number format matters only for telling dates from numbers: 5 under "0.00" stays "5".
const CellCase kCellCases[] = {
    {"text", R"("v": "Иванов Иван Иванович")", "Иванов Иван Иванович"},
    {"text trimmed of codes 0-32", R"("v": "\t  Петров \r\n")", "Петров"},
    {"text of blanks", R"("v": "   ")", ""},
    {"integer", R"("v": 1234)", "1234"},
    {"phone number", R"("v": 89001112233)", "89001112233"},
    {"fraction", R"("v": 12.5)", "12.5"},
    {"negative", R"("v": -7.25)", "-7.25"},
    {"binary fraction", R"("v": 0.1)", "0.1"},
    {"small", R"("v": 0.00001)", "0.00001"},
    {"beyond 15 digits", R"("v": 1.2345678901234568e20)", "123456789012346000000"},
    {"value, not its format", R"("v": 5, "fmt": "0.00")", "5"},
    {"quoted d is no date", R"("v": 5, "fmt": "0.00\" d\"")", "5"},
    {"bracketed d is no date", R"("v": 5, "fmt": "[Red]0.00")", "5"},
    {"date", R"("t": "date", "v": "2024-03-05")", "05.03.2024"},
    {"date in ISO format", R"("t": "date", "v": "2024-03-05", "fmt": "yyyy-mm-dd")", "05.03.2024"},
    {"date in built-in format", R"("t": "date", "v": "1999-12-31", "fmt": "mm-dd-yy")",
     "31.12.1999"},
    {"date with time", R"("t": "date", "v": "2024-03-05T10:30:00")", "05.03.2024 10:30:00"},
    {"date at midnight", R"("t": "date", "v": "2024-03-05T00:00:00")", "05.03.2024"},
    {"time", R"("t": "date", "v": "10:30:15")", "10:30:15"},
    {"true", R"("v": true)", "ИСТИНА"},
    {"false", R"("v": false)", "ЛОЖЬ"},
    {"error", R"("t": "error", "v": "#N/A")", "#N/A"},
    {"error division", R"("t": "error", "v": "#DIV/0!")", "#DIV/0!"},
    // Formulas read as the results Excel saved with them.
    {"formula number", R"("t": "formula", "f": "1+2", "v": 3)", "3"},
    {"formula fraction", R"("t": "formula", "f": "1/4", "v": 0.25)", "0.25"},
    {"formula text", R"("t": "formula", "f": "\"a\"&\"b\"", "v": " Сидоров С. ")", "Сидоров С."},
    {"formula empty text", R"("t": "formula", "f": "\"\"", "v": null)", ""},
    {"formula boolean", R"("t": "formula", "f": "1=1", "v": true)", "ИСТИНА"},
    {"formula error", R"("t": "formula", "f": "1/0", "v": "#DIV/0!", "error": true)", "#DIV/0!"},
    {"formula date", R"("t": "formula", "f": "1+2", "v": 45356, "fmt": "DD.MM.YYYY")",
     "05.03.2024"},
};
// Taken from the table itself, so the loops and the row count expected in cellText() follow when a
// case is added.
constexpr int kCaseCount = int(std::size(kCellCases));

} // namespace

// The JSON goes to the script's standard input and the target path is its one argument. The folder
// and the script's path must be set, so initTestCase() has to come first.
bool TestWorkbook::Make(const QString& name, const QByteArray& json)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {m_generator, PathOf(name)});
    python.write(json);
    // Gives the script the end of its input. Without it, a script reading to the end would wait
    // until the timeout below.
    python.closeWriteChannel();
    // The order matters: waitForFinished() is also false when python could not be started, and the
    // exit code is looked at only after a normal end.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        // Both texts go into one arg() call, so a percent sign with a digit in the script's output
        // is not taken for a place marker.
        m_error = QStringLiteral("make_workbook.py failed for %1: %2")
                      .arg(name, QString::fromUtf8(python.readAllStandardError()));
        return false;
    }
    return true;
}

bool TestWorkbook::Write(const QString& name, const QByteArray& bytes)
{
    QFile file(PathOf(name));
    // A short write counts as failure, so a test does not go on to read a truncated book.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

Rows TestWorkbook::ReadAll(const TWorkbook& book)
{
    Rows rows;
    // Rows and columns of TWorkbook count from 1 and the last one is included. A book without
    // cells gives an empty list, the same as Rows().
    for (int r = 1; r <= book.RowCount(); ++r) {
        QStringList row;
        // Each row gets ColumnCount() texts, so short lines of a table show up padded with empty
        // strings in the expected values.
        for (int c = 1; c <= book.ColumnCount(); ++c)
            row << book.Cell(r, c);
        rows << row;
    }
    return rows;
}

void TestWorkbook::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_generator = QStringLiteral(VELM_WORKBOOK_MAKER);
    // Checked once here, so a wrong path is reported as such and not as a failure of the first
    // book.
    QVERIFY2(QFile::exists(m_generator), VELM_WORKBOOK_MAKER);

    // One book per format with case i in row i + 1, column 2 (row 1 is a header).
    QByteArray cells = R"({"r": 1, "c": 1, "v": "Случай"}, {"r": 1, "c": 2, "v": "Значение"})";
    // Case 0 goes to row 2: its name "text" into column 1 and {"r": 2, "c": 2, "v": "Иванов Иван
    // Иванович"} beside it. Each piece starts with a comma because the header cells come first.
    for (int i = 0; i < kCaseCount; ++i)
        cells += QByteArray(R"(, {"r": )") + QByteArray::number(i + 2) + R"(, "c": 1, "v": ")" +
                 kCellCases[i].name + R"("}, {"r": )" + QByteArray::number(i + 2) +
                 R"(, "c": 2, )" + kCellCases[i].json + "}";
    // The same cells go into both books; only the "format" field and the file's extension differ.
    for (const char* format : {"xls", "xlsx"}) {
        const QByteArray json = QByteArray(R"({"format": ")") + format +
                                R"(", "sheets": [{"name": "Лист1", "cells": [)" + cells + "]}]}";
        QVERIFY2(Make(QStringLiteral("cells.") + QLatin1String(format), json), qPrintable(m_error));
    }
}

void TestWorkbook::cellText_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    // Crosses formats with cases, giving titles such as "xlsx integer". The row number i + 2 must
    // agree with the one initTestCase() wrote.
    for (const char* format : {"xls", "xlsx"})
        for (int i = 0; i < kCaseCount; ++i)
            QTest::addRow("%s %s", format, kCellCases[i].name)
                << QString::fromLatin1(format) << i + 2 << QString::fromUtf8(kCellCases[i].text);
}

void TestWorkbook::cellText()
{
    QFETCH(QString, format);
    QFETCH(int, row);
    QFETCH(QString, expected);

    const auto book = TWorkbook::Open(PathOf(QStringLiteral("cells.") + format));
    // One row more than there are cases, for the header. The last case has a text, so the used
    // range reaches its row.
    QCOMPARE(book->RowCount(), kCaseCount + 1);
    QCOMPARE(book->ColumnCount(), 2);
    QCOMPARE(book->Cell(row, 2), expected);
}

void TestWorkbook::usedRange_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents"); // JSON for a book, else the text of a CSV
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<Rows>("expected");

    // The used range starts at C3: rows and columns still count from 1.
    const QByteArray lower = R"("sheets": [{"cells": [
        {"r": 3, "c": 3, "v": "Иванов"}, {"r": 5, "c": 4, "v": 1234}]}]})";
    // The values stand at row 3, column 3 and row 5, column 4, so the table is 5 by 4. The empty
    // rows 1, 2 and 4 and columns 1 and 2 are kept, because callers address cells by their place
    // on the sheet.
    const Rows lowerRows = {{"", "", "", ""},
                            {"", "", "", ""},
                            {"", "", "Иванов", ""},
                            {"", "", "", ""},
                            {"", "", "", "1234"}};
    // Formatted empty cells past the values are no part of the used range.
    const QByteArray formatted = R"("sheets": [{"cells": [
        {"r": 1, "c": 1, "v": "a"}, {"r": 2, "c": 2, "v": "b"},
        {"r": 2, "c": 7, "v": null, "fmt": "0.00"}, {"r": 9, "c": 1, "v": null, "fmt": "0.00"}]}]})";
    // Counting the formatted blanks at row 2, column 7 and row 9, column 1 would make this 9 by 7.
    // The values alone reach row 2 and column 2.
    const Rows formattedRows = {{"a", ""}, {"", "b"}};

    for (const char* format : {"xls", "xlsx"}) {
        // Only the opening of the JSON object; the texts appended to it bring the closing braces.
        const QByteArray head = QByteArray(R"({"format": ")") + format + "\", ";
        QTest::addRow("%s starting at C3", format)
            << QStringLiteral("lower.") + QLatin1String(format) << head + lower << 5 << 4
            << lowerRows;
        QTest::addRow("%s formatted empty cells", format)
            << QStringLiteral("formatted.") + QLatin1String(format) << head + formatted << 2 << 2
            << formattedRows;
        // A sheet without cells is a valid book of 0 rows and 0 columns, not an error. An empty
        // file is treated otherwise, see errors_data().
        QTest::addRow("%s no cells", format)
            << QStringLiteral("nocells.") + QLatin1String(format)
            << head + R"("sheets": [{"cells": []}]})" << 0 << 0 << Rows();
    }
    // Two blank lines stand for rows 1 and 2, and the leading separators move the texts to columns
    // 3 and 4. The line break at the end adds no sixth row.
    QTest::newRow("csv starting at C3")
        << "lower.csv" << QByteArray("\n\n;;Иванов\n\n;;;1234\n") << 5 << 4 << lowerRows;
    // Three lines of four fields shrink to 2 by 2: trailing columns and rows without text are cut,
    // as formatted blanks are in the books.
    QTest::newRow("csv empty fields at the end")
        << "trailing.csv" << QByteArray("a;;;\n;b;;\n;;;\n") << 2 << 2
        << Rows{{"a", ""}, {"", "b"}};
}

void TestWorkbook::usedRange()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(Rows, expected);

    // The extension only tells the test how to make the file: CSV contents are written as they
    // are, the rest is JSON for the script.
    if (name.endsWith(u".csv"))
        QVERIFY(Write(name, contents));
    else
        QVERIFY2(Make(name, contents), qPrintable(m_error));
    const auto book = TWorkbook::Open(PathOf(name));
    QCOMPARE(book->RowCount(), rows);
    QCOMPARE(book->ColumnCount(), columns);
    QCOMPARE(ReadAll(*book), expected);
    // Places just outside the table read as empty and do not fail: index 0 and one past the end,
    // on both axes. For the book without cells rows + 1 is 1, so even cell 1, 1 is outside.
    QCOMPARE(book->Cell(0, 1), QString());
    QCOMPARE(book->Cell(1, 0), QString());
    QCOMPARE(book->Cell(rows + 1, 1), QString());
    QCOMPARE(book->Cell(1, columns + 1), QString());
}

void TestWorkbook::firstSheetOnly_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xls") << "xls";
    QTest::newRow("xlsx") << "xlsx";
}

void TestWorkbook::firstSheetOnly()
{
    QFETCH(QString, format);
    // The JSON marks no sheet as active. The second sheet is built to betray any mixing: its cell
    // at row 7, column 5 would stretch the table, and its formula result is 5 where the first
    // sheet has 3.
    const QByteArray json = R"({"format": ")" + format.toLatin1() + R"(", "sheets": [
        {"name": "Справочник", "cells": [{"r": 1, "c": 1, "v": "первый"},
                                         {"r": 1, "c": 2, "t": "formula", "f": "1+2", "v": 3}]},
        {"name": "Прочее", "cells": [{"r": 1, "c": 1, "v": "второй"}, {"r": 7, "c": 5, "v": 1},
                                     {"r": 2, "c": 1, "t": "formula", "f": "1+2", "v": 5}]}]})";
    QVERIFY2(Make(QStringLiteral("sheets.") + format, json), qPrintable(m_error));
    const auto book = TWorkbook::Open(PathOf(QStringLiteral("sheets.") + format));
    // The extra parentheses keep the preprocessor from splitting the macro's argument at the
    // commas inside the braces.
    QCOMPARE(ReadAll(*book), (Rows{{"первый", "3"}}));
}

// The sheet Excel opens the book on. Each sheet holds its name in A1 and a formula in B1 whose
// saved result is its own number, so that cells and formula results (read by our own code in
// .xls) are seen to come from the same sheet.
void TestWorkbook::activeSheet_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("sheetName");
    QTest::addColumn<Rows>("expected");

    struct Case {
        const char* name;
        const char* tabs; // name/state or name/chart, separated by blanks
        int active;       // -1: no tab marked, no window records at all
        // The tab's name as written, compared with SheetName(). The cells hold it in lower case.
        const char* chosen;
    };
    // Tabs are split at blanks and slashes, so a sheet name here can hold neither.
    const Case cases[] = {
        {"hidden first sheet, second active", "Списки/hidden Справочник", 1, "Справочник"},
        {"active sheet hidden", "Списки/hidden Справочник", 0, "Справочник"},
        {"active sheet very hidden", "Списки/veryHidden Справочник", 0, "Справочник"},
        {"third of three active", "Первый Второй Третий", 2, "Третий"},
        {"second of three active", "Первый Второй Третий", 1, "Второй"},
        {"no tab marked: first visible", "Списки/hidden Коды/veryHidden Справочник Прочее", -1,
         "Справочник"},
        {"active tab a chart", "Диаграмма/chart Справочник", 0, "Справочник"},
    };
    for (const char* format : {"xls", "xlsx"}) {
        for (const Case& c : cases) {
            QByteArrayList sheets;
            Rows expected;
            // Counts tabs from 1, charts and hidden ones included, so each sheet's formula result
            // tells which tab it came from.
            int number = 0;
            for (const QString& tab : QString::fromUtf8(c.tabs).split(u' ')) {
                // "Списки/hidden" gives the name "Списки" and the attribute "hidden". Without a
                // slash the attribute is empty and the sheet is an ordinary visible one.
                const QString name = tab.section(u'/', 0, 0);
                const QString attribute = tab.section(u'/', 1);
                // The increment comes first, so the tabs get 10, 20, 30. In the first case the
                // second tab is chosen and its B1 must read "20".
                const QByteArray result = QByteArray::number(++number * 10);
                QByteArray sheet = R"({"name": ")" + name.toUtf8() + '"';
                // A chart is another kind of tab and not a state of a worksheet, so it goes into a
                // field of its own.
                if (attribute == u"chart")
                    sheet += R"(, "kind": "chart")";
                else if (!attribute.isEmpty())
                    sheet += R"(, "state": ")" + attribute.toUtf8() + '"';
                sheet += R"(, "cells": [{"r": 1, "c": 1, "v": ")" + name.toLower().toUtf8() +
                         R"("}, {"r": 1, "c": 2, "t": "formula", "f": ")" + result +
                         R"(", "v": )" + result + "}]}";
                sheets << sheet;
                // Only the chosen tab sets the expected table. A name in "chosen" that matches no
                // tab would leave it empty.
                if (name == QString::fromUtf8(c.chosen))
                    expected = {{name.toLower(), QString::fromLatin1(result)}};
            }
            QByteArray json = R"({"format": ")" + QByteArray(format) + '"';
            // For -1 the "active" field is left out and "views" is turned off instead.
            json += c.active < 0 ? QByteArray(R"(, "views": false)")
                                 : R"(, "active": )" + QByteArray::number(c.active);
            json += R"(, "sheets": [)" + sheets.join(", ") + "]}";
            QTest::addRow("%s %s", format, c.name)
                << QString::fromLatin1(format) << json << QString::fromUtf8(c.chosen) << expected;
        }
    }
}

void TestWorkbook::activeSheet()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, json);
    QFETCH(QString, sheetName);
    QFETCH(Rows, expected);

    const QString name = QStringLiteral("tabs.") + format;
    QVERIFY2(Make(name, json), qPrintable(m_error));
    const auto book = TWorkbook::Open(PathOf(name));
    // The name checks which tab was chosen; the table below then checks that the text cell and the
    // formula result were both taken from that tab.
    QCOMPARE(book->SheetName(), sheetName);
    QCOMPARE(ReadAll(*book), expected);
}

// The choice itself, for books the writers refuse to make.
void TestWorkbook::chooseSheet_data()
{
    QTest::addColumn<QString>("tabs"); // W a worksheet, C a chart; lower case when hidden
    // Counted from 0 like the result, with -1 for no tab marked. In the result -1 means that no
    // worksheet can be read.
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("chosen");

    QTest::newRow("active visible worksheet") << "WWW" << 2 << 2;
    QTest::newRow("none marked") << "wWW" << -1 << 1;
    // The search starts again at the first tab and does not go on from the hidden one, which would
    // give 2.
    QTest::newRow("active hidden") << "WwW" << 1 << 0;
    // Both the active chart and the hidden worksheet after it are passed over.
    QTest::newRow("active a chart") << "CwW" << 0 << 2;
    // An index outside the list counts as no mark, so the first visible worksheet, at 1, is taken.
    QTest::newRow("active past the last tab") << "wW" << 5 << 1;
    // With no visible worksheet the first hidden one is read, so the book still opens. A chart is
    // not taken even when it is visible and active.
    QTest::newRow("every worksheet hidden") << "Cww" << 0 << 1;
    QTest::newRow("charts only") << "Cc" << 0 << -1;
    QTest::newRow("no tabs") << "" << -1 << -1;
}

void TestWorkbook::chooseSheet()
{
    QFETCH(QString, tabs);
    QFETCH(int, active);
    QFETCH(int, chosen);

    std::vector<WorkbookReaders::SheetTab> list;
    // The letter gives the worksheet flag and its case the visible flag: "CwW" becomes {false,
    // true}, {true, false}, {true, true}.
    for (QChar c : tabs)
        list.push_back({c.toUpper() == u'W', c.isUpper()});
    QCOMPARE(WorkbookReaders::ChooseSheet(list, active), chosen);
}

// Merged ranges: every cell of one reads what its top-left cell holds.
void TestWorkbook::merged_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("sheet"); // "merge" and "cells" of the one sheet
    QTest::addColumn<Rows>("expected");

    struct Case {
        const char* name;
        const char* sheet;
        Rows expected;
    };
    // A range is given as top row, left column, bottom row, right column, counted from 1: [2, 1,
    // 4, 1] is rows 2 to 4 of column 1. In "filled only as far as the values reach" the ranges run
    // to row 5 and column 8, yet the table stays 2 by 3. In the last case the text under the first
    // range gives way to "ИТ", and the one under the empty range vanishes and does not even count
    // as a third column.
    const Case cases[] = {
        {"department down a block of people",
         R"("merge": [[2, 1, 4, 1]], "cells": [
            {"r": 1, "c": 1, "v": "Отдел"}, {"r": 1, "c": 2, "v": "ФИО"},
            {"r": 2, "c": 1, "v": "ИТ"}, {"r": 2, "c": 2, "v": "Иванов"},
            {"r": 3, "c": 2, "v": "Петров"}, {"r": 4, "c": 2, "v": "Сидоров"},
            {"r": 5, "c": 1, "v": "Склад"}, {"r": 5, "c": 2, "v": "Кузнецов"}])",
         {{"Отдел", "ФИО"},
          {"ИТ", "Иванов"},
          {"ИТ", "Петров"},
          {"ИТ", "Сидоров"},
          {"Склад", "Кузнецов"}}},
        {"across columns",
         R"("merge": [[1, 2, 1, 4]], "cells": [
            {"r": 1, "c": 1, "v": "Иванов"}, {"r": 1, "c": 2, "v": "Отдел кадров"},
            {"r": 2, "c": 1, "v": 1}, {"r": 2, "c": 2, "v": 2}, {"r": 2, "c": 3, "v": 3},
            {"r": 2, "c": 4, "v": 4}])",
         {{"Иванов", "Отдел кадров", "Отдел кадров", "Отдел кадров"}, {"1", "2", "3", "4"}}},
        {"rows and columns at once",
         R"("merge": [[1, 1, 2, 2]], "cells": [
            {"r": 1, "c": 1, "v": 1234}, {"r": 1, "c": 3, "v": "x"}, {"r": 2, "c": 3, "v": "y"}])",
         {{"1234", "1234", "x"}, {"1234", "1234", "y"}}},
        {"filled only as far as the values reach",
         R"("merge": [[1, 1, 5, 1], [1, 3, 1, 8]], "cells": [
            {"r": 1, "c": 1, "v": "ИТ"}, {"r": 1, "c": 2, "v": "Иванов"},
            {"r": 2, "c": 2, "v": "Петров"}, {"r": 1, "c": 3, "v": "примечание"}])",
         {{"ИТ", "Иванов", "примечание"}, {"ИТ", "Петров", ""}}},
        {"empty range adds nothing",
         R"("merge": [[5, 2, 9, 4]], "cells": [{"r": 1, "c": 1, "v": "Иванов"}])",
         {{"Иванов"}}},
        {"values hidden under a range",
         R"("merge": [[1, 1, 2, 1], [1, 3, 2, 3]], "cells": [
            {"r": 1, "c": 1, "v": "ИТ"}, {"r": 2, "c": 1, "v": "старый отдел"},
            {"r": 1, "c": 2, "v": "Иванов"}, {"r": 2, "c": 2, "v": "Петров"},
            {"r": 2, "c": 3, "v": "под пустой"}])",
         {{"ИТ", "Иванов"}, {"ИТ", "Петров"}}},
    };
    // Both formats share one expected table, so merging has to work alike whichever reader opened
    // the book.
    for (const char* format : {"xls", "xlsx"})
        for (const Case& c : cases)
            QTest::addRow("%s %s", format, c.name)
                << QString::fromLatin1(format) << QByteArray(c.sheet) << c.expected;
}

void TestWorkbook::merged()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, sheet);
    QFETCH(Rows, expected);

    // Each row overwrites the same file, so a book left in the folder is the one from the last row
    // run.
    const QString name = QStringLiteral("merged.") + format;
    QVERIFY2(Make(name, R"({"format": ")" + format.toLatin1() + R"(", "sheets": [{)" + sheet +
                            "}]}"),
             qPrintable(m_error));
    const auto book = TWorkbook::Open(PathOf(name));
    QCOMPARE(ReadAll(*book), expected);
}

// One range over the whole sheet, as a hostile file may give: filled as far as the values
// reach and, over a sheet whose values reach its last cell, no further than a bounded number
// of cells, quickly.
void TestWorkbook::mergedWholeSheet_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // A sample of places that must read "x", the text of the range's top-left cell. Comparing
    // whole tables is out of the question here: 1048576 rows by 16384 columns are over 17 thousand
    // million cells.
    QTest::addColumn<Places>("filled");

    // The range covers an .xls sheet's full 65536 rows and 256 columns, but the values end at B2,
    // so 2 by 2 is expected. B2's own "y" is hidden by the range and reads "x".
    QTest::newRow("xls, values up to B2")
        << "xls" << QByteArray(R"("merge": [[1, 1, 65536, 256]], "cells": [
            {"r": 1, "c": 1, "v": "x"}, {"r": 2, "c": 2, "v": "y"}])")
        << 2 << 2 << Places{{1, 2}, {2, 1}, {2, 2}};
    // The same with the limits of an .xlsx sheet, 1048576 rows and 16384 columns.
    QTest::newRow("xlsx, values up to B2")
        << "xlsx" << QByteArray(R"("merge": [[1, 1, 1048576, 16384]], "cells": [
            {"r": 1, "c": 1, "v": "x"}, {"r": 2, "c": 2, "v": "y"}])")
        << 2 << 2 << Places{{1, 2}, {2, 1}, {2, 2}};
    // FreeXL keeps a cell for every place of the used range: an .xls sheet this large is
    // beyond it anyway.
    QTest::newRow("xls, values down to the last row")
        << "xls" << QByteArray(R"("merge": [[1, 1, 65536, 256]], "cells": [
            {"r": 1, "c": 1, "v": "x"}, {"r": 65536, "c": 2, "v": "y"}])")
        << 65536 << 2 << Places{{1, 2}, {65536, 1}, {65536, 2}};
    // The sampled places lie in the first two rows, so this row demands nothing about how far
    // below them the filling goes.
    QTest::newRow("xlsx, values up to the last cell")
        << "xlsx" << QByteArray(R"("merge": [[1, 1, 1048576, 16384]], "cells": [
            {"r": 1, "c": 1, "v": "x"}, {"r": 1048576, "c": 16384, "v": "y"}])")
        << 1048576 << 16384 << Places{{1, 2}, {1, 16384}, {2, 1}};
}

void TestWorkbook::mergedWholeSheet()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, sheet);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(Places, filled);

    const QString name = QStringLiteral("wholesheet.") + format;
    QVERIFY2(Make(name, R"({"format": ")" + format.toLatin1() + R"(", "sheets": [{)" + sheet +
                            "}]}"),
             qPrintable(m_error));
    // Started after Make(), so the limit of ten seconds applies to opening the book and not to
    // python's work.
    QElapsedTimer timer;
    timer.start();
    const auto book = TWorkbook::Open(PathOf(name));
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(book->RowCount(), rows);
    QCOMPARE(book->ColumnCount(), columns);
    for (const auto& [row, col] : filled)
        QCOMPARE(book->Cell(row, col), QStringLiteral("x"));
}

// A directory as the administrator keeps it: captions in row 1, a person a row, the internal
// number typed as a number, accounts in columns 14 and 15. Every format must read the same.
void TestWorkbook::directoryTable_data()
{
    QTest::addColumn<QString>("name");

    // Three rows of 15 columns. The password holds a semicolon and quotes, so it needs quoting in
    // CSV and escaping in JSON. Column 13 is empty throughout and must still be counted, or the
    // accounts in columns 14 and 15 would shift.
    const Rows table = {
        {"Должность", "Фамилия Имя Отчество", "Отдел", "Адрес", "Админ", "Мобильный", "E-mail",
         "Городской", "Комната", "Отдел 2", "Отдел 3", "АТС", "", "Учетная запись", "Пароль"},
        {"Инженер", "Иванов Иван Иванович", "ИТ", "ул. Ленина, 1", "", "89001112233",
         "ivanov@example.org", "(495) 123-45-67", "101", "Сеть", "", "1234", "", "ivanov",
         "Секрет;\"1\""},
        {"Бухгалтер", "Петрова Анна Сергеевна", "Бухгалтерия", "", "1", "", "", "", "2", "", "",
         "1235", "", "", ""},
    };
    // Numbers where a person would type numbers.
    const auto cellJson = [](int r, int c, const QString& text) -> QByteArray {
        // Row and column counted from 1. Each place listed holds nothing but digits, because its
        // text goes into the JSON without quotes and becomes a number there. The reader must then
        // give back "89001112233" without a fraction or exponent.
        static const Places numeric = {{2, 6}, {2, 9}, {2, 12},
                                                       {3, 5}, {3, 9}, {3, 12}};
        QByteArray value;
        if (numeric.contains({r, c}))
            value = text.toLatin1();
        else
            value = '"' + text.toUtf8().replace("\"", "\\\"") + '"';
        // Only double quotes are escaped, which is enough while the table holds no backslash or
        // control character.
        return QByteArray(R"({"r": )") + QByteArray::number(r) + R"(, "c": )" +
               QByteArray::number(c) + R"(, "v": )" + value + "}";
    };
    QByteArrayList cells;
    QByteArray csv;
    for (int r = 0; r < table.size(); ++r) {
        QStringList fields;
        for (int c = 0; c < table[r].size(); ++c) {
            const QString& text = table[r][c];
            // An empty text makes no cell in the books, but still gives a field in the CSV line
            // below, which keeps the later columns in place.
            if (!text.isEmpty())
                cells << cellJson(r + 1, c + 1, text);
            // A field holding a separator or a quote is wrapped in quotes and its own quotes are
            // doubled, so the password ends in three quotes: ""1""".
            fields << (text.contains(u';') || text.contains(u'"')
                           ? u'"' + QString(text).replace("\"", "\"\"") + u'"'
                           : text);
        }
        // Encoded in cp1251 without any mark of it, so the reader has to tell the encoding from
        // the bytes.
        csv += Cp1251::Encode(fields.join(u';')) + "\r\n";
    }
    for (const char* format : {"xls", "xlsx"}) {
        const QString name = QStringLiteral("directory.") + QLatin1String(format);
        QVERIFY2(Make(name, R"({"format": ")" + QByteArray(format) +
                                R"(", "sheets": [{"name": "Лист1", "cells": [)" + cells.join(", ") +
                                "]}]}"),
                 qPrintable(m_error));
        QTest::newRow(format) << name;
    }
    QVERIFY(Write(QStringLiteral("directory.csv"), csv));
    QTest::newRow("csv") << "directory.csv";
    // The loops above have already written this table in three formats; directoryTable() compares
    // each of them with it.
    m_directory = table;
}

void TestWorkbook::directoryTable()
{
    QFETCH(QString, name);
    const auto book = TWorkbook::Open(PathOf(name));
    QCOMPARE(book->RowCount(), 3);
    // The third person row has nothing after column 12, so the width comes from the longer rows.
    QCOMPARE(book->ColumnCount(), 15);
    QCOMPARE(ReadAll(*book), m_directory);
}

void TestWorkbook::date1904_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xls") << "xls";
    QTest::newRow("xlsx") << "xlsx";
}

// Books made on a Mac count days from 1904; the same date has another serial there.
void TestWorkbook::date1904()
{
    QFETCH(QString, format);
    // On this count 2024-03-05 is serial 43894 and not 45356, 1462 days less. The second date is
    // serial 4.25; read by the 1900 count it would come out as 04.01.1900 06:00:00.
    const QByteArray json = R"({"format": ")" + format.toLatin1() + R"(", "date1904": true,
        "sheets": [{"cells": [{"r": 1, "c": 1, "t": "date", "v": "2024-03-05"},
                              {"r": 1, "c": 2, "t": "date", "v": "1904-01-05T06:00:00"}]}]})";
    QVERIFY2(Make(QStringLiteral("mac.") + format, json), qPrintable(m_error));
    const auto book = TWorkbook::Open(PathOf(QStringLiteral("mac.") + format));
    QCOMPARE(ReadAll(*book), (Rows{{"05.03.2024", "05.01.1904 06:00:00"}}));
}

// Markup that openpyxl does not write but Excel and other programs do: shared strings with
// rich text and phonetic runs, rich inline strings, formula results, cells and rows without
// their address, ISO dates, escaped control characters, namespace prefixes, entities, CDATA.
void TestWorkbook::xlsxMarkup_data()
{
    QTest::addColumn<QByteArray>("sheetXml");
    QTest::addColumn<QByteArray>("sharedStrings");
    QTest::addColumn<Rows>("expected");

    // Missing addresses are counted on from the neighbour: the cell after A2 is B2, the next C2,
    // and the row without a number is row 3, its first cell A3. D2 and row 4 are skipped by the
    // addresses that follow and stay empty. Rich text runs are joined, "Жир" and "ный " giving
    // "Жирный" after trimming, while the phonetic run of the third shared string is left out.
    // _x000A_ becomes a line break inside the text, and the closing _x000D_ leaves no trace.
    QTest::newRow("Excel's cell kinds")
        << QByteArray(R"(<sheetData>
            <row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>
                <c r="C1" t="s"><v>2</v></c></row>
            <row r="2"><c r="A2" t="inlineStr"><is><r><rPr><b/></rPr><t>Жир</t></r>
                <r><t xml:space="preserve">ный </t></r></is></c>
                <c t="str"><f>A1&amp;"!"</f><v>Петров!</v></c><c t="b"><v>0</v></c>
                <c r="E2" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>
            <row><c><v>42</v></c><c r="C3" t="d"><v>2024-03-05T00:00:00</v></c></row>
            <row r="5"><c r="B5" t="s"><v>3</v></c><c r="C5" s="0" t="n"/></row>
            </sheetData>)")
        << QByteArray(R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
            <si><t>Петров</t></si>
            <si><r><t>Сидо</t></r><r><rPr><i/></rPr><t>ров</t></r></si>
            <si><t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh></si>
            <si><t>Строка_x000A_вторая_x000D_</t></si></sst>)")
        << Rows{{"Петров", "Сидоров", "東京", "", ""},
                {"Жирный", "Петров!", "ЛОЖЬ", "", "#DIV/0!"},
                {"42", "", "05.03.2024", "", ""},
                {"", "", "", "", ""},
                {"", "Строка\nвторая", "", "", ""}};
    // The elements must be known by their local names, whatever prefix the writer bound to the
    // namespace.
    QTest::newRow("namespace prefixes")
        << QByteArray(
               R"(<x:sheetData xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
            <x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>Иванов</x:t></x:is></x:c>
            <x:c r="B1"><x:v>1234</x:v></x:c></x:row></x:sheetData>)")
        << QByteArray() << Rows{{"Иванов", "1234"}};
    // The row inside the comment must not open a row 9, and the processing instruction must not
    // disturb the cells around it. The decimal and the hexadecimal reference give the two letters
    // "Ив".
    QTest::newRow("entities, CDATA, comments")
        << QByteArray(R"(<sheetData><!-- <row r="9"> --><row r="1">
            <c r="A1" t="inlineStr"><is><t>A &amp; B &lt;1&gt; &#1048;&#x432;</t></is></c>
            <c r="B1" t="str"><v><![CDATA[<Петров>]]></v></c><?note x?>
            <c r="C1" t="inlineStr"><is><t>&quot;x&apos;</t></is></c></row></sheetData>)")
        << QByteArray() << Rows{{"A & B <1> Ив", "<Петров>", "\"x'"}};
}

void TestWorkbook::xlsxMarkup()
{
    QFETCH(QByteArray, sheetXml);
    QFETCH(QByteArray, sharedStrings);
    QFETCH(Rows, expected);

    const auto jsonString = [](QByteArray text) -> QByteArray {
        // Backslashes are doubled first; the other way round, those just added before the quotes
        // would be doubled too. Line breaks become blanks because a JSON string may not hold them
        // raw, and between elements a blank does as well.
        return '"' + text.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", " ") + '"';
    };
    QByteArray json =
        R"({"format": "xlsx", "sheets": [{"cells": []}], "sheet_xml": )" + jsonString(sheetXml);
    // With no shared strings given, the field is left out instead of being sent as an empty part.
    if (!sharedStrings.isEmpty())
        json += R"(, "shared_strings_xml": )" + jsonString(sharedStrings);
    QVERIFY2(Make(QStringLiteral("markup.xlsx"), json + "}"), qPrintable(m_error));

    const auto book = TWorkbook::Open(PathOf(QStringLiteral("markup.xlsx")));
    QCOMPARE(ReadAll(*book), expected);
}

void TestWorkbook::csv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Rows>("expected");

    const Rows people = {{"Иванов", "1234"}, {"Петров", "1235"}};
    QTest::newRow("utf-8, semicolon") << QString("Иванов;1234\nПетров;1235\n").toUtf8() << people;
    // The mark must be dropped, or it would stick to the first name. There is also no line break
    // at the end here.
    QTest::newRow("utf-8 with BOM, comma")
        << "\xEF\xBB\xBF" + QString("Иванов,1234\r\nПетров,1235").toUtf8() << people;
    QTest::newRow("cp1251, tab") << Cp1251::Encode("Иванов\t1234\nПетров\t1235\n") << people;
    const QString unicodeText = "Иванов\t1234\r\nПетров\t1235\r\n";
    // The mark FF FE announces low byte first. The text is copied as it lies in memory, two bytes
    // per code unit, so this fits a little-endian machine.
    QTest::newRow("utf-16 with BOM, tab")
        << "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(unicodeText.utf16()),
                                   unicodeText.size() * 2)
        << people;
    // In cp1251 "Щ" is byte D9, which could open a two-byte UTF-8 character, but the F3 after it
    // cannot continue one. The text must therefore be taken as cp1251.
    QTest::newRow("cp1251 with a letter that is valid utf-8 lead")
        << Cp1251::Encode("Ёлкин;Щукин\n") << Rows{{"Ёлкин", "Щукин"}};

    // Inside quotes a separator is plain text, two quotes stand for one, and a CR LF is read as a
    // single line break.
    QTest::newRow("quoted separator, quotes and line break")
        << QByteArray(
               "\"Иванов; Иван\";\"он сказал \"\"да\"\"\";\"две\r\nстроки\"\r\nПетров;;x\r\n")
        << Rows{{"Иванов; Иван", "он сказал \"да\"", "две\nстроки"}, {"Петров", "", "x"}};
    // Quotes do not protect blanks: the text is trimmed like any other cell.
    QTest::newRow("quoted field trimmed") << QByteArray("\"  x  \";y\n") << Rows{{"x", "y"}};
    QTest::newRow("quoted field over lines at the end of the text")
        << QByteArray("a;\"b\nc\"") << Rows{{"a", "b\nc"}};
    QTest::newRow("empty quoted field") << QByteArray("\"\";x\n") << Rows{{"", "x"}};
    // A quote opens a quoted field only as its first character, so an inch mark after a number is
    // kept.
    QTest::newRow("quote inside a field is a character")
        << QByteArray("5\" диск;x\n") << Rows{{"5\" диск", "x"}};
    QTest::newRow("stray quote in the middle of a field")
        << QByteArray("Ива\"нов;1\nПетров;2\n") << Rows{{"Ива\"нов", "1"}, {"Петров", "2"}};
    // A quote that opens no well-formed field is read as written, up to the separator or the
    // line end, and the rest of the table is read as ever.
    QTest::newRow("text after a closing quote")
        << QByteArray("\"ab\"c;d\nx;y\n") << Rows{{"\"ab\"c", "d"}, {"x", "y"}};
    // When the field turns out not to be well formed it is kept exactly as written, so the doubled
    // quote is not reduced to one either.
    QTest::newRow("doubled quote, then text after the closing one")
        << QByteArray("\"a\"\"b\"c;d\n") << Rows{{"\"a\"\"b\"c", "d"}};
    // The quote is never closed, so the field ends with its line. Read on to the end of the text,
    // it would swallow the two people below.
    QTest::newRow("unterminated quote at a line's start")
        << QByteArray("Иванов;1\n\"Петров;2\nСидоров;3\nКузнецов;4\n")
        << Rows{{"Иванов", "1"}, {"\"Петров", "2"}, {"Сидоров", "3"}, {"Кузнецов", "4"}};
    // The separator after the broken field still splits, giving three columns; the shorter second
    // line is padded with an empty text.
    QTest::newRow("unterminated quote after a separator")
        << QByteArray("a;\"b;c\r\nd;e") << Rows{{"a", "\"b", "c"}, {"d", "e", ""}};
    QTest::newRow("unterminated quote at the end") << QByteArray("a;\"b\nc")
                                                   << Rows{{"a", "\"b"}, {"c", ""}};

    // Two semicolons against two commas. Were the comma to win a tie, "1,5" would fall apart into
    // two cells.
    QTest::newRow("decimal commas: semicolon wins a tie")
        << QByteArray("Иванов;1,5;2,5\n") << Rows{{"Иванов", "1,5", "2,5"}};
    QTest::newRow("more commas than semicolons")
        << QByteArray("a,b,c;d\n") << Rows{{"a", "b", "c;d"}};
    // Outside quotes there are two commas and one semicolon, so the comma wins. With the two
    // semicolons inside the quotes it would be three against two the other way.
    QTest::newRow("separators inside quotes not counted")
        << QByteArray("\"a;b;c\",d\ne;f,g\n") << Rows{{"a;b;c", "d"}, {"e;f", "g"}};
    // The line names the separator and is not a row of the table. Counting would find one of each
    // in "a;b,c" and choose the semicolon.
    QTest::newRow("sep= line") << QByteArray("sep=,\r\na;b,c\r\n") << Rows{{"a;b", "c"}};
    QTest::newRow("one column") << QByteArray("Иванов\nПетров\n") << Rows{{"Иванов"}, {"Петров"}};

    // The blank line is kept, so the rows below it keep their numbers.
    QTest::newRow("blank line is an empty row")
        << QByteArray("a\n\nb\n") << Rows{{"a"}, {""}, {"b"}};
    QTest::newRow("old Mac line ends") << QByteArray("a;b\rc;d\r") << Rows{{"a", "b"}, {"c", "d"}};
    QTest::newRow("no line break at the end")
        << QByteArray("a;b\nc;d") << Rows{{"a", "b"}, {"c", "d"}};
}

void TestWorkbook::csv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Rows, expected);
    QVERIFY(Write(QStringLiteral("table.csv"), bytes));
    const auto book = TWorkbook::Open(PathOf(QStringLiteral("table.csv")));
    QCOMPARE(ReadAll(*book), expected);
    // A CSV has no sheets, so the name is empty.
    QCOMPARE(book->SheetName(), QString());
}

void TestWorkbook::readByContent_data()
{
    QTest::addColumn<QString>("name");
    const QByteArray cells = R"(, "sheets": [{"cells": [{"r": 1, "c": 1, "v": "Иванов"}]}]})";
    // Each extension belongs to another format than the contents, so a reader chosen by extension
    // would fail on these files.
    const QList<QPair<const char*, const char*>> books = {
        {"xlsx", "really-xlsx.xls"}, {"xls", "really-xls.xlsx"}, {"xls", "really-xls.csv"}};
    for (const auto& [format, name] : books) {
        QVERIFY2(
            Make(QString::fromLatin1(name), R"({"format": ")" + QByteArray(format) + "\"" + cells),
            qPrintable(m_error));
        QTest::newRow(name) << name;
    }
    // The separator makes this a table of two fields, the second of them empty and cut off, so the
    // result equals that of the real workbooks.
    QVERIFY(Write(QStringLiteral("really-csv.xls"), "Иванов;\n"));
    QTest::newRow("really-csv.xls") << "really-csv.xls";
}

void TestWorkbook::readByContent()
{
    QFETCH(QString, name);
    const auto book = TWorkbook::Open(PathOf(name));
    QCOMPARE(ReadAll(*book), Rows{{"Иванов"}});
}

void TestWorkbook::errors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<WorkbookError::Reason>("reason");
    QTest::addColumn<QString>("says");

    // The damaged files below are made from the good books of initTestCase(), so each differs from
    // a readable one only by the damage.
    QFile valid(PathOf(QStringLiteral("cells.xlsx")));
    QVERIFY(valid.open(QIODevice::ReadOnly));
    const QByteArray xlsx = valid.readAll();
    QFile validXls(PathOf(QStringLiteral("cells.xls")));
    QVERIFY(validXls.open(QIODevice::ReadOnly));
    const QByteArray xls = validXls.readAll();

    QTest::newRow("missing") << "missing.xls" << Reason::NotFound << "файл не найден";
    // A folder exists but cannot be read as a file, so its reason differs from that of a missing
    // one.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.xls")));
    QTest::newRow("a folder") << "folder.xls" << Reason::Unreadable << "нет доступа";

    QVERIFY(Write(QStringLiteral("empty.xls"), {}));
    QTest::newRow("empty") << "empty.xls" << Reason::Empty << "файл пуст";
    // Three bytes long, but without any text behind the mark, so it counts as empty.
    QVERIFY(Write(QStringLiteral("bom.csv"), "\xEF\xBB\xBF"));
    QTest::newRow("byte order mark alone") << "bom.csv" << Reason::Empty << "файл пуст";

    // The length is given because the bytes include zeros, at the first of which a plain literal
    // would end.
    QVERIFY(Write(QStringLiteral("picture.xls"),
                  QByteArray("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x10", 20)));
    QTest::newRow("picture") << "picture.xls" << Reason::NotWorkbook << "не книга Excel";
    // The blanks before the markup must not hide that this is a web page.
    QVERIFY(Write(QStringLiteral("page.xls"),
                  "  <!DOCTYPE html><html><body><table><tr><td>1</td></tr></table></body></html>"));
    QTest::newRow("web page") << "page.xls" << Reason::NotWorkbook << "HTML";
    // An .xlsx is itself a zip, so the signature is not enough: the parts inside have to be looked
    // at.
    QVERIFY2(Make(QStringLiteral("archive.xlsx"),
                  R"({"format": "zip", "parts": {"readme.txt": "hello"}})"),
             qPrintable(m_error));
    QTest::newRow("zip of something else") << "archive.xlsx" << Reason::NotWorkbook << "zip";
    // The same for the container that .xls shares with old Word documents: the stream inside tells
    // them apart.
    QVERIFY2(Make(QStringLiteral("letter.xls"),
                  R"({"format": "ole2", "stream": "WordDocument", "text": "Dear"})"),
             qPrintable(m_error));
    QTest::newRow("Word document") << "letter.xls" << Reason::NotWorkbook << "Word";

    // A zip keeps its directory at the end, which is lost here, while the start still looks like
    // an .xlsx. Hence damaged and not "no workbook".
    QVERIFY(Write(QStringLiteral("half.xlsx"), xlsx.left(xlsx.size() / 2)));
    QTest::newRow("xlsx cut in half") << "half.xlsx" << Reason::Damaged << "повреждён";
    QVERIFY(Write(QStringLiteral("head.xlsx"), xlsx.left(100)));
    QTest::newRow("xlsx cut after its first header")
        << "head.xlsx" << Reason::Damaged << "повреждён";
    // A few bytes changed inside the packed sheet, as a bad disk sector would.
    QByteArray flipped = xlsx;
    // A zip entry starts with a header of 30 bytes followed by its name, so the header lies 30
    // bytes before the name. If the name is not found, indexOf() gives -1 and the check below
    // fails on the negative offset.
    const qsizetype header = flipped.indexOf("xl/worksheets/sheet1.xml") - 30;
    QVERIFY(header >= 0 && flipped.mid(header, 4) == "PK\x03\x04");
    const auto le = [&](qsizetype at, int bytes) {
        quint32 v = 0;
        // From the highest byte down, as zip stores numbers low byte first: the bytes 34 12
        // (hexadecimal) give 0x1234.
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | quint8(flipped[at + i]);
        return qsizetype(v);
    };
    // The packed data follow the name and the extra field, whose lengths stand at offsets 26 and
    // 28 of the header.
    const qsizetype data = header + 30 + le(header + 26, 2) + le(header + 28, 2);
    // Offset 18 holds the packed size, so the eight bytes start in the middle of the data. XOR
    // with a value other than zero is sure to change each of them.
    for (qsizetype i = data + le(header + 18, 4) / 2, n = 0; n < 8; ++i, ++n)
        flipped[i] = char(flipped[i] ^ 0x5A);
    QVERIFY(Write(QStringLiteral("flipped.xlsx"), flipped));
    QTest::newRow("xlsx with damaged bytes") << "flipped.xlsx" << Reason::Damaged << "sheet1.xml";
    // One byte changed near the end of the packed styles, as found by fuzzing: read straight
    // from the zip, this part kept the XML reader waiting for more data for good.
    flipped = xlsx;
    const qsizetype styles = flipped.indexOf("xl/styles.xml") - 30;
    QVERIFY(styles >= 0 && flipped.mid(styles, 4) == "PK\x03\x04");
    // The end of the packed styles: start of the data plus packed size. The distance of 56 below
    // is counted back from here and fits the bytes as this book is packed.
    const qsizetype stylesEnd = styles + 30 + le(styles + 26, 2) + le(styles + 28, 2) +
                                le(styles + 18, 4);
    flipped[stylesEnd - 56] = char(flipped[stylesEnd - 56] ^ 0x0C);
    QVERIFY(Write(QStringLiteral("styles.xlsx"), flipped));
    QTest::newRow("xlsx with damaged styles") << "styles.xlsx" << Reason::Damaged << "styles.xml";
    // The row is closed while its cell is still open, so the part unpacks well and only the XML
    // reader can object.
    QVERIFY2(Make(QStringLiteral("badxml.xlsx"),
                  R"({"format": "xlsx", "sheets": [{"cells": []}],
                      "sheet_xml": "<sheetData><row><c><v>1</v></row></sheetData>"})"),
             qPrintable(m_error));
    QTest::newRow("xlsx with broken XML") << "badxml.xlsx" << Reason::Damaged << "sheet1.xml";
    QVERIFY(Write(QStringLiteral("half.xls"), xls.left(xls.size() / 2)));
    QTest::newRow("xls cut in half") << "half.xls" << Reason::Damaged << "повреждён";
    // The container's header takes 512 bytes, so the file breaks off 88 bytes into what follows
    // it.
    QVERIFY(Write(QStringLiteral("head.xls"), xls.left(600)));
    QTest::newRow("xls cut after its header") << "head.xls" << Reason::Damaged << "повреждён";
    // The good workbook with bytes changed at an offset, for FreeXL's faults.
    auto writeChanged = [this, &xls](const QString& name, qsizetype at, const QByteArray& bytes) {
        // Works on a copy and overwrites as many bytes as it puts in, so the offsets in the rest
        // of the file stay right.
        QByteArray changed = xls;
        changed.replace(at, bytes.size(), bytes);
        return Write(name, changed);
    };
    // The first directory entry giving a name of 5632 bytes, more than its 64-byte field.
    const qsizetype directory = (qFromLittleEndian<quint32>(xls.constData() + 0x30) + 1) * 512;
    // Header offset 0x30 holds the number of the directory's first sector; the header fills the
    // first 512 bytes, hence the + 1. The name "Root Entry" in two-byte characters confirms the
    // place. The name's length stands 64 bytes into the entry, and 00 16 read low byte first is
    // 5632.
    QVERIFY(QByteArrayView(xls).sliced(directory, 4) == QByteArrayView("R\0o\0", 4));
    QVERIFY(writeChanged(QStringLiteral("longname.xls"), directory + 64, QByteArray("\x00\x16", 2)));
    QTest::newRow("xls with a directory name past its field")
        << "longname.xls" << Reason::Damaged << "неверные длины";
    // A number format whose text claims 65528 characters in a record of a few bytes.
    const qsizetype format = xls.indexOf(QByteArrayView("\x1E\x04", 2));
    QVERIFY(format > 0);
    // Skips the record's type and length, two bytes each, and the format's two-byte index to reach
    // the character count. F8 FF is 65528.
    QVERIFY(writeChanged(QStringLiteral("longformat.xls"), format + 6, QByteArray("\xF8\xFF", 2)));
    QTest::newRow("xls with a string past its record")
        << "longformat.xls" << Reason::Damaged << "неверные длины";
    // A boolean cell's record turned into a second, short DIMENSION record.
    const qsizetype boolean = xls.indexOf(QByteArrayView("\x05\x02\x08\x00", 4));
    QVERIFY(boolean > 0);
    // Types are stored low byte first, so 05 02 is 0x0205, a boolean or error cell, and a first
    // byte of 00 turns it into 0x0200, DIMENSION. The stated length of 8 stays.
    QVERIFY(writeChanged(QStringLiteral("dimensions.xls"), boolean, QByteArray("\x00", 1)));
    QTest::newRow("xls with two sizes for a sheet")
        << "dimensions.xls" << Reason::Damaged << "неверные длины";

    QVERIFY2(Make(QStringLiteral("protected.xls"),
                  R"({"format": "xls", "encrypt": true,
                      "sheets": [{"cells": [{"r": 1, "c": 1, "v": "тайна"}]}]})"),
             qPrintable(m_error));
    QTest::newRow("xls with a password") << "protected.xls" << Reason::Encrypted << "паролем";
    // Excel wraps a protected .xlsx in the container of the old formats, so this must be reported
    // as encrypted and not as some foreign document.
    QVERIFY2(Make(QStringLiteral("protected.xlsx"),
                  R"({"format": "ole2", "stream": "EncryptedPackage", "text": "PK"})"),
             qPrintable(m_error));
    QTest::newRow("xlsx with a password") << "protected.xlsx" << Reason::Encrypted << "паролем";
}

void TestWorkbook::errors()
{
    QFETCH(QString, name);
    QFETCH(WorkbookError::Reason, reason);
    QFETCH(QString, says);

    const QString path = PathOf(name);
    try {
        TWorkbook::Open(path);
        // Reached only when Open() did not throw. An exception of another type passes the handler
        // below and fails the test as well.
        QFAIL("opened");
    } catch (const WorkbookError& e) {
        // Each message opens with the same words and the path with the system's own separators;
        // the reason follows after the colon.
        const QString start =
            QStringLiteral("Не удалось прочитать файл «") + QDir::toNativeSeparators(path) + "»: ";
        QVERIFY2(e.Text().startsWith(start), qPrintable(e.Text()));
        QVERIFY2(e.Text().contains(says), qPrintable(e.Text()));
        QCOMPARE(e.GetReason(), reason);
        // what() must carry the same text in UTF-8, for callers that know only std::exception.
        QCOMPARE(QString::fromStdString(e.what()), e.Text());
    }
}

void TestWorkbook::trimCodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing to trim") << "Иванов"
                                     << "Иванов";
    // The zero characters are added as QChar, since a literal would end at them. Code 0x7F lies
    // above 32 and stays, though it is a control character too.
    QTest::newRow("codes 0 to 32 at both ends")
        << QString(QChar(0)) + "\x01\t\r\n \x1F" + "Иванов И.\x7F" + QChar(0x20) + QChar(0)
        << "Иванов И.\x7F";
    QTest::newRow("inside kept") << " a\tb  c "
                                 << "a\tb  c";
    // The no-break space is code 160, so it is no part of what is trimmed, unlike with
    // QString::trimmed().
    QTest::newRow("no-break space kept") << "\u00A0a\u00A0"
                                         << "\u00A0a\u00A0";
    QTest::newRow("only codes") << "\r\n\t "
                                << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestWorkbook::trimCodes()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TrimCodes(text), expected);
}

void TestWorkbook::number_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << "0";
    // The sign of a negative zero must not show up as "-0".
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("integer") << 1234.0 << "1234";
    QTest::newRow("negative integer") << -1234.0 << "-1234";
    QTest::newRow("phone") << 89001112233.0 << "89001112233";
    QTest::newRow("fraction") << 12.5 << "12.5";
    QTest::newRow("negative fraction") << -0.5 << "-0.5";
    // The sum is stored as 0.30000000000000004; cut to 15 significant digits it is 0.3 again.
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.3";
    QTest::newRow("4.35") << 4.35 << "4.35";
    QTest::newRow("a third") << 1.0 / 3 << "0.333333333333333";
    QTest::newRow("two thirds rounds") << 2.0 / 3 << "0.666666666666667";
    // Small and large numbers are written out in full, without an exponent.
    QTest::newRow("small") << 1e-7 << "0.0000001";
    QTest::newRow("large") << 1e21 << "1000000000000000000000";
    QTest::newRow("past 15 digits") << 123456789012345678.0 << "123456789012346000";
    // Rounding to 15 digits carries through all the nines, so the result has one digit more than
    // the whole part had.
    QTest::newRow("rounds up to a power of ten") << 999999999999999.9 << "1000000000000000";
}

void TestWorkbook::number()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(CellText::Number(value), expected);
}

void TestWorkbook::serialDate_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first day") << 1.0 << false << "01.01.1900";
    QTest::newRow("before Excel's leap day") << 59.0 << false << "28.02.1900";
    // Serial 60 is a day that never existed, so no calendar function can yield it. It also shifts
    // the count: 59 is 28.02.1900 and 61 is 01.03.1900.
    QTest::newRow("Excel's leap day") << 60.0 << false << "29.02.1900";
    QTest::newRow("after Excel's leap day") << 61.0 << false << "01.03.1900";
    QTest::newRow("date") << 45356.0 << false << "05.03.2024";
    // The fraction is the part of the day gone by: 0.4375 of 24 hours is 10.5 hours.
    QTest::newRow("date and time") << 45356.4375 << false << "05.03.2024 10:30:00";
    // In the 1900 count day 0 is no date, so only the time is written. In the 1904 count below, 0
    // is a real day.
    QTest::newRow("time alone") << 0.5 << false << "12:00:00";
    // Less than a thousandth of a second is missing. Rounding to whole seconds reaches midnight,
    // so the day must move on, and no time is shown.
    QTest::newRow("a hair before midnight") << 45356.999999999 << false << "06.03.2024";
    QTest::newRow("1904 day zero") << 0.0 << true << "01.01.1904";
    QTest::newRow("1904 date") << 43894.0 << true << "05.03.2024";
    QTest::newRow("negative") << -1.0 << false << "";
    // The first serial after 31.12.9999. Like a negative one it gives an empty text.
    QTest::newRow("past 9999") << 2958466.0 << false << "";
}

void TestWorkbook::serialDate()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QString, expected);
    QCOMPARE(CellText::SerialDate(serial, date1904), expected);
}

void TestWorkbook::dateFormat_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("isDate");
    // Built-in formats are known by their number alone, so the code is left empty.
    QTest::newRow("built-in 14") << 14 << "" << true;
    QTest::newRow("built-in 22") << 22 << "" << true;
    QTest::newRow("built-in 45") << 45 << "" << true;
    QTest::newRow("built-in 47") << 47 << "" << true;
    QTest::newRow("built-in 2") << 2 << "" << false;
    QTest::newRow("built-in 49 text") << 49 << "" << false;
    // Number 164 is where a book's own formats begin, so from here on the code decides.
    QTest::newRow("General") << 164 << "General" << false;
    QTest::newRow("dd.mm.yyyy") << 164 << "dd.mm.yyyy" << true;
    QTest::newRow("upper case") << 164 << "DD.MM.YYYY" << true;
    // The bracketed locale is passed over and the letters after it make this a date.
    QTest::newRow("locale prefix") << 164 << "[$-419]d mmmm yyyy" << true;
    QTest::newRow("time") << 164 << "hh:mm" << true;
    // Brackets with hours count as time, while the colour below is ignored although "Red" has a d
    // in it.
    QTest::newRow("elapsed hours") << 164 << "[h]:mm:ss" << true;
    QTest::newRow("quoted d") << 164 << "0.00\" d\"" << false;
    QTest::newRow("escaped d") << 164 << "0\\d" << false;
    QTest::newRow("colour") << 164 << "[Red]0.00" << false;
    QTest::newRow("currency") << 164 << "#,##0.00\\ [$руб.-419]" << false;
    // An underscore or an asterisk takes the next character as a width or a filler, so neither
    // makes the format a date.
    QTest::newRow("fill and width") << 164 << "_(* #,##0_);_(* (#,##0)" << false;
    // Only the first section, the one for positive numbers, is looked at.
    QTest::newRow("date only in a later section") << 164 << "0;-0;dd" << false;
}

void TestWorkbook::dateFormat()
{
    QFETCH(int, id);
    QFETCH(QString, code);
    QFETCH(bool, isDate);
    QCOMPARE(CellText::IsDateFormat(id, code), isDate);
}

// The readers need no windows, so the test runs on a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestWorkbook)
#include "TestWorkbook.moc"
