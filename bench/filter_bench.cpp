// One quick-filter step over a generated directory of 100 000 people: clearing the previous
// marks, matching, marking and the visible-row list (no painting), for queries of 1 to 4
// letters and a 4-digit number, typed fresh and letter by letter. The same queries through a
// QSortFilterProxyModel over a QStandardItemModel (fixed-string filter on all columns), the
// usual Qt way, for comparison. Then the memory the directory and its search texts hold.
//
//   filter_bench [people]
// The Latin queries show what a text of Latin letters costs: what it says and what it may mean
// (the keys on the Russian layout, the Latin spellings of Cyrillic names).

#include "BenchSupport.h"
#include "DemoDirectory.h"
#include "Directory.h"
#include "MemData.h"
#include "ProcessMemory.h"
#include "QuickFilter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
void Step(TMemData& tel, TQuickFilter& filter, const QString& text)
{
    filter.ClearMarks();
    filter.MarkAll(text);
    tel.SetFilteredRows(filter.MarkedRows()); // as the window installs them
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const int people = argc > 1 ? std::atoi(argv[1]) : 100000;
    TMemData tel;
    tel.SetFields(Directory::Fields());
    DemoDirectory::Fill(tel, DemoDirectory::Generate(people));
    ProcessMemory::ResetPeak();
    tel.SetOnFilterRecord([](const TMemData& d, int row) { return d.RowTag(row) >= 0; });
    tel.SetFiltered(true);

    TQuickFilter filter(tel);
    QElapsedTimer t;
    t.start();
    filter.MarkAll(u"x"_s);
    std::printf("%d people; search texts built in %.1f ms\n", people, t.nsecsElapsed() / 1e6);

    const QList<QString> queries = {u"с"_s, u"со"_s, u"сок"_s, u"соко"_s, u"1234"_s};
    // The same people typed in Latin letters: spelt ("sokol") and with the keyboard left on
    // the Latin layout ("cjrjk"); the text said first, then what it may mean.
    const QList<QString> latin = {u"s"_s, u"so"_s, u"sok"_s, u"soko"_s, u"sokol"_s, u"cjrjk"_s};
    QMap<QString, double> ours;
    for (const QString& q : queries + latin) {
        std::vector<double> fresh;
        for (int i = 0; i < 21; ++i) {
            Step(tel, filter, u"zzz"_s); // a different previous text: no shortcut
            t.start();
            Step(tel, filter, q);
            fresh.push_back(t.nsecsElapsed() / 1e6);
        }
        std::vector<double> typed;
        for (int i = 0; i < 21; ++i) {
            Step(tel, filter, q.left(q.size() - 1));
            t.start();
            Step(tel, filter, q);
            typed.push_back(t.nsecsElapsed() / 1e6);
        }
        ours[q] = Median(fresh);
        std::printf("filter step \"%s\" (%d rows found): median %.2f ms fresh, %.2f ms typed\n",
                    qPrintable(q), tel.RecordCount(), Median(fresh), Median(typed));
    }

    ProcessMemory::Print("holding the directory and its search texts");

    const QList<DemoPerson> persons = DemoDirectory::Generate(people);
    QStandardItemModel model(people, 9);
    for (int r = 0; r < people; ++r) {
        const DemoPerson& p = persons[r];
        const QString values[] = {p.title, p.name, p.email, p.tel_g, p.tel_m, p.tel_in, p.dept1, p.dept2, p.dept3};
        for (int c = 0; c < 9; ++c)
            model.setItem(r, c, new QStandardItem(values[c]));
    }
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    for (const QString& q : queries) {
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            proxy.setFilterFixedString(u"zzz"_s);
            t.start();
            proxy.setFilterFixedString(q);
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("proxy model \"%s\" (%d rows found): median %.1f ms, %.0fx slower\n",
                    qPrintable(q), proxy.rowCount(), Median(times), Median(times) / ours[q]);
    }
    return 0;
}
