#pragma once

#include <QList>
#include <QString>
#include <vector>

class QMimeData;
class TMemData;

// Writing the people a directory list shows to files other programs read: an Excel workbook,
// a CSV text and vCards. No widgets: the dialog and the window choose, these write.
namespace ExportList {

enum class Format { Xlsx, Csv, Vcf };
enum class Encoding { Utf8Bom, Cp1251 };

struct TColumn
{
    int Field;       // a Directory::Field
    QString Caption; // the header cell
};

// The caption a directory field has in files and in the export dialog.
QString FieldCaption(int field);
// The fields a person has that an export can offer, in the directory's order.
QList<int> ExportableFields();
// The columns the administration import reads, in its workbook order, with a header it
// recognises: a workbook written with these loads back as the same directory.
QList<TColumn> ImportColumns();

// The rows are storage rows of directory, in the order to write. A file that cannot be
// written raises FileError naming it.
void WriteXlsx(const QString& fileName, const TMemData& directory, const std::vector<int>& rows,
               const QList<TColumn>& columns);
void WriteCsv(const QString& fileName, const TMemData& directory, const std::vector<int>& rows,
              const QList<TColumn>& columns, Encoding encoding);
void WriteVcf(const QString& fileName, const TMemData& directory, const std::vector<int>& rows);

// The CSV text of the rows (with its header line, without a byte-order mark).
QString CsvText(const TMemData& directory, const std::vector<int>& rows,
                const QList<TColumn>& columns);
// One person's vCard 3.0 (lines ending CRLF, folded at 75 bytes).
QString VCard(const TMemData& directory, int row);
// A directory name "Фамилия Имя Отчество" as the vCard's name parts: family, given, the
// rest; a single word is the family name.
QStringList NameParts(const QString& name);

// The file a person's vCard is offered as: "Фамилия Имя.vcf", without the characters file
// systems refuse; "Контакт.vcf" for a row without a name.
QString VCardFileName(const QString& name);
// One person (storage row) for another program, as a drag or the clipboard carries it: the
// vCard as text/vcard and text/x-vcard, detail as plain text, and, when folder is given, the
// vCard written there under VCardFileName() as a file URL (left out when it cannot be written).
QMimeData* PersonMimeData(const TMemData& directory, int row, const QString& detail,
                          const QString& folder);

} // namespace ExportList
