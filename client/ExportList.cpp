#include "ExportList.h"

#include "CellEscapes.h"
#include "Cp1251.h"
#include "Directory.h"
#include "FileError.h"
#include "MemData.h"
#include "XlsImport.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QMimeData>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

#include <xlsxwriter.h>

#include <algorithm>
#include <type_traits>

namespace ExportList {

namespace {
QString Text(const TMemData& d, int row, int field)
{
    return d.StoredValue(row, field).toString();
}

[[noreturn]] void CannotWrite(const QString& fileName, const QString& reason)
{
    throw FileError(QStringLiteral("Не удалось записать файл ") + QDir::toNativeSeparators(fileName) +
                    QStringLiteral(": ") + reason);
}

void Save(const QString& fileName, const QByteArray& bytes)
{
    // Written whole or not at all: a file left half-written would pass for a short list.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        CannotWrite(fileName, file.errorString());
}
} // namespace

QString FieldCaption(int field)
{
    switch (field) {
    case Directory::Title: return QStringLiteral("Должность");
    case Directory::Name: return QStringLiteral("ФИО");
    case Directory::Dept1: return QStringLiteral("Подразделение");
    case Directory::Dept2: return QStringLiteral("Отдел");
    case Directory::Dept3: return QStringLiteral("Сектор");
    case Directory::Address: return QStringLiteral("Адрес");
    case Directory::Email: return QStringLiteral("E-mail");
    case Directory::Room: return QStringLiteral("Комната");
    case Directory::TelM: return QStringLiteral("Мобильный");
    case Directory::TelG: return QStringLiteral("ГТС");
    case Directory::TelIn: return QStringLiteral("АТС");
    case Directory::Admin: return QStringLiteral("Администратор");
    default: return {};
    }
}

QList<int> ExportableFields()
{
    return {Directory::Title, Directory::Name,  Directory::Dept1, Directory::Dept2,
            Directory::Dept3, Directory::Address, Directory::Email, Directory::Room,
            Directory::TelM,  Directory::TelG,  Directory::TelIn};
}

QList<TColumn> ImportColumns()
{
    QList<TColumn> columns;
    const QList<TField> fields = Directory::Fields();
    for (const XlsImport::TBookColumn& c : XlsImport::BookColumns()) {
        int index = -1;
        for (int f = 0; f < fields.size(); ++f)
            if (fields[f].Name.compare(QLatin1String(c.Field), Qt::CaseInsensitive) == 0)
                index = f;
        if (index < 0)
            continue;
        // Workbook columns have no gaps in this list; should one appear, an empty column
        // keeps the others at their places.
        while (columns.size() + 1 < c.WorkbookColumn)
            columns.append({-1, QString()});
        columns.append({index, FieldCaption(index)});
    }
    return columns;
}

// --- xlsx ---------------------------------------------------------------------------------------

namespace {
// libxlsxwriter is loaded when first needed, binding to its own dependencies first: it zips
// through the system's minizip, whose function names the QuaZip library (reading workbooks in
// the same program) exports too. Linked in the ordinary way, libxlsxwriter's zipping landed in
// QuaZip's functions and crashed.
struct TXlsxWriter
{
    decltype(&workbook_new_opt) NewOpt = nullptr;
    decltype(&workbook_add_worksheet) AddWorksheet = nullptr;
    decltype(&workbook_add_format) AddFormat = nullptr;
    decltype(&workbook_close) Close = nullptr;
    decltype(&format_set_bold) SetBold = nullptr;
    decltype(&format_set_num_format) SetNumFormat = nullptr;
    decltype(&worksheet_set_column) SetColumn = nullptr;
    decltype(&worksheet_freeze_panes) FreezePanes = nullptr;
    decltype(&worksheet_write_string) WriteString = nullptr;
    decltype(&lxw_strerror) StrError = nullptr;
    QString Error;

    TXlsxWriter()
    {
#ifdef Q_OS_WIN
        // MinGW names the DLL beside the programs libxlsxwriter.dll.
        QLibrary library(QStringLiteral("libxlsxwriter"));
        if (!library.load()) {
            Error = library.errorString();
            return;
        }
#else
        QLibrary library(QStringLiteral("xlsxwriter"), QStringLiteral(LXW_SOVERSION));
        library.setLoadHints(QLibrary::DeepBindHint);
        if (!library.load()) {
            library.setFileName(QStringLiteral("xlsxwriter")); // the unversioned name
            if (!library.load()) {
                Error = library.errorString();
                return;
            }
        }
#endif
        auto get = [&library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            return function != nullptr;
        };
        const bool all = get(NewOpt, "workbook_new_opt") && get(AddWorksheet, "workbook_add_worksheet") &&
                         get(AddFormat, "workbook_add_format") && get(Close, "workbook_close") &&
                         get(SetBold, "format_set_bold") && get(SetNumFormat, "format_set_num_format") &&
                         get(SetColumn, "worksheet_set_column") &&
                         get(FreezePanes, "worksheet_freeze_panes") &&
                         get(WriteString, "worksheet_write_string") && get(StrError, "lxw_strerror");
        if (!all) {
            NewOpt = nullptr;
            Error = library.errorString();
        }
    }
};

const TXlsxWriter& XlsxWriter()
{
    static const TXlsxWriter writer; // never unloaded: a program exports more than once
    return writer;
}
} // namespace

void WriteXlsx(const QString& fileName, const TMemData& d, const std::vector<int>& rows,
               const QList<TColumn>& columns)
{
    // libxlsxwriter writes its parts to temporary files first: beside the target would leave
    // litter on a failure, so a folder of its own.
    QTemporaryDir work;
    const QByteArray workPath = QFile::encodeName(work.path());
    const QString partial = work.filePath(QStringLiteral("list.xlsx"));
    lxw_workbook_options options{};
    options.constant_memory = 1; // rows go out as written: a flat memory for large lists
    options.tmpdir = work.isValid() ? const_cast<char*>(workPath.constData()) : nullptr;
    const TXlsxWriter& x = XlsxWriter();
    if (!x.NewOpt)
        CannotWrite(fileName, QStringLiteral("нет библиотеки libxlsxwriter (") + x.Error + u')');
    lxw_workbook* book = x.NewOpt(QFile::encodeName(partial).constData(), &options);
    if (!book)
        CannotWrite(fileName, QStringLiteral("нет места для временных файлов"));
    lxw_worksheet* sheet = x.AddWorksheet(book, nullptr);
    lxw_format* header = x.AddFormat(book);
    x.SetBold(header);
    x.SetNumFormat(header, "@");
    // Text format: numbers such as "012" or "45-67-89" stay as typed, also when edited later.
    lxw_format* text = x.AddFormat(book);
    x.SetNumFormat(text, "@");

    // Widths from the longest text of each column (in characters), within reason; a large
    // list is measured on an even sample of its rows, which sees the usual long texts.
    const size_t step = std::max<size_t>(1, rows.size() / 5000);
    for (int c = 0; c < columns.size(); ++c) {
        qsizetype width = columns[c].Caption.size();
        if (columns[c].Field >= 0)
            for (size_t i = 0; i < rows.size(); i += step)
                width = std::max(width, d.StoredValue(rows[i], columns[c].Field).toString().size());
        x.SetColumn(sheet, lxw_col_t(c), lxw_col_t(c), double(std::clamp<qsizetype>(width + 2, 6, 60)),
                             text);
    }
    x.FreezePanes(sheet, 1, 0);

    lxw_error error = LXW_NO_ERROR;
    auto put = [&](int r, int c, const QString& value, lxw_format* format) {
        if (value.isEmpty() || error != LXW_NO_ERROR)
            return;
        // libxlsxwriter writes _xHHHH_ in a text as it stands, which every reader (ours, Excel)
        // then takes for the character it names.
        error = x.WriteString(sheet, lxw_row_t(r), lxw_col_t(c),
                              CellEscapes::EscapedXString(value).toUtf8().constData(), format);
    };
    for (int c = 0; c < columns.size(); ++c)
        put(0, c, columns[c].Caption, header);
    int out = 1;
    for (int r : rows) {
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].Field >= 0)
                put(out, c, Text(d, r, columns[c].Field), text);
        ++out;
    }
    const lxw_error closed = x.Close(book);
    if (error == LXW_NO_ERROR)
        error = closed;
    if (error != LXW_NO_ERROR)
        CannotWrite(fileName, QString::fromUtf8(x.StrError(error)));
    QFile built(partial);
    if (!built.open(QIODevice::ReadOnly))
        CannotWrite(fileName, built.errorString());
    Save(fileName, built.readAll());
}

// --- csv ----------------------------------------------------------------------------------------

QString CsvText(const TMemData& d, const std::vector<int>& rows, const QList<TColumn>& columns)
{
    // Excel's Russian lists read ";" as the separator; a value holding the separator, a
    // quote, a line break or blanks at its ends is quoted. A value a spreadsheet would take
    // for a formula is guarded first.
    auto cell = [](const QString& text) -> QString {
        const QString v = CellEscapes::GuardedCsvCell(text);
        bool quote = !v.isEmpty() && (v.front().isSpace() || v.back().isSpace());
        for (qsizetype i = 0; i < v.size() && !quote; ++i) {
            const char16_t c = v[i].unicode();
            quote = c == u';' || c == u'"' || c == u'\n' || c == u'\r';
        }
        if (!quote)
            return v;
        return u'"' + QString(v).replace(u'"', QStringLiteral("\"\"")) + u'"';
    };
    QString out;
    out.reserve(qsizetype(rows.size() + 1) * 80);
    auto line = [&](auto value) {
        for (int c = 0; c < columns.size(); ++c) {
            if (c)
                out += u';';
            out += cell(value(c));
        }
        out += QStringLiteral("\r\n");
    };
    line([&](int c) { return columns[c].Caption; });
    for (int r : rows)
        line([&](int c) { return columns[c].Field < 0 ? QString() : Text(d, r, columns[c].Field); });
    return out;
}

void WriteCsv(const QString& fileName, const TMemData& d, const std::vector<int>& rows,
              const QList<TColumn>& columns, Encoding encoding)
{
    const QString text = CsvText(d, rows, columns);
    Save(fileName, encoding == Encoding::Cp1251 ? Cp1251::Encode(text)
                                                : QByteArray("\xEF\xBB\xBF") + text.toUtf8());
}

// --- vCard --------------------------------------------------------------------------------------

QStringList NameParts(const QString& name)
{
    QStringList words = name.simplified().split(u' ', Qt::SkipEmptyParts);
    QStringList parts{words.value(0), words.value(1)};
    parts << (words.size() > 2 ? QStringList(words.mid(2)).join(u' ') : QString());
    return parts;
}

namespace {
// A text value of vCard 3.0: backslash, comma, semicolon and line breaks escaped.
QString Escape(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c == u'\\' || c == u',' || c == u';')
            out += QString(u'\\') + c;
        else if (c == u'\r')
            continue;
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

// Lines longer than 75 bytes go on in lines beginning with a blank, never inside a
// character's UTF-8 bytes.
QString Folded(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    if (bytes.size() <= 75)
        return line + QStringLiteral("\r\n");
    QByteArray out;
    int room = 75;
    int used = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype len = 1;
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0xF0)
            len = 4;
        else if (b >= 0xE0)
            len = 3;
        else if (b >= 0xC0)
            len = 2;
        if (used + len > room) {
            out += "\r\n ";
            used = 0;
            room = 74; // the blank counts
        }
        out += bytes.mid(i, len);
        used += int(len);
        i += len;
    }
    return QString::fromUtf8(out) + QStringLiteral("\r\n");
}
} // namespace

QString VCard(const TMemData& d, int row)
{
    auto value = [&](int field) { return Text(d, row, field).trimmed(); };
    QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    auto add = [&card](const QString& line) { card += Folded(line); };
    const QString name = value(Directory::Name).simplified();
    QStringList n;
    for (const QString& part : NameParts(name))
        n << Escape(part);
    add(QStringLiteral("N:") + n.join(u';') + QStringLiteral(";;"));
    add(QStringLiteral("FN:") + Escape(name));
    if (!value(Directory::Title).isEmpty())
        add(QStringLiteral("TITLE:") + Escape(value(Directory::Title)));
    QStringList units;
    for (int f : {Directory::Dept1, Directory::Dept2, Directory::Dept3})
        if (!value(f).isEmpty())
            units << Escape(value(f));
    if (!units.isEmpty())
        add(QStringLiteral("ORG:") + units.join(u';'));
    if (!value(Directory::TelG).isEmpty())
        add(QStringLiteral("TEL;TYPE=WORK,VOICE:") + Escape(value(Directory::TelG)));
    if (!value(Directory::TelIn).isEmpty())
        add(QStringLiteral("TEL;TYPE=WORK,X-INTERNAL:") + Escape(value(Directory::TelIn)));
    if (!value(Directory::TelM).isEmpty())
        add(QStringLiteral("TEL;TYPE=CELL:") + Escape(value(Directory::TelM)));
    if (!value(Directory::Email).isEmpty())
        add(QStringLiteral("EMAIL;TYPE=INTERNET:") + Escape(value(Directory::Email)));
    // The room is the address's extended part ("Комната 101"), the address its street.
    const QString room = value(Directory::Room);
    const QString address = value(Directory::Address);
    if (!room.isEmpty() || !address.isEmpty())
        add(QStringLiteral("ADR;TYPE=WORK:;") +
            (room.isEmpty() ? QString() : Escape(QStringLiteral("Комната ") + room)) + u';' +
            Escape(address) + QStringLiteral(";;;;"));
    card += QStringLiteral("END:VCARD\r\n");
    return card;
}

void WriteVcf(const QString& fileName, const TMemData& d, const std::vector<int>& rows)
{
    QString text;
    for (int r : rows)
        text += VCard(d, r);
    Save(fileName, text.toUtf8());
}

QString VCardFileName(const QString& name)
{
    const QStringList parts = NameParts(name);
    QString base = QString(parts[0] + u' ' + parts[1]).trimmed();
    // Windows refuses these in a name, and a slash would make a folder anywhere.
    for (QChar& c : base)
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = u'_';
    // Nor may a name end in a dot or blank there; a name of dots alone is no name.
    while (base.endsWith(u'.') || base.endsWith(u' '))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral("Контакт");
    return base + QStringLiteral(".vcf");
}

QMimeData* PersonMimeData(const TMemData& d, int row, const QString& detail, const QString& folder)
{
    const QByteArray card = VCard(d, row).toUtf8();
    auto* mime = new QMimeData;
    // Text first for any program, then the contact types (x-vcard for older mail programs).
    mime->setText(detail);
    mime->setData(QStringLiteral("text/vcard"), card);
    mime->setData(QStringLiteral("text/x-vcard"), card);
    if (!folder.isEmpty()) {
        const QString file = QDir(folder).filePath(VCardFileName(Text(d, row, Directory::Name)));
        try {
            Save(file, card);
            mime->setUrls({QUrl::fromLocalFile(file)});
        } catch (const FileError&) {
            // The contact travels without its file: a file manager then takes nothing.
        }
    }
    return mime;
}

} // namespace ExportList
