// The session's idle time as the client reads it on an X11 display without a desktop's
// screensaver service: the X11 screensaver extension of a private Xvfb, and a key pressed
// there (xdotool) starting it again.

#include "IdleSession.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

class TestIdleSession : public QObject
{
    Q_OBJECT
private slots:
    void idleGrowsAndAKeyStartsItAgain();
};

void TestIdleSession::idleGrowsAndAKeyStartsItAgain()
{
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("no Xvfb to be had");
    const std::optional<TIdleSample> first = IdleSession::Look();
    QVERIFY(first.has_value());
    QVERIFY(!first->Locked);
    QTest::qWait(1200);
    const std::optional<TIdleSample> later = IdleSession::Look();
    QVERIFY(later.has_value());
    QVERIFY2(later->IdleMs >= first->IdleMs + 1000,
             qPrintable(QString("%1 then %2").arg(first->IdleMs).arg(later->IdleMs)));

    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        QSKIP("no xdotool to press a key");
    QCOMPARE(QProcess::execute("xdotool", {"key", "shift"}), 0);
    const std::optional<TIdleSample> afterKey = IdleSession::Look();
    QVERIFY(afterKey.has_value());
    QVERIFY2(afterKey->IdleMs < 1000, qPrintable(QString::number(afterKey->IdleMs)));
}

// A private Xvfb for the test's own display; without one the test is skipped.
int main(int argc, char* argv[])
{
    QProcess xvfb;
    const QString display = QStringLiteral(":%1").arg(170 + (QCoreApplication::applicationPid() % 60));
    if (!QStandardPaths::findExecutable("Xvfb").isEmpty()) {
        xvfb.start("Xvfb", {display, "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        if (xvfb.waitForStarted()) {
            // Ready once its socket answers.
            const QString socket = "/tmp/.X11-unix/X" + display.mid(1);
            for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
                QThread::msleep(50);
            if (QFile::exists(socket)) {
                qputenv("DISPLAY", display.toLatin1());
                qputenv("QT_QPA_PLATFORM", "xcb");
            }
        }
    }
    int code = 0;
    {
        QApplication app(argc, argv);
        TestIdleSession test;
        code = QTest::qExec(&test, argc, argv);
    }
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    return code;
}

#include "TestIdleSession.moc"
