// What the programs print to a console or a log: every character that steers a terminal or a
// line shown as an escape, through each way the programs print.

#include "ConsoleText.h"
#include "Prompts.h"

#include <QTemporaryFile>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
QStringList g_caught;

void Catch(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_caught << message;
}

#ifdef Q_OS_UNIX
// What the program writes to its standard error while print runs, as the file behind it gets it.
QByteArray StandardErrorOf(const std::function<void()>& print)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
    print();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    file.seek(0);
    return file.readAll();
}
#endif
} // namespace

class TestConsoleText : public QObject
{
    Q_OBJECT
private slots:
    void escaped_data();
    void escaped();
    void qtMessagesEscaped();
    void consolePromptsPrintOneEscapedLine();
};

void TestConsoleText::escaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addRow("plain Cyrillic, Latin, digits, punctuation stay")
        << "Иванов И.И., к. 101 (ext) «цех» \\ / _x0041_" << "Иванов И.И., к. 101 (ext) «цех» \\ / _x0041_";
    QTest::addRow("escape sequence clearing the screen") << "a\x1b[2J\x1b[Hb" << "a\\x1B[2J\\x1B[Hb";
    QTest::addRow("OSC title change ended by BEL") << "\x1b]0;owned\x07" << "\\x1B]0;owned\\x07";
    QTest::addRow("line feed, carriage return, tab") << "one\ntwo\r\tthree" << "one\\x0Atwo\\x0D\\x09three";
    QTest::addRow("NUL and DEL") << QString::fromUtf16(u"a\u0000b\u007Fc", 5) << "a\\x00b\\x7Fc";
    QTest::addRow("C1: CSI and NEL") << QString::fromUtf16(u"\u009B31m\u0085x") << "\\x9B31m\\x85x";
    QTest::addRow("line and paragraph separators") << QString::fromUtf16(u"a\u2028b\u2029c") << "a\\u2028b\\u2029c";
    QTest::addRow("bidirectional override turning text round")
        << QString::fromUtf16(u"user\u202Etxt.exe\u202C") << "user\\u202Etxt.exe\\u202C";
    QTest::addRow("isolates and marks")
        << QString::fromUtf16(u"\u2066\u2067\u2068\u2069\u200E\u200F\u061C\u202A\u202B\u202D")
        << "\\u2066\\u2067\\u2068\\u2069\\u200E\\u200F\\u061C\\u202A\\u202B\\u202D";
    QTest::addRow("neighbours of the escaped ranges stay")
        << QString::fromUtf16(u" ~\u00A0\u00E9\u2027\u202F\u2065\u206A") << QString::fromUtf16(u" ~\u00A0\u00E9\u2027\u202F\u2065\u206A");
}

void TestConsoleText::escaped()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ConsoleText::Escaped(text), shown);
}

// Qt's own messages and the programs' logging categories reach the handler that prints them
// already escaped.
void TestConsoleText::qtMessagesEscaped()
{
    const QtMessageHandler previous = qInstallMessageHandler(Catch);
    ConsoleText::EscapeQtMessages();
    qWarning("cannot read %s", "/tmp/a\x1b[31m\nb");
    qInstallMessageHandler(previous);
    QCOMPARE(g_caught, QStringList{"cannot read /tmp/a\\x1B[31m\\x0Ab"});
}

// The unattended runs' messages: one line each, whatever the text holds.
void TestConsoleText::consolePromptsPrintOneEscapedLine()
{
#ifdef Q_OS_UNIX
    const QByteArray err = StandardErrorOf([] {
        ConsolePrompts console;
        prompts().Error(QString::fromUtf16(u"Учетная запись «x\u001b[2J\nВелм: forged» занята"));
        prompts().Message(QStringLiteral("второе"));
    });
    const QString caption = Prompts::Caption();
    QCOMPARE(QString::fromLocal8Bit(err),
             caption + ": Учетная запись «x\\x1B[2J\\x0AВелм: forged» занята\n" + caption + ": второе\n");
#else
    QSKIP("standard error is led to a file through POSIX calls");
#endif
}

QTEST_GUILESS_MAIN(TestConsoleText)
#include "TestConsoleText.moc"
