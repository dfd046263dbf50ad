#pragma once

#include <QString>
#include <QStringView>

// The two escapes a cell's text needs on its way through a file a spreadsheet opens, each with
// its way back for the administration import, so that a directory exported for the import
// loads back as exactly the texts it held.
namespace CellEscapes {

// Whether text is plainly a telephone number: digits, blanks, "+", "-", "(", ")" and "."
// only, with at least one digit.
bool IsTelephoneNumber(QStringView text);

// A spreadsheet opening a CSV file takes a cell that begins with "=", "+", "-" or "@" for a
// formula, which can run programs or send the sheet's data away, and some take one for a
// formula also after a tab or carriage return. Such a cell is written with an apostrophe
// before it, which the spreadsheet shows as text; a telephone number computes nothing harmful and
// stays readable as it is. A text that itself begins with apostrophes before such a cell gets one
// more, so that UnguardedCsvCell gives back every text exactly.
bool NeedsCsvGuard(QStringView text);
QString GuardedCsvCell(const QString& text);
// A CSV cell as read: the apostrophe taken off exactly where GuardedCsvCell puts one.
QStringView UnguardedCsvCell(QStringView cell);

// An .xlsx string holds a character XML cannot carry as _xHHHH_ (four hexadecimal digits), so
// a text that holds such a sequence itself has its underscore written as _x005F_.
QString EscapedXString(const QString& text);
// The string's text: every _xHHHH_ as its character, read once from left to right.
QString UnescapedXString(const QString& text);

} // namespace CellEscapes
