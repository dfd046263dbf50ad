/*
 * Turns characters that steer a terminal into visible escapes on the way to a stdio stream or to
 * Qt's message handler. Both print functions and EscapingHandler go through Escaped, and the
 * line's own newline is added only after it, or it would be escaped too.
 */
#include "ConsoleText.h"

#include <QtGlobal>

namespace ConsoleText {

namespace {
bool IsSteering(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

QtMessageHandler g_qtHandler = nullptr;

void EscapingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_qtHandler(type, context, Escaped(message));
}
} // namespace

QString Escaped(QStringView text)
{
    qsizetype first = 0;
    while (first < text.size() && !IsSteering(text[first].unicode()))
        ++first;
    if (first == text.size())
        return text.toString();
    QString out;
    out.reserve(text.size() + 16);
    out += text.left(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!IsSteering(c))
            out += QChar(c);
        else if (c <= 0xFF)
            out += QStringLiteral("\\x") +
                   QString::number(uint(c), 16).toUpper().rightJustified(2, u'0');
        else
            out += QStringLiteral("\\u") +
                   QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
    }
    return out;
}

void PrintLine(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = Escaped(text).toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void PrintLines(std::FILE* stream, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += Escaped(line).toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void EscapeQtMessages()
{
    // A second installation would return EscapingHandler itself as the previous handler, and it
    // would then call itself without end.
    if (!g_qtHandler)
        g_qtHandler = qInstallMessageHandler(EscapingHandler);
}

} // namespace ConsoleText
