// The department tree's index over the directory, and the dataset's branch filter it drives
// together with the quick filter and the filter expression.

#include "DeptIndex.h"
#include "Directory.h"
#include "MemData.h"
#include "QuickFilter.h"

#include <QtTest>

namespace {
// name, dept1, dept2, dept3 (a row a person)
using Dept = std::array<QString, 4>;

void Fill(TMemData& d, const QList<Dept>& people)
{
    d.SetFields(Directory::Fields());
    d.DisableControls();
    int id = 0;
    for (const Dept& p : people) {
        d.Append();
        d.SetValue(Directory::Id, ++id);
        d.SetValue(Directory::Name, p[0]);
        d.SetValue(Directory::Dept1, p[1]);
        d.SetValue(Directory::Dept2, p[2]);
        d.SetValue(Directory::Dept3, p[3]);
        d.Post();
    }
    d.EnableControls();
}

// The tree as indented lines "name count", in tree order.
QStringList Dump(const TDeptIndex& index)
{
    QStringList lines;
    for (int n = 0; n < index.NodeCount(); ++n)
        lines << QString(2 * index.At(n).Level, u' ') +
                     (n == 0 ? "*" : index.At(n).Name.isEmpty() ? "-" : index.At(n).Name) + ' ' +
                     QString::number(index.At(n).Count);
    return lines;
}

QStringList Names(const TMemData& d)
{
    QStringList names;
    for (int i = 0; i < d.RecordCount(); ++i)
        names << d.ValueAt(i, Directory::Name).toString();
    return names;
}

const QList<Dept> kPeople = {
    {"Петров", "Завод", "Цех 1", "Участок А"},
    {"Иванова", "Завод", "Отдел кадров", ""},
    {"Сидоров", "управление", "Бухгалтерия", ""},
    {"Абрамов", " Завод ", "Цех 1", "Участок Б"},
    {"Орлов", "", "", ""},
    {"Белов", "Завод", "", "Участок А"}, // dept2 left empty: dept3 sits under dept1
    {"Ёлкин", "Завод", "Цех 1", ""},
};
} // namespace

class TestDeptIndex : public QObject
{
    Q_OBJECT
private slots:
    void treeOfThreeLevels();
    void everyNodeAgreesWithTheTexts();
    void pathsAndSearch_data();
    void pathsAndSearch();
    void searchIgnoresCaseAndYo_data();
    void searchIgnoresCaseAndYo();
    void branchCombinesWithTheOtherFilters_data();
    void branchCombinesWithTheOtherFilters();
    void branchFollowsRowsPostedAndSorted();
};

void TestDeptIndex::treeOfThreeLevels()
{
    TMemData d;
    Fill(d, kPeople);
    TDeptIndex index;
    index.Build(d);
    // Names in Russian order ignoring case, blanks trimmed so " Завод " is "Завод"; the
    // people without a department last; every count the whole branch.
    QCOMPARE(Dump(index), (QStringList{"* 7",
                                       "  Завод 5",
                                       "    Отдел кадров 1",
                                       "    Участок А 1",
                                       "    Цех 1 3",
                                       "      Участок А 1",
                                       "      Участок Б 1",
                                       "  управление 1",
                                       "    Бухгалтерия 1",
                                       "  - 1"}));
    for (int n = 0; n < index.NodeCount(); ++n) {
        const int parent = index.At(n).Parent;
        if (parent >= 0)
            QCOMPARE(index.At(parent).Children[index.At(n).Row], n);
    }
    // An empty directory is a root alone.
    TMemData empty;
    Fill(empty, {});
    index.Build(empty);
    QCOMPARE(Dump(index), QStringList{"* 0"});
    QCOMPARE(index.Search("цех", -1), -1);
}

// The index's answer (ranges of node numbers) and the texts' answer (used while the rows
// changed since the build) agree on every row for every node.
void TestDeptIndex::everyNodeAgreesWithTheTexts()
{
    TMemData d;
    Fill(d, kPeople);
    TDeptIndex index;
    index.Build(d);
    for (int n = 0; n < index.NodeCount(); ++n) {
        int inBranch = 0;
        for (int r = 0; r < d.StorageCount(); ++r) {
            const bool byIndex = index.InBranch(r, n);
            QCOMPARE(TDeptIndex::RowOnPath(d, r, index.Path(n)), byIndex);
            inBranch += byIndex;
        }
        QCOMPARE(inBranch, index.At(n).Count);
    }
}

void TestDeptIndex::pathsAndSearch_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QStringList>("nearest"); // the path of the node Nearest finds
    QTest::addColumn<bool>("exact");

    QTest::addRow("root") << QStringList{} << QStringList{} << true;
    QTest::addRow("third level") << QStringList{"Завод", "Цех 1", "Участок Б"}
                                 << QStringList{"Завод", "Цех 1", "Участок Б"} << true;
    QTest::addRow("level skipped") << QStringList{"Завод", "Участок А"}
                                   << QStringList{"Завод", "Участок А"} << true;
    QTest::addRow("gone below a department")
        << QStringList{"Завод", "Цех 1", "Участок В"} << QStringList{"Завод", "Цех 1"} << false;
    QTest::addRow("names are exact") << QStringList{"завод"} << QStringList{} << false;
    QTest::addRow("no department") << QStringList{""} << QStringList{""} << true;
}

void TestDeptIndex::pathsAndSearch()
{
    QFETCH(QStringList, path);
    QFETCH(QStringList, nearest);
    QFETCH(bool, exact);
    TMemData d;
    Fill(d, kPeople);
    TDeptIndex index;
    index.Build(d);
    QCOMPARE(index.Path(index.Nearest(path)), nearest);
    QCOMPARE(index.Find(path) >= 0, exact);
    if (exact)
        QCOMPARE(index.Path(index.Find(path)), path);
}

void TestDeptIndex::searchIgnoresCaseAndYo_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found"); // the department's name, empty for none

    QTest::addRow("е finds ё") << "учета" << "Отдел учёта";
    QTest::addRow("ё finds е") << "безопасн" << "Служба безопасности";
    QTest::addRow("capital Ё finds е") << "ЁЛОЧН" << "елочный базар";
    QTest::addRow("capital Е finds ё") << "ЗЕРН" << "Склад зёрна";
    QTest::addRow("small ё finds capital Ё") << "ёлк" << "ЁЛКИ";
    QTest::addRow("letter case") << "СЛУЖБА БЕЗ" << "Служба безопасности";
    QTest::addRow("blanks around") << "  учёт  " << "Отдел учёта";
    QTest::addRow("other letters stay apart") << "учота" << "";
    QTest::addRow("й and и stay apart") << "майский" << "";
}

// The search box of the tree compares as the find box does.
void TestDeptIndex::searchIgnoresCaseAndYo()
{
    QFETCH(QString, typed);
    QFETCH(QString, found);
    TMemData d;
    Fill(d, {{"Петров", "Отдел учёта", "", ""},
             {"Сидоров", "Служба безопасности", "", ""},
             {"Орлов", "Торговля", "елочный базар", ""},
             {"Белов", "Торговля", "Склад зёрна", "ЁЛКИ"},
             {"Ершов", "Маиский цех", "", ""}});
    TDeptIndex index;
    index.Build(d);
    const int n = index.Search(typed, -1);
    QCOMPARE(n < 0 ? QString() : index.At(n).Name, found);
}

void TestDeptIndex::branchCombinesWithTheOtherFilters_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("typed");      // the quick filter's text
    QTest::addColumn<QString>("expression"); // the filter dialog's
    QTest::addColumn<QStringList>("names");

    const QStringList shop{"Завод", "Цех 1"};
    QTest::addRow("branch alone") << shop << "" << "" << QStringList{"Петров", "Абрамов", "Ёлкин"};
    QTest::addRow("top level takes its whole branch")
        << QStringList{"Завод"} << "" << "" << QStringList{"Петров", "Иванова", "Абрамов", "Белов", "Ёлкин"};
    QTest::addRow("people without a department") << QStringList{""} << "" << "" << QStringList{"Орлов"};
    QTest::addRow("with the quick filter") << shop << "ов" << "" << QStringList{"Петров", "Абрамов"};
    QTest::addRow("with the expression") << shop << "" << "name = 'Ёлкин'" << QStringList{"Ёлкин"};
    QTest::addRow("all three") << shop << "ов" << "name <> 'Петров'" << QStringList{"Абрамов"};
    QTest::addRow("quick filter outside the branch") << shop << "сидор" << "" << QStringList{};
}

void TestDeptIndex::branchCombinesWithTheOtherFilters()
{
    QFETCH(QStringList, path);
    QFETCH(QString, typed);
    QFETCH(QString, expression);
    QFETCH(QStringList, names);
    TMemData d;
    Fill(d, kPeople);
    d.SetOnFilterRecord([](const TMemData& m, int row) { return m.RowTag(row) >= 0; });
    TQuickFilter quick(d);
    quick.Prepare();
    TDeptIndex index;
    index.Build(d);
    const int node = index.Find(path);
    QVERIFY(node >= 0);
    d.SetBranchFilter([&](const TMemData&, int row) { return index.InBranch(row, node); });
    d.SetExpressionFiltered(true);
    d.SetFilter(expression);
    // In either order: the quick filter installs its rows after the branch is set, and the
    // branch is set again over the quick filter's rows.
    if (!typed.isEmpty()) {
        quick.MarkAll(typed);
        d.SetFilteredRows(quick.MarkedRows());
    }
    QCOMPARE(Names(d), names);
    d.SetBranchFilter([&](const TMemData&, int row) { return index.InBranch(row, node); });
    QCOMPARE(Names(d), names);
    // Without the branch the other two show at least as many.
    d.SetBranchFilter(nullptr);
    QVERIFY(d.RecordCount() >= names.size());
    QVERIFY(!d.BranchFiltered());
}

// A row posted or a new order while a branch is chosen: the branch judges the rows as they
// are now, not as the index numbered them.
void TestDeptIndex::branchFollowsRowsPostedAndSorted()
{
    TMemData d;
    Fill(d, kPeople);
    TDeptIndex index;
    index.Build(d);
    const QStringList path{"Завод", "Цех 1"};
    d.SetBranchFilter([&](const TMemData& m, int row) {
        return index.BuiltFor() == m.Version() ? index.InBranch(row, index.Find(path))
                                               : TDeptIndex::RowOnPath(m, row, path);
    });
    d.SortOnField("name");
    QCOMPARE(Names(d), (QStringList{"Абрамов", "Ёлкин", "Петров"}));
    d.Append();
    d.SetValue(Directory::Name, "Ануфриев");
    d.SetValue(Directory::Dept1, "Завод");
    d.SetValue(Directory::Dept2, "Цех 1");
    d.Post();
    d.Append();
    d.SetValue(Directory::Name, "Чужой");
    d.SetValue(Directory::Dept1, "Завод");
    d.Post();
    QCOMPARE(Names(d), (QStringList{"Абрамов", "Ёлкин", "Петров", "Ануфриев"}));
    index.Build(d);
    d.Refilter();
    QCOMPARE(Names(d), (QStringList{"Абрамов", "Ёлкин", "Петров", "Ануфриев"}));
}

QTEST_GUILESS_MAIN(TestDeptIndex)
#include "TestDeptIndex.moc"
