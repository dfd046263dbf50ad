// Enter as Tab: Enter moves the focus through a form's fields instead of pressing the default
// button, and is left alone where it means something else.

#include "EnterAsTab.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {
struct Form
{
    QDialog dialog;
    QLineEdit* edit1 = new QLineEdit(&dialog);
    QLineEdit* edit2 = new QLineEdit(&dialog);
    QPlainTextEdit* memo = new QPlainTextEdit(&dialog);
    QLineEdit* edit3 = new QLineEdit(&dialog);
    QPushButton* ok = new QPushButton("OK", &dialog);
    TEnterAsTab* enterAsTab = new TEnterAsTab(&dialog);
    int okClicks = 0;

    Form()
    {
        auto* layout = new QVBoxLayout(&dialog);
        for (QWidget* w : std::initializer_list<QWidget*>{edit1, edit2, memo, edit3, ok})
            layout->addWidget(w);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++okClicks; });
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }
    void Enter(QWidget* w, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return, mods);
    }
};
} // namespace

class TestEnterAsTab : public QObject
{
    Q_OBJECT
private slots:
    void moves_data();
    void moves();
    void multiLineEdit();
    void exitNotification_data();
    void exitNotification();
    void disabledAndDestroyed();
};

void TestEnterAsTab::moves_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("mods");
    QTest::addColumn<QString>("to");
    QTest::addRow("Enter: next field") << "edit1" << int(Qt::NoModifier) << "edit2";
    QTest::addRow("keypad Enter") << "edit2" << int(Qt::KeypadModifier) << "memo";
    QTest::addRow("Shift+Ctrl+Enter: previous") << "edit2" << int(Qt::ShiftModifier | Qt::ControlModifier) << "edit1";
    QTest::addRow("Shift+Alt+Enter: previous") << "edit3" << int(Qt::ShiftModifier | Qt::AltModifier) << "memo";
    QTest::addRow("Ctrl+Alt+Enter: next") << "edit1" << int(Qt::ControlModifier | Qt::AltModifier) << "edit2";
    QTest::addRow("Shift alone: left alone") << "edit1" << int(Qt::ShiftModifier) << "edit1";
    QTest::addRow("Ctrl alone: left alone") << "edit1" << int(Qt::ControlModifier) << "edit1";
    QTest::addRow("Alt alone: left alone") << "edit1" << int(Qt::AltModifier) << "edit1";
    QTest::addRow("last field to the button") << "edit3" << int(Qt::NoModifier) << "ok";
    QTest::addRow("a control tagged 1 is passed over") << "edit1" << int(Qt::NoModifier) << "memo";
}

void TestEnterAsTab::moves()
{
    QFETCH(QString, from);
    QFETCH(int, mods);
    QFETCH(QString, to);
    Form f;
    const QMap<QString, QWidget*> widgets{
        {"edit1", f.edit1}, {"edit2", f.edit2}, {"memo", f.memo}, {"edit3", f.edit3}, {"ok", f.ok}};
    f.edit1->setText("abc");
    if (from == "edit1" && to == "memo")
        f.edit2->setProperty("tag", 1);
    f.Enter(widgets[from], Qt::KeyboardModifiers(mods));
    QCOMPARE(QApplication::focusWidget(), widgets[to]);
    QCOMPARE(f.edit1->text(), "abc");
    if (from != to)
        QCOMPARE(f.okClicks, 0); // the default button was not pressed

    // Enter on a button presses it.
    f.Enter(f.ok);
    QCOMPARE(f.okClicks, 1);
}

void TestEnterAsTab::multiLineEdit()
{
    Form f;
    f.memo->setPlainText("ab");
    f.memo->moveCursor(QTextCursor::End);
    f.Enter(f.memo);
    QCOMPARE(f.memo->toPlainText(), "ab\n");
    QCOMPARE(QApplication::focusWidget(), f.memo);

    f.enterAsTab->SetAllEdits(true);
    f.memo->setPlainText("a");
    f.memo->moveCursor(QTextCursor::End);
    f.Enter(f.memo); // "a" is too short to give Enter up: a line break
    QCOMPARE(f.memo->toPlainText(), "a\n");
    QCOMPARE(QApplication::focusWidget(), f.memo);
    f.Enter(f.memo); // now the text ends with a line break: Enter moves on
    QCOMPARE(f.memo->toPlainText(), "a\n");
    QCOMPARE(QApplication::focusWidget(), f.edit3);
}

void TestEnterAsTab::exitNotification_data()
{
    QTest::addColumn<QString>("typed"); // typed into the field before Enter
    QTest::addRow("untouched field") << "";
    QTest::addRow("edited field") << "abc";
}

void TestEnterAsTab::exitNotification()
{
    QFETCH(QString, typed);
    qRegisterMetaType<QWidget*>();
    Form f;
    QSignalSpy exits(f.enterAsTab, &TEnterAsTab::ControlExit);
    QSignalSpy finished(f.edit1, &QLineEdit::editingFinished);
    // The field's text when it is told, and where the focus is then: before moving on.
    QString textAtFinish;
    QWidget* focusAtFinish = nullptr;
    QObject::connect(f.edit1, &QLineEdit::editingFinished, [&] {
        textAtFinish = f.edit1->text();
        focusAtFinish = QApplication::focusWidget();
    });
    f.edit1->setFocus();
    QTest::keyClicks(f.edit1, typed);
    f.edit1->selectAll();
    QSignalSpy selection(f.edit1, &QLineEdit::selectionChanged);
    f.Enter(f.edit1);
    QCOMPARE(QApplication::focusWidget(), f.edit2);
    // Leaving drops the selection, and says so, as Tab would.
    QVERIFY(!f.edit1->hasSelectedText());
    QCOMPARE(selection.count(), typed.isEmpty() ? 0 : 1);
    QCOMPARE(exits.count(), 1);
    QCOMPARE(exits.at(0).at(0).value<QWidget*>(), f.edit1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(textAtFinish, typed);
    QCOMPARE(focusAtFinish, f.edit1);

    // Once per Enter, also when the field is left again untouched.
    f.Enter(f.edit1);
    QCOMPARE(finished.count(), 2);

    // Without UseOnExit nothing is told; an untouched field says nothing of itself either.
    f.enterAsTab->SetUseOnExit(false);
    finished.clear();
    f.Enter(f.edit1);
    QCOMPARE(exits.count(), 2);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(QApplication::focusWidget(), f.edit2);
}

void TestEnterAsTab::disabledAndDestroyed()
{
    Form f;
    f.enterAsTab->SetEnabled(false);
    f.Enter(f.edit1);
    QCOMPARE(f.okClicks, 1); // the dialog's own Enter: the default button
    f.enterAsTab->SetEnabled(true);
    f.Enter(f.edit1);
    QCOMPARE(QApplication::focusWidget(), f.edit2);
    delete f.enterAsTab;
    f.Enter(f.edit1);
    QCOMPARE(f.okClicks, 2);
}

QTEST_MAIN(TestEnterAsTab)
#include "TestEnterAsTab.moc"
