// The in-memory directory: loading it from VELM_BOOK and keeping it fresh.

#include "DbError.h"
#include "MemData.h"
#include "TAppData.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {
const QStringList kColumns = {
    QStringLiteral("ID"),    QStringLiteral("TITLE"), QStringLiteral("NAME"),
    QStringLiteral("DEPT1"), QStringLiteral("DEPT2"), QStringLiteral("DEPT3"),
    QStringLiteral("ADDRESS"), QStringLiteral("EMAIL"), QStringLiteral("ROOM"),
    QStringLiteral("TEL_M"), QStringLiteral("TEL_G"), QStringLiteral("TEL_IN"),
    QStringLiteral("ADMIN")};

const qsizetype kDept2Column = kColumns.indexOf(QStringLiteral("DEPT2"));

// A NULL column, and a value reading "null" in any case, are shown empty.
QString Text(const QVariant& value)
{
    QString text = value.toString();
    if (text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        text.clear();
    return text;
}

QDateTime Stamp(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
} // namespace

void TAppData::LoadFromSQL(TMemData& target, bool refreshOnly,
                           const std::function<void(const QString&)>& onDept)
{
    // One query decides whether anything changed; an unreadable value (no database, empty
    // table, lost connection) ends a refresh.
    const QString newest = GetMySQLQ1(QStringLiteral("SELECT DATE_FORMAT(MAX(DATEOP), "
                                                     "'%Y-%m-%d %H:%i:%s') AS DT FROM ") +
                                      kBook);
    if (refreshOnly && (newest.isEmpty() || (!LastBookChange.isEmpty() &&
                                             Stamp(LastBookChange) >= Stamp(newest))))
        return;

    QSqlQuery query;
    try {
        query = Select(QStringLiteral("SELECT ") + kColumns.join(QStringLiteral(", ")) +
                       QStringLiteral(" FROM ") + kBook);
    } catch (const DbError&) {
        return; // the directory keeps what it had
    }
    if (!query.next())
        return;

    QList<int> fieldOf;
    for (const QString& column : kColumns)
        fieldOf.append(target.FieldIndex(column));

    target.DisableControls();
    target.EmptyTable();
    do {
        target.Append();
        for (int c = 0; c < fieldOf.size(); ++c) {
            if (fieldOf[c] < 0)
                continue;
            if (c == 0)
                target.SetValue(fieldOf[c], query.value(c).toInt());
            else
                target.SetValue(fieldOf[c], Text(query.value(c)));
        }
        target.Post();
        if (onDept) // from the row read: a filtered target may not show the posted row
            onDept(Text(query.value(int(kDept2Column))));
    } while (query.next());
    LastBookChange = newest;
    target.First();
    target.EnableControls();
}
