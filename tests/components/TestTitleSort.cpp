// Title-button sorting: the index list a click toggles, the order of the rows by field type,
// the current record, pressed titles and the order footer.

#include "GridTestData.h"
#include "MemData.h"
#include "NvDBGrid.h"
#include "TitleSort.h"

#include <QHeaderView>
#include <QtTest>

namespace {
// Sorts a small dataset through clicks on grid titles and checks the resulting row order, index
// list, pressed titles and footer text. Most tests build a Fixture, which ties a dataset of four
// rows to a grid and records the base click event; TitleClick then stands in for the mouse. A
// click toggles the column's field in the dataset's IndexFieldNames, the dataset reorders its
// rows, and Ids and Pressed read the outcome back. Since data is declared before grid, the grid is
// destroyed first, while its dataset still exists.
struct Fixture
{
    TMemData data;
    TNvDBGrid grid;
    QList<int> clicks;

    Fixture()
    {
        data.SetFields({{"id", FieldType::Integer, 0, "Код"},
                        {"dept", FieldType::String, 20, "Отдел"},
                        {"name", FieldType::String, 20, "Имя"},
                        {"n", FieldType::Integer, 0, "Число"},
                        {"d", FieldType::Date, 0, "Дата"},
                        {"calc", FieldType::String, 0, "Расчёт", true, FieldKind::Calculated}});
        // Index 2 is the name field, so row 1 shows "Я!". The value is computed and not stored,
        // which is why a click on this column must not sort.
        data.SetOnCalcValue([](const TMemData& d, int row, int) {
            return QVariant(d.StorageText(row, 2) + '!');
        });
        struct Row
        {
            int id;
            QString dept, name;
            int n;
            QDate d;
        };
        // The values tell the sort rules apart: 9, 10 and 100 would order differently as text, "б"
        // and "Б" differ only in case, and "ё" comes after "я" by character code.
        const QList<Row> rows = {{1, "б", "Я", 10, QDate(2020, 1, 2)},
                                 {2, "а", "Ю", 9, QDate(2019, 12, 31)},
                                 {3, "Б", "А", 100, QDate(2020, 1, 1)},
                                 {4, "а", "ё", -1, QDate(2022, 5, 5)}};
        for (const Row& r : rows) {
            data.Append();
            data.SetValue("id", r.id);
            data.SetValue("dept", r.dept);
            data.SetValue("name", r.name);
            data.SetValue("n", r.n);
            data.SetValue("d", r.d);
            data.Post();
        }
        data.First();
        // The id field gets no column, so a column's number is its field's index less one: column
        // 0 is dept, column 2 is n. The last column has no field at all.
        grid.Columns().Add("dept", "Отдел", 60);
        grid.Columns().Add("name", "Имя", 80);
        grid.Columns().Add("n", "Число", 50);
        grid.Columns().Add("d", "Дата", 80);
        grid.Columns().Add("calc", "Расчёт", 60);
        grid.Columns().Add("", "Пусто", 40);
        grid.SetDataSource(&data);
        grid.SetTitleButtons(true);
        // With this style a click sorts; under tbDefault it only fires the click event.
        grid.SetTitleBtnStyle(TNvDBGrid::TTitleBtnStyle::tbFix);
        grid.OnTitleBtnClick = [this](int col, const TField*) { clicks << col; };
        grid.resize(500, 300);
    }
    // Lists the ids in the dataset's current row order; loading order is 1, 2, 3, 4.
    QList<int> Ids() const
    {
        QList<int> ids;
        for (int r = 0; r < data.RecordCount(); ++r)
            ids << data.ValueAt(r, 0).toInt();
        return ids;
    }
    QList<bool> Pressed() const
    {
        QList<bool> pressed;
        for (int c = 0; c < grid.Columns().Count(); ++c)
            pressed << grid.TitlePressed(c);
        return pressed;
    }
};
} // namespace

class TestTitleSort : public QObject
{
    Q_OBJECT
private slots:
    void toggleIndexField_data();
    void toggleIndexField();
    void keysByFieldType_data();
    void keysByFieldType();
    void repeatedClicks();
    void russianOrderOfTexts();
    void currentRecordKept();
    void clicksThatDoNotSort();
    void ownersHookReplacesSort();
    void orderFooter();
    void pressedTitlesFollowTheDataset();
};

void TestTitleSort::toggleIndexField_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("result");
    QTest::addRow("first key") << "" << "NAME" << "NAME";
    QTest::addRow("appended") << "NAME" << "TITLE" << "NAME;TITLE";
    QTest::addRow("taken out") << "NAME;TITLE;ID" << "TITLE" << "NAME;ID";
    QTest::addRow("ignoring case") << "Name;TITLE" << "NAME" << "TITLE";
    QTest::addRow("last one out") << "NAME" << "NAME" << "";
    // "NAME" is part of "SURNAME" but not an item of the list, so it is appended and not taken
    // out.
    QTest::addRow("whole items only") << "SURNAME" << "NAME" << "SURNAME;NAME";
    // Empty items vanish when the list is rebuilt: ";NAME;;" with "ID" becomes "NAME;ID".
    QTest::addRow("stray separators") << ";NAME;;" << "ID" << "NAME;ID";
}

void TestTitleSort::toggleIndexField()
{
    QFETCH(QString, list);
    QFETCH(QString, key);
    QFETCH(QString, result);
    QCOMPARE(TitleSort::ToggleIndexField(list, key), result);
    // Whatever the list was, one toggle must reverse whether the key is in it.
    QCOMPARE(TitleSort::HasIndexField(result, key), !TitleSort::HasIndexField(list, key));
}

void TestTitleSort::keysByFieldType_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QList<int>>("ids");
    // The values are -1, 9, 10, 100; sorted as text, 9 would come last and give 4, 1, 3, 2.
    QTest::addRow("integer by value") << 2 << QList<int>{4, 2, 1, 3};
    QTest::addRow("date by value") << 3 << QList<int>{2, 3, 1, 4};
    // А, ё, Ю, Я: "ё" sorts as Е. By character code it would be last, giving 3, 2, 1, 4.
    QTest::addRow("text, Ё with Е") << 1 << QList<int>{3, 4, 2, 1};
}

void TestTitleSort::keysByFieldType()
{
    QFETCH(int, col);
    QFETCH(QList<int>, ids);
    Fixture f;
    f.grid.TitleClick(col);
    QCOMPARE(f.Ids(), ids);
}

void TestTitleSort::repeatedClicks()
{
    Fixture f;
    f.grid.TitleClick(0); // dept
    QCOMPARE(f.data.IndexFieldNames(), "DEPT");
    QCOMPARE(f.Ids(), (QList<int>{2, 4, 1, 3})); // а, а, б, Б: equal keys in load order
    f.grid.TitleClick(1); // then name
    QCOMPARE(f.data.IndexFieldNames(), "DEPT;NAME");
    // Within "а" the name "ё" (4) precedes "Ю" (2), and within "б" the name "А" (3) precedes "Я"
    // (1). The second click adds a lesser key and keeps the first.
    QCOMPARE(f.Ids(), (QList<int>{4, 2, 3, 1}));
    QCOMPARE(f.Pressed(), (QList<bool>{true, true, false, false, false, false}));
    f.grid.TitleClick(0); // dept out again
    QCOMPARE(f.data.IndexFieldNames(), "NAME");
    QCOMPARE(f.Ids(), (QList<int>{3, 4, 2, 1}));
    QCOMPARE(f.Pressed(), (QList<bool>{false, true, false, false, false, false}));
    f.grid.TitleClick(1); // the last key out: the order of loading
    QCOMPARE(f.data.IndexFieldNames(), "");
    QCOMPARE(f.Ids(), (QList<int>{1, 2, 3, 4}));
    QCOMPARE(f.Pressed(), QList<bool>(6, false));
    // The base grid's title click fired once per click.
    QCOMPARE(f.clicks, (QList<int>{0, 1, 0, 1}));
}

void TestTitleSort::russianOrderOfTexts()
{
    TMemData data;
    GridTestData::Fill(data);
    TNvDBGrid grid;
    grid.SetDataSource(&data);
    grid.SetTitleButtons(true);
    grid.SetTitleBtnStyle(TNvDBGrid::TTitleBtnStyle::tbFix);
    grid.TitleClick(data.FieldIndex("name")); // the default columns: one per field
    QStringList names;
    for (int r = 0; r < data.RecordCount(); ++r)
        names << data.ValueAt(r, data.FieldIndex("name")).toString();
    // Latin names follow the Cyrillic ones in the Russian order of Linux's collation, and
    // come first in Windows' own.
#ifdef Q_OS_WIN
    QCOMPARE(names.takeFirst(), QStringLiteral("Smith John"));
#else
    QCOMPARE(names.takeLast(), QStringLiteral("Smith John"));
#endif
    // By character code "ИВАНОВА" would lead and the lower-case "иванов" would end the list. The
    // Latin name was taken off above, so this part is the same on each platform.
    QCOMPARE(names, (QStringList{"Иваненко Ольга", "иванов Иван", "ИВАНОВА Анна", "Петров Пётр",
                                 "Сидоров Семён"}));
}

void TestTitleSort::currentRecordKept()
{
    Fixture f;
    f.grid.show();
    // This is the last row as loaded. Its n of -1 is the smallest, so the click on column 2
    // carries the record from row 3 to row 0.
    QVERIFY(f.data.Locate("name", "ё"));
    f.grid.TitleClick(2);
    QCOMPARE(f.data.AsString("name"), "ё");
    QCOMPARE(f.data.RecNo(), 0);
    QCOMPARE(f.grid.currentIndex().row(), 0);
    f.grid.TitleClick(1);
    QCOMPARE(f.data.AsString("name"), "ё");
    // Row and record number are compared with each other, so the grid's cursor must follow the
    // dataset after a second sort too.
    QCOMPARE(f.grid.currentIndex().row(), f.data.RecNo());
}

void TestTitleSort::clicksThatDoNotSort()
{
    Fixture f;
    // A calculated field and a column without a field: nothing sorts, nothing stays pressed.
    f.grid.TitleClick(4);
    f.grid.TitleClick(5);
    QCOMPARE(f.data.IndexFieldNames(), "");
    QCOMPARE(f.Ids(), (QList<int>{1, 2, 3, 4}));
    QCOMPARE(f.Pressed(), QList<bool>(6, false));
    // tbDefault: the order and the titles stay; the base grid's click still fires.
    f.grid.SetTitleBtnStyle(TNvDBGrid::TTitleBtnStyle::tbDefault);
    // Drops whatever the two clicks above recorded, so the list holds the next click alone.
    f.clicks.clear();
    f.grid.TitleClick(1);
    QCOMPARE(f.Ids(), (QList<int>{1, 2, 3, 4}));
    QCOMPARE(f.Pressed(), QList<bool>(6, false));
    QCOMPARE(f.clicks, QList<int>{1});
    // A dataset being edited is not sorted.
    f.grid.SetTitleBtnStyle(TNvDBGrid::TTitleBtnStyle::tbFix);
    // The sorting style is back on, so only the edit state can stop this click.
    f.data.Edit();
    f.grid.TitleClick(1);
    QCOMPARE(f.data.IndexFieldNames(), "");
    // Ends the edit, or it and not the veto would explain the unsorted result below.
    f.data.Cancel();
    // A vetoed click neither.
    f.grid.OnTitleBtnEnabled = [](const TField*, bool& allow) { allow = false; };
    f.grid.TitleClick(1);
    QCOMPARE(f.data.IndexFieldNames(), "");
}

void TestTitleSort::ownersHookReplacesSort()
{
    Fixture f;
    QList<int> sorted;
    // Once set, this hook gets the column number and the grid leaves the dataset's index list
    // alone.
    f.grid.TitleBtnSort = [&](int col) { sorted << col; };
    f.grid.TitleClick(1);
    QCOMPARE(sorted, QList<int>{1});
    QCOMPARE(f.data.IndexFieldNames(), "");
    QVERIFY(f.grid.TitlePressed(1)); // the owner's flags are left to the owner
}

void TestTitleSort::orderFooter()
{
    Fixture f;
    f.grid.Footers().Add();
    f.grid.Footers().Add();
    // Footers count from 0, so the caption goes to the second one and the first stays empty.
    f.grid.SetFooterOrderNum(1);
    f.grid.TitleClick(2);
    f.grid.TitleClick(0);
    // The caption uses column titles, not field names, in the order of the keys: Число was clicked
    // first though its column stands further right.
    QCOMPARE(f.grid.Footers()[1].Caption(), " Упорядочено по: Число, Отдел");
    QCOMPARE(f.grid.Footers()[0].Caption(), "");
    f.grid.TitleClick(2);
    f.grid.TitleClick(0);
    // The same two clicks took both keys out again, and an empty order clears the caption.
    QCOMPARE(f.grid.Footers()[1].Caption(), "");
    // An item without a column is left out.
    f.data.SetIndexFieldNames("ID;NAME");
    // ID sorts the rows but has no column, hence no title to show; only Имя remains.
    QCOMPARE(TitleSort::OrderCaption(f.grid), " Упорядочено по: Имя");
}

void TestTitleSort::pressedTitlesFollowTheDataset()
{
    Fixture f;
    f.grid.show();
    // A hidden widget ignores repaint(), so the window must be up before the header is painted
    // below.
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    // Ordered by code, not by a click: the titles show it at their next repaint.
    f.data.SetIndexFieldNames("d;Name");
    QCOMPARE(f.Ids(), (QList<int>{2, 3, 1, 4}));
    // repaint() paints before it returns, where update() would only queue it, so the flags can be
    // read on the next line.
    f.grid.horizontalHeader()->viewport()->repaint();
    QCOMPARE(f.Pressed(), (QList<bool>{false, true, false, true, false, false}));
    // Names of no field are skipped by the dataset.
    f.data.SetIndexFieldNames("nosuch;N");
    // Only N is left as a key: -1, 9, 10, 100.
    QCOMPARE(f.Ids(), (QList<int>{4, 2, 1, 3}));
}

QTEST_MAIN(TestTitleSort)
#include "TestTitleSort.moc"
