// The grid's column layout in a settings store: section names, the eleven-field value, writing
// and reading in an INI file and in the platform's settings, the reading rules, the corner
// menu's "По умолчанию" and "Восстановить", the link to the form's placement storage, and
// hostile text.

#include "FormPlacement.h"
#include "GridLayout.h"
#include "GridTestData.h"
#include "NvDBGrid.h"

#include <QMenu>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using GridLayout::TPairs;

// The form the grids live in: its class names the sections.
class TFormJournal : public QWidget
{
    Q_OBJECT
public:
    // Fixes the starting layout the tests count on: flag, title, name and tel_in at positions 0 to
    // 3. They are added before the dataset is attached, so the grid keeps them instead of making a
    // column for every field. The 10-point font is the size the reading rules fall back on.
    explicit TFormJournal()
    {
        grid = new TNvDBGrid(this);
        // The object names of the grid and the dataset become parts of the section path, so a
        // change here also has to be made in the literal sections and keys of the tests below.
        grid->setObjectName("GridRing");
        data.setObjectName("MemRing");
        GridTestData::Fill(data);
        QFont font = grid->font();
        font.setPointSize(10);
        grid->setFont(font);
        grid->Columns().Add("flag", "*", 11);
        grid->Columns().Add("title", "Должность", 140);
        grid->Columns().Add("name", "ФИО", 190);
        grid->Columns().Add("tel_in", "АТС", 41);
        grid->SetDataSource(&data);
        resize(500, 300);
    }
    // Destroyed before the grid: members go first, and the grid is deleted afterwards as a child
    // by the QWidget destructor. The grid therefore has to cope with its dataset disappearing.
    TMemData data;
    TNvDBGrid* grid;
};

namespace {
// A snapshot for comparing layouts: the position in the list gives the column order, and the text
// holds what the format stores. Equal lists mean the same fields in the same order with the same
// look. Visibility is not part of the text, so hiddenColumnsStayHidden() checks that separately.
QStringList Texts(const TNvDBGrid& grid)
{
    QStringList texts;
    for (int c = 0; c < grid.Columns().Count(); ++c)
        texts << grid.Columns()[c].FieldName() + '=' + GridLayout::ColumnText(grid, c);
    return texts;
}

// Finds the item by its visible text. The callers trigger the result without testing for null, so
// a new wording in the menu has to be carried over to them.
QAction* MenuItem(const TNvDBGrid& grid, const QString& text)
{
    for (QAction* a : grid.CornerMenu()->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Restyles the columns in every way the format keeps.
void Restyle(TNvDBGrid& grid)
{
    auto& columns = grid.Columns();
    // Turns flag, title, name, tel_in into name, flag, title, tel_in. The indexes below refer to
    // this new order: 0 is name, 1 is flag, 2 is title and 3 is tel_in.
    columns.Move(2, 0);
    columns[0].SetWidth(222);
    QFont font("MS Sans Serif");
    font.setPointSize(12);
    font.setBold(true);
    font.setUnderline(true);
    columns[0].SetFont(font);
    columns[0].SetAlignment(Qt::AlignHCenter);
    columns[0].SetFontColor(QColor(0, 0, 128));
    columns[1].Title().SetCaption("Фамилия, имя"); // a comma in a caption
    columns[1].SetAlignment(Qt::AlignRight);
    columns[1].SetColor(QColor(0x12, 0x34, 0x56)); // a background colour of its own
    // The same font object goes on as the second style: 9 points, italic, neither bold nor
    // underlined. Columns 1 and 3 get no font of their own, so both the assigned and the inherited
    // case are written.
    font.setPointSize(9);
    font.setBold(false);
    font.setUnderline(false);
    font.setItalic(true);
    columns[2].SetFont(font);
    // Leaves nothing between two commas of the stored value, which a reader that simply skipped
    // empty pieces would lose, taking the width for the caption.
    columns[2].Title().SetCaption(""); // an empty caption
    columns[3].Title().SetCaption("100%1"); // no format placeholder
    // Black set on purpose is stored as 0, which differs from the code -2147483640 that stands for
    // the grid's own text colour.
    columns[3].SetFontColor(QColor(0, 0, 0));
}
} // namespace

// Qt Test runs initTestCase() once and init() before each test function and each data row. A
// function ending in _data supplies the rows for the function of the same name. The tests share
// nothing but the temporary folder and the platform's settings, both reset by init() as far as the
// tests need it.
class TestGridLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void sectionNames();
    void columnText();
    void roundTrip_data();
    void roundTrip();
    void readingRules_data();
    void readingRules();
    void readsUnquotedIniLines();
    void unknownFieldsDropped();
    void storedIndexGivesOrder();
    void smallestFontIsEight();
    void writingWithoutFieldsLeavesSection();
    void hiddenColumnsStayHidden();
    void colors_data();
    void colors();
    void backgroundColourReadBack_data();
    void backgroundColourReadBack();
    void cornerMenuDefaultAndRestore_data();
    void cornerMenuDefaultAndRestore();
    void cornerMenuKeepsOwnersHooks();
    void placementStorageKeepsWorkingLayout();
    void hostileIniFile();
    void randomValuesNeverBreakTheGrid();

private:
    // Lives as long as the test object and removes its folder when destroyed, along with the INI
    // files and the redirected settings in it.
    QTemporaryDir m_dir;
};

void TestGridLayout::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so none of them writes to a path
    // outside a valid temporary folder.
    QVERIFY(m_dir.isValid());
    // A grid without a linked storage keeps its default layout under these two names;
    // cornerMenuDefaultAndRestore() and cornerMenuKeepsOwnersHooks() open the same pair to look
    // for it.
    QCoreApplication::setOrganizationName("Norvisoft");
    QCoreApplication::setApplicationName("ВелмТест");
    // The platform's settings of this test stay in its temporary folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("native"));
    // setPath() affects only QSettings objects created afterwards, so both calls belong here,
    // before any test opens a store.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath("native"));
}

void TestGridLayout::init()
{
    // On Windows the platform's settings are the user's registry, which outlives the run.
    for (const char* application : {"ВелмТест", "Журнал"})
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Norvisoft", QString::fromUtf8(application)).clear();
    // The result is ignored on purpose: before the first test, and after tests that write no
    // layout, there is no file to remove.
    QFile::remove(m_dir.filePath("layout.ini"));
}

void TestGridLayout::sectionNames()
{
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    // The path runs from the form's class through the grid's name and the dataset's name to a last
    // part that tells the working layout from the default one. An optional root goes in front of
    // it all.
    QCOMPARE(GridLayout::WorkingSection(grid), "TFormJournal\\GridRing\\MemRing\\NvColumns");
    QCOMPARE(GridLayout::DefaultSection(grid), "TFormJournal\\GridRing\\MemRing\\Default");
    QCOMPARE(GridLayout::WorkingSection(grid, "Velm"), "Velm\\TFormJournal\\GridRing\\MemRing\\NvColumns");
    // A dataset without a name loses its part of the path, while the last part stays, so the two
    // layouts are still kept apart.
    form.data.setObjectName("");
    QCOMPARE(GridLayout::WorkingSection(grid), "TFormJournal\\GridRing\\NvColumns");
    QCOMPARE(GridLayout::DefaultSection(grid), "TFormJournal\\GridRing\\Default");
    // Without a dataset the last part goes too. The working and the default section are then the
    // same text, apart from the root.
    grid.SetDataSource(nullptr);
    QCOMPARE(GridLayout::WorkingSection(grid, "Velm"), "Velm\\TFormJournal\\GridRing");
    QCOMPARE(GridLayout::DefaultSection(grid), "TFormJournal\\GridRing");
}

void TestGridLayout::columnText()
{
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    QFont font("MS Sans Serif");
    font.setPointSize(8);
    grid.Columns()[2].SetFont(font);
    grid.Columns()[2].SetFontColor(Qt::black);
    // The pieces are index, caption, width, font face, size, bold, italic, underline, alignment,
    // background and font colour. The background was not set, so it is the window colour's code;
    // the black set above gives the final 0.
    QCOMPARE(GridLayout::ColumnText(grid, 2), "2,ФИО,190,MS Sans Serif,8,0,0,0,0,-2147483643,0");
    grid.Columns()[1].SetColor(QColor(0x12, 0x34, 0x56));
    grid.Columns()[1].SetAlignment(Qt::AlignRight);
    // Compares the last three pieces only, because the font pieces of a column without its own
    // font depend on the machine. Right alignment is 1; the background is 0x563412 = 5649426, red
    // in the lowest byte; the unset font colour is the window text code.
    QVERIFY(GridLayout::ColumnText(grid, 1).endsWith(",1,5649426,-2147483640"));
}

void TestGridLayout::roundTrip_data()
{
    QTest::addColumn<bool>("registry");
    QTest::addRow("INI file") << false;
    QTest::addRow("platform settings") << true;
}

void TestGridLayout::roundTrip()
{
    QFETCH(bool, registry);
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    Restyle(grid);
    const QStringList before = Texts(grid);
    // For the platform's settings the storage name is a registry-style key path; for an INI file
    // it is the path of the file.
    const QString file = registry ? "Software\\Norvisoft\\ВелмТест" : m_dir.filePath("layout.ini");
    const QString section = GridLayout::WorkingSection(grid, "Root");
    {
        auto settings = TFormPlacement::OpenStorage(file, registry);
        // A leftover key in the same section that names no dataset field. The final comparison
        // expects four columns, so it must not come back as a fifth.
        settings->setValue(TFormPlacement::GroupPath(section) + "/stale", "9,old,1");
        QVERIFY(GridLayout::Write(grid, *settings, section));
    }
    if (!registry) {
        QVERIFY(QFile::exists(file));
    } else {
#ifdef Q_OS_UNIX // on Windows the platform's settings are the registry's, in no file
        QVERIFY(QFile::exists(m_dir.filePath("native/Norvisoft/ВелмТест.conf")));
#endif
    }

    // Spoils count, order and width in turn: name, flag, title, tel_in loses flag, then becomes
    // title, tel_in, name, and title shrinks to 5 pixels. Read() has to rebuild the columns, not
    // just adjust those still there.
    grid.Columns().Delete(1);
    grid.Columns().Move(0, 2);
    grid.Columns()[0].SetWidth(5);
    auto settings = TFormPlacement::OpenStorage(file, registry);
    QVERIFY(GridLayout::Read(grid, *settings, section));
    QCOMPARE(Texts(grid), before);
    QVERIFY(grid.Columns().GetState() == TDBGridColumns::State::Customized);
    // Restyle() used 12 and 9 points and the form began with 10, so 12 shows that the grid really
    // took its size from the columns read.
    QCOMPARE(grid.font().pointSize(), 12); // the largest column font
    QCOMPARE(grid.TitleFont().pointSize(), 12);
}

void TestGridLayout::readingRules_data()
{
    // Each row gives one stored value and the column it must produce. Together they fix the rules:
    // a value of eleven or more pieces is read by position, a shorter one after dropping its empty
    // pieces, and a piece that can't be used falls back to a default.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field"); // empty: the column has no field
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("style"); // b, i, u
    QTest::addColumn<int>("alignment");

    // A new column is 64 pixels wide in the grid's 10-point font.
    QTest::addRow("stored example") << "2,ФИО,190,MS Sans Serif,8,0,0,0,0,-2147483643,0"
                                    << "name" << "ФИО" << 190 << 8 << "" << 0;
    QTest::addRow("all of it") << "0,ФИО,100,Arial,9,1,1,1,2,255,0"
                               << "name" << "ФИО" << 100 << 9 << "biu" << 2;
    // Five pieces make a short value, so the empty ones vanish and 0, ФИО, 190 remain as index,
    // caption and width.
    QTest::addRow("empty pieces skipped") << "0,,ФИО,,190" << "name" << "ФИО" << 190 << 10 << "" << 0;
    QTest::addRow("blank piece kept") << "0, ,120" << "name" << " " << 120 << 10 << "" << 0;
    // Exactly eleven pieces: the empty second one keeps its place as an empty caption, and 190 is
    // still read as the width.
    QTest::addRow("empty caption, whole value")
        << "0,,190,Arial,9,1,0,0,1,-2147483643,0" << "name" << "" << 190 << 9 << "b" << 1;
    // Twelve pieces are one more than the format has. The surplus is taken to come from a comma in
    // the caption, so pieces two and three are joined again and the rest is counted from the end.
    QTest::addRow("comma in caption, whole value")
        << "0,Фамилия, имя,190,Arial,9,0,0,0,2,-2147483643,0" << "name" << "Фамилия, имя" << 190
        << 9 << "" << 2;
    QTest::addRow("index only") << "3" << "name" << "" << 64 << 10 << "" << 0;
    QTest::addRow("width not a number") << "0,ФИО,wide,Arial,9" << "name" << "ФИО" << 64 << 9 << "" << 0;
    QTest::addRow("size not a number") << "0,ФИО,100,Arial,big" << "name" << "ФИО" << 100 << 10 << "" << 0;
    QTest::addRow("size zero") << "0,ФИО,100,Arial,0" << "name" << "ФИО" << 100 << 10 << "" << 0;
    // Numbers out of range are pulled to the nearest limit: 100000 points become 200, a width of
    // -5 becomes 0 and 2000000000 becomes 10000.
    QTest::addRow("size huge") << "0,ФИО,100,Arial,100000" << "name" << "ФИО" << 100 << 200 << "" << 0;
    QTest::addRow("width negative") << "0,ФИО,-5" << "name" << "ФИО" << 0 << 10 << "" << 0;
    QTest::addRow("width huge") << "0,ФИО,2000000000" << "name" << "ФИО" << 10000 << 10 << "" << 0;
    // Too large for an int, so it counts as not being a number and gives the default 64 instead of
    // the limit of 10000.
    QTest::addRow("width beyond integers") << "0,ФИО,99999999999" << "name" << "ФИО" << 64 << 10 << "" << 0;
    // A style is on only for the text 1: here 2 and yes leave bold and italic off, while the third
    // switches underline on. The alignment x falls back to left.
    QTest::addRow("styles other than 1") << "0,a,10,Arial,9,2,yes,1,x" << "name" << "a" << 10 << 9 << "u" << 0;
    QTest::addRow("alignment out of range") << "0,a,10,Arial,9,0,0,0,7" << "name" << "a" << 10 << 9 << "" << 0;
    // Without a usable index the column still appears, but with no field, and its caption and
    // width are not taken over either.
    QTest::addRow("index negative") << "-1,ФИО,100" << "" << "" << 64 << 10 << "" << 0;
    QTest::addRow("index not a number") << "first,ФИО,100" << "" << "" << 64 << 10 << "" << 0;
    QTest::addRow("only commas") << ",,,,,,,,,,,,,," << "" << "" << 64 << 10 << "" << 0;
    QTest::addRow("empty") << "" << "" << "" << 64 << 10 << "" << 0;
    // The cut shortens the caption after the value has been split, so the width of 50 behind it is
    // still found.
    QTest::addRow("long caption cut") << "0," + QString(5000, 'x') + ",50" << "name"
                                      << QString(GridLayout::MaxTextLength, 'x') << 50 << 10 << "" << 0;
    QTest::addRow("twelve pieces, whole value") << "0,a,b,10,Arial,9,0,0,0,1,0,0" << "name"
                                                << "a,b" << 10 << 9 << "" << 1;
}

void TestGridLayout::readingRules()
{
    QFETCH(QString, value);
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(int, size);
    QFETCH(QString, style);
    QFETCH(int, alignment);
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    // The single pair replaces the form's four columns. Apply() reports success even for an empty
    // value, because the pair's name is a known field.
    QVERIFY(GridLayout::Apply(grid, {{"name", value}}));
    QCOMPARE(grid.Columns().Count(), 1);
    const TColumn& column = grid.Columns()[0];
    QCOMPARE(column.FieldName(), field);
    QCOMPARE(column.Title().Caption(), caption);
    QCOMPARE(column.Width(), width);
    // The expected size is the one in effect: where the value gives no usable size the column may
    // have no font, and the grid's 10 points count.
    const QFont font = column.FontAssigned() ? column.Font() : grid.font();
    QCOMPARE(font.pointSize(), size);
    QCOMPARE(font.bold(), style.contains('b'));
    QCOMPARE(font.italic(), style.contains('i'));
    QCOMPARE(font.underline(), style.contains('u'));
    const Qt::Alignment expected = alignment == 1 ? Qt::AlignRight : alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    QCOMPARE(column.Alignment(), expected);
}

void TestGridLayout::readsUnquotedIniLines()
{
    // A layout file written by hand or by another program: sections with backslashes,
    // values without quotes (which the settings store reads as lists).
    QFile file(m_dir.filePath("layout.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The keys stand in the opposite order to their indexes, so name must come out first because
    // of its 0 and not because of its line.
    file.write("[TFormJournal\\GridRing\\MemRing\\NvColumns]\r\n"
               "tel_in=1,АТС,41,MS Sans Serif,8,0,0,0,1,-2147483643,0\r\n"
               "name=0,ФИО,190,MS Sans Serif,8,1,0,0,0,-2147483643,0\r\n");
    file.close();
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    QSettings settings(file.fileName(), QSettings::IniFormat);
    QVERIFY(GridLayout::Read(grid, settings, GridLayout::WorkingSection(grid)));
    QCOMPARE(grid.Columns().Count(), 2);
    QCOMPARE(grid.Columns()[0].FieldName(), "name");
    QVERIFY(grid.Columns()[0].Font().bold());
    QCOMPARE(grid.Columns()[1].Title().Caption(), "АТС");
    QCOMPARE(grid.Columns()[1].Alignment(), Qt::AlignRight);
}

void TestGridLayout::unknownFieldsDropped()
{
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    // TITLE differs from the field title only in case. It is accepted as that field, and the
    // column keeps the stored spelling.
    const TPairs pairs = {{"name", "0,ФИО,100"}, {"nosuch", "1,Нет,50"}, {"TITLE", "2,Должность,80"}};
    QVERIFY(GridLayout::Apply(grid, pairs));
    QCOMPARE(grid.Columns().Count(), 2);
    QCOMPARE(grid.Columns()[1].FieldName(), "TITLE");

    // Nothing stored names a field: the columns stay as they are.
    QVERIFY(!GridLayout::Apply(grid, {{"nosuch", "0,Нет,50"}}));
    QVERIFY(!GridLayout::Apply(grid, {}));
    QCOMPARE(grid.Columns().Count(), 2);

    // While the dataset has no fields every pair is kept.
    form.data.SetFields({});
    QVERIFY(GridLayout::Apply(grid, pairs));
    QCOMPARE(grid.Columns().Count(), 3);
    QCOMPARE(grid.Columns()[1].FieldName(), "nosuch");
}

void TestGridLayout::storedIndexGivesOrder()
{
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    // As a settings store hands them back: sorted by name.
    QVERIFY(GridLayout::Apply(grid, {{"flag", "x,*,11"},
                                     {"name", "0,ФИО,190"},
                                     {"tel_in", "7,АТС,41"},
                                     {"title", "3,Должность,140"}}));
    // The indexes 0, 3 and 7 have gaps and end up as positions 0, 1 and 2. The x of flag is no
    // number, so that column goes behind them.
    QStringList order;
    for (int c = 0; c < grid.Columns().Count(); ++c)
        order << grid.Columns()[c].FieldName();
    // The stored index only orders; a value without one comes last, without a field.
    QCOMPARE(order, (QStringList{"name", "title", "tel_in", ""}));
}

void TestGridLayout::smallestFontIsEight()
{
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    QVERIFY(GridLayout::Apply(grid, {{"name", "0,ФИО,190,Arial,6"}, {"title", "1,Должность,140,Arial,6"}}));
    // The largest column font is 6 here, and the grid and its titles stop at 8. In the second call
    // the largest is 14, above that floor, and is taken as it is.
    QCOMPARE(grid.font().pointSize(), 8);
    QCOMPARE(grid.TitleFont().pointSize(), 8);
    QVERIFY(GridLayout::Apply(grid, {{"name", "0,ФИО,190,Arial,6"}, {"title", "1,Должность,140,Arial,14"}}));
    QCOMPARE(grid.font().pointSize(), 14);
    QCOMPARE(grid.TitleFont().pointSize(), 14);
}

void TestGridLayout::writingWithoutFieldsLeavesSection()
{
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    QSettings settings(m_dir.filePath("layout.ini"), QSettings::IniFormat);
    const QString section = GridLayout::WorkingSection(grid);
    QVERIFY(GridLayout::Write(grid, settings, section));
    // Leaves three columns, so the four keys counted at the end can only come from the first
    // write: the refused one neither replaced nor cleared them.
    grid.Columns().Delete(0);
    form.data.SetFields({});
    QVERIFY(!GridLayout::Write(grid, settings, section));
    settings.beginGroup(TFormPlacement::GroupPath(section));
    QCOMPARE(settings.childKeys().size(), 4);
}

void TestGridLayout::hiddenColumnsStayHidden()
{
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    // The stored value has no piece for visibility, so Apply() has to carry it over by field:
    // title is hidden at position 1 and must still be hidden at position 0.
    grid.Columns()[1].SetVisible(false);
    QVERIFY(GridLayout::Apply(grid, {{"title", "0,Должность,140"}, {"name", "1,ФИО,190"}}));
    QVERIFY(!grid.Columns()[0].Visible());
    QVERIFY(grid.Columns()[1].Visible());
}

void TestGridLayout::colors_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QColor>("color");
    QTest::addRow("black") << 0 << QColor(0, 0, 0);
    QTest::addRow("red") << 0xFF << QColor(255, 0, 0);
    // Codes hold blue, green and red from the high byte to the low one, so 0x800000 is blue 128
    // and not red.
    QTest::addRow("navy") << 0x800000 << QColor(0, 0, 128);
    QTest::addRow("palette byte ignored") << 0x020000FF << QColor(255, 0, 0);
    QTest::addRow("window text: the grid's") << GridLayout::clWindowText << QColor();
    QTest::addRow("button face") << int(0x8000000F) << QApplication::palette().color(QPalette::Button);
    // A code with the top bit set names a system colour. One that isn't known gives an invalid
    // QColor, which stands for the grid's own colour, as does the fallback code itself.
    QTest::addRow("unknown system colour") << int(0x800000FF) << QColor();
    QTest::addRow("other negative") << -5 << QColor();
}

void TestGridLayout::colors()
{
    QFETCH(int, code);
    QFETCH(QColor, color);
    QCOMPARE(GridLayout::ColorOf(code, GridLayout::clWindowText), color);
    // The way back is checked for plain colours only. 0x020000FF loses its top byte and would
    // return as 0xFF, and a system colour has already become an ordinary palette colour.
    if (code >= 0 && code <= 0xFFFFFF)
        QCOMPARE(GridLayout::ColorCode(color, GridLayout::clWindowText), code);
}

void TestGridLayout::backgroundColourReadBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QColor>("color"); // invalid: the grid's own
    QTest::addRow("colour value") << "0,ФИО,190,Arial,9,0,0,0,0,5649426,0" << QColor(0x12, 0x34, 0x56);
    QTest::addRow("window colour") << "0,ФИО,190,Arial,9,0,0,0,0,-2147483643,0" << QColor();
    QTest::addRow("button face") << "0,ФИО,190,Arial,9,0,0,0,0,-2147483633,0"
                                 << QApplication::palette().color(QPalette::Button);
    QTest::addRow("not a number") << "0,ФИО,190,Arial,9,0,0,0,0,green,0" << QColor();
    QTest::addRow("missing") << "0,ФИО,190" << QColor();
}

void TestGridLayout::backgroundColourReadBack()
{
    QFETCH(QString, value);
    QFETCH(QColor, color);
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    // The red sits on the name column, so a background carried over from the old column would show
    // up in the rows that expect none.
    grid.Columns()[2].SetColor(Qt::red); // replaced with the stored column
    QVERIFY(GridLayout::Apply(grid, {{"name", value}}));
    QCOMPARE(grid.Columns()[0].Color(), color);
}

void TestGridLayout::cornerMenuDefaultAndRestore_data()
{
    QTest::addColumn<int>("storage"); // 0 none, 1 INI file, 2 registry key
    QTest::addRow("without storage") << 0;
    QTest::addRow("INI storage") << 1;
    QTest::addRow("registry storage") << 2;
}

void TestGridLayout::cornerMenuDefaultAndRestore()
{
    QFETCH(int, storage);
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    // The form owns the placement object. It is made in all three cases, but without a storage it
    // is not linked to the grid, which must then use the application's own settings.
    auto* placement = new TFormPlacement(&form);
    placement->SetIniSection("Grids");
    if (storage == 1) {
        placement->SetIniFileName(m_dir.filePath("layout.ini"));
        grid.SetIniNvStorage(placement);
    } else if (storage == 2) {
        placement->SetUseRegistry(true);
        placement->SetIniFileName("Software\\Norvisoft\\Журнал");
        grid.SetIniNvStorage(placement);
    }
    // "Восстановить" before anything was stored changes nothing.
    const QStringList designed = Texts(grid);
    MenuItem(grid, "Восстановить")->trigger();
    QCOMPARE(Texts(grid), designed);

    Restyle(grid);
    const QStringList stored = Texts(grid);
    // Despite its text, this item stores the present layout as the default; it does not reset
    // anything. The changes that follow are undone by the other item, which reads that layout
    // back.
    MenuItem(grid, "По умолчанию")->trigger();
    grid.Columns().Move(0, 3);
    grid.Columns().Delete(1);
    grid.Columns()[0].SetWidth(30);
    MenuItem(grid, "Восстановить")->trigger();
    QCOMPARE(Texts(grid), stored);

    // Where it went.
    std::unique_ptr<QSettings> settings;
    QString section = GridLayout::DefaultSection(grid);
    if (storage == 0) {
        settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Norvisoft", "ВелмТест");
    } else {
        settings = placement->OpenSettings();
        // A linked storage puts its own section, Grids, in front of the path; the application's
        // settings use the path without a root.
        section = GridLayout::DefaultSection(grid, "Grids");
    }
    QCOMPARE(settings->value(TFormPlacement::GroupPath(section) + "/name").toString(),
             GridLayout::ColumnText(grid, 0));
#ifdef Q_OS_UNIX // on Windows the platform's settings are the registry's, in no file
    if (storage == 2)
        QVERIFY(QFile::exists(m_dir.filePath("native/Norvisoft/Журнал.conf")));
#endif
}

void TestGridLayout::cornerMenuKeepsOwnersHooks()
{
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    int restore = 0, store = 0;
    // With both hooks set the menu calls them in place of its own storing and restoring, so the
    // settings, emptied by init(), must still hold no key.
    grid.RestoreDefaultLayout = [&] { ++restore; };
    grid.StoreDefaultLayout = [&] { ++store; };
    MenuItem(grid, "По умолчанию")->trigger();
    MenuItem(grid, "Восстановить")->trigger();
    QCOMPARE(restore, 1);
    QCOMPARE(store, 1);
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Norvisoft", "ВелмТест");
    QVERIFY(settings.allKeys().isEmpty());
}

void TestGridLayout::placementStorageKeepsWorkingLayout()
{
    const QString file = m_dir.filePath("layout.ini");
    QStringList stored;
    {
        TFormJournal form;
        auto* placement = new TFormPlacement(&form);
        placement->SetIniFileName(file);
        form.grid->SetIniNvStorage(placement);
        Restyle(*form.grid);
        stored = Texts(*form.grid);
        // One call writes the form's placement and the working layout of the linked grid; the two
        // keys checked below come from it. The block then destroys the form, so the second one can
        // only learn the layout from the file.
        placement->SaveFormPlacement();
    }
    QSettings settings(file, QSettings::IniFormat);
    QVERIFY(settings.contains("TFormJournal/Placement"));
    QVERIFY(settings.contains("TFormJournal/GridRing/MemRing/NvColumns/name"));

    TFormJournal form;
    auto* placement = new TFormPlacement(&form);
    placement->SetIniFileName(file);
    form.grid->SetIniNvStorage(placement);
    placement->RestoreFormPlacement();
    QCOMPARE(Texts(*form.grid), stored);

    // A grid without a name keeps nothing; a destroyed storage is forgotten.
    TFormJournal other;
    other.grid->setObjectName("");
    auto* otherPlacement = new TFormPlacement(&other);
    otherPlacement->SetIniFileName(m_dir.filePath("other.ini"));
    other.grid->SetIniNvStorage(otherPlacement);
    otherPlacement->SaveFormPlacement();
    QSettings otherSettings(m_dir.filePath("other.ini"), QSettings::IniFormat);
    QCOMPARE(otherSettings.allKeys(), QStringList{"TFormJournal/Placement"});
    // Deleted before its parent form on purpose: the grid must drop its pointer, or it would go on
    // using a destroyed object.
    delete otherPlacement;
    QCOMPARE(other.grid->IniNvStorage(), nullptr);
}

void TestGridLayout::hostileIniFile()
{
    QFile file(m_dir.filePath("layout.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[TFormJournal\\GridRing\\MemRing\\NvColumns]\n"
               "name=@Variant(\\0\\0\\0\\xb\\xff\\xff\\xff\\xf0)\n"
               "title=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5QFont\\0\\0\\0\\0)\n"
               "tel_in=@Rect(1 2 3)\n"
               "flag=\"unterminated\n"
               "=0,nameless,10\n"
               "\x01\x02\xff=\xfe\xfd,,,\n"
               "[TFormJournal\\GridRing\\MemRing\\NvColumns\n"
               "id=" + QByteArray(100000, ',') + "\n");
    file.close();
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    QSettings settings(file.fileName(), QSettings::IniFormat);
    // The result is not checked, since either answer is acceptable. What counts is that reading
    // survives and the columns stay within their limits.
    GridLayout::Read(grid, settings, GridLayout::WorkingSection(grid));
    // Five keys in the file bear the names of dataset fields: name, title, tel_in, flag and id.
    // Nothing else may become a column.
    QVERIFY(grid.Columns().Count() <= 5);
    for (int c = 0; c < grid.Columns().Count(); ++c)
        QVERIFY(grid.Columns()[c].Width() <= GridLayout::MaxWidth);
}

void TestGridLayout::randomValuesNeverBreakTheGrid()
{
    // Values made of the format's own pieces in any order and number.
    const QStringList pieces = {"0", "1", "2", "-1", "8", "190", "2147483647", "-2147483648",
                                "99999999999", "", " ", "ФИО", "MS Sans Serif", "-2147483643", "%1", "x"};
    // A fixed seed gives the same values in every run, so a failing round can be repeated.
    QRandomGenerator random(20240601);
    TFormJournal form;
    TNvDBGrid& grid = *form.grid;
    form.show();
    for (int round = 0; round < 300; ++round) {
        TPairs pairs;
        const int count = int(random.bounded(6));
        for (int p = 0; p < count; ++p) {
            QStringList value;
            // Gives 0 to 15 pieces, so values shorter than, equal to and longer than the eleven of
            // the format all can occur.
            const int length = int(random.bounded(16));
            for (int i = 0; i < length; ++i)
                value << pieces[random.bounded(int(pieces.size()))];
            // Two names for up to five pairs, so the same field often appears more than once in
            // one layout.
            pairs.append({random.bounded(2) ? "name" : "title", value.join(',')});
        }
        // From here on the dataset has no fields to check the names against, and the other half of
        // the rounds runs through the path that keeps every pair.
        if (round == 150)
            form.data.SetFields({});
        GridLayout::Apply(grid, pairs);
        for (int c = 0; c < grid.Columns().Count(); ++c) {
            QVERIFY(grid.Columns()[c].Width() >= 0 && grid.Columns()[c].Width() <= GridLayout::MaxWidth);
            if (grid.Columns()[c].FontAssigned())
                QVERIFY(grid.Columns()[c].Font().pointSize() <= GridLayout::MaxFontSize);
        }
        QVERIFY(grid.font().pointSize() >= 8);
        // Paints at once instead of queuing an update, so a layout that breaks the drawing fails
        // in its own round.
        grid.repaint();
    }
}

// Supplies main() with a QApplication, which widgets and the palette need. The moc include after
// it is required because the Q_OBJECT classes are declared in this source file.
QTEST_MAIN(TestGridLayout)
#include "TestGridLayout.moc"
