// Loading the directory: a full LoadFromSQL of a generated directory, and the refresh tick
// when nothing changed (time and number of statements the server saw).
//
//   directory_bench [people]   (environment: VELM_DB_HOST, VELM_DB_PORT, VELM_DB_ROOT_PASSWORD)

#include "Directory.h"
#include "DemoDirectory.h"
#include "MemData.h"
#include "TAppData.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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

    TAppData client(TAppData::Variant::Client);
    client.DoMySQLConnect(u"root"_s, qEnvironmentVariable("VELM_DB_ROOT_PASSWORD"), server);
    TMemData tel;
    tel.SetFields(Directory::Fields());

    std::vector<double> full;
    for (int i = 0; i < 7; ++i) {
        t.start();
        client.LoadFromSQL(tel, false);
        full.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("full LoadFromSQL of %d rows: median %.1f ms (%d rows loaded)\n", people,
                Median(full), tel.RecordCount());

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
