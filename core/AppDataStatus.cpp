// Presence status: each client writes its own rows at a fixed period and reads every report
// that is still fresh by the server's clock.

#include "DbError.h"
#include "TAppData.h"

#include <QSqlError>
#include <QSqlQuery>

void TAppData::RefreshStatus()
{
    QString where;
    QVariant key;
    if (IdentKind == 1) {
        where = QStringLiteral("TEL_IN = ?");
        key = LoginName;
    } else if (IdentKind == 2 && !UserTelIn.isEmpty()) {
        where = QStringLiteral("TEL_IN = ?");
        key = UserTelIn;
    } else if (IdentKind == 2 && UserBookId != 0) {
        where = QStringLiteral("ID = ?");
        key = UserBookId;
    } else {
        return;
    }
    // No identification (started with parameters, or as the administration program): no row.
    if (key.toString().isEmpty())
        return;
    try {
        Exec(QStringLiteral("UPDATE ") + kBook +
                 QStringLiteral(" SET ST = ?, DATEOP1 = NOW() WHERE ") + where,
             {OwnStatus, key});
    } catch (const DbError&) {
        // Background work: the next period tries again.
    }
}

QString TAppData::FreshStatusStatement()
{
    // A range on DATEOP1 itself, so that the server walks the BK_DT1 index instead of every
    // row; NOW() is one value for the whole statement, so both ends are the same instant.
    return QStringLiteral("SELECT ID, ST FROM ") + kBook +
           QStringLiteral(" WHERE DATEOP1 BETWEEN NOW() - INTERVAL ? SECOND AND NOW()");
}

bool TAppData::HasFreshStatus(int id)
{
    return !GetMySQLQ1(FreshStatusStatement() + QStringLiteral(" AND ID = ?"), {StatusPeriod, id})
                .isEmpty();
}

std::optional<QHash<int, int>> TAppData::ReadFreshStatuses()
{
    try {
        QSqlQuery rows = Select(FreshStatusStatement(), {StatusPeriod});
        QHash<int, int> statuses;
        while (rows.next())
            statuses.insert(rows.value(0).toInt(), rows.value(1).toInt());
        if (rows.lastError().isValid())
            return std::nullopt; // a half-read answer would blank the others' statuses
        return statuses;
    } catch (const DbError&) {
        return std::nullopt;
    }
}
