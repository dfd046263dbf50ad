#include "RingJournal.h"

#include "DbError.h"
#include "TAppData.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadPool>

namespace {
struct Source
{
    TAppData::TTwin Twin;
    QString Caller;
};

RingJournal::Answer ReadOn(const Source& source, const QString& from, const QString& to)
{
    RingJournal::Answer answer;
    // Made, used and ended on this thread: a connection belongs to the thread that made it.
    const std::unique_ptr<TAppData> made = TAppData::Twin(source.Twin);
    TAppData& app = *made;
    try {
        // A range on DATEOP: whole days, the second one included.
        QSqlQuery rows = app.Select(
            QStringLiteral("SELECT TEL_2, DATE_FORMAT(DATEOP, '%Y-%m-%d %H:%i:%s'), ST FROM ") +
                TAppData::kJournal +
                QStringLiteral(" WHERE TEL_1 = ? AND DATEOP >= ? AND DATEOP < ? + INTERVAL 1 DAY"
                               " ORDER BY DATEOP DESC, ID DESC"),
            {source.Caller, from, to});
        while (rows.next()) {
            auto text = [&rows](int c) {
                const QString v = rows.value(c).toString();
                return v.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ? QString() : v;
            };
            const QVariant st = rows.value(2);
            answer.Rows.append({text(0), text(1), st.isNull() ? QVariant() : QVariant(st.toInt())});
        }
        if (rows.lastError().isValid())
            throw DbError::From(rows.lastError());
    } catch (const DbError& e) {
        answer.Lost = TAppData::IsServerLost(e.Code()) || !app.IsConnected();
        answer.Error = answer.Lost ? TAppData::kServerLostText : e.Text();
    }
    return answer;
}
} // namespace

void RingJournal::Read(const TAppData& source, const QString& from, const QString& to,
                       QObject* context, std::function<void(const Answer&)> done)
{
    if (source.ReconnectHeld()) {
        done({{}, TAppData::kServerLostText, true});
        return;
    }
    // Made like the window's connection as it was made: server, account, TLS files.
    Source s{source.TwinSettings(), source.CallerNumber()};
    // The guard is read only on context's thread; the answer travels there through the
    // application object, which outlives every window.
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([s, from, to, guard, done = std::move(done)] {
        const Answer answer = ReadOn(s, from, to);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [guard, done, answer] {
                if (guard)
                    done(answer);
            },
            Qt::QueuedConnection);
    });
}
