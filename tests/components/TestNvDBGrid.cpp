// The data grid: layout of the foot area, drawing rules, title and corner behaviour, hooks and
// how grid and dataset follow each other.

#include "GridTestData.h"
#include "NvDBGrid.h"
#include "NvFootArea.h"
#include "ScriptedPrompts.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>
#include <numeric>

using GridTestData::Type;

namespace {
// A dataset and a grid joined in the state many of the tests start from. The member order matters:
// members are destroyed in reverse, so the grid goes first, while the dataset it points to still
// exists. Tests refer to the columns by position: 0 is "flag", 1 "title", 2 "name", 3 "tel_in".
struct Fixture
{
    TMemData data;
    TNvDBGrid grid;

    // Read-only by default, so that a typed letter can open the search line. A test of in-place
    // editing has to pass false.
    explicit Fixture(bool readOnly = true)
    {
        GridTestData::Fill(data);
        grid.SetReadOnly(readOnly);
        // The columns are added before the dataset is attached, so the grid shows this list and
        // not one made from the fields. The widths return in later checks: 190 for "name" is also
        // the width of its search slot.
        grid.Columns().Add("flag", "*", 11);
        grid.Columns().Add("title", "Должность", 140);
        grid.Columns().Add("name", "ФИО", 190);
        grid.Columns().Add("tel_in", "АТС", 41);
        grid.SetDataSource(&data);
        grid.resize(500, 300);
    }
    // Key events and hasFocus() checks need an active window, hence the wait before the focus is
    // set. A failed QVERIFY returns from this helper and not from the calling test, which runs on
    // with the failure already recorded.
    void Show()
    {
        grid.show();
        QApplication::setActiveWindow(&grid);
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
    }
    // The result fits an image taken with grid.grab(). Mouse clicks sent to the viewport, and
    // images grabbed from the viewport, take the plain visualRect() instead.
    QRect Cell(int row, int col) const
    {
        // In the grid's coordinates, without the grid lines.
        const QModelIndex index = grid.model()->index(row, col);
        // visualRect() counts from the viewport's corner. Adding the viewport's position, which
        // lies below the titles and right of the indicator column, gives grid coordinates.
        QRect r = grid.visualRect(index);
        return r.translated(grid.viewport()->geometry().topLeft());
    }
};
// Whether an in-place editor is open.
bool Editing(const TNvDBGrid& grid)
{
    // Item views create their editors as children of the viewport, so a visible widget in there
    // counts as an open editor. An editor that is closed but not yet deleted is hidden and does
    // not count.
    const auto editors = grid.viewport()->findChildren<QWidget*>();
    return std::any_of(editors.begin(), editors.end(), [](QWidget* w) { return w->isVisible(); });
}
} // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data
// fills the table of rows for the slot of the same name, which then runs once per row. Each test
// builds its own dataset and grid, so no state passes from one to the next.
class TestNvDBGrid : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void layoutWithoutFootArea();
    void footAreaLayout_data();
    void footAreaLayout();
    void tooLowForTwoRowsKeepsTwo();
    void lastRowScrollsAboveFootArea();
    void multiLineRowsAreSeventeenPerLine();
    void fontSetsRowHeight();
    void footerOrderNumRefusal();
    void wideTextWithoutBlanksDrawnFromLeft_data();
    void wideTextWithoutBlanksDrawnFromLeft();
    void cellParamsAndIcons();
    void fixedCellsAreNotEdited();
    void selectCellVeto();
    void gridAndDatasetFollowEachOther();
    void defaultColumnsFromFields();
    void cornerMenu();
    void ctrlQOpensCornerMenuUnlessVetoed();
    void titleClick();
    void keyDownHookRunsFirst();
    void multiCaptionRaisesTitleRow();
    void userMovesAndResizesColumns();
};

void TestNvDBGrid::defaults()
{
    TNvDBGrid grid;
    QVERIFY(grid.BtnNvVisible());
    QCOMPARE(grid.IniNvStorage(), nullptr);
    QCOMPARE(grid.ClickKey(), QKeySequence(Qt::CTRL | Qt::Key_F));
    QVERIFY(grid.DrawingEllipse());
    QCOMPARE(grid.DefaultRowHeight(), 17);
    QVERIFY(grid.ImageList().isEmpty());
    QCOMPARE(grid.TitlesFont(), grid.TitleFont());
    QCOMPARE(grid.LinesPerRow(), 1);
    QVERIFY(!grid.MultiLineRows());
    // -1 stands for "no message line"; other values are the index of a footer.
    QCOMPARE(grid.FooterOrderNum(), -1);
    QCOMPARE(grid.Footers().Count(), 0);
    QVERIFY(grid.TitleBtnStyle() == TNvDBGrid::TTitleBtnStyle::tbDefault);
    QVERIFY(!grid.MultiCaption());
    QCOMPARE(grid.IncSearch().Height(), 19);
    QVERIFY(grid.IncSearch().Visible());
    QCOMPARE(grid.IncSearch().Color(), QColor(255, 255, 225));
    QCOMPARE(grid.IncSearch().EditColor(), QColor(0, 255, 255));
    QVERIFY(grid.IncSearch().CharCase() == TEditCharCase::Normal);

    // Add() returns a reference to the footer kept by the grid, so later changes through it act on
    // the layout. Other tests count on the defaults checked here: a new footer is visible and 19
    // pixels high.
    TNvSFooter& footer = grid.Footers().Add();
    QCOMPARE(footer.Height(), 19);
    QVERIFY(footer.Visible());
    QVERIFY(footer.Alignment() & Qt::AlignHCenter);
    QVERIFY(footer.Font().bold());
    QCOMPARE(footer.FontColor(), QColor(0, 0, 128));
    QVERIFY(footer.Caption().isEmpty());

    // The storage link forgets a storage that is destroyed.
    auto* storage = new QObject;
    grid.SetIniNvStorage(storage);
    delete storage;
    QCOMPARE(grid.IniNvStorage(), nullptr);
}

void TestNvDBGrid::layoutWithoutFootArea()
{
    // Without footers, hiding the search line leaves nothing in the foot area, so its height falls
    // to 0 and its widget is hidden.
    Fixture f;
    f.grid.IncSearch().SetVisible(false);
    f.Show();
    QCOMPARE(f.grid.FootHeight(), 0);
    QVERIFY(f.grid.findChild<TNvFootArea*>()->isHidden());
    // The rows reach the bottom of the viewport, as in a plain table view.
    const QRect port = f.grid.viewport()->geometry();
    QCOMPARE(f.grid.ClientRect().bottom(), port.bottom());
    QCOMPARE(f.grid.ClientRect().top(), f.grid.contentsRect().top());

    // No click or typed letter opens the line; Ctrl+F opens the editor zero pixels high.
    QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, QPoint(100, port.height() - 3));
    Type(&f.grid, "П");
    QVERIFY(!f.grid.SearchOpen());
    // Column 2 is "name", the column the search below is expected to run in.
    f.grid.SetSelectedIndex(2);
    QTest::keyClick(&f.grid, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.grid.SearchOpen());
    QVERIFY(f.grid.SearchEditor()->hasFocus());
    QCOMPARE(f.grid.SearchEditor()->height(), 0);
    // The editor takes input even at zero height: three letters are enough to move the dataset to
    // the matching record.
    Type(f.grid.SearchEditor(), "Сид");
    QCOMPARE(f.data.AsString("name"), "Сидоров Семён");
}

// The expected height is the sum of the visible footers plus 19 for a visible search line: 19 + 19
// = 38, or 19 + 25 = 44 without the line. A footer of -19 or -30 adds nothing.
void TestNvDBGrid::footAreaLayout_data()
{
    QTest::addColumn<bool>("searchVisible");
    QTest::addColumn<QList<int>>("footerHeights"); // negative: an invisible footer
    QTest::addColumn<int>("footHeight");
    QTest::addRow("search line only") << true << QList<int>{} << 19;
    QTest::addRow("footer and search line") << true << QList<int>{19} << 38;
    QTest::addRow("invisible footer takes no space") << true << QList<int>{-19} << 19;
    QTest::addRow("two footers, no search line") << false << QList<int>{19, 25} << 44;
    QTest::addRow("only an invisible footer") << false << QList<int>{-30} << 0;
}

void TestNvDBGrid::footAreaLayout()
{
    QFETCH(bool, searchVisible);
    QFETCH(QList<int>, footerHeights);
    QFETCH(int, footHeight);
    Fixture f;
    f.grid.IncSearch().SetVisible(searchVisible);
    for (int h : footerHeights) {
        TNvSFooter& footer = f.grid.Footers().Add();
        // The sign only carries the visibility. The height is set for a hidden footer too, so the
        // test shows that a hidden footer with a real height is left out of the sum.
        footer.SetHeight(std::abs(h));
        footer.SetVisible(h > 0);
    }
    f.Show();
    QCOMPARE(f.grid.FootHeight(), footHeight);
    const QRect port = f.grid.viewport()->geometry();
    const QRect client = f.grid.ClientRect();
    const QRect foot = f.grid.FootRect();
    QCOMPARE(client.top(), f.grid.contentsRect().top());
    // QRect::bottom() is top + height - 1, so the + 1 gives the edge just below the viewport. What
    // remains between the top of the contents and that edge, less the foot area, belongs to the
    // rows.
    QCOMPARE(client.height(), port.bottom() + 1 - client.top() - footHeight);
    // The two rectangles touch without gap or overlap, which is why the foot starts one past the
    // last row pixel.
    QCOMPARE(foot.top(), client.bottom() + 1);
    QCOMPARE(foot.height(), footHeight);
    QCOMPARE(foot.left(), f.grid.contentsRect().left());
    auto* area = f.grid.findChild<TNvFootArea*>();
    // The area's widget is shown exactly when it has a height; its geometry is compared only in
    // that case.
    QCOMPARE(area->isVisible(), footHeight > 0);
    if (footHeight > 0)
        QCOMPARE(area->geometry(), foot);
    if (searchVisible) {
        // The slot lies under column 2 and takes over its width of 190. Sharing its bottom with
        // the foot area puts the search line below all footers.
        const QRect slot = f.grid.SearchSlotRect(2);
        QCOMPARE(slot.bottom(), foot.bottom());
        QCOMPARE(slot.height(), 19);
        QCOMPARE(slot.width(), 190);
    }

    // A footer made visible later takes its space at once.
    TNvSFooter& late = f.grid.Footers().Add();
    // A new footer is visible at first, so it is hidden before the height is compared with the old
    // one.
    late.SetVisible(false);
    QCOMPARE(f.grid.FootHeight(), footHeight);
    // The new height is read straight after the call, with no event loop in between, so the layout
    // may not be put off to a later event.
    late.SetVisible(true);
    QCOMPARE(f.grid.FootHeight(), footHeight + 19);
    QCOMPARE(f.grid.FootRect().top(), f.grid.ClientRect().bottom() + 1);
}

void TestNvDBGrid::tooLowForTwoRowsKeepsTwo()
{
    Fixture f;
    f.grid.Footers().Add();
    f.grid.Footers().Add();
    // The foot area needs 19 + 19 + 19 = 57 of the 60 pixels, which leaves too little for rows.
    // The grid then keeps two rows of 17, and the foot area starts 34 pixels below the top of the
    // rows at its full height, even though 34 + 57 = 91 runs past the grid's bottom edge.
    f.grid.resize(300, 60);
    f.Show();
    QCOMPARE(f.grid.ClientRect().height(), 2 * 17);
    QCOMPARE(f.grid.FootRect().top(), f.grid.ClientRect().top() + 34);
    QCOMPARE(f.grid.FootRect().height(), 19 + 19 + 19);

    // Growing the grid gives the rows what the foot area leaves.
    f.grid.resize(300, 400);
    // The check is repeated while events are processed, because a resize of a shown window can
    // take effect later than the call.
    QTRY_COMPARE(f.grid.FootRect().bottom(), f.grid.viewport()->geometry().bottom());
    QVERIFY(f.grid.ClientRect().height() > 34);
}

void TestNvDBGrid::lastRowScrollsAboveFootArea()
{
    TMemData data;
    QList<GridTestData::Person> many;
    // Ids run from 1 to 200 while storage rows run from 0 to 199, so the last record is row 199.
    for (int i = 1; i <= 200; ++i)
        many.append({i, QString("Абонент %1").arg(i), "Инженер", QString::number(100 + i), {}});
    GridTestData::Fill(data, many);
    TNvDBGrid grid;
    grid.Footers().Add();
    grid.SetDataSource(&data);
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    data.Last();
    const QRect last = grid.visualRect(grid.model()->index(199, 0));
    // FootRect() is in the grid's coordinates and visualRect() in the viewport's. Subtracting the
    // viewport's top makes the two comparable.
    const int footTopInViewport = grid.FootRect().top() - grid.viewport()->geometry().top();
    QVERIFY2(last.bottom() < footTopInViewport, "the last row hides under the foot area");
    // The scroll range has to include the foot area's height, otherwise its maximum would leave
    // the last rows covered.
    QCOMPARE(grid.verticalScrollBar()->value(), grid.verticalScrollBar()->maximum());
    // A filter result keeps the current record in view, above the foot area.
    auto shown = [&](int row) {
        // The whole row must lie between the viewport's top and the foot area; a partly covered
        // row does not count as shown.
        const QRect r = grid.visualRect(grid.model()->index(row, 0));
        return r.top() >= 0 && r.bottom() < footTopInViewport;
    };
    std::vector<int> some;
    // Takes storage rows 0, 7, 14 and so on up to 196, which makes 29 rows.
    for (int i = 0; i < 200; i += 7)
        some.push_back(i);
    data.SetRecNo(0);
    data.SetVisibleRows(some);
    // RecNo counts within the visible rows: the last of the 29 has number 28 and is storage row
    // 196. With all rows visible again the same record has number 196.
    data.SetRecNo(int(some.size()) - 1);
    QVERIFY(shown(int(some.size()) - 1));
    std::vector<int> all(200);
    std::iota(all.begin(), all.end(), 0);
    data.SetVisibleRows(all); // the record (storage row 196) stays current and in view
    QCOMPARE(data.RecNo(), 196);
    QVERIFY(shown(196));

    // Page down moves by the rows that show above the foot area.
    data.First();
    QTest::keyClick(&grid, Qt::Key_PageDown);
    // Integer division drops a row that is cut by the foot area. Starting from record 0, one page
    // down therefore lands on the record whose number equals the count of fully shown rows.
    const int rows = footTopInViewport / grid.rowHeight(0);
    QCOMPARE(data.RecNo(), rows);
}

void TestNvDBGrid::multiLineRowsAreSeventeenPerLine()
{
    Fixture f;
    QFont big = f.grid.font();
    // The font is made much higher than 17 so that the two rules give different results. With
    // multi-line rows the height is 3 * 17 = 51 whatever the font; without them it follows the
    // font again.
    big.setPixelSize(40);
    f.grid.setFont(big);
    QVERIFY(f.grid.DefaultRowHeight() > 17);
    f.grid.SetMultiLineRows(true);
    f.grid.SetLinesPerRow(3);
    f.Show();
    QCOMPARE(f.grid.DefaultRowHeight(), 51);
    QCOMPARE(f.Cell(0, 2).height(), 51);
    // The step from row to row is the cell height plus one grid line, as the line is not part of
    // the cell.
    QCOMPARE(f.Cell(1, 2).top() - f.Cell(0, 2).top(), 51 + f.grid.GridLineWidth());

    f.grid.SetMultiLineRows(false);
    QCOMPARE(f.grid.DefaultRowHeight(), QFontMetrics(big).height());
    QCOMPARE(f.Cell(0, 2).height(), QFontMetrics(big).height());
}

void TestNvDBGrid::fontSetsRowHeight()
{
    TNvDBGrid grid;
    QFont small = grid.font();
    // The font's height counts only when it exceeds the base of 17: 8 pixels leave 17, 30 pixels
    // give the height of the font's metrics. A font set later replaces a height set by hand, here
    // the 25.
    small.setPixelSize(8);
    grid.setFont(small);
    QCOMPARE(grid.DefaultRowHeight(), 17); // a small font keeps the base height
    grid.SetDefaultRowHeight(25);
    QCOMPARE(grid.DefaultRowHeight(), 25);
    grid.SetDefaultRowHeight(0); // keeps the current one
    QCOMPARE(grid.DefaultRowHeight(), 25);
    QFont big = small;
    big.setPixelSize(30);
    grid.setFont(big);
    QCOMPARE(grid.DefaultRowHeight(), QFontMetrics(big).height());
}

void TestNvDBGrid::footerOrderNumRefusal()
{
    // Catches the message the grid puts up on a refused value, so that its text can be compared
    // and no dialog waits for an answer.
    ScriptedPrompts prompts;
    TNvDBGrid grid;
    grid.SetFooterOrderNum(0);
    QCOMPARE(grid.FooterOrderNum(), -1);
    QCOMPARE(prompts.Texts(), QStringList{"\" 0\" : неверное значение для свойства."
                                          "\r\n    \"-1\"  - строка сообщения отсутствует,"
                                          "\r\n    иначе - индекс строки подвала."});
    prompts.Clear();
    grid.Footers().Add();
    grid.SetFooterOrderNum(0);
    QCOMPARE(grid.FooterOrderNum(), 0);
    // With one footer the accepted values are -1 and 0. Both 1 and -2 are refused with a message
    // each, and the old value 0 stays. Going back to -1 is accepted silently, so the count of
    // messages remains 2.
    grid.SetFooterOrderNum(1);
    grid.SetFooterOrderNum(-2);
    QCOMPARE(grid.FooterOrderNum(), 0);
    QCOMPARE(prompts.asked.size(), 2);
    QVERIFY(prompts.asked[1].text.startsWith("\" -2\" :"));
    grid.SetFooterOrderNum(-1);
    QCOMPARE(grid.FooterOrderNum(), -1);
    QCOMPARE(prompts.asked.size(), 2);
}

void TestNvDBGrid::wideTextWithoutBlanksDrawnFromLeft_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sameAsLeftAligned");
    QTest::addRow("wide, no blank") << "Оченьдлинноеимябезпробеловвообщеникаких" << true;
    QTest::addRow("short") << "Ив" << false;
}

// Three columns of equal width show the same field with different alignments, and the left-aligned
// one serves as the reference image. A text that is too wide and has no blank to break at must
// give the same pixels in all three. A short text must differ, which shows that the alignment
// works otherwise.
void TestNvDBGrid::wideTextWithoutBlanksDrawnFromLeft()
{
    QFETCH(QString, text);
    QFETCH(bool, sameAsLeftAligned);
    TMemData data;
    GridTestData::Fill(data, {{1, text, "", "", {}}, {2, "", "", "", {}}});
    data.Last(); // the compared row is not the current one
    TNvDBGrid grid;
    grid.Columns().Add("name", "слева", 90);
    grid.Columns().Add("name", "справа", 90).SetAlignment(Qt::AlignRight);
    grid.Columns().Add("name", "по центру", 90).SetAlignment(Qt::AlignHCenter);
    grid.SetDataSource(&data);
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The viewport is grabbed rather than the grid, so the rectangles from visualRect() can be
    // used on the image unchanged.
    const QImage image = grid.viewport()->grab().toImage();
    auto cell = [&](int col) {
        QRect r = grid.visualRect(grid.model()->index(0, col));
        return image.copy(r.adjusted(0, 0, -1, -1));
    };
    QCOMPARE(cell(1) == cell(0), sameAsLeftAligned);
    QCOMPARE(cell(2) == cell(0), sameAsLeftAligned);
}

void TestNvDBGrid::cellParamsAndIcons()
{
    Fixture f;
    QPixmap red(8, 8);
    red.fill(Qt::red);
    f.grid.SetImageList({red});
    // The hook sets the index only for rows marked "+"; for the others it leaves the value it was
    // given, and no icon is expected there. The row it receives is the one ValueAt() takes.
    f.grid.OnGetIconIndex = [&](const TColumn& column, int row, int& index) {
        if (column.FieldName() == "flag" && f.data.ValueAt(row, 1).toString() == "+")
            index = 0;
    };
    f.grid.OnGetCellParams = [&](TCellParams& p) {
        // The field pointer is tested first, as a column need not be bound to a field.
        if (p.Field && p.Field->Name == "title" && p.Row == 2)
            p.Background = QColor(0, 255, 0);
    };
    f.Show();
    const QImage image = f.grid.grab().toImage();
    QCOMPARE(image.pixelColor(f.Cell(2, 1).center()), QColor(0, 255, 0));
    QCOMPARE(image.pixelColor(f.Cell(3, 1).center()), f.grid.palette().color(QPalette::Base));
    // Row 2 holds "+" (id 3), row 3 does not (id 4): the icon sits centred in the cell.
    QCOMPARE(image.pixelColor(f.Cell(2, 0).center()), QColor(Qt::red));
    QVERIFY(image.pixelColor(f.Cell(3, 0).center()) != QColor(Qt::red));
    // The icon is 8 pixels wide in a column of 11, so a centred and unscaled icon leaves the
    // cell's corner in the base colour.
    QCOMPARE(image.pixelColor(f.Cell(2, 0).topLeft()), f.grid.palette().color(QPalette::Base));
}

void TestNvDBGrid::fixedCellsAreNotEdited()
{
    // The grid must be editable here: in a read-only grid no editor would open anyway, and the
    // checks on the fixed column would prove nothing.
    Fixture f(false);
    f.grid.OnGetCellState = [](const TColumn& column, TGridDrawState& state) {
        if (column.FieldName() == "tel_in")
            state.Fixed = true;
    };
    f.Show();
    f.grid.SetSelectedIndex(3);
    QTest::keyClick(&f.grid, Qt::Key_F2);
    QVERIFY(!Editing(f.grid));
    // Typing is the second way into an editor besides F2, and the fixed state has to block both.
    Type(&f.grid, "5");
    QVERIFY(!Editing(f.grid));
    QCOMPARE(f.data.AsString("tel_in"), "123");
    // A fixed cell is drawn in the fixed colour.
    const QImage image = f.grid.grab().toImage();
    // Row 1 is used because row 0 is the current one and may be drawn differently. The point lies
    // 5 pixels below the centre to stay clear of the text.
    QCOMPARE(image.pixelColor(f.Cell(1, 3).center() + QPoint(0, 5)), f.grid.FixedColor());

    // The same key opens an editor in a column that is not fixed, so the refusals above come from
    // the cell state.
    f.grid.SetSelectedIndex(2);
    QTest::keyClick(&f.grid, Qt::Key_F2);
    QVERIFY(Editing(f.grid));
}

void TestNvDBGrid::selectCellVeto()
{
    Fixture f;
    // The hook judges the cell about to be entered. Right from column 2 would enter "tel_in" and
    // Down from row 3 would enter row 4, so both leave the position as it was.
    f.grid.OnSelectCell = [](const TColumn& column, int, int row, bool& can) {
        can = column.FieldName() != "tel_in" && row != 4;
    };
    f.Show();
    f.grid.SetSelectedIndex(2);
    QTest::keyClick(&f.grid, Qt::Key_Right);
    QCOMPARE(f.grid.SelectedIndex(), 2);
    f.data.SetRecNo(3);
    QTest::keyClick(&f.grid, Qt::Key_Down);
    QCOMPARE(f.data.RecNo(), 3);
    // A click on row 5 is accepted although row 4 lies between: only the target cell is asked
    // about, not the rows passed over.
    QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {},
                      f.grid.visualRect(f.grid.model()->index(5, 2)).center());
    QCOMPARE(f.data.RecNo(), 5);
}

void TestNvDBGrid::gridAndDatasetFollowEachOther()
{
    Fixture f;
    f.Show();
    // First the dataset moves and the grid follows, then a key and a click in the grid move the
    // dataset.
    f.data.SetRecNo(3);
    QCOMPARE(f.grid.currentIndex().row(), 3);
    QTest::keyClick(&f.grid, Qt::Key_Down);
    QCOMPARE(f.data.RecNo(), 4);
    QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {},
                      f.grid.visualRect(f.grid.model()->index(1, 2)).center());
    QCOMPARE(f.data.RecNo(), 1);
    QCOMPARE(f.grid.SelectedIndex(), 2);
    QCOMPARE(f.grid.SelectedField()->Name, "name");

    // A filter result: the grid shows the new rows and keeps the record and the column.
    f.data.SetVisibleRows({1, 2, 4});
    QCOMPARE(f.grid.model()->rowCount(), 3);
    QCOMPARE(f.grid.currentIndex(), f.grid.model()->index(0, 2));
    // This time storage row 1 is filtered out, so the first row of the result becomes current.
    f.data.SetVisibleRows({0, 4});
    QCOMPARE(f.grid.currentIndex().row(), 0);
    QCOMPARE(f.data.AsString("name"), "Петров Пётр");
    f.data.EmptyTable();
    QCOMPARE(f.grid.model()->rowCount(), 0);
    QVERIFY(!f.grid.currentIndex().isValid());

    // The grid forgets a dataset that is destroyed.
    auto* other = new TMemData;
    GridTestData::Fill(*other);
    // Attaching another dataset replaces the first one. After its deletion the grid must hold no
    // pointer to it and show no rows; it does not fall back to the earlier dataset.
    f.grid.SetDataSource(other);
    QCOMPARE(f.grid.model()->rowCount(), 6);
    delete other;
    QCOMPARE(f.grid.DataSource(), nullptr);
    QCOMPARE(f.grid.model()->rowCount(), 0);
}

void TestNvDBGrid::defaultColumnsFromFields()
{
    TMemData data;
    GridTestData::Fill(data);
    // Hidden before the dataset is attached, so that the default columns are made without this
    // field.
    data.Field(1).Visible = false;
    TNvDBGrid grid;
    grid.SetDataSource(&data);
    QVERIFY(grid.Columns().GetState() == TDBGridColumns::State::Default);
    QCOMPARE(grid.Columns().Count(), 5);
    QCOMPARE(grid.Columns()[0].FieldName(), "id");
    QCOMPARE(grid.Columns()[2].Title().Caption(), "ФИО");
    QVERIFY(grid.Columns()[0].Alignment() & Qt::AlignRight);
    // Adding a column customises the list: only the owner's columns show.
    grid.Columns().Clear();
    grid.Columns().Add("name", "Имя", 100);
    QVERIFY(grid.Columns().GetState() == TDBGridColumns::State::Customized);
    QCOMPARE(grid.model()->columnCount(), 1);
    // Setting the fields again would rebuild a default list. A customised one has to stay as it
    // is, with its single column.
    data.SetFields(data.Fields());
    QCOMPARE(grid.Columns().Count(), 1);
}

void TestNvDBGrid::cornerMenu()
{
    Fixture f;
    int setup = 0, restore = 0, store = 0, filter = 0, clicked = 0;
    // Each hook has its own counter, so the sum of 4 further down can be compared after one pass
    // through the menu.
    f.grid.ShowSetupToolbar = [&] { ++setup; };
    f.grid.RestoreDefaultLayout = [&] { ++restore; };
    f.grid.StoreDefaultLayout = [&] { ++store; };
    f.grid.ShowFilterDialog = [&] { ++filter; };
    f.grid.OnCornerBtnClick = [&] { ++clicked; };
    f.Show();
    QMenu* menu = f.grid.CornerMenu();
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(items, (QStringList{"Настройка", "-", "Восстановить", "По умолчанию", "Заголовки",
                                 "-", "Фильтр"}));

    // A table view's corner button is its direct child. Searching direct children only keeps
    // buttons deeper in the grid out of the result.
    auto* corner = f.grid.findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(corner && corner->isVisible());
    // Pressing and releasing are sent apart because they do different things: the press only
    // lowers the button, the release raises it, opens the menu and calls the click hook.
    QTest::mousePress(corner, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(f.grid.CornerPressed());
    QVERIFY(!menu->isVisible());
    QTest::mouseRelease(corner, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(!f.grid.CornerPressed());
    QVERIFY(menu->isVisible());
    QCOMPARE(clicked, 1);
    menu->hide();
    // The base grid's select-all never runs.
    QVERIFY(f.grid.selectionModel()->selectedIndexes().size() <= 1);

    // "Заголовки" brings back the fields' labels; the other items reach their hooks.
    f.grid.Columns()[2].Title().SetCaption("Имя");
    f.grid.Columns()[3].Title().SetCaption("Тел.");
    // Five items are triggered once each: four call their hooks and "Заголовки" resets the
    // captions.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            a->trigger();
    QCOMPARE(f.grid.Columns()[2].Title().Caption(), "ФИО");
    QCOMPARE(f.grid.Columns()[3].Title().Caption(), "АТС");
    QCOMPARE(setup + restore + store + filter, 4);

    // A release outside the corner opens nothing.
    QTest::mousePress(corner, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(corner, Qt::LeftButton, {}, QPoint(300, 3));
    QVERIFY(!menu->isVisible());
    QVERIFY(!f.grid.CornerPressed());

    // Without an indicator column the corner does not react.
    f.grid.SetOptions(f.grid.Options() & ~TNvDBGrid::dgIndicator);
    QVERIFY(!corner->isVisible());
}

void TestNvDBGrid::ctrlQOpensCornerMenuUnlessVetoed()
{
    Fixture f;
    bool allow = false;
    int clicked = 0;
    // The hook reads the variable on each call, so the test can switch the veto without setting a
    // new hook.
    f.grid.OnCornerBtnEnabled = [&](bool& a) { a = allow; };
    f.grid.OnCornerBtnClick = [&] { ++clicked; };
    f.Show();
    QTest::keyClick(&f.grid, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!f.grid.CornerMenu()->isVisible());
    // A veto stops the click hook as well as the menu.
    QCOMPARE(clicked, 0);
    allow = true;
    QTest::keyClick(&f.grid, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(f.grid.CornerMenu()->isVisible());
    // Opened by key there is no mouse position to use, so the menu appears at a fixed offset of 5
    // pixels from the grid's corner.
    QCOMPARE(f.grid.CornerMenu()->pos(), f.grid.mapToGlobal(QPoint(5, 5)));
    QCOMPARE(clicked, 1);
    f.grid.CornerMenu()->hide();
}

void TestNvDBGrid::titleClick()
{
    Fixture f;
    QList<QPair<int, QString>> clicks;
    bool allow = true;
    int sorts = 0;
    f.grid.OnTitleBtnClick = [&](int col, const TField* field) {
        clicks.append({col, field ? field->Name : QString()});
    };
    f.grid.OnTitleBtnEnabled = [&](const TField*, bool& a) { a = allow; };
    f.grid.TitleBtnSort = [&](int) { ++sorts; };
    f.Show();
    QHeaderView* header = f.grid.horizontalHeader();
    auto clickTitle = [&](int col) {
        // Twenty pixels into the section keeps the click away from the border, where the header
        // would take it as the start of a resize.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(col) + 20, 5));
    };
    clickTitle(2);
    QVERIFY(clicks.isEmpty()); // titles are not buttons yet

    f.grid.SetTitleButtons(true);
    clickTitle(2);
    QCOMPARE(clicks, (QList<QPair<int, QString>>{{2, "name"}}));
    QVERIFY(!f.grid.TitlePressed(2)); // tbDefault: titles never stay down
    QCOMPARE(sorts, 0);

    // In this style a title stays down after a click and comes up with the next one. Going down
    // also calls the sort hook.
    f.grid.SetTitleBtnStyle(TNvDBGrid::TTitleBtnStyle::tbFix);
    clickTitle(2);
    QVERIFY(f.grid.TitlePressed(2));
    QCOMPARE(sorts, 1);
    // A vetoed click still reaches OnTitleBtnClick, which is why the count rises to 3: one click
    // with tbDefault and two with tbFix. Only the change of the pressed state is held back, and
    // the next allowed click releases the title.
    allow = false;
    clickTitle(2);
    QVERIFY(f.grid.TitlePressed(2));
    QCOMPARE(clicks.size(), 3);
    allow = true;
    clickTitle(2);
    QVERIFY(!f.grid.TitlePressed(2));
}

void TestNvDBGrid::keyDownHookRunsFirst()
{
    Fixture f;
    QList<int> seen;
    // The key comes by reference, and setting it to 0 makes the grid drop the event. A dropped
    // Down leaves the record at 0 and a dropped letter does not open the search line, while "П"
    // passes through and opens it. For Cyrillic letters the key code equals the Unicode value of
    // the capital letter.
    f.grid.OnKeyDown = [&](int& key, Qt::KeyboardModifiers, QKeyEvent*) {
        seen << key;
        if (key == Qt::Key_Down || key == 0x0418 /* И */)
            key = 0;
    };
    f.Show();
    QTest::keyClick(&f.grid, Qt::Key_Down);
    QCOMPARE(f.data.RecNo(), 0);
    Type(&f.grid, "И");
    QVERIFY(!f.grid.SearchOpen());
    Type(&f.grid, "П");
    QVERIFY(f.grid.SearchOpen());
    // The exact list also shows that the hook runs once for each key.
    QCOMPARE(seen, (QList<int>{Qt::Key_Down, 0x0418, 0x041F}));
}

void TestNvDBGrid::multiCaptionRaisesTitleRow()
{
    Fixture f;
    f.Show();
    const int single = f.grid.horizontalHeader()->height();
    // One line of the title font plus a margin of 4 pixels.
    QCOMPARE(f.grid.TitleRowHeight(), QFontMetrics(f.grid.TitleFont()).height() + 4);
    f.grid.Columns()[1].Title().SetCaption("Должность сотрудника в организации");
    f.grid.SetMultiCaption(true);
    // The header takes over the new height with a delay, so it is polled. TitleRowHeight() is
    // calculated and can be compared at once.
    QTRY_VERIFY(f.grid.horizontalHeader()->height() > single);
    // Despite the name this is a height in pixels, the title row without its margin of 4, and not
    // a number of lines. The margin is added back in the comparison below.
    const int lines = f.grid.TitleRowHeight() - 4;
    QVERIFY(lines >= 2 * QFontMetrics(f.grid.TitlesFont()).height());
    // A wider column needs fewer lines.
    f.grid.Columns()[1].SetWidth(400);
    QVERIFY(f.grid.TitleRowHeight() < lines + 4);
    f.grid.SetMultiCaption(false);
    QTRY_COMPARE(f.grid.horizontalHeader()->height(), single);
}

void TestNvDBGrid::userMovesAndResizesColumns()
{
    Fixture f;
    f.Show();
    f.grid.SetSelectedIndex(2);
    QHeaderView* header = f.grid.horizontalHeader();
    // The header's move changes only its visual order. The grid carries it over to the column list
    // and puts the header back, so that visual and logical positions agree again: "name" is then
    // column 0 in the list, the header and the model.
    header->moveSection(2, 0); // as a drag of the title "ФИО" to the left edge
    QTRY_COMPARE(f.grid.Columns()[0].FieldName(), "name");
    QCOMPARE(f.grid.Columns()[1].FieldName(), "flag");
    QCOMPARE(header->visualIndex(0), 0);
    QCOMPARE(f.grid.model()->headerData(0, Qt::Horizontal).toString(), "ФИО");
    QCOMPARE(f.grid.SelectedIndex(), 0); // the current column moved along
    // A header section covers the column and its grid line, so it is wider than the column's own
    // width. In the other direction the line is taken off: a section of 80 gives a width of 80
    // less the line.
    QCOMPARE(header->sectionSize(0), 190 + f.grid.GridLineWidth());

    header->resizeSection(3, 80);
    QCOMPARE(f.grid.Columns()[3].Width(), 80 - f.grid.GridLineWidth());
    f.grid.Columns()[3].SetVisible(false);
    QVERIFY(f.grid.isColumnHidden(3));

    // The option governs moving as well as resizing, so taking it away also stops the user from
    // dragging titles.
    f.grid.SetOptions(f.grid.Options() & ~TNvDBGrid::dgColumnResize);
    QVERIFY(!header->sectionsMovable());
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestNvDBGrid)
#include "TestNvDBGrid.moc"
