/*
 * Converts between Windows-1251 bytes and UTF-16 text. ToUnicode is the single mapping and
 * ReverseTable is built from it, so both directions agree. Byte 0x98 decodes to U+FFFD, which the
 * reverse table omits, so it encodes as "?".
 */
#include "Cp1251.h"

#include <QHash>
#include <QStringDecoder>

namespace {
// 0x80..0xBF; 0xC0..0xFF are А..я in order. 0x98 is unassigned.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

char16_t ToUnicode(unsigned char b)
{
    if (b < 0x80)
        return b;
    // 0xC0 gives 0x0410 (А) and 0xFF gives 0x0410 + 63 = 0x044F (я).
    if (b >= 0xC0)
        return char16_t(0x0410 + (b - 0xC0));
    return kHigh[b - 0x80];
}

const QHash<char16_t, char>& ReverseTable()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int b = 0x80; b <= 0xFF; ++b)
            if (char16_t u = ToUnicode(static_cast<unsigned char>(b)); u != 0xFFFD)
                t.insert(u, static_cast<char>(b));
        return t;
    }();
    return table;
}
} // namespace

namespace Cp1251 {

QString Decode(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (char c : bytes)
        *d++ = QChar(ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

int EncodeChar(char16_t c)
{
    if (c < 0x80)
        return c;
    const auto& reverse = ReverseTable();
    const auto it = reverse.constFind(c);
    // The cast keeps я (0xFF) at 255; where char is signed it would come out as -1, the answer for
    // a character without a code.
    return it == reverse.constEnd() ? -1 : static_cast<unsigned char>(*it);
}

QByteArray Encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    const auto& reverse = ReverseTable();
    // Goes by UTF-16 unit, so a character outside the basic plane becomes two "?".
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            out.append(static_cast<char>(c.unicode()));
        else
            out.append(reverse.value(c.unicode(), '?'));
    }
    return out;
}

QString DecodeUtf8OrCp1251(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error. The decoding must be stored
    // in text before hasError is asked, because decode() does its work only on that conversion.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? Decode(bytes) : text;
}

} // namespace Cp1251
