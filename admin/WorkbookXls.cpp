// .xls (BIFF, in an OLE2 compound file) through FreeXL. FreeXL skips formula cells, gives
// booleans and error constants as numbers, leaves merged ranges out and does not say which
// sheet the book opens on; BiffExtraCells reads those from the file itself.

#include "WorkbookReaders.h"

#include "BiffExtraCells.h"

#include <QFile>
#include <freexl.h>
#include <optional>

namespace {

using Reason = WorkbookError::Reason;

struct Handle {
    const void* handle = nullptr;
    ~Handle()
    {
        if (handle)
            freexl_close(handle);
    }
};

QString FreeXlError(int code)
{
    switch (code) {
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
        return QStringLiteral("файл обрывается");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("не хватает памяти");
    default:
        return QStringLiteral("код FreeXL %1").arg(code);
    }
}

// A book saved with a password to open as .xlsx is an OLE2 file too, with its package
// encrypted in a stream of this name instead of a BIFF workbook stream.
bool HasEncryptedPackage(const QByteArray& bytes)
{
    static const QByteArray name = QByteArray::fromRawData(
        reinterpret_cast<const char*>(u"EncryptedPackage"), 16 * sizeof(char16_t));
    return bytes.contains(name);
}

// FreeXL's "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" and "HH:MM:SS" in our forms.
QString DateText(int type, QStringView text)
{
    if (type == FREEXL_CELL_TIME || text.size() < 10)
        return text.toString();
    const QString date = text.sliced(8, 2) % QLatin1Char('.') % text.sliced(5, 2) %
                         QLatin1Char('.') % text.sliced(0, 4);
    if (type == FREEXL_CELL_DATE || text.size() < 19 || text.sliced(11) == u"00:00:00")
        return date;
    return date % QLatin1Char(' ') % text.sliced(11);
}

} // namespace

namespace WorkbookReaders {

std::unique_ptr<TWorkbook> ReadXls(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkbookError(Reason::Unreadable, path, file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();
    // FreeXL trusts the lengths written in the file further than is safe; a file whose
    // lengths lie is refused here instead of being handed to it.
    if (!BiffExtraCells::Sound(bytes))
        throw WorkbookError(Reason::Damaged, path, QStringLiteral("неверные длины в файле"));

    Handle xls;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &xls.handle);
    if (rc == FREEXL_BIFF_WORKBOOK_NOT_FOUND) {
        if (HasEncryptedPackage(bytes))
            throw WorkbookError(Reason::Encrypted, path);
        throw WorkbookError(Reason::NotWorkbook, path,
                            QStringLiteral("это документ Office другого рода, например Word"));
    }
    if (rc == FREEXL_FILE_NOT_FOUND)
        throw WorkbookError(Reason::NotFound, path);
    if (rc != FREEXL_OK)
        throw WorkbookError(Reason::Damaged, path, FreeXlError(rc));

    unsigned int info = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        throw WorkbookError(Reason::Encrypted, path);

    TWorkbook::Builder sheet(path);
    unsigned int sheets = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        return sheet.Finish();
    unsigned int version = 0;
    std::optional<BiffExtraCells::Sheet> extra;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_VERSION, &version) == FREEXL_OK &&
        version == FREEXL_BIFF_VER_8)
        extra = BiffExtraCells::Read(bytes);
    // A book of an Excel older than 97 is read from its first sheet.
    int index = 0;
    if (extra) {
        if (extra->index < 0) // charts and macro sheets only
            return sheet.Finish();
        index = extra->index;
    }
    // FreeXL numbers sheets in 16 bits.
    const unsigned short freeXlIndex = static_cast<unsigned short>(index);
    if (freeXlIndex != index)
        throw WorkbookError(Reason::Damaged, path, QStringLiteral("слишком много листов"));
    if (const int rc = freexl_select_active_worksheet(xls.handle, freeXlIndex); rc != FREEXL_OK)
        throw WorkbookError(Reason::Damaged, path, FreeXlError(rc));
    const char* name = nullptr;
    if (freexl_get_worksheet_name(xls.handle, freeXlIndex, &name) == FREEXL_OK && name)
        sheet.SetSheetName(QString::fromUtf8(name));

    unsigned int rows = 0;
    unsigned short columns = 0;
    if (const int rc = freexl_worksheet_dimensions(xls.handle, &rows, &columns); rc != FREEXL_OK)
        throw WorkbookError(Reason::Damaged, path, FreeXlError(rc));

    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(xls.handle, r, c, &value) != FREEXL_OK)
                continue;
            const int row = int(r) + 1;
            const int col = int(c) + 1;
            switch (value.type) {
            case FREEXL_CELL_INT:
                sheet.Add(row, col, QString::number(value.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                sheet.Add(row, col, CellText::Number(value.value.double_value));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                sheet.Add(row, col, QString::fromUtf8(value.value.text_value));
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                sheet.Add(row, col,
                          DateText(value.type, QString::fromLatin1(value.value.text_value)));
                break;
            default:
                break;
            }
        }
    }

    if (extra) {
        // Added after FreeXL's cells, these replace its numbers for booleans and errors.
        for (const BiffExtraCells::Cell& cell : extra->cells)
            sheet.Add(cell.row + 1, cell.col + 1, cell.text);
        for (const BiffExtraCells::Range& range : extra->merged)
            sheet.Merge(range.firstRow + 1, range.firstCol + 1, range.lastRow + 1,
                        range.lastCol + 1);
    }
    return sheet.Finish();
}

} // namespace WorkbookReaders
