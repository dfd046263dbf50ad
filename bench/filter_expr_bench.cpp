// The filter dialog's expression over a generated directory of 100 000 people: compiling it,
// evaluating it over every row, and the dataset's refiltering with it (the visible-row list
// the grid is then given), for an expression of three conditions: one equality and two
// alphabetical comparisons, the kind that costs a collated comparison per row.

#include "BenchSupport.h"
#include "DemoDirectory.h"
#include "Directory.h"
#include "FilterExpression.h"
#include "MemData.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {
// The processor time of this thread in ms: on a machine shared with other work the wall
// clock also counts the time the thread waited for a core.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int people = argc > 1 ? std::atoi(argv[1]) : 100000;
    TMemData tel;
    tel.SetFields(Directory::Fields());
    DemoDirectory::Fill(tel, DemoDirectory::Generate(people));

    const QList<QString> expressions = {
        u" dept1 = 'ФИНАНСОВЫЙ ДЕПАРТАМЕНТ'  and  title >= 'Ведущий'  or  name < 'Б' "_s,
        u" name >= 'К'  and  name < 'Л'  and  tel_in > '5000' "_s,
    };
    for (const QString& text : expressions) {
        QElapsedTimer t;
        std::vector<double> compile, evaluate, evaluateCpu, refilter, refilterCpu;
        int accepted = 0;
        for (int i = 0; i < 21; ++i) {
            t.start();
            const TFilterExpression e = TFilterExpression::Compile(text, tel);
            compile.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            const double cpu = CpuMs();
            accepted = 0;
            for (int r = 0; r < tel.StorageCount(); ++r)
                accepted += e.Accepts(tel, r);
            evaluateCpu.push_back(CpuMs() - cpu);
            evaluate.push_back(t.nsecsElapsed() / 1e6);
        }
        tel.SetFilter(text);
        tel.SetExpressionFiltered(true);
        for (int i = 0; i < 21; ++i) {
            t.start();
            const double cpu = CpuMs();
            tel.Refilter();
            refilterCpu.push_back(CpuMs() - cpu);
            refilter.push_back(t.nsecsElapsed() / 1e6);
        }
        tel.SetExpressionFiltered(false);
        std::printf("\"%s\": %d of %d rows\n  compile median %.3f ms; evaluation median %.1f ms "
                    "(processor %.1f ms); refilter median %.1f ms (processor %.1f ms); target 30 ms\n",
                    qPrintable(text.simplified()), accepted, people, Median(compile),
                    Median(evaluate), Median(evaluateCpu), Median(refilter), Median(refilterCpu));
    }
    return 0;
}
