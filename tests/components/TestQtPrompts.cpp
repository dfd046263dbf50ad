// The programs' message boxes as Qt shows them: their texts carry directory data (names,
// departments, numbers) and the server's words, and are shown as they are written, also when
// they look like HTML.

#include "QtPrompts.h"
#include "ShownText.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QtTest>

#include <functional>

// Opens each kind of prompt with a text full of markup and compares what its label shows with the
// text passed in. The real dialogs are installed as the global prompts for the whole run, and the
// previous ones are put back at the end. Blocking boxes are read and closed from a timer, the
// notice directly after its call.
class TestQtPrompts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void dataShownAsWritten_data();
    void dataShownAsWritten();

private:
    QtPrompts m_dialogs;
    Prompts* m_previous = nullptr;
};

void TestQtPrompts::initTestCase()
{
    m_previous = setPrompts(&m_dialogs);
}

void TestQtPrompts::cleanupTestCase()
{
    // Done while m_dialogs still exists, so the global pointer does not outlive it.
    setPrompts(m_previous);
}

void TestQtPrompts::dataShownAsWritten_data()
{
    QTest::addColumn<QString>("way");
    // These names select the branch in the test; one without a branch of its own would run as
    // "input".
    for (const char* way : {"message", "warning", "error", "question", "notice", "input"})
        QTest::addRow("%s", way) << QString::fromLatin1(way);
}

void TestQtPrompts::dataShownAsWritten()
{
    QFETCH(QString, way);
    // A department as an import may bring it, first on the box's first line.
    const QString text = "Отдел <b><font size=7 color=red>Цех</font></b> & Co: 2 < 3\n"
                         "вторая строка <i>курсив</i>";
    QString shown;
    auto read = [&shown](QWidget* box) {
        const auto labels = box->findChildren<QLabel*>();
        // The icon's label is skipped by its pixmap and unused labels by their empty text, which
        // leaves the prompt's text.
        for (const QLabel* label : labels)
            if (!label->text().isEmpty() && label->pixmap().isNull())
                shown = ShownText(*label);
    };
    if (way == "notice") {
        prompts().Notify(Prompts::Kind::Warning, text);
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                box = b;
        QVERIFY(box);
        // Closes the box at the end of this branch, so it cannot be taken for the box of a later
        // row.
        auto close = qScopeGuard([box] { box->close(); });
        read(box);
    } else {
        // Queued before the prompt opens, because the call below returns only once its box is
        // closed; the box's own event loop runs this. The locals captured by reference are still
        // alive then.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            read(box);
            QTimer::singleShot(0, box, [box] { static_cast<QDialog*>(box)->reject(); });
        });
        if (way == "message")
            prompts().Message(text);
        else if (way == "warning")
            prompts().Warning(text);
        else if (way == "error")
            prompts().Error(text);
        else if (way == "question")
            prompts().AskYesNo(text);
        else
            prompts().InputText("Заголовок", text, QString(), false);
    }
    QCOMPARE(shown, text);
}

QTEST_MAIN(TestQtPrompts)
#include "TestQtPrompts.moc"
