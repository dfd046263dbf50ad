#include "CellEscapes.h"

namespace CellEscapes {

namespace {
bool StartsFormula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether an _xHHHH_ sequence begins at i.
bool IsXEscapeAt(QStringView text, qsizetype i)
{
    if (i + 6 >= text.size() || text[i] != u'_' || text[i + 1] != u'x' || text[i + 6] != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!IsHexDigit(text[k]))
            return false;
    return true;
}
} // namespace

bool IsTelephoneNumber(QStringView text)
{
    bool digit = false;
    for (QChar c : text) {
        if (c.isDigit() && c.unicode() < 0x80)
            digit = true;
        else if (c != u' ' && c != QChar::Nbsp && c != u'+' && c != u'-' && c != u'(' &&
                 c != u')' && c != u'.')
            return false;
    }
    return digit;
}

bool NeedsCsvGuard(QStringView text)
{
    // Apostrophes before a cell that would be guarded need one more, or the import would take
    // the first of them for the guard.
    qsizetype start = 0;
    while (start < text.size() && text[start] == u'\'')
        ++start;
    const QStringView rest = text.sliced(start);
    return !rest.isEmpty() && StartsFormula(rest.front()) && !IsTelephoneNumber(rest);
}

QString GuardedCsvCell(const QString& text)
{
    return NeedsCsvGuard(text) ? u'\'' + text : text;
}

QStringView UnguardedCsvCell(QStringView cell)
{
    if (cell.startsWith(u'\'') && NeedsCsvGuard(cell.sliced(1)))
        return cell.sliced(1);
    return cell;
}

QString EscapedXString(const QString& text)
{
    if (!text.contains(u"_x"))
        return text;
    QString out;
    out.reserve(text.size() + 14);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only the underscore that would open a sequence is escaped: what follows it then
        // reads as the text it is, and an underscore that closes one sequence and opens the
        // next ("_x0041_x0042_") is escaped as the opening one it is for the reader.
        if (IsXEscapeAt(text, i))
            out += QStringLiteral("_x005F_");
        else
            out += text[i];
    }
    return out;
}

QString UnescapedXString(const QString& text)
{
    if (!text.contains(u"_x"))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsXEscapeAt(text, i)) {
            out += QChar(text.sliced(i + 2, 4).toUShort(nullptr, 16));
            i += 6;
            continue;
        }
        out += text[i];
    }
    return out;
}

} // namespace CellEscapes
