// From the login's OK to a searchable grid, with the directory this desk kept: the main window
// is made, the local copy of the generated directory shown in it (the administrator's option
// read from the server, the file mapped and checked, the rows, departments and search texts
// installed) and the window painted; then the first keystroke's filter and repaint, which
// must find the search texts ready. Also what writing the copy costs (the refresher's thread
// does that after a load) and its size.
//
//   start_bench [people]   (environment: VELM_DB_HOST, VELM_DB_PORT, VELM_DB_ROOT_PASSWORD)

#include "BenchSupport.h"
#include "DemoDirectory.h"
#include "Directory.h"
#include "FormMain.h"
#include "LocalCopy.h"
#include "NvDBGrid.h"
#include "ProcessMemory.h"
#include "SettingsStore.h"
#include "TAppData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int people = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString server = qEnvironmentVariable("VELM_DB_HOST") + u':' + qEnvironmentVariable("VELM_DB_PORT");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"directory.copy"_s);

    // The window's connection answers the option as a logged-in client's would.
    TAppData root(TAppData::Variant::Admin);
    root.DefaultDbPassword = u"bench"_s;
    root.DoMySQLConnect(u"root"_s, qEnvironmentVariable("VELM_DB_ROOT_PASSWORD"), server);
    root.Exec(u"DROP DATABASE IF EXISTS VELM_V2"_s);
    root.CreateVELM();
    TAppData data(TAppData::Variant::Client);
    data.DoMySQLConnect(u"root"_s, qEnvironmentVariable("VELM_DB_ROOT_PASSWORD"), server);
    data.OpenConnection();

    QElapsedTimer t;
    {
        // The rows as a load leaves them (texts that repeat shared), from a stored directory.
        DemoDirectory::Store(root, DemoDirectory::Generate(people));
        TMemData rows;
        rows.SetFields(Directory::Fields());
        data.LoadFromSQL(rows, false);
        const LocalCopy::TInfo info{LocalCopy::ServerOf(data.Connection()), u"user1"_s, {}, {}, 1, 0,
                                    data.LastBookChange, data.LastBookId, QDateTime::currentDateTimeUtc()};
        std::vector<double> encode, write;
        for (int i = 0; i < 5; ++i) {
            t.start();
            const QByteArray copy = LocalCopy::Encode(rows, info);
            encode.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            LocalCopy::WriteEncoded(path, copy);
            write.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("writing the copy of %d people: encoding median %.1f ms, writing (flushed) "
                    "median %.1f ms, %.1f MB\n",
                    people, Median(encode), Median(write), QFileInfo(path).size() / 1048576.0);
    }

    // Its parts: the file read into rows, and the search texts built over them.
    {
        std::vector<double> read, index;
        for (int i = 0; i < 7; ++i) {
            TMemData rows;
            rows.SetFields(Directory::Fields());
            LocalCopy::TInfo info;
            t.start();
            LocalCopy::Read(path, info, &rows, LocalCopy::ServerOf(data.Connection()));
            read.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            TQuickFilter::BuildIndex(rows);
            index.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("parts: reading the copy into rows median %.1f ms, building the search texts "
                    "median %.1f ms\n", Median(read), Median(index));
    }

    ProcessMemory::ResetPeak();
    QTemporaryDir settingsDir;
    std::vector<double> start, cpu, key;
    for (int i = 0; i < 7; ++i) {
        SettingsStore settings(settingsDir.filePath(u"settings.ini"_s));
        timespec c0{}, c1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
        t.start();
        TFormMain window(data, settings);
        window.SetLocalCopyPath(path);
        window.resize(900, 700);
        const bool shown = window.ShowLocalCopy();
        window.show();
        window.GridTel()->viewport()->repaint();
        QApplication::processEvents();
        start.push_back(t.nsecsElapsed() / 1e6);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
        cpu.push_back((c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6);
        if (!shown || window.MemTel().RecordCount() != people) {
            std::printf("the copy was not shown\n");
            return 1;
        }
        // The first keystroke: the search texts are there already.
        t.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"с"_s);
        QApplication::sendEvent(window.EditFind(), &press);
        window.GridTel()->viewport()->repaint();
        key.push_back(t.nsecsElapsed() / 1e6);
        if (i == 6)
            ProcessMemory::Print("of the window with the copy shown");
    }
    std::printf("login OK to a searchable grid of %d people from the copy: median %.1f ms "
                "(max %.1f, process CPU %.1f ms); the first keystroke then %.1f ms\n",
                people, Median(start), *std::max_element(start.begin(), start.end()), Median(cpu),
                Median(key));
    return 0;
}
