// The grid's setup toolbar: where it appears, how it follows the current column, what each
// control and key does to the columns, the column chooser and the toolbar's own menu.

#include "ColorComboBox.h"
#include "DualListDialog.h"
#include "GridSetupForm.h"
#include "GridTestData.h"
#include "NvDBGrid.h"
#include "ScriptedPrompts.h"
#include "SpeedBar.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// A window with a caption line and the directory grid under it.
struct Fixture
{
    // Declared first and so destroyed last: the dataset goes before the window deletes the grid as
    // its child.
    QWidget window;
    TMemData data;
    // Owned by the window, so the fixture doesn't delete it. A test may delete it earlier, since
    // Qt then takes it out of its parent.
    TNvDBGrid* grid;

    explicit Fixture(bool customColumns = true, bool btnNvVisible = true)
    {
        GridTestData::Fill(data);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel("Справочник", &window));
        grid = new TNvDBGrid(&window);
        layout->addWidget(grid, 1);
        grid->SetReadOnly(true);
        // Has to be set before Setup(), because the toolbar reads it once, when it is made.
        grid->SetBtnNvVisible(btnNvVisible);
        // Without these four the grid makes its columns from the dataset's fields, which is the
        // case chooserOnDefaultColumns() needs.
        if (customColumns) {
            grid->Columns().Add("flag", "*", 11);
            grid->Columns().Add("title", "Должность", 140);
            grid->Columns().Add("name", "ФИО", 190);
            grid->Columns().Add("tel_in", "АТС", 41).SetAlignment(Qt::AlignRight);
        }
        grid->SetDataSource(&data);
        window.resize(600, 400);
    }
    void Show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        // Key focus works only in an active window. A failure here leaves Show() but not the
        // calling test, which goes on with the failure recorded.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
    }
    TNvGridSetupForm* Setup()
    {
        // Opens the toolbar the way a user does, through the first item of the corner menu. The
        // result is null when an owner's hook has taken over that item.
        grid->CornerMenu()->actions().at(0)->trigger();
        return grid->SetupForm();
    }
    template <typename T> T* Control(const char* name)
    {
        // Looks a control up by object name and type. It gives null while there is no toolbar, and
        // also when the name exists with another type.
        TNvGridSetupForm* form = grid->SetupForm();
        return form && form->GridSpeedBar() ? form->GridSpeedBar()->findChild<T*>(name) : nullptr;
    }
    QToolButton* Button(const char* name) { return Control<QToolButton>(name); }
    // Indexes the columns as they are now, so after the chooser has moved or hidden some, the same
    // number may mean another field.
    TColumn& Column(int col) { return grid->Columns()[col]; }
    QStringList Fields() const
    {
        QStringList names;
        for (int c = 0; c < grid->Columns().Count(); ++c)
            names << grid->Columns()[c].FieldName();
        return names;
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        // Delivered straight to the grid and handled before sendEvent() returns, so the caller can
        // check the effect on the next line. Neither focus nor a shown window is needed, and the
        // event may live on the stack.
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(grid, &press);
    }
};

// What the toolbar changes in a column.
struct Look
{
    // Compared as a whole, so a control that changes more than it should is caught as well as one
    // that does nothing.
    bool bold, italic, underline;
    Qt::Alignment align;
    QString family;
    int size;
    QRgb color;
    bool operator==(const Look&) const = default;
};

Look LookOf(const TNvDBGrid& grid, const TColumn& column)
{
    // Takes the values in effect: what the column doesn't set itself comes from the grid. A change
    // of the grid's font therefore shows in the columns that follow it.
    const QFont f = column.FontAssigned() ? column.Font() : grid.font();
    const QColor color = column.FontColor().isValid() ? column.FontColor()
                                                      : grid.palette().color(QPalette::Text);
    return {f.bold(), f.italic(), f.underline(), column.Alignment(), f.family(), f.pointSize(),
            color.rgb()};
}

// QCOMPARE finds this by argument-dependent lookup to print both sides of a failed comparison, so
// it must stay in the same namespace as Look. The caller frees the returned text.
char* toString(const Look& l)
{
    return QTest::toString(QStringLiteral("{b%1 i%2 u%3 a%4 %5 %6pt %7}")
                               .arg(l.bold)
                               .arg(l.italic)
                               .arg(l.underline)
                               .arg(int(l.align))
                               .arg(l.family)
                               .arg(l.size)
                               .arg(QColor(l.color).name()));
}

// Runs body once the next modal dialog is up.
void OnModal(std::function<void(QWidget*)> body)
{
    // The dialog's exec() blocks the caller, so this has to be called before the click or key that
    // opens it. The zero timer then fires inside the dialog's own event loop. The body must close
    // the dialog, or the click never returns.
    QTimer::singleShot(0, [body] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        body(QApplication::activeModalWidget());
    });
}

int RowOf(QListWidget* list, const QString& text)
{
    // Exact match only; -1 means the text is not in the list.
    const auto items = list->findItems(text, Qt::MatchExactly);
    return items.isEmpty() ? -1 : list->row(items.first());
}

// Records what the caption editor was shown.
class InputPrompts final : public Prompts
{
public:
    // Puts itself in place of the current prompts and remembers them; the destructor puts them
    // back. Several such objects must therefore end in the reverse order of their creation, which
    // local variables do by themselves.
    InputPrompts() : m_previous(setPrompts(this)) {}
    ~InputPrompts() override { setPrompts(m_previous); }
    QString caption, label, value;
    // No value stands for a cancelled editor, while an empty string is a confirmed empty caption.
    // captionEditor() relies on the difference.
    std::optional<QString> answer;
    int count = 0;
    Answer Show(Kind, const QString&, const QString&, Buttons) override { return Answer::Ok; }
    std::optional<QString> InputText(const QString& c, const QString& l, const QString& v,
                                     bool) override
    {
        ++count;
        caption = c;
        label = l;
        value = v;
        return answer;
    }
    QString OpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString ExistingDirectory(const QString&, const QString&) override { return {}; }

private:
    Prompts* m_previous;
};
} // namespace

// Each test builds its own Fixture and there is no init(), so no toolbar, column or selection
// passes from one test to the next.
class TestGridSetupForm : public QObject
{
    Q_OBJECT
private slots:
    void shownAtTopOfParentWindow();
    void ownersHooksStayInCharge();
    void controlsAndTexts();
    void tabOrder();
    void followsCurrentColumn();
    void controlChangesColumns_data();
    void controlChangesColumns();
    void sizeBoxTakesDigitsOnly();
    void fontSizeSetsGridFont();
    void captionEditor();
    void chooserHidesAndShowsKeepingOrder();
    void chooserCancelAndClosedDataset();
    void chooserOnDefaultColumns();
    void keys_data();
    void keys();
    void keysOnlyWhileVisible();
    void removeHidesToolbar();
    void destroyedWithGrid();
};

void TestGridSetupForm::shownAtTopOfParentWindow()
{
    Fixture f;
    f.Show();
    // Nothing is made in advance: the setup form appears with the first use of the menu item.
    QVERIFY(!f.grid->SetupForm());
    TNvGridSetupForm* form = f.Setup();
    QVERIFY(form);
    TSpeedBar* bar = form->GridSpeedBar();
    QCOMPARE(bar->parentWidget(), &f.window);
    // The toolbar goes in front of everything in the window's layout, above the label too, not
    // directly above the grid.
    QCOMPARE(f.window.layout()->indexOf(bar), 0);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->height(), 61);
    // The layout moves its widgets later, from the event loop, so the position is waited for.
    QTRY_VERIFY(bar->geometry().bottom() < f.grid->geometry().top());
    QCOMPARE(f.Button("SBBold")->size(), QSize(23, 22));

    // Hidden and shown again: the same toolbar.
    form->HideToolbar();
    QVERIFY(!bar->isVisible());
    // Hiding keeps the object, so its choices survive; the menu item shows the same toolbar again.
    QCOMPARE(f.Setup(), form);
    QVERIFY(bar->isVisible());

    // A grid in a vertical splitter gets the toolbar as the splitter's first pane.
    QSplitter splitter(Qt::Vertical);
    auto* grid = new TNvDBGrid;
    // The splitter becomes the parent and owner of the grid, which was made without one.
    splitter.addWidget(grid);
    splitter.addWidget(new QLabel("memo"));
    grid->CornerMenu()->actions().at(0)->trigger();
    QCOMPARE(splitter.indexOf(grid->SetupForm()->GridSpeedBar()), 0);

    // A window without a layout: the toolbar lies across its top and follows its width.
    QWidget plain;
    plain.resize(400, 300);
    auto* placed = new TNvDBGrid(&plain);
    // Starts at 70 because nothing moves the grid in a window without a layout: the 61 pixels of
    // the toolbar at the top stay free.
    placed->setGeometry(0, 70, 400, 230);
    placed->CornerMenu()->actions().at(0)->trigger();
    TSpeedBar* over = placed->SetupForm()->GridSpeedBar();
    QCOMPARE(over->parentWidget(), &plain);
    QCOMPARE(over->geometry(), QRect(0, 0, 400, 61));
    plain.show();
    plain.resize(500, 300);
    // Waits for the resize event of the window, which is what the toolbar follows here in place of
    // a layout.
    QTRY_COMPARE(over->width(), 500);

    // A grid that is a window of its own gets the toolbar as a small window of its own.
    TNvDBGrid alone;
    alone.CornerMenu()->actions().at(0)->trigger();
    TSpeedBar* tool = alone.SetupForm()->GridSpeedBar();
    QVERIFY(tool->isWindow());
    // Although it is a window, the toolbar has the grid as its parent and so is destroyed with it.
    QCOMPARE(tool->parentWidget(), &alone);
}

void TestGridSetupForm::ownersHooksStayInCharge()
{
    Fixture f;
    int shown = 0;
    // With this hook set the menu item only calls it, and no toolbar of the grid's own is made.
    f.grid->ShowSetupToolbar = [&] { ++shown; };
    f.Setup();
    QCOMPARE(shown, 1);
    QVERIFY(!f.grid->SetupForm());

    // With the grid's own toolbar, an owner's key hook comes first and may keep a key.
    f.grid->ShowSetupToolbar = nullptr;
    f.Setup();
    QVERIFY(f.grid->SetupForm());
    QList<int> seen;
    f.grid->SetupToolbarKeyDown = [&](int& key, Qt::KeyboardModifiers) {
        seen << key;
        if (key == Qt::Key_B)
            key = 0;
    };
    f.grid->SetSelectedIndex(2);
    f.Key(Qt::Key_B);
    QVERIFY(!LookOf(*f.grid, f.Column(2)).bold);
    f.Key(Qt::Key_I);
    QVERIFY(LookOf(*f.grid, f.Column(2)).italic);
    QCOMPARE(seen, (QList<int>{Qt::Key_B, Qt::Key_I}));
}

void TestGridSetupForm::controlsAndTexts()
{
    Fixture f;
    TNvGridSetupForm* form = f.Setup();
    auto* size = f.Control<QComboBox>("BoxSize");
    QStringList items;
    for (int i = 0; i < size->count(); ++i)
        items << size->itemText(i);
    QCOMPARE(items, QStringList({"6", "8", "10", "11", "12", "14", "16"}));
    QCOMPARE(size->lineEdit()->maxLength(), 2);
    QVERIFY(f.Control<QFontComboBox>("FontBox"));
    auto* fontColor = f.Control<TColorComboBox>("BoxFontColor");
    QCOMPARE(fontColor->toolTip(), "Цвет шрифта");
    QCOMPARE(fontColor->itemText(0), QString());
    auto* fon = f.Control<TColorComboBox>("BoxFon");
    QCOMPARE(fon->toolTip(), "Цвет фона");
    // The background list exists and can be found, but it is not offered to the user.
    QVERIFY(fon->isHidden());
    QCOMPARE(f.Control<QCheckBox>("BoxAll")->text(), "Для всех ");
    QVERIFY(!f.Control<QCheckBox>("BoxAll")->isChecked());

    // One line for each button. The loop below names the missing button when a lookup fails, which
    // a plain check in a loop would not tell.
    struct Btn
    {
        const char* name;
        QString caption, tip, statusTip;
        bool checkable;
    };
    const Btn buttons[] = {
        {"SBBold", "Полужирный", "Полужирный", "", true},
        {"SBItalic", "Наклонный", "Наклонный", "", true},
        {"SBUnderLine", "Подчеркнутый", "Подчеркнутый", "", true},
        {"SBAlignLeft", "По левому краю", "По левому краю", "По левому краю", true},
        {"SBCenterAlign", "По центру", "По центру", "", true},
        {"SBAlignRight", "По правому краю", "По правому краю", "", true},
        {"SBtnSetup", "Настройка", "Настройка (Ctrl+S)", "", false},
        {"SBtnHeader", "Заголовок столбца", "Заголовок столбца (Ctrl+T)", "", false},
    };
    for (const Btn& b : buttons) {
        QToolButton* button = f.Button(b.name);
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), b.caption);
        QCOMPARE(button->toolTip(), b.tip);
        QCOMPARE(button->statusTip(), b.statusTip);
        QCOMPARE(button->isCheckable(), b.checkable);
        QCOMPARE(button->iconSize(), QSize(16, 16));
        QVERIFY(!button->icon().isNull());
        // isHidden() and not isVisible(): this window was never shown, so isVisible() would be
        // false for every control, however it was set up.
        QVERIFY(!button->isHidden());
    }
    QCOMPARE(form->GridSpeedBar()->Sections().size(), 1);
    QCOMPARE(form->GridSpeedBar()->Sections()[0].Caption, "Настройки");
    QCOMPARE(form->GridSpeedBar()->Sections()[0].Buttons.size(), 8);

    QStringList popup;
    for (QAction* a : form->PopupSpeedBar()->actions())
        popup << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(popup, QStringList({"Настройка", "-", "Убрать"}));
    QCOMPARE(form->ListFields()->windowTitle(), "Настройка таблицы");
    QCOMPARE(form->ListFields()->Label1Caption(), "&Показывать");
    QCOMPARE(form->ListFields()->Label2Caption(), "&Не показывать");

    // Without BtnNvVisible the chooser button is neither shown nor offered for arrangement.
    Fixture plain(true, false);
    TNvGridSetupForm* plainForm = plain.Setup();
    QVERIFY(plain.Button("SBtnSetup")->isHidden());
    // A button that could be ticked in the arrangement dialog would bring the chooser back, so it
    // has to be missing from the section's list, too.
    QVERIFY(!plainForm->GridSpeedBar()->Sections()[0].Buttons.contains(plain.Button("SBtnSetup")));
    // BtnNvVisible is read once, when the toolbar is made.
    plain.grid->SetBtnNvVisible(true);
    plainForm->HideToolbar();
    plain.Setup();
    QVERIFY(plain.Button("SBtnSetup")->isHidden());
}

void TestGridSetupForm::tabOrder()
{
    Fixture f;
    f.Show();
    f.Setup();
    f.Control<QFontComboBox>("FontBox")->setFocus();
    const char* expected[] = {"BoxSize",     "BoxFontColor",  "BoxAll",       "SBBold",
                              "SBItalic",    "SBUnderLine",   "SBAlignLeft",  "SBCenterAlign",
                              "SBAlignRight", "SBtnSetup",    "SBtnHeader"};
    for (const char* name : expected) {
        // The key goes to whichever widget has the focus now, so each step starts where the last
        // one ended and the array has to follow the real order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // The focus may rest on an inner, unnamed part of a control, so the nearest parent with a
        // name stands for it.
        while (focus && focus->objectName().isEmpty())
            focus = focus->parentWidget();
        QVERIFY(focus);
        QCOMPARE(focus->objectName(), QString(name));
    }
}

void TestGridSetupForm::followsCurrentColumn()
{
    Fixture f;
    QFont font = f.grid->font();
    font.setBold(true);
    font.setUnderline(true);
    font.setPointSize(12);
    f.Column(2).SetFont(font);
    f.Column(2).SetFontColor(Qt::red);
    f.Column(2).SetAlignment(Qt::AlignHCenter);
    f.Column(2).SetColor(Qt::yellow);
    // Selected before the toolbar exists, to check that it starts with the current column's state
    // and not only with later changes.
    f.grid->SetSelectedIndex(1);
    f.Setup();
    auto* size = f.Control<QComboBox>("BoxSize");
    auto* fontColor = f.Control<TColorComboBox>("BoxFontColor");
    auto* fon = f.Control<TColorComboBox>("BoxFon");
    // The order is bold, italic, underline, left, centre, right; the expected lists below are read
    // the same way.
    const auto state = [&] {
        return QList<bool>{f.Button("SBBold")->isChecked(),        f.Button("SBItalic")->isChecked(),
                           f.Button("SBUnderLine")->isChecked(),   f.Button("SBAlignLeft")->isChecked(),
                           f.Button("SBCenterAlign")->isChecked(), f.Button("SBAlignRight")->isChecked()};
    };
    const QString gridSize = QString::number(f.grid->font().pointSize());
    QCOMPARE(state(), (QList<bool>{false, false, false, true, false, false}));
    QCOMPARE(size->currentText(), gridSize);
    QCOMPARE(fontColor->ColorValue().rgb(), f.grid->palette().color(QPalette::Text).rgb());

    // Refreshing runs none of the handlers: nothing changes in the columns.
    const Look before = LookOf(*f.grid, f.Column(1));
    // Loads column 2's style into the controls. If that ran their handlers, the values would be
    // written back to a column; the looks compared below would then differ.
    f.grid->SetSelectedIndex(2);
    QCOMPARE(state(), (QList<bool>{true, false, true, false, true, false}));
    QCOMPARE(size->currentText(), "12");
    QCOMPARE(f.Control<QFontComboBox>("FontBox")->currentFont().family(), font.family());
    QCOMPARE(fontColor->ColorValue().rgb(), QColor(Qt::red).rgb());
    QCOMPARE(fon->ColorValue().rgb(), QColor(Qt::yellow).rgb());
    QCOMPARE(LookOf(*f.grid, f.Column(1)), before);
    QCOMPARE(f.Column(2).Font().pointSize(), 12);

    f.grid->SetSelectedIndex(3);
    QCOMPARE(state(), (QList<bool>{false, false, false, false, false, true}));
    // A colour that is none of the sixteen is shown as it is.
    f.Column(0).SetFontColor(QColor(1, 2, 3));
    // Selected after the colour was set, because it is the change of column that refreshes the
    // controls.
    f.grid->SetSelectedIndex(0);
    QCOMPARE(fontColor->ColorValue().rgb(), QColor(1, 2, 3).rgb());
}

void TestGridSetupForm::controlChangesColumns_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("all");
    // Thirteen entries, each run for the current column and for all, give 26 rows. In the size
    // entries the part after the space is the text put into the box.
    const QStringList controls = {"SBBold", "SBItalic",     "SBUnderLine", "SBAlignLeft",
                                  "SBCenterAlign", "SBAlignRight", "FontBox", "BoxSize 12",
                                  "BoxSize 3", "BoxSize 20", "BoxSize x", "BoxFontColor",
                                  "BoxFon"};
    for (const QString& c : controls) {
        QTest::addRow("%s", qPrintable(c)) << c << false;
        QTest::addRow("%s for all", qPrintable(c)) << c << true;
    }
}

void TestGridSetupForm::controlChangesColumns()
{
    QFETCH(QString, control);
    QFETCH(bool, all);
    Fixture f;
    // Every column has a font of its own, so that only what the control does shows here (the
    // grid's font, which columns without one follow, is fontSizeSetsGridFont's business).
    // Column 0 bold and centred already: "for all" toggles each column by its own style.
    for (int c = 0; c < f.grid->Columns().Count(); ++c) {
        QFont font = f.grid->font();
        font.setBold(c == 0);
        f.Column(c).SetFont(font);
    }
    f.Column(0).SetAlignment(Qt::AlignHCenter);
    const int current = 2;
    // Column 2 is neither bold nor centred, unlike column 0, so a toggle for all must move the two
    // in opposite directions: column 0 loses bold while column 2 gains it.
    f.grid->SetSelectedIndex(current);
    f.Setup();
    f.Control<QCheckBox>("BoxAll")->setChecked(all);

    QList<Look> expected;
    for (int c = 0; c < f.grid->Columns().Count(); ++c)
        expected << LookOf(*f.grid, f.Column(c));
    // Kept aside because a new font or style must not make a column wider or narrower.
    QList<int> widths;
    for (int c = 0; c < f.grid->Columns().Count(); ++c)
        widths << f.Column(c).Width();
    // Has to differ from the present family; choosing the same one would change nothing and the
    // test would pass without proving anything. The check below makes sure of it.
    const QString otherFamily = QFontDatabase::families().contains("DejaVu Serif")
                                    ? "DejaVu Serif"
                                    : QFontDatabase::families().constLast();
    QVERIFY(otherFamily != LookOf(*f.grid, f.Column(current)).family);

    // Act, and say what a target column should look like afterwards.
    std::function<void(Look&)> change = [](Look&) {};
    bool currentOnly = false;
    if (control.startsWith("SB")) {
        f.Button(qPrintable(control))->click();
        if (control == "SBBold")
            change = [](Look& l) { l.bold = !l.bold; };
        else if (control == "SBItalic")
            change = [](Look& l) { l.italic = !l.italic; };
        else if (control == "SBUnderLine")
            change = [](Look& l) { l.underline = !l.underline; };
        else if (control == "SBAlignLeft")
            change = [](Look& l) { l.align = Qt::AlignLeft; };
        else if (control == "SBCenterAlign")
            change = [](Look& l) { l.align = Qt::AlignHCenter; };
        else
            change = [](Look& l) { l.align = Qt::AlignRight; };
    } else if (control == "FontBox") {
        f.Control<QFontComboBox>("FontBox")->setCurrentFont(QFont(otherFamily));
        change = [&](Look& l) { l.family = otherFamily; };
    } else if (control.startsWith("BoxSize")) {
        const QString text = control.section(' ', 1);
        // Setting the text is enough to apply a size, with no Enter. Of the four texts only 12 is
        // accepted.
        f.Control<QComboBox>("BoxSize")->setEditText(text);
        if (text == "12")
            change = [](Look& l) { l.size = 12; };
    } else if (control == "BoxFontColor") {
        auto* box = f.Control<TColorComboBox>("BoxFontColor");
        box->setCurrentIndex(9); // red
        QCOMPARE(box->ColorValue(), QColor(255, 0, 0));
        change = [](Look& l) { l.color = qRgb(255, 0, 0); };
        // The font colour goes to the current column even when the box for all columns is ticked.
        currentOnly = true;
    } else if (control == "BoxFon") {
        f.Control<TColorComboBox>("BoxFon")->setCurrentIndex(11);
    }
    // Applies the change to each expected look by itself, so a toggle starts from that column's
    // own state and not from the current column's.
    for (int c = 0; c < expected.size(); ++c)
        if (c == current || (all && !currentOnly))
            change(expected[c]);

    for (int c = 0; c < expected.size(); ++c) {
        const TColumn& column = f.Column(c);
        QCOMPARE(LookOf(*f.grid, column), expected[c]);
        QCOMPARE(column.Width(), widths[c]);
        QVERIFY(!column.Color().isValid()); // the background list changes nothing
        // A title without its own font is left out, as it has nothing of its own to compare.
        if (column.Title().FontAssigned()) {
            // The title takes the column font's face and size, and its style from the style
            // buttons.
            const QFont title = column.Title().Font();
            if (control == "SBBold" || control == "SBItalic" || control == "SBUnderLine") {
                QCOMPARE(title.bold(), column.Font().bold());
                QCOMPARE(title.italic(), column.Font().italic());
                QCOMPARE(title.underline(), column.Font().underline());
            }
            QCOMPARE(title.pointSize(), column.Font().pointSize());
            QCOMPARE(title.family(), column.Font().family());
        }
    }
}

void TestGridSetupForm::sizeBoxTakesDigitsOnly()
{
    Fixture f;
    f.Show();
    f.grid->SetSelectedIndex(2);
    f.Setup();
    auto* size = f.Control<QComboBox>("BoxSize");
    const int gridSize = f.grid->font().pointSize();
    size->lineEdit()->clear();
    // The box drops the letter and ends with 20. It tries the text after each key, so 2 and then
    // 20 are offered, and both have to leave the column alone.
    QTest::keyClicks(size->lineEdit(), "2a0");
    QCOMPARE(size->currentText(), "20");
    QCOMPARE(LookOf(*f.grid, f.Column(2)).size, gridSize); // 2 and 20 are refused
    size->lineEdit()->clear();
    QTest::keyClicks(size->lineEdit(), "3");
    QCOMPARE(LookOf(*f.grid, f.Column(2)).size, gridSize);
    size->lineEdit()->clear();
    // The limit of two characters stops the 3, so 12 is what remains and is applied.
    QTest::keyClicks(size->lineEdit(), "123");
    QCOMPARE(size->currentText(), "12");
    QCOMPARE(LookOf(*f.grid, f.Column(2)).size, 12);
    // Picked from the list.
    size->setCurrentIndex(size->findText("16"));
    QCOMPARE(LookOf(*f.grid, f.Column(2)).size, 16);
}

void TestGridSetupForm::fontSizeSetsGridFont()
{
    Fixture f;
    f.grid->SetSelectedIndex(2);
    f.Setup();
    auto* size = f.Control<QComboBox>("BoxSize");
    const int rowHeight = f.grid->DefaultRowHeight();
    // Only column 2 gets the size, but the grid's font follows the largest column font, and with
    // it the title font and the row height.
    size->setEditText("16");
    QCOMPARE(f.grid->font().pointSize(), 16);
    QCOMPARE(f.grid->TitleFont().pointSize(), 16);
    QVERIFY(f.grid->DefaultRowHeight() > rowHeight);
    QCOMPARE(f.Column(2).Title().Font().pointSize(), 16);
    // The other columns follow the grid's font; a smaller column leaves the grid at 16.
    f.grid->SetSelectedIndex(1);
    size->setEditText("8");
    QCOMPARE(f.grid->font().pointSize(), 16);
    QCOMPARE(LookOf(*f.grid, f.Column(1)).size, 8);
    // Column 3 has no font of its own, so it shows the grid's 16.
    QCOMPARE(LookOf(*f.grid, f.Column(3)).size, 16);

    // All columns at 4 points: the grid's font stays at least 8 pixels high.
    f.Control<QCheckBox>("BoxAll")->setChecked(true);
    size->setEditText("4");
    for (int c = 0; c < f.grid->Columns().Count(); ++c)
        QCOMPARE(f.Column(c).Font().pointSize(), 4);
    // Eight pixels in points, rounded up: at 96 dots per inch 8 * 72 / 96 = 6, so the grid stays
    // at 6 while its columns are at 4. At 72 dots per inch it would be 8.
    const int atLeast = int(std::ceil(8.0 * 72.0 / f.grid->logicalDpiY()));
    QCOMPARE(f.grid->font().pointSize(), std::max(4, atLeast));
    QCOMPARE(f.grid->TitleFont().pointSize(), f.grid->font().pointSize());
    // The box for all columns is still ticked, so every column is now at 12 and the grid can come
    // down from or rise to that size.
    size->setEditText("12");
    QCOMPARE(f.grid->font().pointSize(), 12);
}

void TestGridSetupForm::captionEditor()
{
    Fixture f;
    f.grid->SetSelectedIndex(2);
    f.Setup();
    // Takes the place of the real input window for the rest of the test; without it the click
    // would wait for a user.
    InputPrompts prompts;
    prompts.answer = "Фамилия И. О.";
    f.Button("SBtnHeader")->click();
    QCOMPARE(prompts.caption, "Заголовок столбца");
    QCOMPARE(prompts.label, "Введите заголовок:");
    // The editor opens with the present caption, and after a change with the new one.
    QCOMPARE(prompts.value, "ФИО");
    QCOMPARE(f.Column(2).Title().Caption(), "Фамилия И. О.");
    // Cancelled: the caption stays.
    prompts.answer.reset();
    f.Button("SBtnHeader")->click();
    QCOMPARE(prompts.value, "Фамилия И. О.");
    QCOMPARE(f.Column(2).Title().Caption(), "Фамилия И. О.");
    // An empty caption is a caption too.
    prompts.answer = QString();
    // Ctrl+T leads to the same editor as the button, so the count reaches three.
    f.Key(Qt::Key_T);
    QCOMPARE(prompts.count, 3);
    QCOMPARE(f.Column(2).Title().Caption(), QString());
}

void TestGridSetupForm::chooserHidesAndShowsKeepingOrder()
{
    Fixture f;
    // Set on the column that is about to be hidden. The settings of those that stay are checked
    // afterwards, by field and not by position.
    f.Column(2).SetWidth(200);
    f.Column(3).SetFontColor(Qt::blue);
    f.grid->SetSelectedIndex(2);
    f.Setup();
    QStringList left, right;
    // Prepared before the click below, which returns only after the dialog has been accepted. That
    // is why the captured lists are filled when they are compared.
    OnModal([&](QWidget* w) {
        auto* dialog = qobject_cast<TDualListDialog*>(w);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), "Настройка таблицы");
        for (const auto& e : dialog->List1())
            left << e.Text;
        for (const auto& e : dialog->List2())
            right << e.Text;
        // "ФИО" no longer shown, "Код" shown at the left edge, "Дата" after "АТС".
        dialog->MoveToList2(RowOf(dialog->ListWidget1(), "ФИО"));
        // A moved entry goes to the end of the other list. The first list becomes *, Должность,
        // АТС, Код; the next call brings Код to the front, and Дата then lands behind АТС.
        dialog->MoveToList1(RowOf(dialog->ListWidget2(), "Код"));
        dialog->MoveInList1(dialog->ListWidget1()->count() - 1, 0);
        dialog->MoveToList1(RowOf(dialog->ListWidget2(), "Дата"));
        dialog->accept();
    });
    f.Button("SBtnSetup")->click();
    QCOMPARE(left, QStringList({"*", "Должность", "ФИО", "АТС"}));
    QCOMPARE(right, QStringList({"Код", "Дата"}));
    QCOMPARE(f.Fields(), QStringList({"id", "flag", "title", "tel_in", "dt"}));
    QCOMPARE(f.Column(0).Title().Caption(), "Код");
    QCOMPARE(f.Column(4).Title().Caption(), "Дата");
    // Columns that stay keep what they had.
    QCOMPARE(f.Column(1).Width(), 11);
    QCOMPARE(f.Column(3).FontColor(), QColor(Qt::blue));
    QCOMPARE(f.Column(3).Alignment(), Qt::AlignRight);
    // The model has to follow the new set of columns, or the view would still show four.
    QCOMPARE(f.grid->model()->columnCount(), 5);

    // Ctrl+S opens it too (also with the button hidden), and orders the shown columns.
    Fixture hidden(true, false);
    hidden.Setup();
    QVERIFY(hidden.Button("SBtnSetup")->isHidden());
    OnModal([&](QWidget* w) {
        auto* dialog = qobject_cast<TDualListDialog*>(w);
        QVERIFY(dialog);
        // Takes the first entry to the fourth place: flag, title, name, tel_in becomes title,
        // name, tel_in, flag. The width of 140 checked below shows that the columns moved with
        // their settings.
        dialog->MoveInList1(0, 3);
        dialog->accept();
    });
    hidden.Key(Qt::Key_S);
    QCOMPARE(hidden.Fields(), QStringList({"title", "name", "tel_in", "flag"}));
    QCOMPARE(hidden.Column(0).Width(), 140);
}

void TestGridSetupForm::chooserCancelAndClosedDataset()
{
    Fixture f;
    f.Setup();
    OnModal([](QWidget* w) {
        auto* dialog = qobject_cast<TDualListDialog*>(w);
        QVERIFY(dialog);
        // A change is made before the dialog is rejected, so unchanged columns prove that the
        // dialog works on a copy.
        dialog->MoveToList2(0);
        dialog->reject();
    });
    f.Button("SBtnSetup")->click();
    QCOMPARE(f.Fields(), QStringList({"flag", "title", "name", "tel_in"}));

    // Without a dataset the chooser does not open.
    f.grid->SetDataSource(nullptr);
    bool opened = false;
    QTimer guard;
    // Closes any dialog that does open, so a wrong result ends as a failed check and not as a test
    // that hangs in the dialog.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = true;
            static_cast<QDialog*>(modal)->reject();
        }
    });
    guard.start(10);
    f.Button("SBtnSetup")->click();
    f.Key(Qt::Key_S);
    // Gives the guard several turns of its 10 ms timer to notice a dialog opened late.
    QTest::qWait(50);
    QVERIFY(!opened);
    QCOMPARE(f.Fields(), QStringList({"flag", "title", "name", "tel_in"}));
}

void TestGridSetupForm::chooserOnDefaultColumns()
{
    Fixture f(false);
    // Columns made from the dataset count as the default state. Confirming a choice turns them
    // into a layout of their own, and from then on the state is Customized.
    QCOMPARE(f.grid->Columns().GetState(), TDBGridColumns::State::Default);
    QCOMPARE(f.Fields(), QStringList({"id", "flag", "title", "name", "tel_in", "dt"}));
    f.Setup();
    OnModal([](QWidget* w) {
        auto* dialog = qobject_cast<TDualListDialog*>(w);
        QVERIFY(dialog);
        QVERIFY(dialog->List2().isEmpty());
        dialog->MoveToList2(0);
        dialog->accept();
    });
    f.Key(Qt::Key_S);
    QCOMPARE(f.grid->Columns().GetState(), TDBGridColumns::State::Customized);
    QCOMPARE(f.Fields(), QStringList({"flag", "title", "name", "tel_in", "dt"}));
}

void TestGridSetupForm::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<int>("width");    // the current column's before
    QTest::addColumn<QString>("check"); // what happened
    // True means the toolbar kept the key, so the grid's own OnKeyDown is not reached.
    QTest::addColumn<bool>("consumed");
    const int ctrl = Qt::ControlModifier;
    const int alt = Qt::ControlModifier | Qt::AltModifier;
    QTest::addRow("Ctrl+B") << int(Qt::Key_B) << ctrl << 190 << "bold" << true;
    // 0x0418 is the Cyrillic letter И, which shares the physical key with B, so the shortcut works
    // whichever layout is active.
    QTest::addRow("Ctrl+B on the Russian layout") << 0x0418 << ctrl << 190 << "bold" << true;
    QTest::addRow("Ctrl+I") << int(Qt::Key_I) << ctrl << 190 << "italic" << true;
    QTest::addRow("Ctrl+U") << int(Qt::Key_U) << ctrl << 190 << "underline" << true;
    QTest::addRow("Ctrl+L") << int(Qt::Key_L) << ctrl << 190 << "left" << true;
    QTest::addRow("Ctrl+Y") << int(Qt::Key_Y) << ctrl << 190 << "centre" << true;
    QTest::addRow("Ctrl+R") << int(Qt::Key_R) << ctrl << 190 << "right" << true;
    QTest::addRow("Ctrl+H") << int(Qt::Key_H) << ctrl << 190 << "hidden" << true;
    QTest::addRow("Ctrl+[") << int(Qt::Key_BracketLeft) << ctrl << 190 << "size -2" << true;
    QTest::addRow("Ctrl+]") << int(Qt::Key_BracketRight) << ctrl << 190 << "size +2" << true;
    QTest::addRow("Ctrl+Left") << int(Qt::Key_Left) << ctrl << 190 << "width 180" << true;
    // With Alt the step is 100 pixels instead of 10: 190 becomes 90 here, and 290 in the other
    // direction.
    QTest::addRow("Ctrl+Alt+Left") << int(Qt::Key_Left) << alt << 190 << "width 90" << true;
    QTest::addRow("Ctrl+Right") << int(Qt::Key_Right) << ctrl << 190 << "width 200" << true;
    QTest::addRow("Ctrl+Alt+Right") << int(Qt::Key_Right) << alt << 190 << "width 290" << true;
    // 15 - 10 would leave 5, which is too narrow: the width stays, but the key is still kept from
    // the grid. From 21 the step to 11 is allowed.
    QTest::addRow("Ctrl+Left at 15") << int(Qt::Key_Left) << ctrl << 15 << "width 15" << true;
    QTest::addRow("Ctrl+Alt+Left at 105") << int(Qt::Key_Left) << alt << 105 << "width 105"
                                          << true;
    QTest::addRow("Ctrl+Left at 21") << int(Qt::Key_Left) << ctrl << 21 << "width 11" << true;
    // At a width of 10 the toolbar doesn't handle the key at all and it goes on to the grid. The
    // Ctrl+F rows show the same limit: kept at 190, passed on and opening the search at 10.
    QTest::addRow("Ctrl+Left at 10") << int(Qt::Key_Left) << ctrl << 10 << "width 10" << false;
    QTest::addRow("Ctrl+F kept from the grid") << int(Qt::Key_F) << ctrl << 190 << "nothing"
                                               << true;
    QTest::addRow("Ctrl+F at 10 reaches it") << int(Qt::Key_F) << ctrl << 10 << "search" << false;
    QTest::addRow("B without Ctrl") << int(Qt::Key_B) << 0 << 190 << "search" << false;
}

void TestGridSetupForm::keys()
{
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(int, width);
    QFETCH(QString, check);
    QFETCH(bool, consumed);
    Fixture f;
    f.Show();
    f.Column(2).SetWidth(width);
    f.grid->SetSelectedIndex(2);
    TNvGridSetupForm* form = f.Setup();
    f.grid->setFocus();
    const Look before = LookOf(*f.grid, f.Column(2));
    // Records which buttons are down, to compare after the key.
    QList<bool> look;
    for (QToolButton* b : form->GridSpeedBar()->findChildren<QToolButton*>())
        look << b->isChecked();
    int reached = 0;
    f.grid->OnKeyDown = [&](int&, Qt::KeyboardModifiers, QKeyEvent*) { ++reached; };

    // Without a modifier the event carries the lower-case letter as text, as a typed letter would;
    // the search that the grid opens is started by typing.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(mods),
                    mods ? QString() : QString(QChar(key).toLower()));
    QApplication::sendEvent(f.grid, &press);
    // The hook runs only for keys the toolbar let through, so the counter tells who handled the
    // key.
    QCOMPARE(reached, consumed ? 0 : 1);

    Look after = before;
    if (check == "bold")
        after.bold = true;
    else if (check == "italic")
        after.italic = true;
    else if (check == "underline")
        after.underline = true;
    else if (check == "left")
        after.align = Qt::AlignLeft;
    else if (check == "centre")
        after.align = Qt::AlignHCenter;
    else if (check == "right")
        after.align = Qt::AlignRight;
    else if (check.startsWith("size")) {
        // The part after the space is a signed number, -2 or +2, and is added to the size before
        // the key.
        after.size += check.section(' ', 1).toInt();
        QCOMPARE(f.Control<QComboBox>("BoxSize")->currentText(), QString::number(after.size));
    }
    QCOMPARE(LookOf(*f.grid, f.Column(2)), after);
    if (check.startsWith("width"))
        QCOMPARE(f.Column(2).Width(), check.section(' ', 1).toInt());
    QCOMPARE(form->ToolbarVisible(), check != "hidden");
    QCOMPARE(f.grid->SearchOpen(), check == "search");
    // The keys leave the buttons' look alone.
    QList<bool> lookAfter;
    for (QToolButton* b : form->GridSpeedBar()->findChildren<QToolButton*>())
        lookAfter << b->isChecked();
    // Ctrl+B makes the column bold, yet the bold button stays as it was; the size box is the one
    // that follows its keys, as checked above.
    QCOMPARE(lookAfter, look);
}

void TestGridSetupForm::keysOnlyWhileVisible()
{
    Fixture f;
    f.Show();
    f.grid->SetSelectedIndex(2);
    TNvGridSetupForm* form = f.Setup();
    InputPrompts prompts;
    prompts.answer = "Имя";
    f.Key(Qt::Key_T);
    QCOMPARE(f.Column(2).Title().Caption(), "Имя");
    // Hidden and not destroyed, so the form is still there to receive keys; it must ignore them,
    // which the unchanged count and look show.
    form->HideToolbar();
    f.Key(Qt::Key_B);
    f.Key(Qt::Key_T);
    QCOMPARE(prompts.count, 1);
    QVERIFY(!LookOf(*f.grid, f.Column(2)).bold);
    // Ctrl+F reaches the grid again.
    f.Key(Qt::Key_F);
    QVERIFY(f.grid->SearchOpen());
}

void TestGridSetupForm::removeHidesToolbar()
{
    Fixture f;
    f.Show();
    TNvGridSetupForm* form = f.Setup();
    const int gridTop = f.grid->geometry().top();
    QAction* remove = form->PopupSpeedBar()->actions().last();
    QCOMPARE(remove->text(), "Убрать");
    remove->trigger();
    QVERIFY(!form->ToolbarVisible());
    QVERIFY(!form->GridSpeedBar()->isVisible());
    // The grid takes the toolbar's room back.
    QTRY_VERIFY(f.grid->geometry().top() < gridTop);
    f.Setup();
    QVERIFY(form->ToolbarVisible());

    // "Настройка" opens the arrangement dialog, where a button can be taken off the bar.
    OnModal([&](QWidget* w) {
        // The dialog's second list holds the buttons. value() gives null when there is no such
        // list, which the next line reports, where an index out of range would stop the program.
        auto* list = w->findChildren<QListWidget*>().value(1);
        QVERIFY(list);
        QCOMPARE(list->count(), 8);
        QCOMPARE(list->item(0)->text(), "Полужирный");
        list->item(0)->setCheckState(Qt::Unchecked);
        static_cast<QDialog*>(w)->accept();
    });
    form->PopupSpeedBar()->actions().first()->trigger();
    QVERIFY(f.Button("SBBold")->isHidden());
}

void TestGridSetupForm::destroyedWithGrid()
{
    Fixture f;
    TNvGridSetupForm* form = f.Setup();
    // A QPointer turns null when its object is destroyed, so it can be tested safely after the
    // grid is gone.
    QPointer<TSpeedBar> bar = form->GridSpeedBar();
    QVERIFY(bar);
    delete f.grid;
    QVERIFY(!bar);
    // The label is the only item left: neither the grid nor the toolbar may leave an empty place
    // in the window's layout.
    QCOMPARE(f.window.layout()->count(), 1);
}

QTEST_MAIN(TestGridSetupForm)
#include "TestGridSetupForm.moc"
