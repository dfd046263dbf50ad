/*
 * Turns the rows of a directory workbook into records of the in-memory buffers and describes the
 * fields those buffers have. One column table says which workbook column fills which field and how
 * wide a value may be; the directory buffer's layout and the import both read it. The import makes
 * one pass over the sheet, uses the caption tests to tell headings from data, and collects people
 * and accounts in local lists. After that pass the lists are appended to the buffers and the
 * counts are added to the caller's report, so an exception while reading changes neither.
 */
#include "XlsImport.h"

#include "LoadReport.h"
#include "MemData.h"
#include "Workbook.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace XlsImport {
namespace {

constexpr int kLoginWidth = 20; // VELM_USER.USER_NAME

// The words of a cell: runs of letters and digits, lower case, "ё" read as "е".
QStringList Words(const QString& cell)
{
    // Anything that is not a letter or digit only separates words: "Ф.И.О." gives "ф", "и", "о",
    // while "Пароль123" stays the single word "пароль123".
    QStringList words;
    QString word;
    for (QChar c : cell) {
        if (c.isLetterOrNumber()) {
            // Lower case comes first, so that "Ё" becomes "ё" and is then caught by the
            // replacement. The vocabularies below spell their words with "е" only.
            c = c.toLower();
            word += c == u'ё' ? QChar(u'е') : c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    // A word that runs to the end of the cell has no separator after it and is added here; without
    // this "ФИО" would give no words at all.
    if (!word.isEmpty())
        words << word;
    return words;
}

bool AllOf(const QStringList& words, const QSet<QString>& vocabulary)
{
    // A cell without words must fail here, as the loop below would accept it. An empty login
    // beside a filled password would then pass for an account caption, and the row's account would
    // be skipped.
    if (words.isEmpty())
        return false;
    for (const QString& w : words)
        if (!vocabulary.contains(w))
            return false;
    return true;
}

QString Person(const QString& name, const QString& telIn)
{
    // At least one of the two must be filled. The import calls this for person rows only, where
    // that holds. A row with no name and the number 123 reads "АТС 123".
    if (!name.isEmpty())
        return telIn.isEmpty() ? name : QStringLiteral("%1, АТС %2").arg(name, telIn);
    return QStringLiteral("АТС ") + telIn;
}

} // namespace

const QList<TBookColumn>& BookColumns()
{
    // The order matters: entry c describes workbook column c + 1, and LoadFileXLS relies on there
    // being twelve entries, with the name at index 1 and the internal number at index 11.
    static const QList<TBookColumn> columns = {
        {"title", 1, 500}, {"name", 2, 100}, {"dept1", 3, 100},  {"address", 4, 100},
        {"admin", 5, 10},  {"tel_m", 6, 20}, {"email", 7, 100},  {"tel_g", 8, 40},
        {"room", 9, 20},   {"dept2", 10, 100}, {"dept3", 11, 100}, {"tel_in", 12, 10}};
    return columns;
}

QList<TField> AdminBookFields()
{
    auto number = [](const char* name) {
        return TField{QString::fromLatin1(name), FieldType::Integer};
    };
    QList<TField> fields{number("id")};
    // The text fields in the order the program always had them, each as wide as its column.
    for (const char* name : {"title", "name", "dept1", "dept2", "dept3", "address", "email",
                             "room", "tel_m", "tel_g", "tel_in", "admin"}) {
        // A name that BookColumns does not list would keep width 0, so both lists have to spell
        // the field names alike.
        int width = 0;
        for (const TBookColumn& c : BookColumns())
            if (qstrcmp(c.Field, name) == 0)
                width = c.Width;
        fields << TField{QString::fromLatin1(name), FieldType::String, width};
    }
    fields << number("st") << TField{QStringLiteral("flag"), FieldType::String, 1}
           << number("id_filtr") << number("st_timer");
    return fields;
}

QList<TField> AccountFields()
{
    auto text = [](const char* name, int size) {
        return TField{QString::fromLatin1(name), FieldType::String, size};
    };
    // user_psw: the plain password as typed, whole (it is hashed, never stored as it is);
    // psw_stored: its stored form, made when the accounts are stored, when the plain one is
    // wiped; row: the workbook row the account came from.
    return {text("name", 100),  text("tel_in", 10),      text("user_name", kLoginWidth),
            text("user_psw", 0), text("psw_stored", 128), TField{QStringLiteral("row"), FieldType::Integer}};
}

bool IsNameCaption(const QString& cell)
{
    static const QSet<QString> vocabulary = {
        QStringLiteral("фамилия"), QStringLiteral("имя"),       QStringLiteral("отчество"),
        QStringLiteral("фио"),     QStringLiteral("ф"),         QStringLiteral("и"),
        QStringLiteral("о"),       QStringLiteral("сотрудник"), QStringLiteral("сотрудника"),
        QStringLiteral("полностью")};
    // Two conditions have to hold: no foreign word in the cell, and a word that marks a full name.
    // "Имя пользователя" fails the first, "Имя" the second, and "Имя, отчество" passes both.
    const QStringList words = Words(cell);
    if (!AllOf(words, vocabulary))
        return false;
    // "Имя" alone is a login's caption as often as a name's; the name's caption says more.
    return words.contains(QStringLiteral("фамилия")) || words.contains(QStringLiteral("отчество")) ||
           words.contains(QStringLiteral("фио")) ||
           (words.contains(QStringLiteral("ф")) && words.contains(QStringLiteral("о")));
}

bool IsAccountCaption(const QString& cell)
{
    static const QSet<QString> vocabulary = {
        QStringLiteral("логин"),        QStringLiteral("пароль"),      QStringLiteral("пароля"),
        QStringLiteral("учетная"),      QStringLiteral("учетной"),     QStringLiteral("запись"),
        QStringLiteral("записи"),       QStringLiteral("имя"),         QStringLiteral("пользователя"),
        QStringLiteral("пользователь"), QStringLiteral("login"),       QStringLiteral("password"),
        QStringLiteral("user"),         QStringLiteral("username"),    QStringLiteral("name"),
        QStringLiteral("account")};
    return AllOf(Words(cell), vocabulary);
}

bool IsBookHeader(const QStringList& cells)
{
    for (const QString& cell : cells)
        if (IsNameCaption(cell))
            return true;
    return false;
}

bool IsCredentialsHeader(const QStringList& cells)
{
    // A lone "Имя" makes a row a heading here, through the account vocabulary, though IsBookHeader
    // would take the same row for data.
    for (const QString& cell : cells)
        if (IsNameCaption(cell) || IsAccountCaption(cell))
            return true;
    return false;
}

void LoadFileXLS(const QString& fileName, Variant variant, TMemData& memTel, TMemData* accounts,
                 const Progress& progress, TLoadReport* report)
{
    // This return leaves the report as it was and never calls progress, so the caller sees no
    // trace of the attempt.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    const auto book = TWorkbook::Open(fileName); // raises WorkbookError, buffers untouched
    const int rows = book->RowCount();
    // The Admin variant without an account buffer imports the directory alone and does not read
    // columns 14 and 15.
    const bool withAccounts = variant == Variant::Admin && accounts;
    const QList<TBookColumn>& columns = BookColumns();
    const int nameColumn = 1, telInColumn = 11; // indexes into columns

    // The buffer's fields stand in another order than the workbook's columns (address comes after
    // dept3), so each column's field is looked up by name, once for the whole import.
    int bookField[12];
    for (int c = 0; c < 12; ++c)
        bookField[c] = memTel.FieldByName(QString::fromLatin1(columns[c].Field));
    const int idField = memTel.FieldByName(QStringLiteral("id"));

    // Gathered first, appended once the whole sheet was read.
    struct BookRow {
        // The workbook row number, not a running count: with a heading in row 1 the first person
        // gets id 2, and rows that are not people leave gaps.
        int id;
        QString cells[12];
    };
    struct AccountRow {
        int row;
        QString name, telIn, userName, password;
    };
    std::vector<BookRow> bookRows;
    std::vector<AccountRow> accountRows;
    // A row gives at most one record, so the row count is an upper bound and the list does not
    // grow while reading.
    bookRows.reserve(size_t(rows));
    // Counts and messages gather here and reach the caller's report at the very end, so a read
    // that raises leaves no half-filled report.
    TLoadReport found;
    QHash<QString, int> loginRows; // login name in lower case -> the workbook row that has it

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
        QStringList cells;
        bool empty = true;
        for (int c = 0; c < 12; ++c) {
            // Emptiness, captions and widths are all judged on the text TrimCodes returns, not on
            // the raw cell.
            record.cells[c] = TrimCodes(book->Cell(row, columns[c].WorkbookColumn));
            empty = empty && record.cells[c].isEmpty();
            cells << record.cells[c];
        }
        // A heading is left out silently, like an empty row. Only a row with data but neither name
        // nor number goes to PassedOver.
        const bool header = !empty && IsBookHeader(cells);
        bool person = false;
        if (!empty && !header) {
            person = !record.cells[nameColumn].isEmpty() || !record.cells[telInColumn].isEmpty();
            if (!person) {
                found.PassedOver.append({row, QStringLiteral("нет ни ФИО, ни номера АТС")});
            } else {
                for (int c = 0; c < 12; ++c) {
                    QString& cell = record.cells[c];
                    if (cell.size() <= columns[c].Width)
                        continue;
                    // The message is built before the cut so that it can give the full length: a
                    // tel_in of 12 characters is reported as 12 against 10 and loses its last two.
                    // The name and number are shortened for the text separately, since the title's
                    // turn comes before either has been cut.
                    found.Cut.append(
                        {row, QStringLiteral("%1, %2: длина %3, в столбце помещается %4")
                                  .arg(Person(record.cells[nameColumn].left(columns[nameColumn].Width),
                                              record.cells[telInColumn].left(columns[telInColumn].Width)),
                                       QString::fromLatin1(columns[c].Field).toUpper())
                                  .arg(cell.size())
                                  .arg(columns[c].Width)});
                    cell.truncate(columns[c].Width);
                }
                ++found.People;
                bookRows.push_back(std::move(record));
            }
        }
        if (!withAccounts)
            continue;
        const QString userName = TrimCodes(book->Cell(row, 14));
        QString password = TrimCodes(book->Cell(row, 15));
        // One caption in either cell is enough to treat the pair as a heading. Such a row is not
        // counted as an account, and neither is one with both cells empty.
        if ((userName.isEmpty() && password.isEmpty()) || IsAccountCaption(userName) ||
            IsAccountCaption(password)) {
            password.fill(QChar(0));
            continue;
        }
        // From here each account ends either in AccountsRefused or in accountRows, so AccountsRead
        // is the sum of the two.
        ++found.AccountsRead;
        // A person's record was moved into bookRows above and record no longer holds its text,
        // hence the choice. The account thus gets the name and number already cut, the same as in
        // the directory.
        const BookRow& owner = person ? bookRows.back() : record;
        const QString name = owner.cells[nameColumn];
        const QString telIn = owner.cells[telInColumn];
        auto refuse = [&](const QString& why) {
            found.AccountsRefused.append({row, why});
            password.fill(QChar(0));
        };
        if (!person) {
            refuse(QStringLiteral("учетная запись «%1» без сотрудника: в строке нет ни ФИО, ни "
                                  "номера АТС")
                       .arg(userName));
            continue;
        }
        // Unlike the directory's cells, a long login is refused and not cut: 20 characters pass,
        // 21 do not. The test precedes the duplicate check, so a refused login does not block a
        // later row.
        if (userName.size() > kLoginWidth) {
            refuse(QStringLiteral("%1: имя пользователя «%2» длиннее %3 знаков")
                       .arg(Person(name, telIn), userName)
                       .arg(kLoginWidth));
            continue;
        }
        // Logins are compared without regard to case, and the first row keeps the name: with
        // "Admin" in row 2, "admin" in rows 5 and 9 is refused twice, each time naming row 2. An
        // empty login with a password is accepted and not remembered, so several rows may have
        // one.
        if (!userName.isEmpty()) {
            const QString key = userName.toLower();
            if (const auto other = loginRows.constFind(key); other != loginRows.cend()) {
                refuse(QStringLiteral("%1: имя пользователя «%2» уже дано в строке %3")
                           .arg(Person(name, telIn), userName)
                           .arg(*other));
                continue;
            }
            loginRows.insert(key, row);
        }
        accountRows.push_back({row, name, telIn, userName, password});
        password.fill(QChar(0));
    }

    memTel.DisableControls();
    for (const BookRow& r : bookRows) {
        memTel.Append();
        memTel.SetValue(idField, r.id);
        for (int c = 0; c < 12; ++c)
            memTel.SetValue(bookField[c], r.cells[c]);
        memTel.Post();
    }
    // The first record of the whole buffer, which after an earlier import is one of the older
    // rows.
    if (!memTel.IsEmpty())
        memTel.First();
    memTel.EnableControls();

    if (withAccounts && !accountRows.empty()) {
        const int name = accounts->FieldByName(QStringLiteral("name"));
        const int telIn = accounts->FieldByName(QStringLiteral("tel_in"));
        const int userName = accounts->FieldByName(QStringLiteral("user_name"));
        const int password = accounts->FieldByName(QStringLiteral("user_psw"));
        const int rowField = accounts->FieldByName(QStringLiteral("row"));
        accounts->DisableControls();
        for (AccountRow& r : accountRows) {
            accounts->Append();
            accounts->SetValue(telIn, r.telIn);
            accounts->SetValue(name, r.name);
            accounts->SetValue(userName, r.userName);
            accounts->SetValue(password, r.password);
            accounts->SetValue(rowField, r.row);
            accounts->Post();
            r.password.fill(QChar(0)); // the plain password lives on in the buffer only
        }
        accounts->EnableControls();
    }
    if (report) {
        // File and sheet are replaced while counts and messages are added up, so a report passed
        // to several imports totals them all but names the last workbook.
        report->File = fileName;
        report->Sheet = book->SheetName();
        report->Server.clear();
        report->People += found.People;
        report->PassedOver += found.PassedOver;
        report->Cut += found.Cut;
        report->AccountsRead += found.AccountsRead;
        report->AccountsRefused += found.AccountsRefused;
    }
    // The loop reports by time and may end between two reports; this call brings the progress to
    // its full count.
    if (progress)
        progress(rows, rows);
}

} // namespace XlsImport
