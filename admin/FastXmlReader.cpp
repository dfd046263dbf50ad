/*
 * Walks an XML buffer once from front to back and gives one token per call of Next(). Names,
 * attribute values and text are views into that buffer, not copies, so the buffer must stay alive
 * and unchanged while they are used. Between calls m_pos stands at the first unread byte and
 * m_open holds the qualified names of the elements still open, against which closing tags are
 * checked. Entities stay as written until AppendText or AppendDecoded is called. The first error
 * ends the reading for good.
 */
#include "FastXmlReader.h"

#include <cstring>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// "x:row" becomes "row". The prefix is dropped without looking up its namespace, so "a:row" and
// "b:row" read the same.
QByteArrayView LocalName(QByteArrayView qualified)
{
    const qsizetype colon = qualified.indexOf(':');
    return colon < 0 ? qualified : qualified.sliced(colon + 1);
}

// Searches only up to end, so the buffer needs no closing zero. Gives the start of the match, or
// nullptr.
const char* Find(const char* from, const char* end, const char* what)
{
    const std::size_t n = std::strlen(what);
    const QByteArrayView rest(from, end - from);
    const qsizetype at = rest.indexOf(QByteArrayView(what, n));
    return at < 0 ? nullptr : from + at;
}

// U+20AC, for example, gives E2 82 AC. The code must not exceed 0x10FFFF, which AppendDecoded
// checks before calling.
void AppendUtf8(char32_t code, QByteArray& out)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

// text must not be empty: a non-empty m_error is what makes every later Next() return Invalid.
FastXmlReader::Token FastXmlReader::Fail(const QString& text)
{
    m_error = text;
    m_pos = m_end;
    m_open.clear();
    return Invalid;
}

FastXmlReader::Token FastXmlReader::Next()
{
    if (!m_error.isEmpty())
        return Invalid;
    while (m_pos < m_end) {
        // Text runs to the next tag or the end of the buffer, blanks between tags included. An
        // element's text can come in pieces: "a<!--x-->b" gives "a" and then "b", so a caller has
        // to join them.
        if (*m_pos != '<') {
            const void* lt = std::memchr(m_pos, '<', std::size_t(m_end - m_pos));
            const char* stop = lt ? static_cast<const char*>(lt) : m_end;
            m_text = QByteArrayView(m_pos, stop - m_pos);
            m_cdata = false;
            m_pos = stop;
            return Characters;
        }
        const char* open = m_pos;
        const qsizetype left = m_end - open;
        // Comments and CDATA are tried before the general "<!" case, which ends at the first ">"
        // and would cut them short at one inside. The search starts behind the opening mark, so
        // "<!-->" does not close itself.
        if (left >= 4 && std::memcmp(open, "<!--", 4) == 0) {
            const char* close = Find(open + 4, m_end, "-->");
            if (!close)
                return Fail(QStringLiteral("комментарий не закрыт"));
            m_pos = close + 3;
        } else if (left >= 9 && std::memcmp(open, "<![CDATA[", 9) == 0) {
            const char* close = Find(open + 9, m_end, "]]>");
            if (!close)
                return Fail(QStringLiteral("CDATA не закрыт"));
            m_text = QByteArrayView(open + 9, close - open - 9);
            m_cdata = true;
            m_pos = close + 3;
            return Characters;
        } else if (left >= 2 && open[1] == '?') {
            const char* close = Find(open + 2, m_end, "?>");
            if (!close)
                return Fail(QStringLiteral("инструкция не закрыта"));
            m_pos = close + 2;
        } else if (left >= 2 && open[1] == '!') {
            const void* close = std::memchr(open, '>', std::size_t(left));
            if (!close)
                return Fail(QStringLiteral("объявление не закрыто"));
            m_pos = static_cast<const char*>(close) + 1;
        } else if (left >= 2 && open[1] == '/') {
            const void* gt = std::memchr(open, '>', std::size_t(left));
            if (!gt)
                return Fail(QStringLiteral("тег не закрыт"));
            const char* close = static_cast<const char*>(gt);
            // Blanks may stand before the ">", as in "</row >". The comparison uses the qualified
            // name, so the prefix must match that of the opening tag too.
            QByteArrayView name(open + 2, close - open - 2);
            name = name.trimmed();
            if (m_open.empty() || m_open.back() != name)
                return Fail(
                    QStringLiteral("лишний закрывающий тег </%1>").arg(QString::fromUtf8(name)));
            m_open.pop_back();
            m_name = LocalName(name);
            m_pos = close + 1;
            return EndElement;
        } else {
            return ReadStartTag(open);
        }
    }
    // A buffer cut off inside an element first gives its remaining text as Characters; the error
    // comes with the next call. After a complete document, further calls keep returning
    // EndDocument.
    if (!m_open.empty())
        return Fail(QStringLiteral("документ обрывается внутри <%1>")
                        .arg(QString::fromUtf8(m_open.back())));
    return EndDocument;
}

// Works on its own pointer and moves m_pos only once the whole tag has been read.
FastXmlReader::Token FastXmlReader::ReadStartTag(const char* open)
{
    const char* p = open + 1;
    while (p < m_end && !IsSpace(*p) && *p != '/' && *p != '>')
        ++p;
    const QByteArrayView qualified(open + 1, p - open - 1);
    if (qualified.isEmpty())
        return Fail(QStringLiteral("тег без имени"));

    // The attributes of the previous start tag go here, so they must be read before Next() reaches
    // another one.
    m_attrs.clear();
    m_selfClosing = false;
    for (;;) {
        while (p < m_end && IsSpace(*p))
            ++p;
        if (p >= m_end)
            return Fail(QStringLiteral("тег <%1> не закрыт").arg(QString::fromUtf8(qualified)));
        if (*p == '>') {
            ++p;
            break;
        }
        // A slash outside quotes is accepted only directly before the ">".
        if (*p == '/') {
            if (p + 1 >= m_end || p[1] != '>')
                return Fail(QStringLiteral("тег <%1> испорчен").arg(QString::fromUtf8(qualified)));
            m_selfClosing = true;
            p += 2;
            break;
        }
        const char* nameStart = p;
        while (p < m_end && !IsSpace(*p) && *p != '=' && *p != '>' && *p != '/')
            ++p;
        const QByteArrayView name(nameStart, p - nameStart);
        while (p < m_end && IsSpace(*p))
            ++p;
        if (p >= m_end || *p != '=')
            return Fail(
                QStringLiteral("атрибут без значения в <%1>").arg(QString::fromUtf8(qualified)));
        ++p;
        while (p < m_end && IsSpace(*p))
            ++p;
        if (p >= m_end || (*p != '"' && *p != '\''))
            return Fail(
                QStringLiteral("атрибут без кавычек в <%1>").arg(QString::fromUtf8(qualified)));
        // Only the same kind of quote ends the value, so an apostrophe within double quotes, or a
        // ">" or "/", is part of it. The value is stored undecoded.
        const char quote = *p++;
        const void* close = std::memchr(p, quote, std::size_t(m_end - p));
        if (!close)
            return Fail(
                QStringLiteral("кавычка не закрыта в <%1>").arg(QString::fromUtf8(qualified)));
        const char* valueEnd = static_cast<const char*>(close);
        m_attrs.push_back({LocalName(name), QByteArrayView(p, valueEnd - p)});
        p = valueEnd + 1;
    }
    m_name = LocalName(qualified);
    // A self-closing element is not put on the stack, and no EndElement follows it: "<c/>" gives a
    // single StartElement with m_selfClosing set.
    if (!m_selfClosing)
        m_open.push_back(qualified);
    m_pos = p;
    return StartElement;
}

QByteArrayView FastXmlReader::Attribute(QByteArrayView localName) const
{
    // Compared without prefixes, so "r:id" and "id" are the same here and the first in the tag
    // wins. A missing attribute gives a null view, an empty value an empty one that is not null.
    for (const Attr& a : m_attrs)
        if (a.name == localName)
            return a.value;
    return {};
}

bool FastXmlReader::AppendText(QByteArray& out) const
{
    // In CDATA an ampersand is plain text, so the bytes go out unchanged.
    if (m_cdata) {
        out += m_text;
        return true;
    }
    return AppendDecoded(m_text, out);
}

// Copies the stretches between entities and replaces each entity: in "a&amp;b" amp is 1 and semi
// 5, the entity is the 3 bytes between, and copying resumes at 6. On false, out keeps what was
// appended before the bad entity.
bool FastXmlReader::AppendDecoded(QByteArrayView raw, QByteArray& out)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype amp = raw.indexOf('&', from);
        if (amp < 0) {
            out += raw.sliced(from);
            return true;
        }
        out += raw.sliced(from, amp - from);
        const qsizetype semi = raw.indexOf(';', amp);
        if (semi < 0)
            return false;
        const QByteArrayView entity = raw.sliced(amp + 1, semi - amp - 1);
        if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "amp")
            out += '&';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.startsWith('#')) {
            // "&#x41;" and "&#65;" both give "A". Zero and codes above 0x10FFFF are refused, as
            // are digits that do not parse.
            bool ok = false;
            const uint code = entity.startsWith("#x") ? entity.sliced(2).toUInt(&ok, 16)
                                                      : entity.sliced(1).toUInt(&ok);
            if (!ok || code == 0 || code > 0x10FFFF)
                return false;
            AppendUtf8(char32_t(code), out);
        } else {
            return false;
        }
        from = semi + 1;
    }
}
