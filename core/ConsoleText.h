#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdio>

// Everything the programs print to a console or a log passes through here. Names, paths and a
// server's words come from outside: an escape sequence among them would work on the
// administrator's terminal, a line break would forge a line of its own in a load's log, and a
// bidirectional override would show a line other than it is. Such characters are printed as
// escapes instead.
namespace ConsoleText {

// text with every character that steers a terminal or a line written as an escape: the C0
// controls (line breaks and tabs included), DEL and the C1 controls as \xHH, the Unicode line
// and paragraph separators and the bidirectional controls (embeddings, overrides, isolates,
// marks) as \uHHHH. Everything else stays as it is.
QString Escaped(QStringView text);

// Prints text as one line, escaped, and flushes the stream: a message ends up whole in a log
// also when the program stops right after it.
void PrintLine(std::FILE* stream, const QString& text);
// Prints each of lines as one line, escaped: a report's layout stays, and no value inside a
// line can begin a line of its own.
void PrintLines(std::FILE* stream, const QStringList& lines);

// Qt's messages (qWarning, the logging categories) are escaped the same way before Qt's own
// handler prints them where it prints them. Once per program, first thing.
void EscapeQtMessages();

} // namespace ConsoleText
