/*
 * Sends a batch of rows by handing the client library whole columns of text for one prepared
 * INSERT. The constructor borrows the raw connection handle from the Qt driver, Prepare checks
 * that the server can execute in bulk and prepares the statement, and Execute then runs once per
 * batch. Execute refills the same vectors each time, and the bound arrays point into them, so they
 * must not change until the execution returns. A false result sends the caller to its ordinary
 * way, while an error is raised as DbError.
 */
#include "BulkInsert.h"

#include "DbError.h"

#include <QSqlDriver>
#include <QVariant>

#include <errmsg.h>
#include <mysql.h>

#include <vector>

namespace {
// UTF-16 to UTF-8, appended; an unpaired surrogate becomes U+FFFD, as QString::toUtf8 does.
void AppendUtf8(std::vector<char>& out, QStringView text)
{
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        // A high surrogate followed by a low one makes one character: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600. The test of p against end keeps a high surrogate at the
        // end of the text from reading past it.
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
            else
                c = 0xFFFD;
        }
        // Each branch writes all bytes but the last, which the shared line below adds: U+0416
        // gives D0 here and 96 there.
        if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        }
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}
} // namespace

struct TBulkInsert::Private
{
    MYSQL* mysql = nullptr;
    MYSQL_STMT* stmt = nullptr;
    int columns = 0;
    std::vector<char> bytes;             // every text of the batch, one after another
    std::vector<size_t> offsets;         // per column, per row: where its text starts
    std::vector<unsigned long> lengths;  // per column, per row
    std::vector<char*> pointers;         // per column, per row

    DbError Error() const
    {
        return DbError(QString::fromUtf8(mysql_stmt_error(stmt)),
                       QString::number(mysql_stmt_errno(stmt)));
    }
};

TBulkInsert::TBulkInsert(const QSqlDatabase& db) : d(std::make_unique<Private>())
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the type after the struct the client library declares it with.
    if (handle.isValid() &&
        (qstrcmp(handle.typeName(), "MYSQL*") == 0 || qstrcmp(handle.typeName(), "st_mysql*") == 0))
        d->mysql = *static_cast<MYSQL* const*>(handle.constData());
}

TBulkInsert::~TBulkInsert()
{
    if (d->stmt)
        mysql_stmt_close(d->stmt);
}

bool TBulkInsert::Prepare(const QString& sql, int columns)
{
    if (!d->mysql)
        return false;
    d->stmt = mysql_stmt_init(d->mysql);
    if (!d->stmt)
        throw DbError(QString::fromUtf8(mysql_error(d->mysql)));
    // Array binding needs a server that executes in bulk (MariaDB 10.2 and later).
    unsigned long server = 0, extended = 0;
    // The extended capabilities come as the upper 32 bits of the flags, hence the shift of the
    // constant. MariaDB servers leave CLIENT_MYSQL clear.
    if (mariadb_get_infov(d->mysql, MARIADB_CONNECTION_SERVER_CAPABILITIES, &server) ||
        mariadb_get_infov(d->mysql, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &extended) ||
        (server & CLIENT_MYSQL) || !(extended & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)))
        return false;
    const QByteArray text = sql.toUtf8();
    if (mysql_stmt_prepare(d->stmt, text.constData(), text.size()))
        throw d->Error();
    d->columns = columns;
    return true;
}

bool TBulkInsert::Execute(int first, int count, const Value& value)
{
    const int columns = d->columns;
    const size_t cells = size_t(columns) * size_t(count);
    d->bytes.clear();
    d->offsets.resize(cells);
    d->lengths.resize(cells);
    d->pointers.resize(cells);
    // Column-wise: the values of one column lie together.
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < count; ++r) {
            // With 2 columns and 3 rows, column 1 of row 2 is cell 1 * 3 + 2 = 5.
            const size_t cell = size_t(c) * size_t(count) + size_t(r);
            d->offsets[cell] = d->bytes.size();
            AppendUtf8(d->bytes, value(first + r, c));
            d->lengths[cell] = static_cast<unsigned long>(d->bytes.size() - d->offsets[cell]);
        }
    d->bytes.push_back('\0'); // a valid address also after the last, empty text
    // Pointers are taken only now, because appending to bytes may move its storage; until then
    // offsets stand in for them.
    for (size_t cell = 0; cell < cells; ++cell)
        d->pointers[cell] = d->bytes.data() + d->offsets[cell];

    std::vector<MYSQL_BIND> binds(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        MYSQL_BIND& b = binds[size_t(c)];
        b = MYSQL_BIND{};
        b.buffer_type = MYSQL_TYPE_STRING;
        // Each column gets its own stretch of count pointers and count lengths. No NULL indicators
        // are set, so an empty text goes as an empty string.
        b.buffer = d->pointers.data() + size_t(c) * size_t(count);
        b.length = d->lengths.data() + size_t(c) * size_t(count);
    }
    unsigned int size = static_cast<unsigned int>(count);
    if (mysql_stmt_attr_set(d->stmt, STMT_ATTR_ARRAY_SIZE, &size) ||
        mysql_stmt_bind_param(d->stmt, binds.data()))
        throw d->Error();
    if (mysql_stmt_execute(d->stmt)) {
        if (mysql_stmt_errno(d->stmt) == CR_FUNCTION_NOT_SUPPORTED)
            return false;
        throw d->Error();
    }
    return true;
}
