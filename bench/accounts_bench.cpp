// Storing accounts from a credentials workbook through the administration panel: reading the
// workbook, hashing every password (argon2id, on all cores) and the upserts in one
// transaction. The panel's progress callback stands for the window's event loop, so the
// longest gap between two calls is the longest the window would go unanswered.
//
//   accounts_bench [accounts]   (default 1000)
//   environment: VELM_DB_HOST, VELM_DB_PORT, VELM_DB_ROOT_PASSWORD

#include "AdminPanel.h"
#include "MemData.h"
#include "Prompts.h"
#include "TAppData.h"
#include "XlsImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int accounts = argc > 1 ? std::atoi(argv[1]) : 1000;
    const QString server = qEnvironmentVariable("VELM_DB_HOST") + u':' + qEnvironmentVariable("VELM_DB_PORT");

    QTemporaryDir dir;
    const QString path = dir.filePath(u"accounts.csv"_s);
    QFile csv(path);
    if (!csv.open(QIODevice::WriteOnly))
        return 1;
    csv.write("АТС;ФИО;Логин;Пароль\n");
    for (int i = 0; i < accounts; ++i)
        csv.write(QString(u"%1;Сотрудник %2;user%2;pw-%3\n"_s).arg(1000 + i).arg(i).arg(i * 7919 % 100003).toUtf8());
    csv.close();

    TAppData root(TAppData::Variant::Admin);
    root.DefaultDbPassword = u"bench"_s;
    root.DoMySQLConnect(u"root"_s, qEnvironmentVariable("VELM_DB_ROOT_PASSWORD"), server);
    root.Exec(u"DROP DATABASE IF EXISTS VELM_V2"_s);
    root.CreateVELM();

    TMemData memTel, memDBTel, buffer;
    memTel.SetFields(XlsImport::AdminBookFields());
    buffer.SetFields(XlsImport::AccountFields());
    TAdminPanel panel(root, memTel, memDBTel, &buffer);
    QElapsedTimer sinceCall;
    qint64 longestGap = 0;
    int calls = 0;
    panel.Progress = [&](int, int) {
        if (sinceCall.isValid())
            longestGap = std::max(longestGap, sinceCall.elapsed());
        sinceCall.start();
        ++calls;
    };

    ConsolePrompts console; // the empty table asks nothing; the closing box goes to stderr
    QElapsedTimer t;
    t.start();
    sinceCall.start();
    panel.LoadFileXLSPSW(path);
    const double seconds = t.elapsed() / 1000.0;
    const int stored = root.GetMySQLQ(u"SELECT COUNT(*) AS CNT FROM "_s + TAppData::kUsers).toInt();
    std::printf("LoadFileXLSPSW of %d accounts: %.1f s on %u cores (%d stored); progress called "
                "%d times, longest gap %lld ms\n",
                accounts, seconds, std::thread::hardware_concurrency(), stored, calls, longestGap);
    return stored == accounts ? 0 : 1;
}
