// The grid's incremental-search line: how it opens, what the typed text finds, and how Enter,
// Esc and a lost focus close it.

#include "GridTestData.h"
#include "NvDBGrid.h"

#include <QLineEdit>
#include <QtTest>

using GridTestData::Type;

namespace {
struct Fixture
{
    TMemData data;
    TNvDBGrid grid;
    QLineEdit other; // somewhere else to put the focus

    Fixture()
    {
        GridTestData::Fill(data);
        grid.SetReadOnly(true);
        grid.Columns().Add("id", "Код", 40);
        grid.Columns().Add("title", "Должность", 140);
        grid.Columns().Add("name", "ФИО", 190);
        grid.SetDataSource(&data);
        grid.resize(500, 300);
        grid.show();
        other.show();
        QApplication::setActiveWindow(&grid);
        grid.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
        grid.SetSelectedIndex(2);
    }
    QString Name() const { return data.AsString("name"); }
};
} // namespace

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
    void boldCurrentRowWhileOpen();
};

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
    Type(f.grid.SearchEditor(), "нЕ");
    QCOMPARE(f.Name(), "Иваненко Ольга");
    // Backspace searches again; the current record matches "Иван" and stays.
    QTest::keyClick(f.grid.SearchEditor(), Qt::Key_Backspace);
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
    QTest::keyClick(f.grid.SearchEditor(), Qt::Key_Escape);
    QCOMPARE(f.Name(), "ИВАНОВА Анна");
}

void TestIncSearch::escReturnsEnterKeeps()
{
    Fixture f;
    f.data.SetRecNo(5);
    QTest::keyClick(&f.grid, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.grid.SearchOpen());
    QVERIFY(f.grid.SearchEditor()->text().isEmpty());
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
    QTest::keyClick(f.grid.SearchEditor(), Qt::Key_Enter);
    QVERIFY(!f.grid.SearchOpen());
    QVERIFY(f.grid.hasFocus());
    QCOMPARE(f.Name(), "Петров Пётр");

    // Esc after the found record was deleted: the old one comes back only while it exists.
    f.data.SetRecNo(4);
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
    QTRY_VERIFY(!f.grid.SearchOpen());
    QCOMPARE(f.Name(), "Сидоров Семён");
    QCOMPARE(QApplication::focusWidget(), &f.other);
}

void TestIncSearch::clickOpensUnderClickedColumn()
{
    Fixture f;
    TNvSFooter& footer = f.grid.Footers().Add();
    footer.SetCaption("Итого");
    QWidget* foot = f.grid.FootRect().isEmpty() ? nullptr : f.grid.childAt(f.grid.FootRect().center());
    QVERIFY(foot);
    const QRect slot = f.grid.SearchSlotRect(1);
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
    Type(&f.grid, "с");
    Type(f.grid.SearchEditor(), "и");
    QCOMPARE(f.grid.SearchEditor()->text(), "СИ");
    f.grid.SearchEditor()->clear();
    Type(f.grid.SearchEditor(), "сид");
    QCOMPARE(f.grid.SearchEditor()->text(), "СИД");
    QCOMPARE(f.Name(), "Сидоров Семён");
}

void TestIncSearch::boldCurrentRowWhileOpen()
{
    Fixture f;
    f.grid.SetOptions(f.grid.Options() | TNvDBGrid::dgRowSelect);
    const QRect cell = f.grid.visualRect(f.grid.model()->index(0, 1));
    const QImage before = f.grid.viewport()->grab(cell).toImage();
    QTest::keyClick(&f.grid, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.grid.SearchOpen());
    const QImage open = f.grid.viewport()->grab(cell).toImage();
    QVERIFY(open != before);
    QTest::keyClick(f.grid.SearchEditor(), Qt::Key_Escape);
    QCOMPARE(f.grid.viewport()->grab(cell).toImage(), before);
}

QTEST_MAIN(TestIncSearch)
#include "TestIncSearch.moc"
