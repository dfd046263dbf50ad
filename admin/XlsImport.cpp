#include "XlsImport.h"

#include "MemData.h"
#include "Workbook.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace XlsImport {
namespace {

// Workbook column -> buffer field, columns 1 to 12.
const char* const kBookColumns[12] = {"title", "name",  "dept1", "address", "admin", "tel_m",
                                      "email", "tel_g", "room",  "dept2",   "dept3", "tel_in"};

// A value longer than its field is cut to the field's size.
QString Fit(const TField& field, const QString& text)
{
    return field.Type == FieldType::String && field.Size > 0 && text.size() > field.Size
               ? text.left(field.Size)
               : text;
}

bool IsBookHeader(const QString& joined, Variant variant)
{
    if (variant == Variant::Client)
        return joined.toUpper().contains(QStringLiteral("ФАМИЛИЯ"));
    return joined.contains(QStringLiteral("Фамилия")) ||
           joined.contains(QStringLiteral("Отчество"));
}

bool IsAccountHeader(const QString& joined)
{
    // Account captions such as "Учетная запись" or "Пароль".
    return joined.contains(QStringLiteral("чет")) || joined.contains(QStringLiteral("ароль"));
}

} // namespace

QList<TField> AdminBookFields()
{
    auto text = [](const char* name, int size) {
        return TField{QString::fromLatin1(name), FieldType::String, size};
    };
    auto number = [](const char* name) {
        return TField{QString::fromLatin1(name), FieldType::Integer};
    };
    return {number("id"),       text("title", 500), text("name", 500),    text("dept1", 100),
            text("dept2", 100), text("dept3", 100), text("address", 100), text("email", 50),
            text("room", 10),   text("tel_m", 20),  text("tel_g", 20),    text("tel_in", 10),
            text("admin", 10),  number("st"),       text("flag", 1),      number("id_filtr"),
            number("st_timer")};
}

QList<TField> AccountFields()
{
    auto text = [](const char* name, int size) {
        return TField{QString::fromLatin1(name), FieldType::String, size};
    };
    // psw_stored: the password's stored form, made when the accounts are stored; the plain
    // password is wiped then.
    return {text("name", 100), text("tel_in", 10), text("user_name", 20), text("user_psw", 20),
            text("psw_stored", 128)};
}

void LoadFileXLS(const QString& fileName, Variant variant, TMemData& memTel, TMemData* accounts,
                 const Progress& progress)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    const auto book = TWorkbook::Open(fileName); // raises WorkbookError, buffers untouched
    const int rows = book->RowCount();
    const bool withAccounts = variant == Variant::Admin && accounts;

    int bookField[12];
    for (int c = 0; c < 12; ++c)
        bookField[c] = memTel.FieldByName(QString::fromLatin1(kBookColumns[c]));
    const int idField = memTel.FieldByName(QStringLiteral("id"));

    // Gathered first, appended once the whole sheet was read.
    struct BookRow {
        int id;
        QString cells[12];
    };
    struct AccountRow {
        QString name, telIn, userName, password;
    };
    std::vector<BookRow> bookRows;
    std::vector<AccountRow> accountRows;
    bookRows.reserve(size_t(rows));

    QElapsedTimer sinceReport;
    sinceReport.start();
    if (progress)
        progress(0, rows);
    for (int row = 1; row <= rows; ++row) {
        if (progress && sinceReport.elapsed() >= 50) {
            progress(row - 1, rows);
            sinceReport.restart();
        }
        BookRow record{row, {}};
        QString joined;
        for (int c = 0; c < 12; ++c) {
            record.cells[c] = TrimCodes(book->Cell(row, c + 1));
            joined += record.cells[c];
        }
        if (!joined.isEmpty() && !IsBookHeader(joined, variant))
            bookRows.push_back(std::move(record));
        if (!withAccounts)
            continue;
        const QString userName = TrimCodes(book->Cell(row, 14));
        const QString password = TrimCodes(book->Cell(row, 15));
        const QString pair = userName + password;
        if (!pair.isEmpty() && !IsAccountHeader(pair))
            accountRows.push_back({TrimCodes(book->Cell(row, 2)), TrimCodes(book->Cell(row, 12)),
                                   userName, password});
    }

    memTel.DisableControls();
    for (const BookRow& r : bookRows) {
        memTel.Append();
        memTel.SetValue(idField, r.id);
        for (int c = 0; c < 12; ++c)
            memTel.SetValue(bookField[c], Fit(memTel.Field(bookField[c]), r.cells[c]));
        memTel.Post();
    }
    if (!memTel.IsEmpty())
        memTel.First();
    memTel.EnableControls();

    if (withAccounts && !accountRows.empty()) {
        const int name = accounts->FieldByName(QStringLiteral("name"));
        const int telIn = accounts->FieldByName(QStringLiteral("tel_in"));
        const int userName = accounts->FieldByName(QStringLiteral("user_name"));
        const int password = accounts->FieldByName(QStringLiteral("user_psw"));
        accounts->DisableControls();
        for (AccountRow& r : accountRows) {
            accounts->Append();
            accounts->SetValue(telIn, Fit(accounts->Field(telIn), r.telIn));
            accounts->SetValue(name, Fit(accounts->Field(name), r.name));
            accounts->SetValue(userName, Fit(accounts->Field(userName), r.userName));
            accounts->SetValue(password, Fit(accounts->Field(password), r.password));
            accounts->Post();
            r.password.fill(QChar(0)); // the plain password lives on in the buffer only
        }
        accounts->EnableControls();
    }
    if (progress)
        progress(rows, rows);
}

} // namespace XlsImport
