// Browsing by department and taking the list along, over a generated directory: building the
// department tree (the index alone, and the panel with its model), a change of node with and
// without a quick filter on, export of the whole directory to .xlsx and .csv, and print to PDF
// of a list of 5 000 people. Medians of several runs (one run for the larger files).
//
//   sharing_bench [people] [printed people]

#include "BenchSupport.h"
#include "DemoDirectory.h"
#include "DeptIndex.h"
#include "DeptTree.h"
#include "Directory.h"
#include "ExportList.h"
#include "MemData.h"
#include "PrintList.h"
#include "QuickFilter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {
// Runs the callable once and returns its wall time in milliseconds with the fraction kept, so 2
// 500 000 ns gives 2.5. Whatever the callable returns is dropped; results have to leave through
// its captures.
template <typename F>
double Ms(F&& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char* argv[])
{
    // Has to exist before the tree panels below, since Qt cannot create widgets without an
    // application object.
    QApplication app(argc, argv);
    const int people = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int printed = argc > 2 ? std::atoi(argv[2]) : 5000;
    TMemData tel;
    tel.SetFields(Directory::Fields());
    DemoDirectory::Fill(tel, DemoDirectory::Generate(people));
    // A row passes this filter while its tag is zero or above; a negative tag hides it.
    tel.SetOnFilterRecord([](const TMemData& d, int row) { return d.RowTag(row) >= 0; });

    // --- The tree -------------------------------------------------------------------------
    std::vector<double> index;
    // Declared outside the timed loop because the last build is used again below, for the
    // department count and for the paths to visit.
    TDeptIndex built;
    for (int i = 0; i < 11; ++i)
        index.push_back(Ms([&] { built.Build(tel); }));
    std::printf("%d people, %d departments\n", people, built.NodeCount() - 1);
    std::printf("tree index built: median %.1f ms\n", Median(index));

    std::vector<double> panel;
    // Each round makes a fresh panel, so every sample is a first activation. Construction and
    // resizing stay outside the timed call.
    for (int i = 0; i < 5; ++i) {
        TDeptTree tree(tel);
        tree.resize(250, 600);
        panel.push_back(Ms([&] { tree.SetActive(true); }));
    }
    std::printf("tree panel shown (index, model, expanded nodes): median %.1f ms\n", Median(panel));

    // Node changes through the panel, as a click does: the narrowed list included.
    TDeptTree tree(tel);
    tree.SetActive(true);
    QList<QStringList> nodes;
    // Takes at most 40 nodes, spread by an integer stride, and skips node 0. With 1000 nodes the
    // stride is 25 and the visits are 1, 26 up to 976; with 30 nodes the division gives 0, and the
    // lower bound of 1 keeps the loop advancing.
    for (int n = 1; n < built.NodeCount() && nodes.size() < 40; n += std::max(1, built.NodeCount() / 40))
        nodes << built.Path(n);
    // Returns to the empty path after each node, so every selection starts from the same state.
    // Both directions are samples: 40 nodes over 3 rounds give 240 timings, and the median covers
    // them together.
    auto changes = [&] {
        std::vector<double> ms;
        for (int round = 0; round < 3; ++round)
            for (const QStringList& path : nodes) {
                ms.push_back(Ms([&] { tree.SelectPath(path); }));
                ms.push_back(Ms([&] { tree.SelectPath({}); }));
            }
        return ms;
    };
    const std::vector<double> plain = changes();
    std::printf("node change, %d nodes: median %.2f ms, slowest %.2f ms\n", int(nodes.size()),
                Median(plain), *std::max_element(plain.begin(), plain.end()));
    TQuickFilter quick(tel);
    quick.MarkAll(u"ов"_s);
    tel.SetFilteredRows(quick.MarkedRows());
    // Read before the node changes begin, while no department is selected, so it counts the quick
    // filter's matches alone.
    const int matched = tel.RecordCount();
    const std::vector<double> filtered = changes();
    std::printf("node change under a quick filter (%d matches): median %.2f ms, slowest %.2f ms\n",
                matched, Median(filtered), *std::max_element(filtered.begin(), filtered.end()));
    quick.ClearMarks();
    tel.SetFiltered(false);
    tree.SetActive(false);

    // --- Export ---------------------------------------------------------------------------
    QTemporaryDir dir;
    // Storage row numbers from 0 up, not the visible records, so the exports cover the whole
    // directory whatever filter was set before.
    std::vector<int> rows(tel.StorageCount());
    std::iota(rows.begin(), rows.end(), 0);
    const QList<ExportList::TColumn> listColumns = {{Directory::Title, u"Должность"_s},
                                                    {Directory::Name, u"ФИО"_s},
                                                    {Directory::TelIn, u"АТС"_s},
                                                    {Directory::TelG, u"ГТС"_s}};
    const QList<ExportList::TColumn> allColumns = ExportList::ImportColumns();
    for (const auto& [caption, columns] :
         {std::pair{"the list's 4 columns", listColumns}, std::pair{"all 12 columns", allColumns}}) {
        // Both column sets and both encodings reuse the same file names, so each write replaces
        // the one before; the temporary directory goes away with its object.
        const double xlsx = Ms([&] { ExportList::WriteXlsx(dir.filePath(u"l.xlsx"_s), tel, rows, columns); });
        const double csv = Ms([&] {
            ExportList::WriteCsv(dir.filePath(u"l.csv"_s), tel, rows, columns, ExportList::Encoding::Utf8Bom);
        });
        const double csv1251 = Ms([&] {
            ExportList::WriteCsv(dir.filePath(u"l.csv"_s), tel, rows, columns, ExportList::Encoding::Cp1251);
        });
        std::printf("export of %d people, %s: .xlsx %.0f ms, .csv %.0f ms (UTF-8), %.0f ms (Windows-1251)\n",
                    people, caption, xlsx, csv, csv1251);
    }
    const double vcf = Ms([&] { ExportList::WriteVcf(dir.filePath(u"l.vcf"_s), tel, rows); });
    std::printf("export of %d people to .vcf: %.0f ms\n", people, vcf);

    // --- Print ----------------------------------------------------------------------------
    std::vector<int> some(rows.begin(), rows.begin() + std::min<size_t>(printed, rows.size()));
    int pages = 0;
    const double pdf = Ms([&] {
        pages = PrintList::SavePdf(dir.filePath(u"l.pdf"_s), tel, some, {u"АО «Пример»"_s, QDate::currentDate()});
    });
    std::printf("print to PDF of %d people: %.0f ms, %d pages\n", int(some.size()), pdf, pages);
    return 0;
}
