// The client's ways of browsing by department and of taking the list along, against the
// private MariaDB: the department tree with the other filters, export, print and vCards.

#include "DeptTree.h"
#include "Directory.h"
#include "ExportDialog.h"
#include "ExportList.h"
#include "FormMain.h"
#include "FormOptVelm.h"
#include "LocalCopy.h"
#include "SharingDialog.h"
#include "XlsImport.h"
#include "NvDBGrid.h"
#include "ScriptedPrompts.h"
#include "SettingsStore.h"
#include "ClientWindowTests.h"
#include "ShownText.h"
#include "TestDb.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QDrag>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTextBlock>
#include <QThreadPool>
#include <QtTest>

namespace {
// Runs the main window against a database rebuilt before each test and compares what it lists,
// exports, prints, copies and drags out with five fixed people. init inserts the people and logs a
// desk in; Start builds the window on that login, and StartFiltered also narrows its list to two
// people. m_root is a second connection through which tests change rows and options; changed rows
// reach a window started afterwards, or an open one after Timer1Timer and Settled. Workbooks, CSV,
// vCards and PDFs are also read with outside tools, so the program's own reader cannot hide a
// mistake of its writer.
struct Person
{
    int id;
    QString title, name, telIn, telG, dept1, dept2, dept3, room, email, telM;
};

// The tests count on these rows: people 1, 2 and 4 share the top department, 1 and 4 also the shop
// below it but not the sector, 3 stands in another branch, and 5 has neither department nor
// telephone. Every name contains "ов", so the quick filter with that text drops nobody by itself.
// Changing a row shifts the counts and orders expected further down.
const QList<Person> kPeople = {
    {1, "Инженер", "Петров Пётр Петрович", "123", "45-67-89", "Завод", "Цех 1", "Участок А", "101", "petrov@example.org", "+7 900 000-00-01"},
    {2, "Начальник отдела", "Иванова Анна", "456", "(495) 111-22-33", "Завод", "Отдел кадров", "", "2", "", ""},
    {3, "Бухгалтер", "Сидоров Иван", "789", "", "Управление", "Бухгалтерия", "", "", "", ""},
    {4, "Водитель", "Абрамов Олег", "1230", "", "Завод", "Цех 1", "Участок Б", "", "", ""},
    {5, "Сторож", "Орлов Иван", "", "", "", "", "", "", "", ""},
};




// The captions of the tree's items as shown, indented by depth, expanded items only.
QStringList ShownTree(QTreeView* view)
{
    QStringList lines;
    // A std::function, because the lambda calls itself for each expanded item. Children of a
    // collapsed item are left out, so the result depends on what has been opened. Depth sets the
    // indent by two blanks a level, as in "  Завод (3)" right under the root item.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int r = 0; r < view->model()->rowCount(parent); ++r) {
            const QModelIndex item = view->model()->index(r, 0, parent);
            lines << QString(2 * depth, u' ') + item.data().toString();
            if (view->isExpanded(item))
                walk(item, depth + 1);
        }
    };
    walk({}, 0);
    return lines;
}

// Clicks the item with that caption path (captions without counts) in the tree.
QModelIndex Item(QTreeView* view, const QStringList& path)
{
    // Nothing is clicked or selected here, only looked up; callers pass the index on. The walk
    // starts at the view's first row, the item for the whole organisation, so paths name
    // departments below it and an empty path returns that item.
    QModelIndex item = view->model()->index(0, 0);
    for (const QString& name : path) {
        QModelIndex found;
        for (int r = 0; r < view->model()->rowCount(item) && !found.isValid(); ++r) {
            const QModelIndex c = view->model()->index(r, 0, item);
            // The count is cut off at the first blank followed by a bracket: "Завод (3)" gives
            // "Завод". "(без подразделения) (1)" gives "(без подразделения)", since its first
            // bracket has no blank before it. A department whose name itself holds such a pair
            // could not be found.
            if (c.data().toString().section(" (", 0, 0) == name)
                found = c;
        }
        if (!found.isValid())
            return {};
        item = found;
    }
    return item;
}
// Runs a Python script with Debian's python3 (the readers each format is made for) and
// returns what it printed as JSON.
QJsonValue Python(const QString& script, const QStringList& args)
{
    QProcess python;
    python.start("/usr/bin/python3", QStringList{"-c", script} + args);
    // A script that does not start, takes over a minute or ends with an error leaves its message
    // in the log and returns a null value. The callers then fail on the size or content they
    // expect.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    const QJsonDocument doc = QJsonDocument::fromJson("[" + python.readAllStandardOutput() + "]");
    return doc.array().at(0);
}

QStringList Strings(const QJsonValue& v)
{
    QStringList out;
    // JSON null becomes an empty string and numbers become text, so a row can be compared with one
    // QStringList whatever the cell types were. A value that is no array gives an empty list.
    for (const QJsonValue& e : v.toArray())
        out << (e.isString() ? e.toString() : e.isNull() ? QString() : QString::number(e.toDouble()));
    return out;
}

// Runs a program and returns its standard output as text.
QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // Only a failed start or a timeout is caught; the exit code is not looked at. The empty text
    // returned then makes the callers' contains checks fail.
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestSharing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void treeHiddenAtFirstAndRemembered();
    void treeCombinesWithFilters_data();
    void treeCombinesWithFilters();
    void treeSurvivesReload();
    void treeSearchFindsDepartment();
    void detailDepartmentLinesChooseNode();
    void treeTooltipShowsNamesAsWritten();

    void exportedWorkbookLoadsBackAsShown();
    void exportedWorkbookInListLayout();
    void exportedCsvReadByPython_data();
    void exportedCsvReadByPython();
    void exportedVcardsReadByVobject();
    void vcardLines_data();
    void vcardLines();
    void exportDialogChoosesFormatAndFields();
    void printedListGroupedByDepartment();
    void longListOnNumberedPages();
    void optionLimitsExportAndPrint_data();
    void optionLimitsExportAndPrint();
    void optionKeptWithTheLocalCopy_data();
    void optionKeptWithTheLocalCopy();
    void gridMenuCopiesPerson();
    void rowDraggedOutCarriesPerson();
    void draggedFileNames_data();
    void draggedFileNames();
    void sharingDialogWritesOptions();

private:
    std::unique_ptr<TFormMain> Start();
    // A window showing Петров and Абрамов: the branch "Завод", the quick filter "ов" and an
    // expression leaving Иванова out.
    std::unique_ptr<TFormMain> StartFiltered();

    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<TAppData> m_app;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

void TestSharing::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestSharing::init()
{
    TestDb::CreateFullDatabase(*m_root);
    for (const Person& p : kPeople)
        m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (ID, TITLE, NAME, TEL_IN, TEL_G, DEPT1, DEPT2, "
                     "DEPT3, ROOM, EMAIL, TEL_M, DATEOP) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NOW())",
                     {p.id, p.title, p.name, p.telIn, p.telG, p.dept1, p.dept2, p.dept3, p.room,
                      p.email, p.telM});
    TestDb::LogInDesk(m_dir, m_settings, m_prompts, m_app, "Петров Пётр Петрович", "123");
}

void TestSharing::cleanup()
{
    m_app.reset();
    m_prompts.reset();
}

std::unique_ptr<TFormMain> TestSharing::Start()
{
    auto window = std::make_unique<TFormMain>(*m_app, *m_settings);
    window->FormCreate();
    // A warning instead of QVERIFY: that macro leaves the function with a plain return, which does
    // not compile in a function that returns a window. A missed refresh therefore shows in the log
    // and in whatever the test checks next.
    if (!Settled(*window))
        qWarning("the start's status refresh did not come back");
    return window;
}

std::unique_ptr<TFormMain> TestSharing::StartFiltered()
{
    auto w = Start();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("the window was not shown");
    w->ShowDeptTree(true);
    w->DeptTree()->SelectPath({"Завод"});
    // The three filters add up to people 1 and 4: the branch leaves 1, 2 and 4, the expression
    // drops 2 with its number 456, and the typed text matches both names left.
    w->MemTel().SetExpressionFiltered(true);
    w->MemTel().SetFilter("tel_in <> '456'");
    Type(w->EditFind(), "ов");
    return w;
}

// --- Department tree --------------------------------------------------------------------------

void TestSharing::treeHiddenAtFirstAndRemembered()
{
    {
        // The inner block ends this window's life before the next one starts. Both are built on
        // the same m_settings, which carry the tree's state over.
        auto w = Start();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The page looks as it always has until the tree is asked for.
        QVERIFY(!w->DeptTree()->isVisible());
        QVERIFY(!w->ItemDeptTree()->isChecked());
        QCOMPARE(w->MemTel().RecordCount(), kPeople.size());
        QTest::keyClick(w.get(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(w->DeptTree()->isVisible());
        // The tester listens to the model from here to the end of the block and reports a test
        // failure when its signals, indexes or row counts contradict each other, also while the
        // tree is hidden and shown again.
        QAbstractItemModelTester tester(w->DeptTree()->View()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Only the root starts expanded, so the shops below "Завод" do not appear. Its 3, the 1 of
        // the other branch and the 1 without a department make up the 5 of the root.
        QCOMPARE(ShownTree(w->DeptTree()->View()),
                 (QStringList{"Все подразделения (5)", "  Завод (3)", "  Управление (1)",
                              "  (без подразделения) (1)"}));
        // The line edits' own Ctrl+D (delete) and Ctrl+E (end of line) give way to the
        // window's keys.
        QTest::keyClick(w->DeptTree()->SearchBox(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(!w->DeptTree()->isVisible());
        w->EditFind()->setFocus();
        QTest::keyClick(w->EditFind(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(w->DeptTree()->isVisible());
        QVERIFY(w->DeptTree()->SearchBox()->hasFocus());
        // The grid keeps the keys it had: Ctrl+D from the grid too.
        w->GridTel()->setFocus();
        QTest::keyClick(w->GridTel(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(!w->DeptTree()->isVisible());
        QTest::keyClick(w->GridTel(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(w->DeptTree()->isVisible());
        w->close();
    }
    // Shown as the user left it.
    auto w = Start();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->DeptTree()->isVisible());
    QVERIFY(w->ItemDeptTree()->isChecked());
}

void TestSharing::treeCombinesWithFilters_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("typed");      // into the find box
    QTest::addColumn<QString>("expression"); // the grid's filter dialog's
    QTest::addColumn<QStringList>("names");
    // Two readings, as the rows show: with nothing typed the numbers are people shown and people
    // stored, " 2/5" for the shop; with a typed text the second one is the number of people left,
    // as the 2 in "Фильтр: 1/2".
    QTest::addColumn<QString>("footer");

    const QStringList shop{"Завод", "Цех 1"};
    QTest::addRow("whole organisation") << QStringList{} << "" << "" << QStringList{"Петров Пётр Петрович", "Иванова Анна", "Сидоров Иван", "Абрамов Олег", "Орлов Иван"} << " 5/5";
    QTest::addRow("branch") << shop << "" << ""
                            << QStringList{"Петров Пётр Петрович", "Абрамов Олег"} << " 2/5";
    QTest::addRow("top level") << QStringList{"Завод"} << "" << ""
                               << QStringList{"Петров Пётр Петрович", "Иванова Анна", "Абрамов Олег"}
                               << " 3/5";
    QTest::addRow("branch and quick filter") << shop << "олег" << "" << QStringList{"Абрамов Олег"}
                                             << "Фильтр: 1/1";
    QTest::addRow("quick filter outside the branch")
        << shop << "сидоров" << "" << QStringList{} << "Фильтр: 0/0";
    QTest::addRow("branch and expression") << shop << "" << "tel_in = '123'"
                                           << QStringList{"Петров Пётр Петрович"} << " 1/5";
    QTest::addRow("all three") << QStringList{"Завод"} << "ов" << "tel_in <> '123'"
                               << QStringList{"Иванова Анна", "Абрамов Олег"} << "Фильтр: 1/2";
    // The bracketed caption is an item of the tree's own for people whose department fields are
    // empty, here person 5. It is chosen by the same path lookup as a department.
    QTest::addRow("people without a department")
        << QStringList{"(без подразделения)"} << "" << "" << QStringList{"Орлов Иван"} << " 1/5";
}

void TestSharing::treeCombinesWithFilters()
{
    QFETCH(QStringList, path);
    QFETCH(QString, typed);
    QFETCH(QString, expression);
    QFETCH(QStringList, names);
    QFETCH(QString, footer);
    auto w = Start();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->ShowDeptTree(true);
    QTreeView* view = w->DeptTree()->View();
    const QModelIndex item = Item(view, path);
    QVERIFY(item.isValid());
    view->setCurrentIndex(item); // as a click or the arrow keys do
    TMemData& tel = w->MemTel();
    tel.SetExpressionFiltered(true);
    tel.SetFilter(expression);
    if (!typed.isEmpty())
        Type(w->EditFind(), typed);
    QCOMPARE(Names(tel), names);
    QCOMPARE(w->MemTelFoot()->text(), footer);
    // Hiding the tree gives back what the other filters show.
    w->ShowDeptTree(false);
    // Not an exact count: without the branch the typed text and the expression still apply, so the
    // list can grow or stay as it was but never lose people.
    QVERIFY(tel.RecordCount() >= names.size());
    QVERIFY(!tel.BranchFiltered());
    // And showing it narrows again to the node left chosen.
    w->ShowDeptTree(true);
    // Hiding the tree dropped the filter but not the choice, so no node has to be selected again
    // to get the same people.
    QCOMPARE(Names(tel), names);
}

void TestSharing::treeSurvivesReload()
{
    auto w = Start();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->ShowDeptTree(true);
    QTreeView* view = w->DeptTree()->View();
    view->expand(Item(view, {"Завод"}));
    view->expand(Item(view, {"Завод", "Цех 1"}));
    view->setCurrentIndex(Item(view, {"Завод", "Цех 1"}));
    QCOMPARE(Names(w->MemTel()), (QStringList{"Петров Пётр Петрович", "Абрамов Олег"}));

    // New people come with the timer's reload: one in the branch, one in a new department.
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN, DEPT1, DEPT2, DEPT3, DATEOP) VALUES "
                 "('Новиков', '555', 'Завод', 'Цех 1', 'Участок А', NOW() + INTERVAL 1 SECOND), "
                 "('Зайцев', '556', 'Завод', 'Цех 2', '', NOW() + INTERVAL 1 SECOND)");
    // Called directly instead of waiting for the timer. The new rows are dated one second ahead,
    // so their DATEOP is later than that of the rows from init even when both are written within
    // the same second; the second change below uses two seconds to be later still.
    w->Timer1Timer();
    QVERIFY(Settled(*w));
    QCOMPARE(w->MemTel().StorageCount(), 7);
    QCOMPARE(Names(w->MemTel()), (QStringList{"Петров Пётр Петрович", "Абрамов Олег", "Новиков"}));
    QCOMPARE(w->DeptTree()->SelectedPath(), (QStringList{"Завод", "Цех 1"}));
    // The choice must sit on the right node, not only report the same path: the view's current
    // item and a fresh lookup in the index have to give the same node.
    QCOMPARE(TDeptTreeModel::NodeOf(view->currentIndex()),
             w->DeptTree()->Index().Find({"Завод", "Цех 1"}));
    // The items opened before are still open, and the counts have moved: "Завод" from 3 to 5, "Цех
    // 1" from 2 to 3, "Участок А" from 1 to 2. The new "Цех 2" stands in its place by name.
    QCOMPARE(ShownTree(view), (QStringList{"Все подразделения (7)", "  Завод (5)",
                                           "    Отдел кадров (1)", "    Цех 1 (3)",
                                           "      Участок А (2)", "      Участок Б (1)",
                                           "    Цех 2 (1)", "  Управление (1)",
                                           "  (без подразделения) (1)"}));
    QCOMPARE(w->MemTelFoot()->text(), QStringLiteral(" 3/7"));

    // A sort by a title keeps the branch.
    w->GridTelTitleBtnClick(2);
    QCOMPARE(Names(w->MemTel()), (QStringList{"Абрамов Олег", "Новиков", "Петров Пётр Петрович"}));

    // The chosen department dissolved: its people's nearest department is chosen.
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET DEPT2 = 'Цех 2', DEPT3 = '', DATEOP = NOW() + "
                 "INTERVAL 2 SECOND WHERE DEPT2 = 'Цех 1'");
    w->Timer1Timer();
    QVERIFY(Settled(*w));
    // No person is left in "Цех 1", so its node is gone; the choice moves up one level to the
    // closest department that still exists. Its five people are 1, 2, 4 and the two added.
    QCOMPARE(w->DeptTree()->SelectedPath(), QStringList{"Завод"});
    QCOMPARE(Names(w->MemTel()).size(), 5);
}

void TestSharing::treeSearchFindsDepartment()
{
    auto w = Start();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->ShowDeptTree(true);
    QLineEdit* search = w->DeptTree()->SearchBox();
    search->setFocus();
    Type(search, "участок");
    // The search ignores case, as "участок" finds "Участок А", and choosing the hit narrows the
    // list at once, before Enter is pressed.
    QCOMPARE(w->DeptTree()->SelectedPath(), (QStringList{"Завод", "Цех 1", "Участок А"}));
    QCOMPARE(Names(w->MemTel()), QStringList{"Петров Пётр Петрович"});
    // Enter goes on to the next one, and round to the first.
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(w->DeptTree()->SelectedPath(), (QStringList{"Завод", "Цех 1", "Участок Б"}));
    QVERIFY(w->DeptTree()->View()->isExpanded(Item(w->DeptTree()->View(), {"Завод", "Цех 1"})));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(w->DeptTree()->SelectedPath(), (QStringList{"Завод", "Цех 1", "Участок А"}));
    // A text no department has leaves the choice.
    Type(search, "ь");
    QCOMPARE(w->DeptTree()->SelectedPath(), (QStringList{"Завод", "Цех 1", "Участок А"}));
}

// With the tree shown, a click on a department line of the detail memo chooses it.
void TestSharing::detailDepartmentLinesChooseNode()
{
    auto w = Start();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Makes person 1 the current record, whose details the memo shows. This person belongs to each
    // department clicked below, so the list keeps them and the lines stay in the memo for the next
    // click.
    QVERIFY(w->MemTel().Locate("name", "Петров Пётр Петрович"));
    QPlainTextEdit* memo = w->TelMemo();
    auto clickLine = [&](const QString& line) {
        // find returns a cursor with the match selected, and cursorRect gives the place of its
        // end, so the click falls at the end of the text looked for. A missing line fails the test
        // but leaves only this lambda, as QVERIFY returns from the function it stands in.
        const QTextCursor at = memo->document()->find(line);
        QVERIFY(!at.isNull());
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, memo->cursorRect(at).center());
    };
    // Hidden, the memo is plain text.
    clickLine("Цех 1.");
    QVERIFY(w->DeptTree()->SelectedPath().isEmpty());
    QCOMPARE(w->MemTel().RecordCount(), kPeople.size());
    w->ShowDeptTree(true);
    clickLine("Цех 1.");
    QCOMPARE(w->DeptTree()->SelectedPath(), (QStringList{"Завод", "Цех 1"}));
    QCOMPARE(Names(w->MemTel()), (QStringList{"Петров Пётр Петрович", "Абрамов Олег"}));
    clickLine("Участок А.");
    QCOMPARE(w->DeptTree()->SelectedPath(), (QStringList{"Завод", "Цех 1", "Участок А"}));
    clickLine("Завод.");
    QCOMPARE(w->DeptTree()->SelectedPath(), QStringList{"Завод"});
    // Other lines are no links.
    clickLine("Телефон АТС");
    QCOMPARE(w->DeptTree()->SelectedPath(), QStringList{"Завод"});
}

// A department's name is the directory's data: its tooltip shows it as it is written, also
// when it looks like markup.
void TestSharing::treeTooltipShowsNamesAsWritten()
{
    const QString dept = "<b><font size=7 color=red>Цех 1</font></b>";
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET DEPT2 = ? WHERE DEPT2 = 'Цех 1'", {dept});
    auto w = Start();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->ShowDeptTree(true);
    QTreeView* view = w->DeptTree()->View();
    view->expandAll();
    const QModelIndex item = Item(view, {"Завод", dept});
    QVERIFY(item.isValid());
    const QPoint at = view->visualRect(item).center();
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    const QLabel* tip = nullptr;
    QTRY_VERIFY([&tip] {
        // QTipLabel is Qt's private tooltip widget, without a public header, so it is looked for
        // by class name among the top-level windows. QTRY_VERIFY runs the lambda again until one
        // is visible.
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (shown->inherits("QTipLabel") && shown->isVisible())
                tip = qobject_cast<QLabel*>(shown);
        return tip != nullptr;
    }());
    // The text must hold the tags as characters. Taken as rich text, they would format the name
    // instead of showing.
    QCOMPARE(ShownText(*tip), "Завод / " + dept);
}

// --- Export ---------------------------------------------------------------------------------

// The workbook written for the import loads back through the administration import as the
// people shown, every field as it was.
void TestSharing::exportedWorkbookLoadsBackAsShown()
{
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET ADDRESS = 'ул. Ленина, 1; корп. 2', ADMIN = '1' WHERE ID = 1");
    auto w = StartFiltered();
    QCOMPARE(Names(w->MemTel()), (QStringList{"Петров Пётр Петрович", "Абрамов Олег"}));
    const QString file = m_dir->filePath("list.xlsx");
    TExportChoice choice;
    choice.Format = ExportList::Format::Xlsx;
    choice.ForImport = true;
    QVERIFY(w->ExportShown(choice, file));
    TMemData back;
    back.SetFields(XlsImport::AdminBookFields());
    XlsImport::LoadFileXLS(file, XlsImport::Variant::Admin, back);
    QCOMPARE(back.StorageCount(), 2);
    // shown[r] is the storage row behind the r-th row of the list. Taking r itself would compare
    // the file with people the filters hide, as storage keeps everybody.
    const std::vector<int> shown = w->ShownRows();
    for (int r = 0; r < back.StorageCount(); ++r)
        for (const XlsImport::TBookColumn& c : XlsImport::BookColumns()) {
            const QString field = QString::fromLatin1(c.Field);
            QCOMPARE(back.StoredValue(r, back.FieldIndex(field)).toString(),
                     w->MemTel().StoredValue(shown[r], w->MemTel().FieldIndex(field)).toString());
        }
    // The whole directory goes out when nothing narrows the list.
    w->ShowDeptTree(false);
    w->MemTel().SetExpressionFiltered(false);
    w->BtnClearClick();
    QVERIFY(w->ExportShown(choice, file));
    TMemData all;
    all.SetFields(XlsImport::AdminBookFields());
    XlsImport::LoadFileXLS(file, XlsImport::Variant::Admin, all);
    QCOMPARE(all.StorageCount(), kPeople.size());
}

// In the list's layout: the grid's columns in its order and the fields added, a bold frozen
// header, numbers kept as the texts they are.
void TestSharing::exportedWorkbookInListLayout()
{
    // A leading zero is lost when a spreadsheet cell holds a number, so "0123" shows that
    // telephone numbers are written as text. The change comes before the window loads.
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET TEL_IN = '0123' WHERE ID = 1");
    auto w = StartFiltered();
    const QString file = m_dir->filePath("list.xlsx");
    TExportChoice choice;
    choice.Format = ExportList::Format::Xlsx;
    // Added fields follow the grid's four columns in the order given here, room before department,
    // which is the reverse of their order in the export dialog.
    choice.Extra = {Directory::Room, Directory::Dept2};
    QVERIFY(w->ExportShown(choice, file));
    const QJsonObject book = Python(R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps({"freeze": ws.freeze_panes, "bold": [bool(c.font.b) for c in ws[1]],
                  "rows": [["" if c.value is None else c.value for c in r] for r in ws.iter_rows()],
                  "types": [c.data_type for c in ws[2]]}))
)", {file}).toObject();
    QCOMPARE(book["freeze"].toString(), QStringLiteral("A2"));
    QCOMPARE(Strings(book["bold"]).size(), 6);
    for (const QJsonValue& b : book["bold"].toArray())
        QVERIFY(b.toBool());
    const QJsonArray rows = book["rows"].toArray();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(Strings(rows[0]), (QStringList{"Должность", "ФИО", "АТС", "ГТС", "Комната", "Отдел"}));
    QCOMPARE(Strings(rows[1]),
             (QStringList{"Инженер", "Петров Пётр Петрович", "0123", "45-67-89", "101", "Цех 1"}));
    QCOMPARE(Strings(rows[2]), (QStringList{"Водитель", "Абрамов Олег", "1230", "", "", "Цех 1"}));
    // openpyxl's type "s" is a text cell. The row of person 1 is a good one to look at, because
    // "0123" and the room "101" could pass for numbers and have to stay texts.
    QCOMPARE(Strings(book["types"]), (QStringList{"s", "s", "s", "s", "s", "s"}));
}

void TestSharing::exportedCsvReadByPython_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("pythonEncoding");
    QTest::addColumn<QByteArray>("start"); // the file's first bytes
    // The first heading begins with a Cyrillic letter: two bytes after the mark in UTF-8, a single
    // byte in Windows-1251, so the file's start tells the encodings apart.
    QTest::addRow("UTF-8 with BOM") << int(ExportList::Encoding::Utf8Bom) << "utf-8-sig"
                                    << QByteArray("\xEF\xBB\xBF\xD0\x94");
    QTest::addRow("Windows-1251") << int(ExportList::Encoding::Cp1251) << "cp1251" << QByteArray("\xC4");
}

void TestSharing::exportedCsvReadByPython()
{
    QFETCH(int, encoding);
    QFETCH(QString, pythonEncoding);
    QFETCH(QByteArray, start);
    // Texts with the separator, quotes, a line break and blanks at the end.
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET TITLE = ?, TEL_G = ? WHERE ID = 1",
                 {"Зам. \"главного\"; инженера\nпо сварке", "45-67-89 "});
    auto w = StartFiltered();
    const QString file = m_dir->filePath("list.csv");
    TExportChoice choice;
    choice.Format = ExportList::Format::Csv;
    choice.Encoding = ExportList::Encoding(encoding);
    choice.Extra = {Directory::Email};
    QVERIFY(w->ExportShown(choice, file));
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // Checked on the raw bytes because Python's utf-8-sig also reads a file that has no byte order
    // mark, and the test would not notice that it is gone.
    QVERIFY(raw.readAll().startsWith(start));
    const QJsonValue rows = Python(R"(
import csv, json, sys
with open(sys.argv[1], newline="", encoding=sys.argv[2]) as f:
    print(json.dumps(list(csv.reader(f, delimiter=";"))))
)", {file, pythonEncoding});
    // Three records, though the file has a line more: the break inside the quoted title does not
    // end its record.
    QCOMPARE(rows.toArray().size(), 3);
    QCOMPARE(Strings(rows[0]), (QStringList{"Должность", "ФИО", "АТС", "ГТС", "E-mail"}));
    QCOMPARE(Strings(rows[1]), (QStringList{"Зам. \"главного\"; инженера\nпо сварке",
                                            "Петров Пётр Петрович", "123", "45-67-89 ",
                                            "petrov@example.org"}));
    QCOMPARE(Strings(rows[2]), (QStringList{"Водитель", "Абрамов Олег", "1230", "", ""}));
}

void TestSharing::exportedVcardsReadByVobject()
{
    // The long title does not fit one vCard line and has to be folded, and the address holds the
    // vCard separators ";" and ",". Both must be whole again after an independent reader has
    // unfolded and unescaped them.
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET ADDRESS = ?, TITLE = ? WHERE ID = 1",
                 {"ул. Ленина, 1; корп. 2", "Ведущий инженер-конструктор отдела главного механика, "
                                            "ответственный за газовое хозяйство"});
    auto w = StartFiltered();
    const QString file = m_dir->filePath("list.vcf");
    TExportChoice choice;
    choice.Format = ExportList::Format::Vcf;
    QVERIFY(w->ExportShown(choice, file));
    const QJsonArray cards = Python(R"(
import json, sys, vobject
out = []
for c in vobject.readComponents(open(sys.argv[1], encoding="utf-8").read()):
    n = c.n.value
    get = lambda name: [x.value for x in c.contents.get(name, [])]
    out.append({"fn": c.fn.value, "n": [n.family, n.given, n.additional],
                "title": get("title"), "org": get("org"),
                "tel": [",".join(t.params.get("TYPE", [])) + ":" + t.value for t in c.contents.get("tel", [])],
                "email": get("email"),
                "adr": [[a.extended, a.street] for a in get("adr")]})
print(json.dumps(out))
)", {file}).toArray();
    QCOMPARE(cards.size(), 2);
    const QJsonObject p = cards[0].toObject();
    QCOMPARE(p["fn"].toString(), QStringLiteral("Петров Пётр Петрович"));
    // The name field is split at blanks: the first word is the family name, the second the given
    // name, the rest additional names.
    QCOMPARE(Strings(p["n"]), (QStringList{"Петров", "Пётр", "Петрович"}));
    QCOMPARE(Strings(p["title"]), QStringList{"Ведущий инженер-конструктор отдела главного механика, "
                                              "ответственный за газовое хозяйство"});
    QCOMPARE(Strings(p["org"][0]), (QStringList{"Завод", "Цех 1", "Участок А"}));
    // TEL_G becomes WORK,VOICE, TEL_IN becomes WORK,X-INTERNAL and TEL_M becomes CELL. The script
    // joins type and number into one text, so a swapped pair shows.
    QCOMPARE(Strings(p["tel"]), (QStringList{"WORK,VOICE:45-67-89", "WORK,X-INTERNAL:123",
                                             "CELL:+7 900 000-00-01"}));
    QCOMPARE(Strings(p["email"]), QStringList{"petrov@example.org"});
    // The room travels as the extended part of the address. The semicolon in the street would
    // start a new part if it were not escaped.
    QCOMPARE(Strings(p["adr"][0]), (QStringList{"Комната 101", "ул. Ленина, 1; корп. 2"}));
    const QJsonObject a = cards[1].toObject();
    QCOMPARE(Strings(a["n"]), (QStringList{"Абрамов", "Олег", ""}));
    // Person 4 has only an internal number and no room or address: empty fields leave no line at
    // all rather than an empty one.
    QCOMPARE(Strings(a["tel"]), QStringList{"WORK,X-INTERNAL:1230"});
    QVERIFY(a["adr"].toArray().isEmpty());
}

void TestSharing::vcardLines_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("lines"); // expected among the card's lines

    QTest::addRow("one word") << "Мадонна" << "" << QStringList{"N:Мадонна;;;;", "FN:Мадонна"};
    QTest::addRow("four words") << "Оглы Мамед Алиев Гусейн" << ""
                                << QStringList{"N:Оглы;Мамед;Алиев Гусейн;;"};
    QTest::addRow("extra blanks") << "  Петров   Пётр " << "" << QStringList{"N:Петров;Пётр;;;", "FN:Петров Пётр"};
    QTest::addRow("escaped") << "Петров" << "А, Б; В\\Г"
                             << QStringList{"TITLE:А\\, Б\\; В\\\\Г"};
    // 75 bytes at most a line; a Cyrillic letter's two bytes never split.
    QTest::addRow("folded") << "Петров" << QString(50, QChar(u'Ж'))
                            << QStringList{"TITLE:" + QString(34, QChar(u'Ж')), " " + QString(16, QChar(u'Ж'))};
}

void TestSharing::vcardLines()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QStringList, lines);
    // One record built by hand, without window or database; after Post it is storage row 0, the
    // row VCard is asked for.
    TMemData d;
    d.SetFields(Directory::Fields());
    d.Append();
    d.SetValue(Directory::Name, name);
    d.SetValue(Directory::Title, title);
    d.Post();
    const QString card = ExportList::VCard(d, 0);
    QVERIFY(card.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    QVERIFY(card.endsWith("END:VCARD\r\n"));
    const QStringList all = card.split("\r\n");
    // The limit counts UTF-8 bytes, not characters. In the folded row "TITLE:" takes 6 bytes and
    // 34 letters 68, together 74; one more letter would make 76. The next line starts with a blank
    // and holds the other 16 letters, 33 bytes.
    for (const QString& line : all)
        QVERIFY2(line.toUtf8().size() <= 75, qPrintable(line));
    for (const QString& line : lines)
        QVERIFY2(all.contains(line), qPrintable(card));
}

void TestSharing::exportDialogChoosesFormatAndFields()
{
    TExportDialog dialog({Directory::Title, Directory::Name, Directory::TelIn, Directory::TelG}, 2);
    // The fields the list shows already are not offered again.
    QStringList offered;
    for (int i = 0; i < dialog.FieldList()->count(); ++i)
        offered << dialog.FieldList()->item(i)->text();
    // The order matters below, where a field is ticked by its place: item 4 is "E-mail" and must
    // come out as Directory::Email.
    QCOMPARE(offered, (QStringList{"Подразделение", "Отдел", "Сектор", "Адрес", "E-mail",
                                   "Комната", "Мобильный"}));
    QVERIFY(!dialog.EncodingBox()->isEnabled()); // xlsx first
    dialog.FormatBox()->setCurrentIndex(1);
    QVERIFY(dialog.EncodingBox()->isEnabled());
    dialog.EncodingBox()->setCurrentIndex(1);
    dialog.FieldList()->item(4)->setCheckState(Qt::Checked);
    TExportChoice choice = dialog.Choice();
    QCOMPARE(int(choice.Format), int(ExportList::Format::Csv));
    QCOMPARE(int(choice.Encoding), int(ExportList::Encoding::Cp1251));
    QCOMPARE(choice.Extra, QList<int>{Directory::Email});
    dialog.ImportLayout()->setChecked(true);
    QVERIFY(!dialog.FieldList()->isEnabled());
    QVERIFY(dialog.Choice().ForImport);
    dialog.FormatBox()->setCurrentIndex(2); // vCards: neither columns nor encoding
    QVERIFY(!dialog.EncodingBox()->isEnabled());
    QVERIFY(!dialog.ImportLayout()->isEnabled());
}

// --- Print ----------------------------------------------------------------------------------

void TestSharing::printedListGroupedByDepartment()
{
    // Called with a second argument, GetOption stores the value. Option 21 is the title the
    // printed list carries; the window is started after it is set.
    m_root->GetOption(21, "АО «Завод имени Н. Н. Поликарпова»");
    auto w = Start();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QString file = m_dir->filePath("list.pdf");
    QCOMPARE(w->SavePdfShown(file), 1);
    QVERIFY(Run("pdfinfo", {file}).contains(QRegularExpression("Pages:\\s+1\\n")));
    const QString text = Run("pdftotext", {"-layout", file, "-"});
    QVERIFY2(text.contains("АО «Завод имени Н. Н. Поликарпова»"), qPrintable(text));
    QVERIFY(text.contains(QDate::currentDate().toString("dd.MM.yyyy")));
    QVERIFY(text.contains("Страница 1 из 1"));
    // Departments in their names' order, each heading before its people.
    const QStringList order{"Завод / Отдел кадров", "Иванова Анна", "Завод / Цех 1 / Участок А",
                            "Петров Пётр Петрович", "Завод / Цех 1 / Участок Б", "Абрамов Олег",
                            "Управление / Бухгалтерия", "Сидоров Иван", "(без подразделения)",
                            "Орлов Иван"};
    // Each search starts behind the previous hit, so a part that is missing gives -1 and one that
    // comes too early is not found either; both fail the check found > at. Starting at -1 makes
    // the first search begin at 0.
    qsizetype at = -1;
    for (const QString& part : order) {
        const qsizetype found = text.indexOf(part, at + 1);
        QVERIFY2(found > at, qPrintable(part + "\n" + text));
        at = found;
    }
    // Only what is shown.
    Type(w->EditFind(), "анна");
    QCOMPARE(Names(w->MemTel()), QStringList{"Иванова Анна"});
    QCOMPARE(w->SavePdfShown(file), 1);
    const QString one = Run("pdftotext", {"-layout", file, "-"});
    QVERIFY(one.contains("Иванова Анна"));
    QVERIFY(!one.contains("Петров"));
    QVERIFY(!one.contains("Цех 1"));
}

void TestSharing::longListOnNumberedPages()
{
    // 120 people of one shop with long positions that must wrap, and a few elsewhere.
    QStringList values;
    // One INSERT with 120 groups of three placeholders; the values are appended in the same order,
    // name, position, number, so the 360 bound values fall into place.
    QVariantList bound;
    for (int i = 0; i < 120; ++i) {
        values << "(?, ?, ?, 'Завод', 'Цех 3', NOW())";
        // Padded to three digits, as "Работник 007". Without the padding the count of "Работник 1"
        // further down would also find "Работник 10" and the others that begin so.
        bound << QString("Работник %1").arg(i, 3, 10, QChar('0'))
              << QString("Слесарь-ремонтник механосборочных работ шестого разряда смены %1").arg(i)
              << QString::number(2000 + i);
    }
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TITLE, TEL_IN, DEPT1, DEPT2, DATEOP) VALUES " +
                     values.join(", "),
                 bound);
    auto w = Start();
    const QString file = m_dir->filePath("long.pdf");
    const int pages = w->SavePdfShown(file);
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    QVERIFY(Run("pdfinfo", {file}).contains(QRegularExpression(QString("Pages:\\s+%1\\n").arg(pages))));
    const QString text = Run("pdftotext", {"-layout", file, "-"});
    for (int p = 1; p <= pages; ++p)
        QVERIFY(text.contains(QString("Страница %1 из %2").arg(p).arg(pages)));
    // Every person once, every word of the wrapped positions there: nothing clipped.
    for (int i = 0; i < 120; ++i) {
        const QString name = QString("Работник %1").arg(i, 3, 10, QChar('0'));
        QCOMPARE(text.count(name), 1);
    }
    // The words are counted one by one, as a wrapped position may break between any two of them.
    // None of the five original people has such a position, so 120 is exact.
    QCOMPARE(text.count("механосборочных"), 120);
    QCOMPARE(text.count("разряда"), 120);
    QCOMPARE(text.count("смены"), 120);
    // The shop that goes on to the next page is named again there.
    QVERIFY(text.contains("Завод / Цех 3 (продолжение)"));
}

// --- Who may take the list out --------------------------------------------------------------

void TestSharing::optionLimitsExportAndPrint_data()
{
    QTest::addColumn<QString>("option"); // VELM_OPTIONS 20; "-" none stored
    // "user": the desk's login; "ADMIN", "ADMIN+": the marks given on the command line to the
    // directory account's run; "administrator": ADMIN+ under an administrator's own account.
    QTest::addColumn<QString>("who");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("said");

    const QString admins = "Экспорт и печать справочника разрешены только администраторам.";
    const QString nobody = "Экспорт и печать справочника запрещены администратором.";
    QTest::addRow("no option") << "-" << "user" << true << "";
    QTest::addRow("everyone") << "0" << "user" << true << "";
    QTest::addRow("administrators, to a user") << "1" << "user" << false << admins;
    // A mark is anybody's to type: "velm ADMIN" makes nobody an administrator.
    QTest::addRow("administrators, to the ADMIN mark") << "1" << "ADMIN" << false << admins;
    QTest::addRow("administrators, to the ADMIN+ mark") << "1" << "ADMIN+" << false << admins;
    QTest::addRow("administrators, to an administrator") << "1" << "administrator" << true << "";
    QTest::addRow("nobody, to an administrator") << "2" << "administrator" << false << nobody;
    // A value that is none of the known numbers is treated like the strictest setting, so a
    // mistyped option cannot open the list to anybody.
    QTest::addRow("unknown value forbids") << "да" << "administrator" << false << nobody;
}

void TestSharing::optionLimitsExportAndPrint()
{
    QFETCH(QString, option);
    QFETCH(QString, who);
    QFETCH(bool, allowed);
    QFETCH(QString, said);
    if (option != "-")
        m_root->GetOption(20, option);
    // The login made by init is replaced by a connection under an administrator's account. The
    // mark set below is the same as in the "ADMIN+" row, so it is the account that makes the
    // difference between the two.
    if (who == "administrator") {
        m_app = TestDb::ConnectRoot(TAppData::Variant::Client);
        m_app->ExePath = m_dir->filePath("velm");
    }
    m_app->AdminMark = who == "ADMIN";
    m_app->AdminPlusMark = who == "ADMIN+" || who == "administrator";
    if (m_app->AdminPlusMark)
        m_app->LoginName.clear(); // the marks come with parameters: no login
    auto w = Start();
    if (m_app->AdminPlusMark)
        w->LoadDirectory(false); // the administration page's load
    QCOMPARE(w->MemTel().RecordCount(), kPeople.size());
    m_prompts->Clear();
    const QString csv = m_dir->filePath("list.csv");
    const QString pdf = m_dir->filePath("list.pdf");
    TExportChoice choice;
    choice.Format = ExportList::Format::Csv;
    QCOMPARE(w->ExportShown(choice, csv), allowed);
    QCOMPARE(w->SavePdfShown(pdf) > 0, allowed);
    QCOMPARE(QFile::exists(csv), allowed);
    QCOMPARE(QFile::exists(pdf), allowed);
    QCOMPARE(m_prompts->Texts(), (said.isEmpty() ? QStringList() : QStringList{said, said}));
    // The menu items say so too, before any dialog.
    if (!allowed) {
        m_prompts->Clear();
        w->ItemExportClick();
        w->ItemPrintClick();
        w->ItemSavePdfClick();
        QCOMPARE(m_prompts->Texts(), (QStringList{said, said, said}));
    }
}

// The switch holds also while the desk works from its local copy without the server: the copy
// carries its last known value, and a copy without one (an older program's) allows nobody.
void TestSharing::optionKeptWithTheLocalCopy_data()
{
    QTest::addColumn<QString>("option"); // VELM_OPTIONS 20 when the copy is taken
    QTest::addColumn<QString>("later");  // changed afterwards, the directory unchanged
    QTest::addColumn<bool>("older");     // the copy as an older program wrote it
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("said");

    const QString nobody = "Экспорт и печать справочника запрещены администратором.";
    const QString unknown = "Экспорт и печать справочника недоступны: неизвестно, разрешил ли их "
                            "администратор. Повторите, когда будет связь с сервером БД.";
    QTest::addRow("everyone") << "0" << "" << false << true << "";
    QTest::addRow("nobody") << "2" << "" << false << false << nobody;
    QTest::addRow("administrators") << "1" << "" << false << false
                                    << "Экспорт и печать справочника разрешены только администраторам.";
    // Only the option changes after the copy is taken, not the directory, so the copy has to be
    // renewed for the option's sake alone.
    QTest::addRow("nobody since the copy was taken") << "0" << "2" << false << false << nobody;
    QTest::addRow("everyone since the copy was taken") << "2" << "0" << false << true << "";
    QTest::addRow("an older program's copy") << "0" << "" << true << false << unknown;
}

void TestSharing::optionKeptWithTheLocalCopy()
{
    QFETCH(QString, option);
    QFETCH(QString, later);
    QFETCH(bool, older);
    QFETCH(bool, allowed);
    QFETCH(QString, said);
    const QString copy = m_dir->filePath("data/directory.copy");
    m_root->GetOption(20, option);
    {
        // The block ends the online window before the copy is used. The path is set before
        // FormCreate, so the first load already has a place to write to.
        TFormMain online(*m_app, *m_settings);
        online.SetLocalCopyPath(copy);
        online.FormCreate();
        QVERIFY(Settled(online));
        if (!later.isEmpty()) {
            m_root->GetOption(20, later);
            online.Timer1Timer(); // the next period's check
            QVERIFY(Settled(online));
        }
    }
    QThreadPool::globalInstance()->waitForDone(); // the copy is written off the window
    if (older) {
        TMemData rows;
        rows.SetFields(Directory::Fields());
        LocalCopy::TInfo info;
        QCOMPARE(LocalCopy::Read(copy, info, &rows), LocalCopy::Status::Ok);
        // The members are listed in order without the option's value, which therefore gets its
        // default. Written back, the copy has the same rows but says nothing about who may export.
        const LocalCopy::TInfo before{info.Server,     info.LoginName,  info.UserFullName,
                                      info.UserTelIn,  info.IdentKind,  info.UserBookId,
                                      info.BookChange, info.BookId,     info.Taken};
        QVERIFY(LocalCopy::Write(copy, rows, before));
    }

    // The next start finds no server it may use: the copy, read-only.
    TAppData offline(TAppData::Variant::Client);
    offline.ExePath = m_dir->filePath("velm");
    // The wrong password makes the connection fail while the test server keeps running, which puts
    // this desk in the position of one that cannot reach its database.
    offline.DoMySQLConnect(offline.DbUserName, "not the password", TestDb::Server());
    QVERIFY(!offline.OpenConnection());
    TFormMain w(offline, *m_settings);
    w.SetLocalCopyPath(copy);
    QVERIFY(w.StartOffline());
    w.Timer1().stop(); // nothing asks for the server meanwhile
    w.Timer2().stop();
    QCOMPARE(w.MemTel().RecordCount(), kPeople.size());
    m_prompts->Clear();
    const QString csv = m_dir->filePath("list.csv");
    const QString pdf = m_dir->filePath("list.pdf");
    TExportChoice choice;
    choice.Format = ExportList::Format::Csv;
    QCOMPARE(w.ExportShown(choice, csv), allowed);
    QCOMPARE(w.SavePdfShown(pdf) > 0, allowed);
    QCOMPARE(QFile::exists(csv), allowed);
    QCOMPARE(QFile::exists(pdf), allowed);
    QCOMPARE(m_prompts->Texts(), (said.isEmpty() ? QStringList() : QStringList{said, said}));
}

// --- One person -----------------------------------------------------------------------------

void TestSharing::gridMenuCopiesPerson()
{
    auto w = Start();
    QMap<QString, QAction*> items;
    for (QAction* a : w->GridTel()->actions())
        items[a->text()] = a;
    QVERIFY(items.contains("Копировать"));
    QVERIFY(items.contains("Копировать как vCard"));
    w->MemTel().Locate("name", "Петров Пётр Петрович");
    items["Копировать как vCard"]->trigger();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    QVERIFY(mime->hasFormat("text/vcard"));
    const QString card = QString::fromUtf8(mime->data("text/vcard"));
    // The line breaks on both sides make sure that the whole line matches and not a part of a
    // longer one.
    QVERIFY(card.contains("\r\nN:Петров;Пётр;Петрович;;\r\n"));
    QVERIFY(card.contains("\r\nTEL;TYPE=WORK,X-INTERNAL:123\r\n"));
    QCOMPARE(mime->text(), card);
    items["Копировать"]->trigger();
    // The detail text as the panel shows it, without the presence line it ends with.
    QVERIFY(!QApplication::clipboard()->text().isEmpty());
    // startsWith is also true for an empty text, so the check for content above is needed.
    QVERIFY(w->TelMemo()->toPlainText().startsWith(QApplication::clipboard()->text()));
    QVERIFY(QApplication::clipboard()->text().contains("Петров Пётр Петрович"));
}

// A row pressed and moved past the start distance is dragged out as the person; a shorter
// move stays a click, and the grid's own clicks on rows and titles are what they were.
void TestSharing::rowDraggedOutCarriesPerson()
{
    auto w = Start();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    TNvDBGrid* grid = w->GridTel();
    TMemData& tel = w->MemTel();
    struct Dropped
    {
        QStringList formats;
        QByteArray vcard, xvcard;
        QString text;
        QList<QUrl> urls;
    };
    QList<Dropped> drops;
    // Takes the place of QDrag's own exec, which would wait for a mouse button to be released on
    // the screen and block the test.
    grid->ExecDrag = [&](QDrag& drag) {
        const QMimeData* m = drag.mimeData();
        drops.append({m->formats(), m->data("text/vcard"), m->data("text/x-vcard"), m->text(),
                      m->urls()});
    };
    QWidget* view = grid->viewport();
    const int nameCol = grid->Columns().IndexOfField("name");
    auto cell = [&](int row) { return grid->visualRect(grid->model()->index(row, nameCol)).center(); };
    // The event is built by hand so that the test decides which buttons count as held; the checks
    // after the drop and with the right button depend on that.
    auto move = [&](const QPoint& to, Qt::MouseButtons held = Qt::LeftButton) {
        QMouseEvent e(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    };
    QCOMPARE(Names(tel).value(1), QStringLiteral("Иванова Анна"));

    // A shaky click: below the start distance nothing is dragged.
    const QPoint start = cell(1);
    QTest::mousePress(view, Qt::LeftButton, {}, start);
    QCOMPARE(tel.RecNo(), 1);
    // One pixel each way is a distance of 2 as QPoint::manhattanLength counts, below Qt's start
    // distance, which is 10 unless changed.
    move(start + QPoint(1, 1));
    QVERIFY(drops.isEmpty());
    // Past it, down over the next rows: the pressed person goes, the selection stays.
    move(cell(3));
    QCOMPARE(drops.size(), 1);
    // The move ended over row 3, but the person at the pressed row 1 goes out, and the current row
    // must not follow the mouse.
    QCOMPARE(tel.RecNo(), 1);
    QTest::mouseRelease(view, Qt::LeftButton, {}, cell(3));
    move(cell(4), Qt::NoButton); // the drop ended the press: a move selects nothing
    QCOMPARE(tel.RecNo(), 1);
    QCOMPARE(drops.size(), 1);

    const Dropped& d = drops.first();
    const int row = tel.StorageRow(1);
    const QByteArray card = ExportList::VCard(tel, row).toUtf8();
    for (const char* format : {"text/vcard", "text/x-vcard", "text/plain", "text/uri-list"})
        QVERIFY2(d.formats.contains(format), format);
    QCOMPARE(d.vcard, card);
    QCOMPARE(d.xvcard, card);
    QCOMPARE(d.text, Directory::DetailText(tel, false));
    QVERIFY(d.text.contains("Иванова Анна"));
    QCOMPARE(d.urls.size(), 1);
    QVERIFY(d.urls.first().isLocalFile());
    // The file behind the URL must still exist after the drop, because the receiving program may
    // read it later.
    QFile file(d.urls.first().toLocalFile());
    QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("Иванова Анна.vcf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), card);

    // The grid's own mouse: a click chooses a row, a right-button drag and a Ctrl drag carry
    // nothing, a title click sorts.
    QTest::mouseClick(view, Qt::LeftButton, {}, cell(3));
    QCOMPARE(tel.RecNo(), 3);
    QTest::mousePress(view, Qt::RightButton, {}, cell(2));
    move(cell(4), Qt::RightButton);
    QTest::mouseRelease(view, Qt::RightButton, {}, cell(4));
    QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, cell(2));
    move(cell(4));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, cell(4));
    QCOMPARE(drops.size(), 1);
    QHeaderView* titles = grid->horizontalHeader();
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionViewportPosition(nameCol) + 5, titles->height() / 2));
    QStringList sorted = Names(tel);
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(Names(tel), sorted);
    // A list that happened to be in order from the start would pass the check above, so it must
    // also differ from the order before the click.
    QVERIFY(Names(tel) != (QStringList{"Петров Пётр Петрович", "Иванова Анна", "Сидоров Иван",
                                      "Абрамов Олег", "Орлов Иван"}));

    // Without a place for the file the contact still travels, as text and vCard.
    std::unique_ptr<QMimeData> noFile(
        ExportList::PersonMimeData(tel, row, "detail", m_dir->filePath("gone/deeper")));
    // The directory "gone/deeper" does not exist, so no file can be written and the URL is left
    // out; the other forms must not depend on it.
    QVERIFY(!noFile->hasUrls());
    QCOMPARE(noFile->data("text/vcard"), card);
    QCOMPARE(noFile->text(), QStringLiteral("detail"));
}

void TestSharing::draggedFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");

    QTest::addRow("family and given name") << "Петров Пётр Петрович" << "Петров Пётр.vcf";
    QTest::addRow("extra blanks") << "  Петров   Пётр  " << "Петров Пётр.vcf";
    QTest::addRow("one word") << "Петров" << "Петров.vcf";
    QTest::addRow("no name") << " " << "Контакт.vcf";
    QTest::addRow("slash") << "Иванов/Петров Анна" << "Иванов_Петров Анна.vcf";
    QTest::addRow("backslash") << "Иванов\\Петров" << "Иванов_Петров.vcf";
    // Each refused character becomes one underscore and none are merged: the five after "В" give
    // "_____". The blank stays and separates the two words.
    QTest::addRow("refused characters") << "А:Б* В?<>|\"" << "А_Б_ В_____.vcf";
    QTest::addRow("tab between words") << QString("Ким\tЛи") << "Ким Ли.vcf";
    // Unlike the tab, this control character does not separate words; it is replaced where it
    // stands.
    QTest::addRow("control character") << QString("Ким" + QString(QChar(1)) + "Ли") << "Ким_Ли.vcf";
    // The first two words are "Иванов И."; the dot at the end is dropped, as the extension would
    // otherwise follow a second one.
    QTest::addRow("initial with a dot") << "Иванов И. И." << "Иванов И.vcf";
    // Nothing is left once the dots are dropped, so the same default as for a blank name is used.
    QTest::addRow("dots only") << "..." << "Контакт.vcf";
}

void TestSharing::draggedFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    QCOMPARE(ExportList::VCardFileName(name), file);
}

// The administrator's dialog, reached from the options dialog's context menu, writes both
// options, and the next export of a user follows them.
void TestSharing::sharingDialogWritesOptions()
{
    // The dialogs of the administration page work under the administrator's account.
    auto admin = TestDb::ConnectRoot(TAppData::Variant::Client);
    {
        TFormOptVelm options(*admin);
        QVERIFY(options.findChild<QAction*>("ItemSharing") != nullptr);
        QTRY_VERIFY(!options.Busy());
    }
    m_root->GetOption(21, "Старое название");
    TSharingDialog dialog(*admin);
    QCOMPARE(dialog.WhoBox()->currentText(), QStringLiteral("всем"));
    QCOMPARE(dialog.TitleEdit()->text(), QStringLiteral("Старое название"));
    dialog.WhoBox()->setCurrentIndex(1);
    dialog.TitleEdit()->setText("ООО «Ромашка»");
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Read through the other connection, which proves that accept has written to the database and
    // not only changed the dialog. Place 1 in the box is stored as 1.
    QCOMPARE(m_root->GetOption(20), QStringLiteral("1"));
    QCOMPARE(m_root->GetOption(21), QStringLiteral("ООО «Ромашка»"));
    auto w = Start();
    TExportChoice choice;
    QVERIFY(!w->ExportShown(choice, m_dir->filePath("list.xlsx")));
    // A title emptied prints the plain caption.
    TSharingDialog again(*admin);
    QCOMPARE(again.WhoBox()->currentText(), QStringLiteral("только администраторам"));
    again.WhoBox()->setCurrentIndex(0);
    again.TitleEdit()->clear();
    again.accept();
    const QString pdf = m_dir->filePath("list.pdf");
    // This is the window that was refused before. It prints now without a restart or a call of its
    // timer, so the option is looked up when the list is taken out.
    QCOMPARE(w->SavePdfShown(pdf), 1);
    QVERIFY(Run("pdftotext", {pdf, "-"}).contains("Телефонный справочник"));
}

QTEST_MAIN(TestSharing)
#include "TestSharing.moc"
