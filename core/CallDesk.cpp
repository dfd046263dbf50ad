#include "CallDesk.h"

#include "DbError.h"
#include "TAppData.h"

#include <QSqlError>
#include <QSqlQuery>

QList<CallDesk::Row> CallDesk::Read(TAppData& app, int limit)
{
    // A person's name is looked up by the number exactly as stored, through the directory's
    // index on TEL_IN, as the login found the caller's number; of two people sharing a number
    // the login names the same one (MAX). An empty number names nobody: people without a
    // number are not the caller.
    const auto nameOf = [](const char* column) -> QString {
        return QStringLiteral("(SELECT MAX(B.NAME) FROM ") + TAppData::kBook +
               QStringLiteral(" B WHERE B.TEL_IN = J.") + QLatin1String(column) +
               QStringLiteral(" AND J.") + QLatin1String(column) + QStringLiteral(" <> '')");
    };
    QSqlQuery rows = app.Select(
        QStringLiteral("SELECT J.ID, DATE_FORMAT(J.DATEOP, '%Y-%m-%d %H:%i:%s'), J.TEL_1, ") +
            nameOf("TEL_1") + QStringLiteral(", J.TEL_2, ") + nameOf("TEL_2") +
            QStringLiteral(", J.ST FROM ") + TAppData::kJournal +
            QStringLiteral(" J ORDER BY J.ID DESC LIMIT ?"),
        {limit});
    QList<Row> result;
    while (rows.next()) {
        auto text = [&rows](int c) {
            return rows.value(c).isNull() ? QString() : rows.value(c).toString();
        };
        const QVariant st = rows.value(6);
        result.append({rows.value(0).toInt(), text(1), text(2), text(3), text(4), text(5),
                       st.isNull() ? QVariant() : QVariant(st.toInt())});
    }
    if (rows.lastError().isValid())
        throw DbError::From(rows.lastError());
    return result;
}

QString CallDesk::StateName(const QVariant& state)
{
    if (state.isNull())
        return QString();
    switch (state.toInt()) {
    case 0:
        return QStringLiteral("ожидает");
    case 1:
        return QStringLiteral("выполнен");
    case 2:
        return QStringLiteral("отменен");
    case 3:
        return QStringLiteral("ошибка");
    default:
        return state.toString();
    }
}
