// The numbered options shared by every workstation (VELM_OPTIONS).

#include "TAppData.h"

#include "DbError.h"

#include <QSqlError>
#include <QSqlQuery>

QString TAppData::ReadOption(int num)
{
    QSqlQuery row = Select(
        QStringLiteral("SELECT NAME FROM ") + kOptions + QStringLiteral(" WHERE NUM = ?"), {num});
    const QString value = row.next() ? row.value(0).toString() : QString();
    if (row.lastError().isValid())
        throw DbError::From(row.lastError());
    return value;
}

QString TAppData::GetOption(int num, const QString& value)
{
    // Reads go through MySQLQ1, so that a caller can read options while it walks MySQLQ.
    if (value.isEmpty())
        return GetMySQLQ1(QStringLiteral("SELECT NAME FROM ") + kOptions +
                              QStringLiteral(" WHERE NUM = ?"),
                          {num});

    // A failed count is not "0": the update then runs and reports why the table is unusable.
    const QString count = GetMySQLQ1(QStringLiteral("SELECT COUNT(*) FROM ") + kOptions +
                                         QStringLiteral(" WHERE NUM = ?"),
                                     {num});
    if (count == QLatin1String("0"))
        Exec(QStringLiteral("INSERT INTO ") + kOptions +
                 QStringLiteral(" (NUM, NAME, DATEOP) VALUES (?, ?, NOW())"),
             {num, value});
    else
        Exec(QStringLiteral("UPDATE ") + kOptions +
                 QStringLiteral(" SET NAME = ?, DATEOP = NOW() WHERE NUM = ?"),
             {value, num});
    return {};
}
