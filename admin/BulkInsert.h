#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

// Rows sent to the server through the MariaDB client library's array binding: one prepared
// single-row INSERT, executed for a whole batch of rows at once (the server's bulk
// execution). The values travel bound, as with any prepared statement, without the cost of
// one QVariant a value and without a statement text of thousands of placeholders.
class TBulkInsert
{
public:
    // The connection's own handle when its driver is the MariaDB/MySQL one; without one,
    // Prepare() says no and the caller takes its ordinary way.
    explicit TBulkInsert(const QSqlDatabase& db);
    ~TBulkInsert();
    TBulkInsert(const TBulkInsert&) = delete;
    TBulkInsert& operator=(const TBulkInsert&) = delete;

    // sql: an INSERT with `columns` placeholders. False (and nothing sent) when the connection
    // offers no array binding; raises DbError when the server refuses the statement.
    bool Prepare(const QString& sql, int columns);
    // Sends rows [first, first + count) in one execution; value(row, column) gives each text.
    // False when the server turned out to take no bulk execution (nothing was stored then);
    // raises DbError for any other error.
    using Value = std::function<QStringView(int row, int column)>;
    bool Execute(int first, int count, const Value& value);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
