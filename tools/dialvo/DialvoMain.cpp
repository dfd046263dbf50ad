// Stand-in for the call module that drives the telephone exchange, for the demo and the
// end-to-end tests. Started with the call directory as working directory, it takes every
// request file from "IN" (caller on line 1, number to call on line 2), notes the call in
// OUT/calls.log instead of dialling, and deletes the request. The stop request ends it.

#include "Cp1251.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
const QString kStopRequest = u"0__stop_dialvo"_s;

bool AppendToLog(const QDir& callDir, const QString& caller, const QString& called)
{
    QFile log(callDir.filePath(u"OUT/calls.log"_s));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QString line = QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s) +
                         u" dialled "_s + (called.isEmpty() ? u"-"_s : called) + u" for "_s +
                         (caller.isEmpty() ? u"-"_s : caller) + u'\n';
    const QByteArray bytes = line.toUtf8();
    return log.write(bytes) == bytes.size() && log.flush();
}

// Handles the requests now in "IN", oldest first. True when the stop request was among them.
bool HandleRequests(const QDir& callDir)
{
    const QDir in(callDir.filePath(u"IN"_s));
    bool stop = false;
    const QFileInfoList files =
        in.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    for (const QFileInfo& file : files) {
        if (file.fileName() == kStopRequest) {
            stop = true;
            continue;
        }
        // The client renames finished requests into "IN"; an empty file is no request.
        if (file.size() == 0)
            continue;
        QFile request(file.filePath());
        if (!request.open(QIODevice::ReadOnly))
            continue; // still held by someone: the next round takes it
        const QList<QByteArray> lines = request.readAll().split('\n');
        request.close();
        auto line = [&](int i) {
            return i < lines.size() ? Cp1251::Decode(lines[i]).trimmed() : QString();
        };
        if (!AppendToLog(callDir, line(0), line(1))) {
            std::fprintf(stderr, "DialvoW: cannot write OUT/calls.log\n");
            continue; // the request stays for the next round
        }
        QFile::remove(file.filePath());
    }
    if (stop)
        QFile::remove(in.filePath(kStopRequest));
    return stop;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QDir callDir = QDir::current();
    callDir.mkpath(u"OUT"_s);

    // Polling is enough for a stand-in and does not depend on change notifications, which
    // network folders do not always deliver.
    QTimer poll;
    poll.setInterval(200);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (HandleRequests(callDir))
            app.quit();
    });
    poll.start();
    return app.exec();
}
