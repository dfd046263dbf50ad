// The filter dialog: its lines, the expression it builds and reads back, and the grid's
// "Фильтр" opening it.

#include "FilterExpression.h"
#include "FormFltr.h"
#include "MemData.h"
#include "NvDBGrid.h"
#include "ScriptedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
// id "Код", name "ФИО", room "Комната", born "Родился", ok "Признак", secret (hidden),
// mark (calculated)
void Fill(TMemData& m)
{
    // The hidden field and the calculated one are there to be left out: the dialog's field lists
    // must show just the other five.
    TField secret{"secret", FieldType::String, 10, "Тайна"};
    secret.Visible = false;
    TField mark{"mark", FieldType::String, 1, "*"};
    mark.Kind = FieldKind::Calculated;
    // This order fixes the indexes used below: 0 id, 1 name, 2 room, 3 born. The field "ok" is
    // left without a value in the rows.
    m.SetFields({{"id", FieldType::Integer, 0, "Код"},
                 {"name", FieldType::String, 100, "ФИО"},
                 {"room", FieldType::String, 10, "Комната"},
                 {"born", FieldType::Date, 0, "Родился"},
                 {"ok", FieldType::Boolean, 0, "Признак"},
                 secret,
                 mark});
    const QList<std::tuple<int, QString, QString>> rows = {
        {1, "Иванов", "100"}, {2, "Петров", "210"}, {3, "O'Brien", "300"}, {4, "иванова", "50"}};
    for (const auto& [id, name, room] : rows) {
        m.Append();
        m.SetValue(0, id);
        m.SetValue(1, name);
        m.SetValue(2, room);
        // The id serves as the day, so the birthdays run from 1 to 4 January 1980.
        m.SetValue(3, QDate(1980, 1, id));
        m.Post();
    }
    m.First();
}

// Returns the texts in list order, so a comparison with it checks the order and number of items as
// well as their wording.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// What line n shows: join, field, comparison, value ("" for no selection).
QStringList Line(const TFormFltr& form, int n)
{
    return {form.Box(n) ? form.Box(n)->currentText() : QString(), form.Field(n)->currentText(),
            form.Func(n)->currentText(), form.Edit(n)->text()};
}

QList<bool> Enabled(const TFormFltr& form, int n)
{
    return {form.Box(n) ? form.Box(n)->isEnabled() : false, form.Field(n)->isEnabled(),
            form.Func(n)->isEnabled(), form.Edit(n)->isEnabled(), form.Button(n)->isEnabled()};
}

// Fills line n as the user would: the field chosen (adding a line when it is the last),
// the comparison and the value; join 0 "И", 1 "ИЛИ".
void SetLine(TFormFltr& form, int n, const QString& label, int func, const QString& value, int join = 0)
{
    if (n > 1)
        form.Box(n)->setCurrentIndex(join);
    QComboBox* field = form.Field(n);
    // An unknown label gives index -1, which would quietly clear the selection; the check after it
    // catches a mistyped label.
    field->setCurrentIndex(field->findText(label));
    QVERIFY(field->currentIndex() >= 0);
    // FieldChange puts "равно" into an empty comparison and opens line n + 1 when n is the last
    // line shown. Lines therefore have to be filled from the top down, and the comparison is set
    // after this call.
    form.FieldChange(n);
    form.Func(n)->setCurrentIndex(func);
    form.Edit(n)->setText(value);
}

// The form height expected for a number of lines: the first is part of OneLineHeight and each
// further one adds a LineStep, so three lines add two steps.
int Height(int lines)
{
    return TFormFltr::OneLineHeight + (lines - 1) * TFormFltr::LineStep - 30;
}

// Runs body once the next modal dialog is up.
void OnModal(std::function<void(QWidget*)> body)
{
    // The caller goes on to open the dialog, which blocks in its own event loop; this timer fires
    // inside that loop. The body is copied because OnModal has returned by then, but whatever the
    // body captures by reference must still be alive.
    QTimer::singleShot(0, [body] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        body(QApplication::activeModalWidget());
    });
}
} // namespace

// The tests share one dataset and drive the dialog through its public controls. Most follow the
// same path: put a filter on the dataset or fill lines, press a button, then look at the lines,
// the dataset's filter and its row count.
class TestFormFltr : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so a filter or switch left by
    // one test does not reach the next.
    void init() { Fill(m_data); m_data.SetFilter({}); m_data.SetExpressionFiltered(false); }

    void openingWithoutFilter();
    void choosingFieldAddsLine();
    void buildExpression_data();
    void buildExpression();
    void readBack_data();
    void readBack();
    void clearButton();
    void okFiltersTheDataset();
    void removeFilter();
    void refusedExpressionKeepsDialogOpen();
    void cancelChangesNothing();
    void gridOpensTheDialog();

private:
    TMemData m_data;
};

// Checks the fresh dialog: its texts, the lists and the layout, with one line open and all nine
// already built but the other eight disabled.
void TestFormFltr::openingWithoutFilter()
{
    TFormFltr form;
    form.SetDataSet(&m_data);
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("Установка фильтра"));
    QCOMPARE(form.LinesShown(), 1);
    QCOMPARE(form.size(), QSize(570, Height(1)));
    QCOMPARE((QStringList{form.Label1->text(), form.Label2->text(), form.Label3->text()}),
             (QStringList{"Поле таблицы", "Функция", "Значение"}));
    QVERIFY(form.Label1->font().bold());
    QCOMPARE(form.BtnAdd->text(), QStringLiteral("Добавить"));
    QCOMPARE(form.CheckBox1->text(), QStringLiteral("Убрать фильтр"));
    QCOMPARE(form.BtnOk->text(), QStringLiteral("ОК"));
    QVERIFY(form.BtnOk->isDefault());
    QCOMPARE(form.BtnCancel->text(), QStringLiteral("Отменить"));
    QCOMPARE(form.Button(1)->text(), QStringLiteral("<< Очистить"));
    QVERIFY(!form.Box(1));
    QCOMPARE(Items(form.Box(2)), (QStringList{"    И", "  ИЛИ"}));
    QCOMPARE(Items(form.Func(1)), (QStringList{"  =  равно", " <> не равно", "  <  меньше", "  >  больше",
                                               " >= больше или равно", " <= меньше или равно"}));
    // Visible data fields by display label; each list the same.
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(Items(form.Field(n)), (QStringList{"Код", "ФИО", "Комната", "Родился", "Признак"}));
    // The list shows the label, while the item's data carries the field name that goes into the
    // expression.
    QCOMPARE(form.Field(2)->itemData(1).toString(), QStringLiteral("name"));

    // The comparison stays disabled until a field is chosen; the value and the clear button are
    // usable from the start.
    QCOMPARE(Enabled(form, 1), (QList<bool>{false, true, false, true, true}));
    for (int n = 2; n <= 9; ++n)
        QCOMPARE(Enabled(form, n), (QList<bool>{false, false, false, false, false}));
    QCOMPARE(Line(form, 1), (QStringList{"", "", "", ""}));
    // The lines' controls are the ones named so in the condition panel, at 32-pixel steps.
    QCOMPARE(form.Panel1->findChild<QLineEdit*>("Edit7"), form.Edit(7));
    QCOMPARE(form.Field(1)->y(), 24);
    QCOMPARE(form.Field(9)->y(), 280);
    // Line 2 lies below the condition panel of a one-line form.
    QVERIFY(form.Field(2)->y() >= form.Panel1->height());
    QCOMPARE(form.Panel2->height(), 37);
}

void TestFormFltr::choosingFieldAddsLine()
{
    TFormFltr form;
    form.SetDataSet(&m_data);
    form.show();
    form.activateWindow();
    // Keyboard focus and QApplication::focusWidget() depend on the window being active.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Tab skips the comparison while no field is chosen.
    form.Field(1)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Edit(1));

    form.Field(1)->setFocus();
    // With nothing selected, Down picks item 0 and reports it as a choice by the user, which
    // setting the index from code does not.
    QTest::keyClick(form.Field(1), Qt::Key_Down); // the user picks the first field
    QCOMPARE(form.Field(1)->currentText(), QStringLiteral("Код"));
    QCOMPARE(form.Func(1)->currentText(), QStringLiteral("  =  равно"));
    QCOMPARE(form.LinesShown(), 2);
    QCOMPARE(form.height(), Height(2));
    // The new line comes with "И" already chosen, and with its comparison disabled until it has a
    // field of its own.
    QCOMPARE(Enabled(form, 2), (QList<bool>{true, true, false, true, true}));
    QCOMPARE(Line(form, 2), (QStringList{"    И", "", "", ""}));
    QTest::keyClick(form.Field(1), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Func(1));

    // Choosing again on line 1 neither adds a line nor changes a chosen comparison.
    form.Func(1)->setCurrentIndex(3);
    QTest::keyClick(form.Field(1), Qt::Key_Down);
    QCOMPARE(form.LinesShown(), 2);
    QCOMPARE(form.Func(1)->currentIndex(), 3);

    for (int n = 2; n <= 9; ++n) {
        form.Field(n)->setCurrentIndex(1);
        form.FieldChange(n);
        QCOMPARE(form.LinesShown(), std::min(n + 1, 9));
    }
    QCOMPARE(form.height(), Height(9));
    // With nine lines shown, the add button has no effect.
    form.BtnAddClick();
    QCOMPARE(form.LinesShown(), 9);
}

// Each condition is written with a blank on both sides and the join word stands between them,
// hence the double blanks around "and" and "or" in the expected strings.
void TestFormFltr::buildExpression_data()
{
    QTest::addColumn<QList<QStringList>>("lines"); // join, field label, comparison index, value
    QTest::addColumn<QString>("expression");
    using Lines = QList<QStringList>;

    QTest::addRow("text or text")
        << Lines{{"", "ФИО", "0", "Иванов"}, {"1", "Комната", "3", "100"}}
        << " name = 'Иванов'  or  room > '100' ";
    // An integer field gets its value without quotes, and the blanks around the typed 5 are
    // dropped.
    QTest::addRow("number bare, value trimmed")
        << Lines{{"", "Код", "4", "  5 "}} << " id >= 5 ";
    QTest::addRow("date quoted as typed") << Lines{{"", "Родился", "5", "01.05.1980"}}
                                          << " born <= '01.05.1980' ";
    // The conditions are written flat, without parentheses, so grouping is left to the precedence
    // of the filter language.
    QTest::addRow("three lines, and binds")
        << Lines{{"", "Код", "1", "2"}, {"0", "ФИО", "2", "П"}, {"1", "Код", "0", "4"}}
        << " id <> 2  and  name < 'П'  or  id = 4 ";
    QTest::addRow("blank value drops the line and its join")
        << Lines{{"", "ФИО", "0", "Иванов"}, {"1", "Комната", "0", "   "}, {"0", "Код", "0", "1"}}
        << " name = 'Иванов'  and  id = 1 ";
    QTest::addRow("blank first line: no leading join")
        << Lines{{"", "ФИО", "0", " "}, {"1", "Код", "2", "3"}} << " id < 3 ";
    // Doubling the quote keeps it inside the text value instead of ending it; the reading test
    // below turns it back into one.
    QTest::addRow("quote doubled") << Lines{{"", "ФИО", "0", "O'Brien"}} << " name = 'O''Brien' ";
    QTest::addRow("Boolean: no value written") << Lines{{"", "Признак", "0", "да"}} << " ok =";
    QTest::addRow("nothing") << Lines{} << "";
}

void TestFormFltr::buildExpression()
{
    QFETCH(QList<QStringList>, lines);
    QFETCH(QString, expression);
    TFormFltr form;
    form.SetDataSet(&m_data);
    for (int n = 1; n <= lines.size(); ++n) {
        const QStringList& l = lines[n - 1];
        SetLine(form, n, l[1], l[2].toInt(), l[3], l[0].toInt());
    }
    QCOMPARE(form.BuildExpression(), expression);
}

// Text values come back in upper case, so 'Иванов' in the filter is expected as "ИВАНОВ" on the
// line.
void TestFormFltr::readBack_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<QStringList>>("lines"); // as Line() shows them
    using Lines = QList<QStringList>;

    QTest::addRow("written by the dialog")
        << " name = 'Иванов'  or  room > '100' "
        << Lines{{"", "ФИО", "  =  равно", "ИВАНОВ"}, {"  ИЛИ", "Комната", "  >  больше", "100"}};
    // Join words are accepted in either case, and operators without blanks around them; ">=" must
    // be taken whole rather than as ">" with a stray "=".
    QTest::addRow("and, number, two-character operators")
        << "id>=2 AND name <> 'петров' and room <= '300'"
        << Lines{{"", "Код", " >= больше или равно", "2"},
                 {"    И", "ФИО", " <> не равно", "ПЕТРОВ"},
                 {"    И", "Комната", " <= меньше или равно", "300"}};
    // Inside quotes "and", "<" and "or" are plain text: this must give two lines, split at the
    // outer "or", and the doubled quote must come back as one.
    QTest::addRow("quotes and join words inside a value")
        << " name = 'O''Brien and < or' or id = 1 "
        << Lines{{"", "ФИО", "  =  равно", "O'BRIEN AND < OR"}, {"  ИЛИ", "Код", "  =  равно", "1"}};
    // The hidden field is not in the list, so the field box stays empty, yet the condition keeps
    // its line, comparison and value.
    QTest::addRow("field not offered") << "secret = 'x'" << Lines{{"", "", "  =  равно", "X"}};
}

void TestFormFltr::readBack()
{
    QFETCH(QString, filter);
    QFETCH(QList<QStringList>, lines);
    // The filter is set before SetDataSet because the dialog reads it into its lines at that
    // point.
    m_data.SetFilter(filter);
    TFormFltr form;
    form.SetDataSet(&m_data);
    // One line per condition, with no spare empty line added as there is after a choice by the
    // user.
    QCOMPARE(form.LinesShown(), int(lines.size()));
    QCOMPARE(form.height(), Height(int(lines.size())));
    for (int n = 1; n <= lines.size(); ++n) {
        QCOMPARE(Line(form, n), lines[n - 1]);
        QCOMPARE(Enabled(form, n), (QList<bool>{n > 1, true, true, true, true}));
    }
}

// Clearing a line takes it out and moves the later ones up. The test starts from three filled
// lines and a spare one and clears until a single empty line is left.
void TestFormFltr::clearButton()
{
    TFormFltr form;
    form.SetDataSet(&m_data);
    SetLine(form, 1, "ФИО", 0, "Иванов");
    SetLine(form, 2, "Код", 3, "1", 1);
    SetLine(form, 3, "Комната", 2, "300", 0);
    QCOMPARE(form.LinesShown(), 4); // choosing on the last line added line 4
    QTest::mouseClick(form.Button(2), Qt::LeftButton);
    QCOMPARE(form.LinesShown(), 3);
    QCOMPARE(form.height(), Height(3));
    QCOMPARE(Line(form, 1), (QStringList{"", "ФИО", "  =  равно", "Иванов"}));
    QCOMPARE(Line(form, 2), (QStringList{"    И", "Комната", "  <  меньше", "300"}));
    QCOMPARE(Line(form, 3), (QStringList{"    И", "", "", ""}));
    QCOMPARE(Enabled(form, 3), (QList<bool>{true, true, false, true, true}));
    // The freed last line is emptied and disabled, so nothing old shows up when it is opened
    // again.
    QCOMPARE(Line(form, 4), (QStringList{"", "", "", ""}));
    QCOMPARE(Enabled(form, 4), (QList<bool>{false, false, false, false, false}));
    QCOMPARE(form.BuildExpression(), QStringLiteral(" name = 'Иванов'  and  room < '300' "));

    QTest::mouseClick(form.Button(1), Qt::LeftButton);
    // The line that becomes the first loses its join, as there is no box there to hold it.
    QCOMPARE(Line(form, 1), (QStringList{"", "Комната", "  <  меньше", "300"}));
    // Two lines are left here, "Комната" and the spare one. This click removes "Комната", and the
    // next already falls on a single empty line.
    QTest::mouseClick(form.Button(1), Qt::LeftButton);
    QTest::mouseClick(form.Button(1), Qt::LeftButton);
    QCOMPARE(form.LinesShown(), 1);
    QCOMPARE(form.height(), Height(1));
    QCOMPARE(Line(form, 1), (QStringList{"", "", "", ""}));
    QCOMPARE(Enabled(form, 1), (QList<bool>{false, true, false, true, true}));
    QCOMPARE(Enabled(form, 2), (QList<bool>{false, false, false, false, false}));
    QTest::mouseClick(form.Button(1), Qt::LeftButton); // one empty line: stays
    QCOMPARE(form.LinesShown(), 1);
}

// Goes the whole way round: lines to expression, expression to filtered rows, then a second dialog
// that reads the filter back and writes it again.
void TestFormFltr::okFiltersTheDataset()
{
    TFormFltr form;
    form.SetDataSet(&m_data);
    form.show();
    SetLine(form, 1, "ФИО", 4, "и");
    SetLine(form, 2, "Код", 2, "3", 0);
    QTest::mouseClick(form.BtnOk, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());
    QCOMPARE(m_data.Filter(), QStringLiteral(" name >= 'и'  and  id < 3 "));
    QVERIFY(m_data.ExpressionFiltered());
    QVERIFY(!m_data.Filtered()); // the record filter's switch is the quick filter's
    // Text comparison has to ignore case for this: by character code the capitals of "Иванов" and
    // "Петров" sort before 'и' and both would drop out. The id condition then removes row 4,
    // "иванова".
    QCOMPARE(m_data.RecordCount(), 2); // Иванов, Петров
    QCOMPARE(m_data.ValueAt(1, 1).toString(), QStringLiteral("Петров"));

    // Opened again, the dialog shows the lines; written again, the same rows.
    TFormFltr again;
    again.SetDataSet(&m_data);
    QCOMPARE(Line(again, 1), (QStringList{"", "ФИО", " >= больше или равно", "И"}));
    QCOMPARE(Line(again, 2), (QStringList{"    И", "Код", "  <  меньше", "3"}));
    again.show();
    QTest::mouseClick(again.BtnOk, Qt::LeftButton);
    // Reading back put the value in upper case, so the text of the filter changes but the rows it
    // selects do not.
    QCOMPARE(m_data.Filter(), QStringLiteral(" name >= 'И'  and  id < 3 "));
    QCOMPARE(m_data.RecordCount(), 2);
}

void TestFormFltr::removeFilter()
{
    m_data.SetFilter("id = 1");
    // Setting the filter text does not filter by itself; this switch makes the dataset apply it.
    m_data.SetExpressionFiltered(true);
    QCOMPARE(m_data.RecordCount(), 1);
    TFormFltr form;
    form.SetDataSet(&m_data);
    form.show();
    QVERIFY(!form.CheckBox1->isChecked());
    form.CheckBox1->setChecked(true);
    // The tick is cleared on showing, so hiding and showing the same form again is enough to test
    // it.
    form.hide();
    form.show(); // every showing starts unticked
    QVERIFY(!form.CheckBox1->isChecked());
    form.CheckBox1->setChecked(true);
    QTest::mouseClick(form.BtnOk, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // The ticked box overrides the line "id = 1" that is still filled in: the filter text is
    // emptied.
    QCOMPARE(m_data.Filter(), QString());
    // The switch stays on; an empty expression lets all four rows through.
    QVERIFY(m_data.ExpressionFiltered());
    QCOMPARE(m_data.RecordCount(), 4);
    // The dialog's own lines are emptied as well, back to the state of a fresh form.
    QCOMPARE(form.LinesShown(), 1);
    QCOMPARE(Line(form, 1), (QStringList{"", "", "", ""}));
}

// A bad expression must leave both sides as they were: the dialog open with its lines, and the
// dataset with its old filter and switch.
void TestFormFltr::refusedExpressionKeepsDialogOpen()
{
    ScriptedPrompts prompts;
    m_data.SetFilter("room = '100'");
    TFormFltr form;
    form.SetDataSet(&m_data);
    form.show();
    QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
    // A number field writes its value without quotes, so the word два stands bare in the
    // expression and is refused there.
    SetLine(form, 2, "Код", 0, "два", 1);
    QTest::mouseClick(form.BtnOk, Qt::LeftButton);
    QVERIFY(form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    // Positions count from 1: in " room = '100'  or  id = два " the letter д is the 25th
    // character.
    QCOMPARE(prompts.Texts(), QStringList{"Ошибка в выражении фильтра, позиция 25: "
                                          "ожидается значение: текст в кавычках или число"});
    QCOMPARE(prompts.asked.first().kind, Prompts::Kind::Error);
    QCOMPARE(m_data.Filter(), QStringLiteral("room = '100'"));
    QVERIFY(!m_data.ExpressionFiltered());
    QCOMPARE(Line(form, 2), (QStringList{"  ИЛИ", "Код", "  =  равно", "два"}));
    // Corrected, it goes through.
    form.Edit(2)->setText("2");
    QTest::mouseClick(form.BtnOk, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // Room '100' gives row 1 and id = 2 gives row 2, joined by "or".
    QCOMPARE(m_data.RecordCount(), 2);
}

void TestFormFltr::cancelChangesNothing()
{
    // The switch is off, so all four rows show before the dialog opens and must still show after
    // it.
    m_data.SetFilter("id = 1");
    TFormFltr form;
    form.SetDataSet(&m_data);
    form.show();
    // Changes the line read from the filter; the edit stays in the dialog until OK is pressed.
    SetLine(form, 1, "Код", 0, "2");
    QTest::mouseClick(form.BtnCancel, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(m_data.Filter(), QStringLiteral("id = 1"));
    QVERIFY(!m_data.ExpressionFiltered());
    QCOMPARE(m_data.RecordCount(), 4);
}

// A grid whose owner set no hook of its own opens the dialog on its dataset; an owner's hook
// is used instead.
void TestFormFltr::gridOpensTheDialog()
{
    TNvDBGrid grid;
    grid.SetDataSource(&m_data);
    grid.show();
    // The filter item is looked up as the last one in the corner menu; the text check catches a
    // change of order.
    QAction* filter = grid.CornerMenu()->actions().last();
    QCOMPARE(filter->text(), QStringLiteral("Фильтр"));

    bool seen = false;
    // This has to be set up before trigger(), which does not return until the modal dialog is
    // closed.
    OnModal([&](QWidget* modal) {
        auto* form = qobject_cast<TFormFltr*>(modal);
        QVERIFY(form);
        seen = true;
        QCOMPARE(form->DataSet(), &m_data);
        // Without a parent the dialog would not be deleted along with the grid, so its destruction
        // is checked separately below.
        QVERIFY(!form->parent());
        SetLine(*form, 1, "Комната", 0, "210");
        QTest::mouseClick(form->BtnOk, Qt::LeftButton);
    });
    filter->trigger();
    QVERIFY(seen);
    QCOMPARE(m_data.RecordCount(), 1);
    // The one row left is also the current record, read here by field index 1, the name.
    QCOMPARE(m_data.AsString(1), QStringLiteral("Петров"));
    QVERIFY(!QApplication::activeModalWidget());
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TFormFltr*>(w)); // destroyed after closing

    int hooked = 0;
    // No OnModal is set up this time: trigger() must call the hook and return without opening a
    // dialog.
    grid.ShowFilterDialog = [&] { ++hooked; };
    filter->trigger();
    QCOMPARE(hooked, 1);
}

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(TestFormFltr)
#include "TestFormFltr.moc"
