// A thousand workstations against one server: a load generator that plays N running clients
// through the data module, as their background refresh does it, over a directory of many
// people and a journal of a long past:
//   - every StatusPeriod (5 s) the status heartbeat (RefreshStatus) and the read of every
//     fresh status (ReadFreshStatuses), one after the other on the refresh connection;
//   - every DirectoryPeriod (60 s) the unchanged-directory check (LoadFromSQL, refresh only)
//     and the read of option 5;
//   - a tenth of the clients ask for a call once a minute (AddRingRequest) on the window's
//     connection;
//   - one administration client scans the journal every second (ScanRing), writing the
//     request files into a temporary call directory.
// Each client keeps two connections open, as a running client does. A small pool of threads
// serves the clients, each thread a queue of due work ordered by time; one more thread is
// the administration client's. Every client starts at a random point of its periods.
//
// Printed: the plans of the fresh-status read and the journal scan, then for each operation
// its count, failures, p50, p99 and maximum, how late the work started against its due time
// (the generator keeping up), and the server's and the generator's CPU over the run.
//
//   workstations_bench [clients=1000] [seconds=60] [people=100000] [threads=16]
//   (environment: VELM_DB_HOST, VELM_DB_PORT, VELM_DB_ROOT_PASSWORD; the server must admit
//   2 × clients + 10 connections: VELM_DB_MAX_CONNECTIONS of scripts/db-start.sh)

#include "DemoDirectory.h"
#include "Directory.h"
#include "MemData.h"
#include "TAppData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <queue>
#include <random>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {
enum Op { StatusWrite, StatusRead, DirectoryCheck, CallRequest, JournalScan, OpCount };
const char* const kOpNames[OpCount] = {"status write", "fresh-status read", "directory check",
                                       "call request", "journal scan"};
constexpr double kGoalMs = 50;

struct Samples
{
    std::vector<double> ms[OpCount];
    std::vector<double> lateMs; // start of a piece of work after its due time
    int failures[OpCount] = {};
    int reloads = 0; // directory checks that loaded rows: the stamp did not hold
    long long freshRows = 0; // statuses the reads returned
    void Add(const Samples& other)
    {
        for (int o = 0; o < OpCount; ++o) {
            ms[o].insert(ms[o].end(), other.ms[o].begin(), other.ms[o].end());
            failures[o] += other.failures[o];
        }
        lateMs.insert(lateMs.end(), other.lateMs.begin(), other.lateMs.end());
        reloads += other.reloads;
        freshRows += other.freshRows;
    }
};

double Percentile(std::vector<double>& v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Setup
{
    QString server, password, lastBookChange, callDirectory;
    int lastBookId = 0;
    QStringList numbers; // the people's internal numbers, in directory order
    int statusPeriod = 5, directoryPeriod = 60;
};

struct Client
{
    std::unique_ptr<TAppData> refresh; // the background refresh's connection
    std::unique_ptr<TAppData> window;  // the window's connection (call requests)
    QString calls;                     // number it asks for; empty: it places no calls
};

std::unique_ptr<TAppData> Connect(const Setup& s, const QString& telIn)
{
    auto data = std::make_unique<TAppData>(TAppData::Variant::Client);
    data->DoMySQLConnect(TAppData::kDatabase, s.password, s.server);
    data->IdentKind = 1;
    data->LoginName = telIn;
    data->UserTelIn = telIn;
    data->StatusPeriod = s.statusPeriod;
    data->LastBookChange = s.lastBookChange;
    data->LastBookId = s.lastBookId;
    data->CallDirectory = s.callDirectory;
    QString error;
    if (!data->OpenConnection(&error))
        qFatal("connection refused: %s", qPrintable(error));
    return data;
}

// Server and own CPU, in clock ticks.
long long ProcessTicks(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12 ? f[11].toLongLong() + f[12].toLongLong() : -1;
}

QString LoadAverage()
{
    QFile f(u"/proc/loadavg"_s);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : u"?"_s;
}

void Explain(TAppData& data, const char* what, const QString& sql, const QVariantList& binds)
{
    std::printf("EXPLAIN %s:\n  %s\n", what, qPrintable(sql));
    QSqlQuery plan = data.Select(u"EXPLAIN "_s + sql, binds);
    const QSqlRecord r = plan.record();
    while (plan.next()) {
        QStringList parts;
        for (const char* column : {"table", "type", "possible_keys", "key", "key_len", "rows", "Extra"})
            parts << QString::fromLatin1(column) + u'=' + plan.value(r.indexOf(QLatin1String(column))).toString();
        std::printf("  %s\n", qPrintable(parts.join(u"  "_s)));
    }
}

// The threads connect their clients first; the clock starts once all are connected.
struct Gate
{
    std::atomic<int> ready = 0;
    std::atomic<bool> open = false;
    Clock::time_point start, end;
    void Pass()
    {
        ++ready;
        while (!open.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
};

// One thread's share of the clients: a queue of (due time, client, kind of work).
void Serve(const Setup& s, const std::vector<int>& mine, Gate& gate, Samples& out, quint32 seed)
{
    std::vector<Client> clients(mine.size());
    std::mt19937 random(seed);
    for (size_t i = 0; i < mine.size(); ++i) {
        const QString& telIn = s.numbers[mine[i]]; // client i works as person i
        clients[i].refresh = Connect(s, telIn);
        clients[i].window = Connect(s, telIn);
        if (mine[i] % 10 == 0)
            clients[i].calls = s.numbers[(mine[i] * 7 + 13) % s.numbers.size()];
    }
    gate.Pass();
    const Clock::time_point start = gate.start, end = gate.end;

    enum Kind { Status, Dir, Call };
    struct Due
    {
        Clock::time_point at;
        size_t client;
        Kind kind;
        bool operator>(const Due& o) const { return at > o.at; }
    };
    std::priority_queue<Due, std::vector<Due>, std::greater<>> queue;
    const auto period = [&](Kind k) {
        return std::chrono::seconds(k == Status ? s.statusPeriod : s.directoryPeriod);
    };
    for (size_t i = 0; i < clients.size(); ++i)
        for (Kind k : {Status, Dir, Call}) {
            if (k == Call && clients[i].calls.isEmpty())
                continue;
            std::uniform_int_distribution<long long> phase(0, std::chrono::microseconds(period(k)).count());
            queue.push({start + std::chrono::microseconds(phase(random)), i, k});
        }

    TMemData rows;
    rows.SetFields(Directory::Fields());
    while (!queue.empty()) {
        const Due due = queue.top();
        if (due.at >= end)
            break;
        queue.pop();
        std::this_thread::sleep_until(due.at);
        Client& c = clients[due.client];
        auto t0 = Clock::now();
        out.lateMs.push_back(Ms(due.at, t0));
        switch (due.kind) {
        case Status: {
            c.refresh->RefreshStatus();
            auto t1 = Clock::now();
            out.ms[StatusWrite].push_back(Ms(t0, t1));
            const auto statuses = c.refresh->ReadFreshStatuses();
            out.ms[StatusRead].push_back(Ms(t1, Clock::now()));
            if (!statuses || !statuses->Own)
                ++out.failures[StatusRead]; // at least its own report must be there
            else
                out.freshRows += statuses->ByTelIn.size() + statuses->ById.size();
            break;
        }
        case Dir: {
            c.refresh->LoadFromSQL(rows, true);
            const QString ring = c.refresh->GetOption(5);
            out.ms[DirectoryCheck].push_back(Ms(t0, Clock::now()));
            if (rows.StorageCount() > 0) {
                ++out.reloads;
                rows.EmptyTable();
            }
            if (ring.isEmpty())
                ++out.failures[DirectoryCheck];
            break;
        }
        case Call:
            try {
                c.window->AddRingRequest(c.calls);
            } catch (const std::exception&) {
                ++out.failures[CallRequest];
            }
            out.ms[CallRequest].push_back(Ms(t0, Clock::now()));
            break;
        }
        queue.push({due.at + period(due.kind), due.client, due.kind});
    }
}

void Scan(const Setup& s, Gate& gate, Samples& out)
{
    auto admin = Connect(s, u"999"_s);
    gate.Pass();
    const Clock::time_point start = gate.start, end = gate.end;
    for (auto due = start + std::chrono::milliseconds(500); due < end; due += std::chrono::seconds(1)) {
        std::this_thread::sleep_until(due);
        const auto t0 = Clock::now();
        out.lateMs.push_back(Ms(due, t0));
        try {
            admin->ScanRing();
        } catch (const std::exception&) {
            ++out.failures[JournalScan];
        }
        out.ms[JournalScan].push_back(Ms(t0, Clock::now()));
    }
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int clientCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const int people = argc > 3 ? std::atoi(argv[3]) : 100000;
    const int threadCount = std::max(1, std::min(clientCount, argc > 4 ? std::atoi(argv[4]) : 16));
    // Internal numbers are unique among the first 90 000 people.
    if (clientCount < 1 || clientCount > 90000 || seconds < 1 || people < clientCount) {
        std::fprintf(stderr, "usage: workstations_bench [clients 1..90000] [seconds] [people >= clients] [threads]\n");
        return 2;
    }
    // Two sockets a client.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    Setup s;
    s.server = qEnvironmentVariable("VELM_DB_HOST") + u':' + qEnvironmentVariable("VELM_DB_PORT");
    s.password = u"bench"_s;
    QTemporaryDir callDir;
    s.callDirectory = callDir.path();
    QDir().mkpath(QDir(callDir.path()).filePath(u"IN"_s));

    TAppData root(TAppData::Variant::Admin);
    root.DefaultDbPassword = s.password;
    root.DoMySQLConnect(u"root"_s, qEnvironmentVariable("VELM_DB_ROOT_PASSWORD"), s.server);
    const int maxConnections = root.GetMySQLQ1(u"SELECT @@max_connections"_s).toInt();
    if (maxConnections < 2 * clientCount + 10) {
        std::fprintf(stderr, "the server admits %d connections, %d wanted: start it with "
                             "VELM_DB_MAX_CONNECTIONS=%d\n",
                     maxConnections, 2 * clientCount + 10, 2 * clientCount + 200);
        return 2;
    }
    const qint64 serverPid = [&] {
        QFile f(root.GetMySQLQ1(u"SELECT @@pid_file"_s));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : -1;
    }();

    // The directory, and a journal of years of handled requests (handed over, cancelled,
    // given up) with none waiting.
    QElapsedTimer t;
    t.start();
    root.Exec(u"DROP DATABASE IF EXISTS VELM_V2"_s);
    root.CreateVELM();
    {
        const QList<DemoPerson> persons = DemoDirectory::Generate(people);
        DemoDirectory::Store(root, persons);
        for (int i = 0; i < clientCount; ++i)
            s.numbers << persons[i].tel_in;
    }
    root.Exec(u"INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, DATEOP, ST) "
              "SELECT 10000 + seq % 90000, 10000 + seq * 7 % 90000, NOW() - INTERVAL seq MINUTE, 1 + seq % 3 "
              "FROM VELM_V2.seq_1_to_200000"_s);
    root.GetOption(5, u"1"_s);
    root.Exec(u"ANALYZE TABLE VELM_V2.VELM_BOOK, VELM_V2.VELM_JOURNAL"_s);
    s.lastBookChange = root.GetMySQLQ1(u"SELECT DATE_FORMAT(MAX(DATEOP), '%Y-%m-%d %H:%i:%s') FROM VELM_V2.VELM_BOOK"_s);
    s.lastBookId = root.GetMySQLQ1(u"SELECT MAX(ID) FROM VELM_V2.VELM_BOOK"_s).toInt();
    std::printf("%d people and 200000 journal rows stored in %.1f s\n", people, t.elapsed() / 1000.0);

    TAppData probe(TAppData::Variant::Client);
    probe.DoMySQLConnect(u"root"_s, qEnvironmentVariable("VELM_DB_ROOT_PASSWORD"), s.server);
    Explain(probe, "fresh-status read", TAppData::FreshStatusStatement(), {s.statusPeriod});
    Explain(probe, "journal scan", TAppData::WaitingRingStatement(), {});

    std::vector<std::vector<int>> shares(threadCount);
    for (int i = 0; i < clientCount; ++i)
        shares[i % threadCount].push_back(i);
    std::vector<Samples> samples(threadCount + 1);
    Gate gate;
    std::vector<std::thread> threads;
    t.start();
    for (int k = 0; k < threadCount; ++k)
        threads.emplace_back([&, k] { Serve(s, shares[k], gate, samples[k], quint32(k + 1)); });
    threads.emplace_back([&] { Scan(s, gate, samples[threadCount]); });
    while (gate.ready < threadCount + 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::printf("%d clients connected (%d connections) in %.1f s; running %d s on %d threads, load average %s\n",
                clientCount, 2 * clientCount + 1, t.elapsed() / 1000.0, seconds, threadCount,
                qPrintable(LoadAverage()));
    std::fflush(stdout);

    const long long serverBefore = ProcessTicks(serverPid);
    const long long selfBefore = ProcessTicks(getpid());
    gate.start = Clock::now();
    gate.end = gate.start + std::chrono::seconds(seconds);
    gate.open.store(true, std::memory_order_release);
    for (auto& th : threads)
        th.join();
    const double wall = Ms(gate.start, Clock::now()) / 1000.0;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const double serverCpu = (ProcessTicks(serverPid) - serverBefore) / tick;
    const double selfCpu = (ProcessTicks(getpid()) - selfBefore) / tick;

    Samples all;
    for (const Samples& one : samples)
        all.Add(one);
    bool met = true;
    std::printf("%-18s %8s %8s %9s %9s %9s\n", "operation", "count", "failed", "p50 ms", "p99 ms", "max ms");
    for (int o = 0; o < OpCount; ++o) {
        std::vector<double>& v = all.ms[o];
        const double p99 = Percentile(v, 0.99);
        met = met && p99 < kGoalMs && all.failures[o] == 0;
        std::printf("%-18s %8zu %8d %9.2f %9.2f %9.2f\n", kOpNames[o], v.size(), all.failures[o],
                    Percentile(v, 0.5), p99, v.empty() ? 0.0 : v.back());
    }
    std::printf("work started late: p50 %.2f ms, p99 %.2f ms (the generator keeping up)\n",
                Percentile(all.lateMs, 0.5), Percentile(all.lateMs, 0.99));
    if (!all.ms[StatusRead].empty())
        std::printf("a fresh-status read returns %lld statuses on average\n",
                    all.freshRows / qsizetype(all.ms[StatusRead].size()));
    if (all.reloads)
        std::printf("directory checks that reloaded: %d\n", all.reloads);
    std::printf("server CPU %.1f s over %.1f s (%.0f%% of one core); generator CPU %.1f s; load average %s\n",
                serverCpu, wall, 100 * serverCpu / wall, selfCpu, qPrintable(LoadAverage()));
    Explain(probe, "journal scan after the run", TAppData::WaitingRingStatement(), {});
    std::printf("every p99 under %.0f ms: %s\n", kGoalMs, met ? "yes" : "NO");
    return 0;
}
