#pragma once

#include <QList>
#include <QString>
#include <functional>

class TMemData;
struct TField;

// The directory workbook's import into the in-memory buffers: one person a row, columns by
// position (1 title, 2 name, 3 dept1, 4 address, 5 admin, 6 tel_m, 7 email, 8 tel_g, 9 room,
// 10 dept2, 11 dept3, 12 tel_in; the administration program also reads the login name and
// password from columns 14 and 15 into the account buffer).
namespace XlsImport {

enum class Variant { Admin, Client };

// The administration program's buffers: the directory buffer MemTel and the account buffer
// MemDBTelPSW.
QList<TField> AdminBookFields();
QList<TField> AccountFields();

// Called while rows are read, about every 50 ms: rows done, rows in all. The window moves its
// progress bar and keeps answering.
using Progress = std::function<void(int done, int total)>;

// Imports fileName into memTel (and, in the Admin variant, accounts into accounts when given).
// Records imported earlier stay: a second import of the same workbook adds its rows again.
// Nothing happens when no file of that name exists. A workbook that cannot be read raises
// WorkbookError (its text names the file and the reason) and leaves both buffers as they
// were: the rows are gathered first and appended only once the whole sheet was read.
void LoadFileXLS(const QString& fileName, Variant variant, TMemData& memTel,
                 TMemData* accounts = nullptr, const Progress& progress = {});

} // namespace XlsImport
