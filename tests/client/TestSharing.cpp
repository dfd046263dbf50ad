// The client's ways of browsing by department and of taking the list along, against the
// private MariaDB: the department tree with the other filters, export, print and vCards.

#include "DeptTree.h"
#include "Directory.h"
#include "FormMain.h"
#include "NvDBGrid.h"
#include "ScriptedPrompts.h"
#include "SettingsStore.h"
#include "TestDb.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {
struct Person
{
    int id;
    QString title, name, telIn, telG, dept1, dept2, dept3, room, email, telM;
};

const QList<Person> kPeople = {
    {1, "Инженер", "Петров Пётр Петрович", "123", "45-67-89", "Завод", "Цех 1", "Участок А", "101", "petrov@example.org", "+7 900 000-00-01"},
    {2, "Начальник отдела", "Иванова Анна", "456", "(495) 111-22-33", "Завод", "Отдел кадров", "", "2", "", ""},
    {3, "Бухгалтер", "Сидоров Иван", "789", "", "Управление", "Бухгалтерия", "", "", "", ""},
    {4, "Водитель", "Абрамов Олег", "1230", "", "Завод", "Цех 1", "Участок Б", "", "", ""},
    {5, "Сторож", "Орлов Иван", "", "", "", "", "", "", "", ""},
};

QStringList Names(TMemData& m)
{
    QStringList names;
    for (int i = 0; i < m.RecordCount(); ++i)
        names << m.ValueAt(i, Directory::Name).toString();
    return names;
}

void Type(QWidget* widget, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

bool Settled(TFormMain& w)
{
    return QTest::qWaitFor([&w] { return w.RefreshIdle(); }, 15000);
}

// The captions of the tree's items as shown, indented by depth, expanded items only.
QStringList ShownTree(QTreeView* view)
{
    QStringList lines;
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
    QModelIndex item = view->model()->index(0, 0);
    for (const QString& name : path) {
        QModelIndex found;
        for (int r = 0; r < view->model()->rowCount(item) && !found.isValid(); ++r) {
            const QModelIndex c = view->model()->index(r, 0, item);
            if (c.data().toString().section(" (", 0, 0) == name)
                found = c;
        }
        if (!found.isValid())
            return {};
        item = found;
    }
    return item;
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

private:
    std::unique_ptr<TFormMain> Start();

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
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<SettingsStore>(m_dir->filePath("settings.ini"));
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_app = TestDb::ConnectDirectory();
    m_app->ExePath = m_dir->filePath("velm");
    m_app->LoginName = "user1";
    m_app->UserFullName = "Петров Пётр Петрович";
    m_app->UserTelIn = "123";
    m_app->IdentKind = 2;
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
    if (!Settled(*window))
        qWarning("the start's status refresh did not come back");
    return window;
}

// --- Department tree --------------------------------------------------------------------------

void TestSharing::treeHiddenAtFirstAndRemembered()
{
    {
        auto w = Start();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The page looks as it always has until the tree is asked for.
        QVERIFY(!w->DeptTree()->isVisible());
        QVERIFY(!w->ItemDeptTree()->isChecked());
        QCOMPARE(w->MemTel().RecordCount(), kPeople.size());
        QTest::keyClick(w.get(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(w->DeptTree()->isVisible());
        QAbstractItemModelTester tester(w->DeptTree()->View()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(ShownTree(w->DeptTree()->View()),
                 (QStringList{"Все подразделения (5)", "  Завод (3)", "  Управление (1)",
                              "  (без подразделения) (1)"}));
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
    QVERIFY(tel.RecordCount() >= names.size());
    QVERIFY(!tel.BranchFiltered());
    // And showing it narrows again to the node left chosen.
    w->ShowDeptTree(true);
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
    w->Timer1Timer();
    QVERIFY(Settled(*w));
    QCOMPARE(w->MemTel().StorageCount(), 7);
    QCOMPARE(Names(w->MemTel()), (QStringList{"Петров Пётр Петрович", "Абрамов Олег", "Новиков"}));
    QCOMPARE(w->DeptTree()->SelectedPath(), (QStringList{"Завод", "Цех 1"}));
    QCOMPARE(TDeptTreeModel::NodeOf(view->currentIndex()),
             w->DeptTree()->Index().Find({"Завод", "Цех 1"}));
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

QTEST_MAIN(TestSharing)
#include "TestSharing.moc"
