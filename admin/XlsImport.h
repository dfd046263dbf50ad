#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TMemData;
struct TField;
struct TLoadReport;

// The directory workbook's import into the in-memory buffers: one person a row, columns by
// position (1 title, 2 name, 3 dept1, 4 address, 5 admin, 6 tel_m, 7 email, 8 tel_g, 9 room,
// 10 dept2, 11 dept3, 12 tel_in; the administration program also reads the login name and
// password from columns 14 and 15 into the account buffer).
namespace XlsImport {

enum class Variant { Admin, Client };

// A text column of the directory table as a workbook fills it.
struct TBookColumn
{
    const char* Field;  // the buffer field; the table's column is its upper-case name
    int WorkbookColumn; // 1-based
    int Width;          // characters the table's column holds
};
// The twelve columns, in workbook order, with the widths of VELM_BOOK as it is created.
const QList<TBookColumn>& BookColumns();

// The administration program's buffers: the directory buffer MemTel and the account buffer
// MemDBTelPSW. Their text fields hold what the tables' columns hold.
QList<TField> AdminBookFields();
QList<TField> AccountFields();

// Captions. A row is a header when one of its cells is a caption, a cell whose every word is
// a caption's word: "Фамилия Имя Отчество", "ФИО", "Ф.И.О." for the name, "Пароль",
// "Учетная запись", "Логин" for an account, in any letter case. A person's text that merely
// contains such letters ("Пароль123", "Отчет 2024", "фамилия не указана") is data.
bool IsNameCaption(const QString& cell);
bool IsAccountCaption(const QString& cell);
// The directory part of a workbook row (its cells 1 to 12), and a credentials row.
bool IsBookHeader(const QStringList& cells);
bool IsCredentialsHeader(const QStringList& cells);

// Called while rows are read, about every 50 ms: rows done, rows in all. The window moves its
// progress bar and keeps answering.
using Progress = std::function<void(int done, int total)>;

// Imports fileName into memTel (and, in the Admin variant, accounts into accounts when given).
// Records imported earlier stay: a second import of the same workbook adds its rows again.
// Nothing happens when no file of that name exists. A workbook that cannot be read raises
// WorkbookError (its text names the file and the reason) and leaves both buffers as they
// were: the rows are gathered first and appended only once the whole sheet was read.
//
// A row is a person when it has a name or an internal number; a row with other data but
// neither is passed over. A value longer than its column is cut to it. An account needs a
// person in its row and a login name that fits its column and that no other row of the
// workbook has. report, when given, hears of every row passed over, every value cut and every
// account refused, with its workbook row.
void LoadFileXLS(const QString& fileName, Variant variant, TMemData& memTel,
                 TMemData* accounts = nullptr, const Progress& progress = {},
                 TLoadReport* report = nullptr);

} // namespace XlsImport
