// Loading the directory: a full LoadFromSQL of a generated directory, and the refresh tick
// when nothing changed (time and number of statements the server saw), and the memory the
// loaded directory holds.
//
//   directory_bench [people]   (environment: VELM_DB_HOST, VELM_DB_PORT, VELM_DB_ROOT_PASSWORD)

#include "BenchSupport.h"
#include "Directory.h"
#include "DemoDirectory.h"
#include "MemData.h"
#include "ProcessMemory.h"
#include "TAppData.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {
int Questions(TAppData& data)
{
    // The SHOW statement counts itself.
    return data.GetMySQLQ1(u"SHOW SESSION STATUS LIKE 'Questions'"_s).isEmpty()
               ? -1
               : data.MySQLQ1().value(1).toInt();
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int people = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString server = qEnvironmentVariable("VELM_DB_HOST") + u':' + qEnvironmentVariable("VELM_DB_PORT");

    TAppData root(TAppData::Variant::Admin);
    root.DefaultDbPassword = u"bench"_s;
    root.DoMySQLConnect(u"root"_s, qEnvironmentVariable("VELM_DB_ROOT_PASSWORD"), server);
    root.Exec(u"DROP DATABASE IF EXISTS VELM_V2"_s);
    root.CreateVELM();
    QElapsedTimer t;
    t.start();
    DemoDirectory::Store(root, DemoDirectory::Generate(people));
    std::printf("stored %d people in %.0f ms\n", people, double(t.elapsed()));

    malloc_trim(0); // what storing the people took goes back to the system
    ProcessMemory::ResetPeak();
    ProcessMemory::Print("before loading");
    TAppData client(TAppData::Variant::Client);
    client.DoMySQLConnect(u"root"_s, qEnvironmentVariable("VELM_DB_ROOT_PASSWORD"), server);
    TMemData tel;
    tel.SetFields(Directory::Fields());

    // Wall time, and the CPU time of this process alone (the client's own share, less
    // disturbed than the wall time on a busy machine; the server's share is not in it).
    std::vector<double> full, cpu;
    for (int i = 0; i < 7; ++i) {
        timespec c0{}, c1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
        t.start();
        client.LoadFromSQL(tel, false);
        full.push_back(t.nsecsElapsed() / 1e6);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
        cpu.push_back((c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6);
    }
    std::printf("full LoadFromSQL of %d rows: median %.1f ms, client CPU %.1f ms (%d rows loaded)\n",
                people, Median(full), Median(cpu), tel.RecordCount());
    ProcessMemory::Print("holding the directory (peak: during a load)");
    malloc_trim(0); // the rows alone: the free pages of the loads go back
    ProcessMemory::Print("holding the directory, free pages given back");

    std::vector<double> tick;
    int statements = 0;
    for (int i = 0; i < 21; ++i) {
        const int before = Questions(client);
        t.start();
        client.LoadFromSQL(tel, true);
        tick.push_back(t.nsecsElapsed() / 1e6);
        statements = Questions(client) - before - 1;
    }
    std::printf("unchanged refresh tick: median %.2f ms, %d statement(s)\n", Median(tick), statements);
    return 0;
}
