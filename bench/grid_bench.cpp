// How long a grid over 100 000 records takes to show a new filter result: the dataset's new
// visible-row list, the model reset it causes, and one repaint of the grid.
//   QT_QPA_PLATFORM=offscreen build/bench/grid_bench
// Prints the median and the spread over 31 runs.

#include "BenchSupport.h"
#include "MemData.h"
#include "NvDBGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int RowCount = 100000;
constexpr int Runs = 31;

// Gives the grid something varied to show: 97 different titles, a name of its own for each record
// and internal numbers that run from 100 to 999 and then repeat.
void Fill(TMemData& data)
{
    data.SetFields({{QStringLiteral("id"), FieldType::Integer},
                    {QStringLiteral("flag"), FieldType::String, 1},
                    {QStringLiteral("title"), FieldType::String, 100},
                    {QStringLiteral("name"), FieldType::String, 100},
                    {QStringLiteral("tel_in"), FieldType::String, 10}});
    data.DisableControls();
    for (int i = 0; i < RowCount; ++i) {
        data.Append();
        data.SetValue(0, i + 1);
        // Records 0, 3, 6 and so on carry the "+", the same ones that main later picks for its
        // filtered list.
        data.SetValue(1, i % 3 ? QString() : QStringLiteral("+"));
        data.SetValue(2, QStringLiteral("Инженер отдела %1").arg(i % 97));
        data.SetValue(3, QStringLiteral("Абонент %1 Иванович").arg(i));
        data.SetValue(4, QString::number(100 + i % 900));
        data.Post();
    }
    data.EnableControls();
    data.First();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Declared before the grid because the grid is handed its address: locals are destroyed in
    // reverse order, so the records outlive the grid that shows them.
    TMemData data;
    Fill(data);

    TNvDBGrid grid;
    grid.SetReadOnly(true);
    grid.SetOptions(grid.Options() | TNvDBGrid::dgRowSelect);
    grid.Columns().Add(QStringLiteral("flag"), QStringLiteral("*"), 11);
    grid.Columns().Add(QStringLiteral("title"), QStringLiteral("Должность"), 140);
    grid.Columns().Add(QStringLiteral("name"), QStringLiteral("ФИО"), 190);
    grid.Columns().Add(QStringLiteral("tel_in"), QStringLiteral("АТС"), 41);
    // The value of the record is not looked at: the flag column gets icon 0 on whatever row is
    // asked about, and for the other columns index stays as the caller set it.
    grid.OnGetIconIndex = [](const TColumn& column, int, int& index) {
        if (column.FieldName() == QStringLiteral("flag"))
            index = 0;
    };
    grid.Footers().Add().SetCaption(QStringLiteral("Итого"));
    grid.SetDataSource(&data);
    grid.resize(600, 500);
    grid.show();
    // Lets the events of the first showing run now, so that their cost does not fall into the
    // first timed run.
    QApplication::processEvents();

    // Alternate between the whole table and a filter result of every third row (33 334 rows),
    // as typing into the find box does.
    std::vector<int> all(RowCount);
    std::vector<int> third;
    for (int i = 0; i < RowCount; ++i) {
        all[size_t(i)] = i;
        if (i % 3 == 0)
            third.push_back(i);
    }

    std::vector<double> resetAndPaint;
    std::vector<double> resetOnly;
    // Run 0 takes the short list, so 16 of the 31 runs show 33 334 rows and 15 show all of them.
    // Both kinds go into the same figures; if the short list is always the quicker, the median is
    // the slowest of its 16 runs.
    for (int run = 0; run < Runs; ++run) {
        const std::vector<int>& rows = run % 2 ? all : third;
        QElapsedTimer timer;
        timer.start();
        data.SetVisibleRows(rows);
        const qint64 reset = timer.nsecsElapsed();
        // Unlike update(), repaint() paints before it returns, so the painting falls inside the
        // measured time. The viewport is a widget of its own and is asked separately.
        grid.repaint();
        grid.viewport()->repaint();
        // Counted from the same start as reset, so it includes the reset and is not the painting
        // alone.
        const qint64 total = timer.nsecsElapsed();
        resetOnly.push_back(double(reset) / 1e6);
        resetAndPaint.push_back(double(total) / 1e6);
        // Events still waiting are handled after both times are taken, and before the next run
        // starts its timer.
        QApplication::processEvents();
    }
    std::printf("grid over %d records, %d runs (visible rows: %d / %zu alternately)\n", RowCount,
                Runs, RowCount, third.size());
    std::printf("  visible rows + model reset:           median %.2f ms\n", Median(resetOnly));
    std::printf("  visible rows + model reset + repaint: median %.2f ms (max %.2f ms)\n",
                Median(resetAndPaint),
                *std::max_element(resetAndPaint.begin(), resetAndPaint.end()));
    return 0;
}
