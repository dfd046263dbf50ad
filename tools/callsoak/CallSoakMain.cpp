// One caller for scripts/soak-calls.sh: asks for calls one after another for a while, through
// the data module's own call operations and with the call dialog's timing and decisions, and
// writes one line a request: what became of it and what the dialog would have told the user.
// The dialog itself is a thin window over the same three steps (the request, the wait, the
// withdrawal), so driving them directly keeps the soak free of a display and of clicks,
// while the exchange on the other side is the real program.
//
//   velm-call-soak --server HOST:PORT --password-file FILE --caller NUMBER --callee NUMBER
//                  --seconds N --log FILE [--cancel-percent P]
//
// Each request calls the callee's number followed by a five-digit sequence number, so that
// the stand-in call module's OUT/calls.log names every request it dialled. A log line holds,
// separated by tabs: the number called, the journal row's ID (0 when none was written), the
// user's action ("wait" or "cancel"), the state the row ended with as the caller learnt it,
// and what the user was told: "placed" (nothing said: the call goes through), "not placed"
// (the give-up message), "cancel too late" (the call went through although cancelled, and
// that is said), "cancelled" (as asked: nothing said), "error: TEXT" (an error box, no request
// written) or "unknown: TEXT" (written, then the server lost: the outcome is said unknown).
//
// With --presence-log FILE the caller's desk also keeps its presence, on a connection and
// thread of their own as the client's status timer does: every status period it reports its
// own status by its internal number and reads who is present, writing one line a read: the
// time (milliseconds since the epoch), whether the callee is shown present, whether the caller
// itself is, or "-" for both when the read failed (the server away).

#include "DbError.h"
#include "TAppData.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

void KeepPresence(TAppData::TTwin settings, const QString& callee, const QString& logPath,
                  const std::atomic<bool>& stop)
{
    std::unique_ptr<TAppData> desk = TAppData::Twin(settings);
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // A fixed rate, as the client's status timer keeps, not a pause after each round.
    QElapsedTimer clock;
    clock.start();
    for (qint64 round = 1; !stop; ++round) {
        desk->RefreshStatus();
        const std::optional<TFreshStatuses> read = desk->ReadFreshStatuses();
        QString line = QString::number(QDateTime::currentMSecsSinceEpoch()) + u'\t';
        if (read)
            line += QString::number(read->ByTelIn.value(callee) != 0) + u'\t' +
                    QString::number(read->ByTelIn.value(settings.UserTelIn) != 0);
        else
            line += u"-\t-"_s;
        log.write((line + u'\n').toUtf8());
        log.flush();
        while (!stop && clock.elapsed() < round * settings.StatusPeriod * 1000)
            QThread::msleep(50);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption server(u"server"_s, u"host:port of the server"_s, u"server"_s);
    const QCommandLineOption passwordFile(u"password-file"_s,
                                          u"file holding the directory account's password"_s,
                                          u"file"_s);
    const QCommandLineOption caller(u"caller"_s, u"the caller's internal number"_s, u"number"_s);
    const QCommandLineOption callee(u"callee"_s, u"the number called"_s, u"number"_s);
    const QCommandLineOption seconds(u"seconds"_s, u"how long to go on calling"_s, u"n"_s);
    const QCommandLineOption log(u"log"_s, u"where the requests are written down"_s, u"file"_s);
    const QCommandLineOption cancel(u"cancel-percent"_s, u"share of requests cancelled"_s,
                                    u"p"_s, u"25"_s);
    const QCommandLineOption presenceLog(u"presence-log"_s,
                                         u"where the desk's presence reads are written down"_s,
                                         u"file"_s);
    parser.addOptions({server, passwordFile, caller, callee, seconds, log, cancel, presenceLog});
    parser.process(app);

    QFile pw(parser.value(passwordFile));
    if (!pw.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(pw.fileName()));
        return 2;
    }
    QFile out(parser.value(log));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
        return 2;
    }

    TAppData data(TAppData::Variant::Client);
    data.DoMySQLConnect(TAppData::kDatabase, QString::fromUtf8(pw.readAll().trimmed()),
                        parser.value(server));
    data.UserTelIn = parser.value(caller);
    data.IdentKind = 2; // identified by the internal number, as a client logged in by name
    std::atomic<bool> stopPresence = false;
    std::thread presence;
    if (parser.isSet(presenceLog))
        presence = std::thread(KeepPresence, data.TwinSettings(), parser.value(callee),
                               parser.value(presenceLog), std::cref(stopPresence));
    const int cancelPercent = parser.value(cancel).toInt();
    QRandomGenerator* random = QRandomGenerator::global();

    QElapsedTimer clock;
    clock.start();
    const qint64 end = parser.value(seconds).toLongLong() * 1000;
    for (int seq = 1; clock.elapsed() < end; ++seq) {
        const QString number = parser.value(callee) + QString::number(seq).rightJustified(5, u'0');
        const bool cancelling = int(random->bounded(100)) < cancelPercent;
        int id = 0;
        QString state = u"-"_s;
        QString told;
        try {
            id = data.AddRingRequest(number);
            // The dialog's course: the whole wait, or the cancel button some time into it.
            QThread::msleep(cancelling ? random->bounded(TAppData::kRingWaitMs)
                                       : TAppData::kRingWaitMs);
            const int st = data.WithdrawRing(id, cancelling ? 2 : 3);
            state = QString::number(st);
            const bool placed = st == 1;
            if (cancelling)
                told = placed ? u"cancel too late"_s : u"cancelled"_s;
            else
                told = placed ? u"placed"_s : u"not placed"_s;
        } catch (const DbError& e) {
            // A request written and then not learnt about: the window says its outcome is
            // unknown (the exchange may have taken it before the server went away).
            told = (id > 0 ? u"unknown: "_s : u"error: "_s) +
                   QString(e.Text()).replace(u'\t', u' ').replace(u'\n', u' ');
            // As the window does after a failed cancel: the request is given up all the same.
            if (id > 0) {
                try {
                    state = QString::number(data.WithdrawRing(id, 3));
                } catch (const DbError&) {
                }
            }
        }
        const QString line = number + u'\t' + QString::number(id) + u'\t' +
                             (cancelling ? u"cancel"_s : u"wait"_s) + u'\t' + state + u'\t' +
                             told + u'\n';
        out.write(line.toUtf8());
        out.flush();
        QThread::msleep(200 + random->bounded(1300)); // the user looks for the next person
    }
    stopPresence = true;
    if (presence.joinable())
        presence.join();
    return 0;
}
