// Presence status: each client writes its own rows at a fixed period and reads every report
// that is still fresh by the server's clock.

#include "DbError.h"
#include "TAppData.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
const QString kByTelIn = QStringLiteral("TEL_IN = ?");
const QString kById = QStringLiteral("ID = ?");
} // namespace

QString TAppData::OwnStatusKey() const
{
    // No identification (started with parameters, or as the administration program): no row.
    if (IdentKind == 1)
        return LoginName;
    if (IdentKind == 2 && !UserTelIn.isEmpty())
        return UserTelIn;
    if (IdentKind == 2 && UserBookId != 0)
        return u'#' + QString::number(UserBookId);
    return {};
}

void TAppData::RefreshStatus()
{
    const QString key = OwnStatusKey();
    if (key.isEmpty())
        return;
    const bool byId = key.startsWith(u'#');
    const QString update = QStringLiteral("UPDATE ") + kBook +
                           QStringLiteral(" SET ST = ?, DATEOP1 = NOW() WHERE ") +
                           (byId ? kById : kByTelIn);
    try {
        if (!byId) {
            Exec(update, {OwnStatus, key});
            return;
        }
        // A save gives every row a new id: the account's row is then the one of its name.
        // (No row changed can also mean the report of this same second was written already;
        // the row found again is then the same one.)
        if (Select(update, {OwnStatus, UserBookId}).numRowsAffected() > 0)
            return;
        const int id = GetMySQLQ1(QStringLiteral("SELECT MIN(ID) FROM ") + kBook +
                                      QStringLiteral(" WHERE NAME = ?"),
                                  {UserFullName})
                           .toInt();
        if (id == 0 || id == UserBookId)
            return;
        UserBookId = id;
        Exec(update, {OwnStatus, UserBookId});
    } catch (const DbError&) {
        // Background work: the next period tries again.
    }
}

QString TAppData::FreshStatusStatement()
{
    // A range on DATEOP1 itself, so that the server walks the BK_DT1 index instead of every
    // row, and only columns that index holds (with the key ID), so that no row is visited;
    // NOW() is one value for the whole statement, so both ends are the same instant.
    return QStringLiteral("SELECT ID, TEL_IN, ST, UNIX_TIMESTAMP(DATEOP1), UNIX_TIMESTAMP(NOW()) "
                          "FROM ") + kBook +
           QStringLiteral(" WHERE DATEOP1 BETWEEN NOW() - INTERVAL ? SECOND AND NOW()");
}

std::optional<TOwnReport> TAppData::FreshOwnReport()
{
    const QString key = OwnStatusKey();
    if (key.isEmpty())
        return std::nullopt;
    const bool byId = key.startsWith(u'#');
    try {
        QSqlQuery rows = Select(FreshStatusStatement() + QStringLiteral(" AND ") +
                                    (byId ? kById : kByTelIn) +
                                    QStringLiteral(" ORDER BY DATEOP1 DESC LIMIT 1"),
                                {StatusPeriod, byId ? QVariant(UserBookId) : QVariant(key)});
        if (rows.next())
            return TOwnReport{key, rows.value(3).toLongLong(), rows.value(2).toInt()};
    } catch (const DbError&) {
        // Unknown is no one elsewhere: the check only warns.
    }
    return std::nullopt;
}

std::optional<TFreshStatuses> TAppData::ReadFreshStatuses(int periods)
{
    try {
        QSqlQuery rows = Select(FreshStatusStatement(), {StatusPeriod * periods});
        const QString own = OwnStatusKey();
        const bool ownById = own.startsWith(u'#');
        TFreshStatuses statuses;
        while (rows.next()) {
            const int id = rows.value(0).toInt();
            const QString telIn = rows.value(1).toString();
            const int st = rows.value(2).toInt();
            const qint64 stamp = rows.value(3).toLongLong();
            statuses.ServerNow = rows.value(4).toLongLong();
            if (telIn.isEmpty()) {
                statuses.ById.insert(id, st);
                statuses.StampById.insert(id, stamp);
            } else {
                // Rows of one number are written together; a save that carried an older
                // report over beside them does not outweigh the newest.
                auto seen = statuses.StampByTelIn.find(telIn);
                if (seen == statuses.StampByTelIn.end() || *seen < stamp) {
                    statuses.ByTelIn.insert(telIn, st);
                    statuses.StampByTelIn.insert(telIn, stamp);
                }
            }
            const bool mine = !own.isEmpty() && (ownById ? id == UserBookId : telIn == own);
            if (mine && (!statuses.Own || statuses.Own->Stamp < stamp))
                statuses.Own = TOwnReport{own, stamp, st};
        }
        if (rows.lastError().isValid())
            return std::nullopt; // a half-read answer would blank the others' statuses
        return statuses;
    } catch (const DbError&) {
        return std::nullopt;
    }
}
