// A table saved as text (CSV, or Excel's "Unicode text"). Fields are read as RFC 4180 has
// them: a field that starts with a double quote may hold separators, line breaks and doubled
// quotes up to the quote that closes it, which the separator, a line end or the end of the
// text follows. A quote that opens no such field is a character like any other: a field that
// only starts with one (its closing quote followed by more text, or none before the end of the
// text) is read as written up to the next separator or line end, so that one stray quote
// typed by hand does not swallow the rest of the table into a single cell; a quote inside a
// field (5" диск) always was one. Cells keep their text as written; nothing is taken for a
// number or a date. A cell's leading apostrophe is taken off where the export's guard against
// formulas put it (CellEscapes).

#include "WorkbookReaders.h"

#include "CellEscapes.h"
#include "Cp1251.h"

#include <QStringDecoder>

namespace {

using Reason = WorkbookError::Reason;

QString DecodeText(const QString& path, const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    const auto utf16 = [&](QStringConverter::Encoding encoding) {
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        return QString(decoder.decode(bytes.sliced(2)));
    };
    if (bytes.startsWith("\xFF\xFE"))
        return utf16(QStringConverter::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return utf16(QStringConverter::Utf16BE);
    // Text in UTF-8 or cp1251 has no zero bytes; pictures, archives and programs do.
    if (bytes.contains('\0'))
        throw WorkbookError(Reason::NotWorkbook, path);
    return Cp1251::DecodeUtf8OrCp1251(bytes);
}

// A web page or an XML spreadsheet saved under a workbook's name reads as garbage in cells;
// better to say what it is.
bool IsMarkup(QStringView text)
{
    const QStringView start = text.trimmed().left(16);
    for (const char16_t* tag : {u"<?xml", u"<html", u"<!doctype", u"<table"})
        if (start.startsWith(QStringView(tag), Qt::CaseInsensitive))
            return true;
    return false;
}

// The separator is the one of ';', '\t', ',' that the first line has most of outside quotes;
// on a tie the earlier one, ';' being what a Russian Excel writes.
QChar DetectSeparator(QStringView text)
{
    int semicolons = 0;
    int tabs = 0;
    int commas = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\n' || c == u'\r')
            break;
        else if (c == u';')
            ++semicolons;
        else if (c == u'\t')
            ++tabs;
        else if (c == u',')
            ++commas;
    }
    if (semicolons >= tabs && semicolons >= commas)
        return u';';
    return tabs >= commas ? u'\t' : u',';
}

// The quoted field whose opening quote is at pos, without its quotes and with each doubled
// quote as one; true with pos after the closing quote when the field is well formed.
bool ReadQuoted(QStringView text, QChar separator, qsizetype& pos, QString& field)
{
    const qsizetype size = text.size();
    for (qsizetype i = pos + 1; i < size; ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            if (i + 1 < size && text[i + 1] == u'"') {
                field += u'"';
                ++i;
                continue;
            }
            if (i + 1 < size && text[i + 1] != separator && text[i + 1] != u'\n' &&
                text[i + 1] != u'\r')
                return false; // more text after the closing quote
            pos = i + 1;
            return true;
        }
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') {
            field += u'\n';
            ++i;
            continue;
        }
        field += c;
    }
    return false; // no closing quote
}

} // namespace

namespace WorkbookReaders {

std::unique_ptr<TWorkbook> ReadCsv(const QString& path, const QByteArray& bytes)
{
    const QString text = DecodeText(path, bytes);
    if (text.isEmpty())
        throw WorkbookError(Reason::Empty, path);
    if (IsMarkup(text))
        throw WorkbookError(Reason::NotWorkbook, path,
                            QStringLiteral("это страница HTML или XML; сохраните её в Excel "
                                           "как книгу .xlsx"));

    qsizetype pos = 0;
    QChar separator;
    // Excel's own hint on the first line: "sep=;".
    if (text.startsWith(u"sep=") && text.size() >= 5 &&
        (text.size() == 5 || text[5] == u'\r' || text[5] == u'\n')) {
        separator = text[4];
        pos = 5;
        if (pos < text.size() && text[pos] == u'\r')
            ++pos;
        if (pos < text.size() && text[pos] == u'\n')
            ++pos;
    } else {
        separator = DetectSeparator(text);
    }

    TWorkbook::Builder sheet(path);
    sheet.Reserve(text.count(separator) + text.count(u'\n'), text.size());
    const qsizetype size = text.size();
    const QChar* data = text.constData();
    QString field;
    int row = 1;
    int col = 1;
    while (pos < size) {
        // One field, then what ends it: a separator, a line break or the end of the text.
        field.clear();
        if (data[pos] != u'"' || !ReadQuoted(text, separator, pos, field)) {
            field.clear();
            while (pos < size && data[pos] != separator && data[pos] != u'\n' &&
                   data[pos] != u'\r')
                field += data[pos++];
        }
        sheet.Add(row, col, CellEscapes::UnguardedCsvCell(field));

        if (pos >= size)
            break;
        if (data[pos] == separator) {
            ++pos;
            ++col;
            if (pos == size) // a separator at the very end leaves one more, empty field
                break;
            continue;
        }
        if (data[pos] == u'\r' && pos + 1 < size && data[pos + 1] == u'\n')
            ++pos;
        ++pos;
        ++row;
        col = 1;
    }
    return sheet.Finish();
}

} // namespace WorkbookReaders
