// The grid's incremental-search line: how it opens, what the typed text finds, and how Enter,
// Esc and a lost focus close it.

#include "GridTestData.h"
#include "NvDBGrid.h"

#include <QAbstractItemDelegate>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QtTest>

using GridTestData::Type;

namespace {
// A read-only grid over freshly filled data, active and focused, with the third column selected.
// Each test builds its own, so records deleted or options changed in one do not reach the next.
// Record numbers count from 0, and the filled data holds six: the text "Си" finds record 4 and
// "Smi" record 5.
struct Fixture
{
    // Declared before the grid so that it is destroyed after it: members go in reverse order, and
    // the grid holds a pointer to this data set until it is gone.
    TMemData data;
    TNvDBGrid grid;
    QLineEdit other; // somewhere else to put the focus

    Fixture()
    {
        GridTestData::Fill(data);
        // Typing opens the search line only in a read-only grid; an editable one leaves it closed,
        // as the "editable grid" row below expects.
        grid.SetReadOnly(true);
        grid.Columns().Add("id", "Код", 40);
        grid.Columns().Add("title", "Должность", 140);
        grid.Columns().Add("name", "ФИО", 190);
        grid.SetDataSource(&data);
        grid.resize(500, 300);
        grid.show();
        other.show();
        // The second window was shown last and may have become the active one. Without bringing
        // the grid back to the front first, setFocus() would not give it the real keyboard focus
        // that the tests compare against.
        QApplication::setActiveWindow(&grid);
        grid.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
        // Column 2 is "name", the field Name() reads, so by default a test sees the result of its
        // search directly.
        grid.SetSelectedIndex(2);
    }
    QString Name() const { return data.AsString("name"); }
};

// A paint device that keeps the font of every text drawn on it, so that a test can ask how a
// cell's text was written rather than compare pixels that other things change as well.
class TextFonts : public QPaintDevice
{
public:
    struct Drawn
    {
        QString text;
        QFont font;
    };
    QList<Drawn> drawn;

    // QPainter asks a const device for a non-const engine, which is why m_engine is mutable.
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    // Describes a 1000 by 1000 surface at 96 dpi. The size leaves ample room for a cell and the
    // fixed resolution keeps font metrics independent of the screen; zero for these would leave
    // the painter with an empty device.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Claiming all features makes the painter hand its calls over as they are instead of
        // emulating some of them by other means, so text arrives in drawTextItem() as text.
        explicit Engine(TextFonts& device) : QPaintEngine(AllFeatures), m_device(device) {}
        // Must be true: on false the painter stays inactive and nothing would be recorded.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override
        {
            // The order of the list is the order of drawing, and DrawnBold() relies on it when it
            // searches from the end.
            m_device.drawn.append({item.text(), item.font()});
        }
        // Inside this class Type is the enum inherited from QPaintEngine, which hides the Type()
        // helper brought in at the top.
        Type type() const override { return User; }

    private:
        TextFonts& m_device;
    };
    mutable Engine m_engine{*this};
};

// Matches only the beginning because a line edit's menu appends a tab and the shortcut to the
// label. Null when no action fits.
QAction* PasteAction(QMenu* menu)
{
    for (QAction* action : menu->actions())
        if (action->text().startsWith("&Paste"))
            return action;
    return nullptr;
}

// Whether the text the grid's delegate leaves in the cell (the last one written there) is bold.
bool DrawnBold(TNvDBGrid& grid, int row, int col)
{
    // Calls the delegate directly, so no repaint has to be waited for. option.state keeps its
    // default, so the delegate is not told through it that the row is current or selected.
    const QModelIndex index = grid.model()->index(row, col);
    QStyleOptionViewItem option;
    option.rect = grid.visualRect(index);
    option.font = grid.font();
    TextFonts device;
    {
        // The inner block ends the painter before the recorded texts are read and before its
        // device goes away.
        QPainter painter(&device);
        grid.itemDelegate()->paint(&painter, option, index);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    // One cell text may be drawn in several pieces, so a piece counts when the cell's text
    // contains it. Blank pieces are skipped, since an empty string is contained in any text.
    for (qsizetype i = device.drawn.size() - 1; i >= 0; --i) {
        const QString piece = device.drawn[i].text.trimmed();
        if (!piece.isEmpty() && text.contains(piece))
            return device.drawn[i].font.bold();
    }
    // False also comes back when the text was never drawn; the warning tells that apart from text
    // drawn in a regular font.
    qWarning() << "the text of the cell was not drawn:" << text;
    return false;
}
} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only supplies the
// rows for the slot of the same name without the ending.
class TestIncSearch : public QObject
{
    Q_OBJECT
private slots:
    void typedCharacterOpensLine_data();
    void typedCharacterOpensLine();
    void searchIgnoresCaseAndKeepsMatchingRecord();
    void escReturnsEnterKeeps();
    void focusElsewhereClosesAndKeeps();
    void clickOpensUnderClickedColumn();
    void numericColumnRefusesLetters();
    void vetoAndCharCase();
    void boldCurrentRowWhileOpen_data();
    void boldCurrentRowWhileOpen();
    void pasteIsCheckedAsTyping_data();
    void pasteIsCheckedAsTyping();
    void editorMenuKeepsLineOpen();
};

// Rows sit on the edges of what opens the line: 1 and 9 but not 0, and А to я. In Unicode ё
// (U+0451) comes after я (U+044F), so it falls outside that run.
void TestIncSearch::typedCharacterOpensLine_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("lineVisible");
    QTest::addColumn<bool>("opens");
    QTest::addRow("0 does not open") << "0" << true << true << false;
    QTest::addRow("1 opens") << "1" << true << true << true;
    QTest::addRow("9 opens") << "9" << true << true << true;
    QTest::addRow("Latin lower") << "s" << true << true << true;
    QTest::addRow("Latin upper") << "Z" << true << true << true;
    QTest::addRow("Cyrillic А") << "А" << true << true << true;
    QTest::addRow("Cyrillic я") << "я" << true << true << true;
    QTest::addRow("ё is not in the range") << "ё" << true << true << false;
    QTest::addRow("punctuation") << "-" << true << true << false;
    QTest::addRow("blank") << " " << true << true << false;
    QTest::addRow("editable grid") << "s" << false << true << false;
    QTest::addRow("line hidden") << "s" << true << false << false;
}

void TestIncSearch::typedCharacterOpensLine()
{
    QFETCH(QString, typed);
    QFETCH(bool, readOnly);
    QFETCH(bool, lineVisible);
    QFETCH(bool, opens);
    Fixture f;
    f.grid.SetReadOnly(readOnly);
    f.grid.IncSearch().SetVisible(lineVisible);
    Type(&f.grid, typed);
    QCOMPARE(f.grid.SearchOpen(), opens);
    if (opens) {
        TNvIncEdit* editor = f.grid.SearchEditor();
        QVERIFY(editor->hasFocus());
        QCOMPARE(editor->text(), typed);
        // The cursor stands behind the first character, so the next one is appended and does not
        // replace or precede it.
        QCOMPARE(editor->cursorPosition(), 1);
        QCOMPARE(editor->geometry(), f.grid.SearchSlotRect(2));
        QCOMPARE(editor->DataField(), "name");
    }
}

void TestIncSearch::searchIgnoresCaseAndKeepsMatchingRecord()
{
    Fixture f;
    QCOMPARE(f.Name(), "Петров Пётр");
    Type(&f.grid, "и");
    QCOMPARE(f.Name(), "иванов Иван");
    Type(f.grid.SearchEditor(), "ВА");
    QCOMPARE(f.Name(), "иванов Иван");
    // The text is now "иВАнЕ". Record 1 matched up to "иВАн" but goes on with "о", so the search
    // moves to record 2.
    Type(f.grid.SearchEditor(), "нЕ");
    QCOMPARE(f.Name(), "Иваненко Ольга");
    // Backspace searches again; the current record matches "Иван" and stays.
    QTest::keyClick(f.grid.SearchEditor(), Qt::Key_Backspace);
    // The text keeps the case it was typed in; case is ignored only in the comparison.
    QCOMPARE(f.grid.SearchEditor()->text(), "иВАн");
    QCOMPARE(f.Name(), "Иваненко Ольга");
    // Nothing begins so: the record stays.
    Type(f.grid.SearchEditor(), "щ");
    QCOMPARE(f.Name(), "Иваненко Ольга");
    QTest::keyClick(f.grid.SearchEditor(), Qt::Key_Return);

    // A current record that already matches stays, though an earlier one matches too.
    f.data.SetRecNo(3);
    f.grid.setFocus();
    GridTestData::Keyboard("Ив");
    QCOMPARE(f.Name(), "ИВАНОВА Анна");
    // The search began on record 3 and never left it, so going back on Esc changes nothing.
    QTest::keyClick(f.grid.SearchEditor(), Qt::Key_Escape);
    QCOMPARE(f.Name(), "ИВАНОВА Анна");
}

void TestIncSearch::escReturnsEnterKeeps()
{
    Fixture f;
    f.data.SetRecNo(5);
    // Ctrl+F opens the line empty, unlike a typed character, which becomes its first text.
    QTest::keyClick(&f.grid, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.grid.SearchOpen());
    QVERIFY(f.grid.SearchEditor()->text().isEmpty());
    // Record 4 lies before the starting record 5, so the search does not merely run forward from
    // the current record.
    Type(f.grid.SearchEditor(), "Си");
    QCOMPARE(f.Name(), "Сидоров Семён");
    QTest::keyClick(f.grid.SearchEditor(), Qt::Key_Escape);
    QVERIFY(!f.grid.SearchOpen());
    QVERIFY(f.grid.SearchEditor()->isHidden());
    QVERIFY(f.grid.SearchEditor()->text().isEmpty());
    QVERIFY(f.grid.hasFocus());
    QCOMPARE(f.Name(), "Smith John");

    Type(&f.grid, "П");
    QCOMPARE(f.Name(), "Петров Пётр");
    // Key_Enter is the keypad key, a different code from the Key_Return used elsewhere; both must
    // close the line.
    QTest::keyClick(f.grid.SearchEditor(), Qt::Key_Enter);
    QVERIFY(!f.grid.SearchOpen());
    QVERIFY(f.grid.hasFocus());
    QCOMPARE(f.Name(), "Петров Пётр");

    // Esc after the found record was deleted: the old one comes back only while it exists.
    f.data.SetRecNo(4);
    // The search starts on record 4 and moves to record 5. Record 4 is then deleted, so Esc has
    // nothing to return to: the line must still close, and five of the six records remain. Which
    // one is current is left unchecked.
    GridTestData::Keyboard("Smi");
    QCOMPARE(f.Name(), "Smith John");
    f.data.SetRecNo(4);
    f.data.Delete(); // the record the search started on
    QTest::keyClick(f.grid.SearchEditor(), Qt::Key_Escape);
    QVERIFY(!f.grid.SearchOpen());
    QCOMPARE(f.data.RecordCount(), 5);
}

void TestIncSearch::focusElsewhereClosesAndKeeps()
{
    Fixture f;
    GridTestData::Keyboard("Си");
    QCOMPARE(f.Name(), "Сидоров Семён");
    f.other.activateWindow();
    f.other.setFocus();
    QApplication::setActiveWindow(&f.other);
    // The focus change may arrive only through the event loop, hence the retrying check.
    QTRY_VERIFY(!f.grid.SearchOpen());
    QCOMPARE(f.Name(), "Сидоров Семён");
    // Unlike Enter and Esc, a lost focus must not pull the focus back to the grid.
    QCOMPARE(QApplication::focusWidget(), &f.other);
}

void TestIncSearch::clickOpensUnderClickedColumn()
{
    Fixture f;
    TNvSFooter& footer = f.grid.Footers().Add();
    footer.SetCaption("Итого");
    // Clicks go to the child widget that covers the foot area, since a mouse event sent to the
    // grid itself would not reach it. An empty rectangle gives null and stops the test at the next
    // check.
    QWidget* foot = f.grid.FootRect().isEmpty() ? nullptr : f.grid.childAt(f.grid.FootRect().center());
    QVERIFY(foot);
    // Taken after the footer is added, so that it reflects the layout with the footer band in it.
    const QRect slot = f.grid.SearchSlotRect(1);
    // Positions are given in grid coordinates, like the slot rectangles, and are shifted to the
    // foot widget's own origin before the click.
    auto clickAt = [&](QPoint gridPos) {
        QTest::mouseClick(foot, Qt::LeftButton, {}, gridPos - f.grid.FootRect().topLeft());
    };
    // In the footer band and in the indicator box nothing opens.
    clickAt(QPoint(slot.center().x(), f.grid.FootRect().top() + 5));
    QVERIFY(!f.grid.SearchOpen());
    clickAt(QPoint(f.grid.FootRect().left() + 3, slot.center().y()));
    QVERIFY(!f.grid.SearchOpen());

    clickAt(slot.center());
    QVERIFY(f.grid.SearchOpen());
    // The click also moves the selection from column 2 to column 1.
    QCOMPARE(f.grid.SelectedIndex(), 1);
    QCOMPARE(f.grid.SearchEditor()->geometry(), slot);
    QCOMPARE(f.grid.SearchEditor()->DataField(), "title");
    Type(f.grid.SearchEditor(), "бух");
    QCOMPARE(f.Name(), "Иваненко Ольга");

    // A click under another column starts a new search there.
    clickAt(f.grid.SearchSlotRect(2).center());
    QCOMPARE(f.grid.SearchEditor()->DataField(), "name");
    QVERIFY(f.grid.SearchEditor()->text().isEmpty());
    QCOMPARE(f.grid.SearchEditor()->geometry(), f.grid.SearchSlotRect(2));
}

void TestIncSearch::numericColumnRefusesLetters()
{
    Fixture f;
    f.grid.SetSelectedIndex(0);
    Type(&f.grid, "5"); // opens with the digit
    QVERIFY(f.grid.SearchOpen());
    // Both letters, one Cyrillic and one Latin, are dropped, while the minus is taken even behind
    // a digit. Backspace then leaves "5", which finds record 4.
    Type(f.grid.SearchEditor(), "аb-");
    QCOMPARE(f.grid.SearchEditor()->text(), "5-");
    QTest::keyClick(f.grid.SearchEditor(), Qt::Key_Backspace);
    QCOMPARE(f.Name(), "Сидоров Семён");
    QTest::keyClick(f.grid.SearchEditor(), Qt::Key_Escape);
    // A letter typed into the grid over the numeric column opens an empty line.
    Type(&f.grid, "Ж");
    QVERIFY(f.grid.SearchOpen());
    QVERIFY(f.grid.SearchEditor()->text().isEmpty());
}

void TestIncSearch::vetoAndCharCase()
{
    Fixture f;
    QString asked;
    // The grid asks before it opens the line. The handler refuses "title" and a null field, and it
    // stays installed for the rest of the test, where "name" is allowed.
    f.grid.OnShowSearch = [&](const TField* field, bool& allow) {
        asked = field ? field->Name : QString();
        allow = field && field->Name != "title";
    };
    f.grid.SetSelectedIndex(1);
    Type(&f.grid, "И");
    QCOMPARE(asked, "title");
    QVERIFY(!f.grid.SearchOpen());
    QCOMPARE(f.Name(), "Петров Пётр");

    f.grid.IncSearch().SetCharCase(TEditCharCase::UpperCase);
    f.grid.SetSelectedIndex(2);
    // The first letter enters through the grid and the second through the editor; both ways must
    // convert it to upper case.
    Type(&f.grid, "с");
    Type(f.grid.SearchEditor(), "и");
    QCOMPARE(f.grid.SearchEditor()->text(), "СИ");
    // Emptying the text does not close the line, so typing can go on in the same editor.
    f.grid.SearchEditor()->clear();
    Type(f.grid.SearchEditor(), "сид");
    QCOMPARE(f.grid.SearchEditor()->text(), "СИД");
    QCOMPARE(f.Name(), "Сидоров Семён");
}

void TestIncSearch::boldCurrentRowWhileOpen_data()
{
    QTest::addColumn<bool>("rowSelect");
    QTest::addRow("cell selection") << false;
    QTest::addRow("row selection") << true;
}

void TestIncSearch::boldCurrentRowWhileOpen()
{
    QFETCH(bool, rowSelect);
    Fixture f;
    if (rowSelect)
        f.grid.SetOptions(f.grid.Options() | TNvDBGrid::dgRowSelect);
    f.data.SetRecNo(1);
    const int current = f.grid.currentIndex().row();
    QCOMPARE(current, 1);
    for (int col = 0; col < 3; ++col)
        QVERIFY(!DrawnBold(f.grid, current, col));

    // No text has been typed yet: an open line alone is enough to make the current row bold.
    QTest::keyClick(&f.grid, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.grid.SearchOpen());
    for (int col = 0; col < 3; ++col) {
        QVERIFY2(DrawnBold(f.grid, current, col), qPrintable(QString::number(col)));
        QVERIFY(!DrawnBold(f.grid, current + 1, col)); // only the current row
    }
    // The bold follows the record the search finds.
    Type(f.grid.SearchEditor(), "Си");
    QCOMPARE(f.grid.currentIndex().row(), 4);
    QVERIFY(DrawnBold(f.grid, 4, 2));
    QVERIFY(!DrawnBold(f.grid, 1, 2));

    // Esc brings the current record back to row 1, so these cells are regular because the line is
    // closed, not because the row is no longer current.
    QTest::keyClick(f.grid.SearchEditor(), Qt::Key_Escape);
    QVERIFY(!f.grid.SearchOpen());
    for (int col = 0; col < 3; ++col)
        QVERIFY(!DrawnBold(f.grid, current, col));
}

void TestIncSearch::pasteIsCheckedAsTyping_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("charCase"); // TEditCharCase
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found"); // name of the current record afterwards

    // The enum travels through the table as int and is cast back in the test.
    const int normal = int(TEditCharCase::Normal);
    QTest::addRow("numeric column keeps digits") << 0 << normal << "б5ж" << "5" << "Сидоров Семён";
    // The letter is dropped and "-1" is left. No id begins so, and the record stays where the test
    // started, on the first one.
    QTest::addRow("numeric column keeps signs") << 0 << normal << "-a1" << "-1" << "Петров Пётр";
    QTest::addRow("numeric column, nothing it takes") << 0 << normal << "abc" << "" << "Петров Пётр";
    QTest::addRow("numeric column, line break") << 0 << normal << "3\n" << "3" << "Иваненко Ольга";
    QTest::addRow("name column takes text as it is") << 2 << normal << "Си" << "Си" << "Сидоров Семён";
    QTest::addRow("name column, tab and line break left out") << 2 << normal << "\tСи\r\n" << "Си" << "Сидоров Семён";
    QTest::addRow("upper-case editor") << 2 << int(TEditCharCase::UpperCase) << "сид" << "СИД" << "Сидоров Семён";
    QTest::addRow("lower-case editor") << 2 << int(TEditCharCase::LowerCase) << "SMI" << "smi" << "Smith John";
}

void TestIncSearch::pasteIsCheckedAsTyping()
{
    QFETCH(int, column);
    QFETCH(int, charCase);
    QFETCH(QString, pasted);
    QFETCH(QString, text);
    QFETCH(QString, found);
    Fixture f;
    // A known starting record gives the rows that find nothing a definite expected name.
    f.data.First();
    f.grid.IncSearch().SetCharCase(TEditCharCase(charCase));
    f.grid.SetSelectedIndex(column);
    QTest::keyClick(&f.grid, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.grid.SearchOpen());
    QApplication::clipboard()->setText(pasted);
    QTest::keySequence(f.grid.SearchEditor(), QKeySequence::Paste);
    QCOMPARE(f.grid.SearchEditor()->text(), text);
    QCOMPARE(f.Name(), found);
    // Typing goes on after the pasted text.
    QCOMPARE(f.grid.SearchEditor()->cursorPosition(), int(text.size()));
}

void TestIncSearch::editorMenuKeepsLineOpen()
{
    Fixture f;
    GridTestData::Keyboard("Си");
    QCOMPARE(f.Name(), "Сидоров Семён");
    TNvIncEdit* editor = f.grid.SearchEditor();
    // With everything selected the paste replaces "Си"; otherwise the text would become "СиSmi"
    // and find nothing.
    editor->selectAll();
    QApplication::clipboard()->setText("Smi");

    // The editor's own menu takes the focus while it is open; the line stays open for it.
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(5, 5), editor->mapToGlobal(QPoint(5, 5)));
    // sendEvent() returns while the menu is still open, so the menu is shown without blocking and
    // can be picked up as the active popup.
    QApplication::sendEvent(editor, &menuEvent);
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QVERIFY(f.grid.SearchOpen());
    QVERIFY(editor->isVisible());
    QAction* paste = PasteAction(menu);
    QVERIFY(paste);
    QVERIFY(paste->isEnabled());
    // Triggering an action from code does not close its menu, so it is closed explicitly, and the
    // focus is checked only once no popup is left.
    paste->trigger();
    menu->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());

    QVERIFY(f.grid.SearchOpen());
    QCOMPARE(editor->text(), "Smi");
    QCOMPARE(f.Name(), "Smith John");
    QCOMPARE(QApplication::focusWidget(), editor);

    // Esc still goes back to where the search started.
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(!f.grid.SearchOpen());
    QCOMPARE(f.Name(), "Петров Пётр");

    // A numeric column's menu pastes only what typing would take.
    f.grid.SetSelectedIndex(0);
    QTest::keyClick(&f.grid, Qt::Key_F, Qt::ControlModifier);
    QApplication::clipboard()->setText("x3");
    QContextMenuEvent again(QContextMenuEvent::Keyboard, QPoint(5, 5), editor->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(editor, &again);
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    // The "x" is dropped and the remaining "3" finds record 2.
    PasteAction(menu)->trigger();
    menu->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(f.grid.SearchOpen());
    QCOMPARE(editor->text(), "3");
    QCOMPARE(f.Name(), "Иваненко Ольга");

    // A menu that hands the focus to another control as it closes takes the line with it.
    QContextMenuEvent third(QContextMenuEvent::Keyboard, QPoint(5, 5), editor->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(editor, &third);
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    // The focus is moved while the menu is still open, so on closing it does not return to the
    // editor. This counts as a lost focus: the line closes and the found record stays.
    f.grid.setFocus();
    menu->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(!f.grid.SearchOpen());
    QVERIFY(editor->isHidden());
    QCOMPARE(QApplication::focusWidget(), &f.grid);
    QCOMPARE(f.Name(), "Иваненко Ольга");
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_MAIN(TestIncSearch)
#include "TestIncSearch.moc"
