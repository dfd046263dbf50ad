// The in-memory directory: loading it from VELM_BOOK and keeping it fresh.

#include "DbError.h"
#include "MemData.h"
#include "TAppData.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringDecoder>

#include <charconv>
#include <memory>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <mysql.h>

namespace {
const QStringList kColumns = {
    QStringLiteral("ID"),    QStringLiteral("TITLE"), QStringLiteral("NAME"),
    QStringLiteral("DEPT1"), QStringLiteral("DEPT2"), QStringLiteral("DEPT3"),
    QStringLiteral("ADDRESS"), QStringLiteral("EMAIL"), QStringLiteral("ROOM"),
    QStringLiteral("TEL_M"), QStringLiteral("TEL_G"), QStringLiteral("TEL_IN"),
    QStringLiteral("ADMIN")};

const qsizetype kDept2Column = kColumns.indexOf(QStringLiteral("DEPT2"));

// One text of the server's row, as the client library hands it over: UTF-8 bytes, no
// terminator needed. A NULL column, and a value reading "null" in any case, are empty.
bool IsEmptyText(const char* data, unsigned long size)
{
    return !data || size == 0 || (size == 4 && qstrnicmp(data, "null", 4) == 0);
}

// Texts decoded straight from the server's bytes into strings of exactly their own length:
// decoding UTF-8 the usual way reserves one character a byte, twice what a Cyrillic text
// needs, which a directory of half a million people would carry for as long as it lives.
class TextDecoder
{
public:
    QString Decode(const char* data, unsigned long size)
    {
        bool ascii = true;
        for (unsigned long i = 0; i < size && ascii; ++i)
            ascii = static_cast<unsigned char>(data[i]) < 0x80;
        if (ascii)
            return QString::fromLatin1(data, qsizetype(size));
        if (m_buffer.size() < qsizetype(size))
            m_buffer.resize(qsizetype(size));
        QChar* end = m_decoder.appendToBuffer(m_buffer.data(), QByteArrayView(data, qsizetype(size)));
        return QString(m_buffer.constData(), end - m_buffer.constData());
    }

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringConverter::Flag::Stateless};
    QList<QChar> m_buffer;
};

// Positions, departments, addresses and rooms repeat over thousands of people: each distinct
// text is decoded once and shared by the rows that hold it (QString shares its characters),
// so that a directory of half a million people fits in memory and most of a load decodes
// nothing. A column that keeps bringing new texts (names, e-mails, numbers) is left alone
// after a while: looking its texts up would only cost time.
class TextPool
{
public:
    QString Share(const char* data, unsigned long size, TextDecoder& decoder)
    {
        if (IsEmptyText(data, size))
            return {};
        if (m_off)
            return decoder.Decode(data, size);
        const QByteArray key = QByteArray::fromRawData(data, qsizetype(size));
        const auto it = m_texts.constFind(key);
        if (it != m_texts.cend()) {
            ++m_hits;
            return *it;
        }
        QString text = decoder.Decode(data, size);
        m_texts.insert(QByteArray(data, qsizetype(size)), text);
        // Still mostly new texts after the first few thousand: a column of unique values.
        if (m_texts.size() >= kTrial && m_hits < m_texts.size()) {
            m_off = true;
            m_texts = {};
        }
        return text;
    }

private:
    static constexpr qsizetype kTrial = 2048;
    QHash<QByteArray, QString> m_texts;
    qsizetype m_hits = 0;
    bool m_off = false;
};

QDateTime Stamp(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

MYSQL* ClientHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (qstrcmp(handle.typeName(), "MYSQL*") == 0 || qstrcmp(handle.typeName(), "st_mysql*") == 0)
        return *static_cast<MYSQL* const*>(handle.constData());
    return nullptr;
}
} // namespace

void TAppData::LoadFromSQL(TMemData& target, bool refreshOnly,
                           const std::function<void(const QString&)>& onDept)
{
    // One query decides whether anything changed; an unreadable value (no database, empty
    // table, lost connection) ends a refresh. DATEOP counts seconds: two saves within one
    // second leave MAX(DATEOP) where it was, but each gives its rows ids the table never had.
    QString newest;
    int maxId = 0;
    try {
        QSqlQuery head = Select(QStringLiteral("SELECT DATE_FORMAT(MAX(DATEOP), "
                                               "'%Y-%m-%d %H:%i:%s'), MAX(ID) FROM ") +
                                kBook);
        if (head.next()) {
            newest = head.value(0).toString();
            maxId = head.value(1).toInt();
        }
    } catch (const DbError&) {
    }
    const bool unchanged = !LastBookChange.isEmpty() && Stamp(LastBookChange) >= Stamp(newest) &&
                           LastBookId == maxId;
    if (refreshOnly && (newest.isEmpty() || unchanged))
        return;

    // The rows go from the client library's network buffer straight into the dataset's
    // values, read as they arrive: the driver would first copy the whole result into memory
    // of its own and then make a variant of every cell, most of a load's time.
    if (!OpenConnection())
        return;
    MYSQL* mysql = ClientHandle(Connection());
    if (!mysql)
        return;
    const QByteArray sql = (QStringLiteral("SELECT ") + kColumns.join(QStringLiteral(", ")) +
                            QStringLiteral(" FROM ") + kBook)
                               .toUtf8();
    std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> result(nullptr, mysql_free_result);
    if (mysql_real_query(mysql, sql.constData(), static_cast<unsigned long>(sql.size())) == 0)
        result.reset(mysql_use_result(mysql));
    auto failed = [this, mysql] { RecoverFromCode(QString::number(mysql_errno(mysql))); };
    if (!result) {
        failed();
        return; // the directory keeps what it had
    }
    MYSQL_ROW row = mysql_fetch_row(result.get());
    if (!row || mysql_num_fields(result.get()) != kColumns.size()) {
        result.reset(); // an empty table (or a failure before the first row): nothing changes
        if (mysql_errno(mysql))
            failed();
        return;
    }

    const int columns = int(kColumns.size());
    std::vector<int> fieldOf;
    int width = 0; // the values a row needs: up to the last field of the target read here
    for (const QString& column : kColumns) {
        fieldOf.push_back(target.FieldIndex(column));
        width = std::max(width, fieldOf.back() + 1);
    }
    std::vector<TextPool> pools(columns);
    TextDecoder decoder;

    target.DisableControls();
    target.EmptyTable(); // first: the new rows take the room the old ones leave
    for (; row; row = mysql_fetch_row(result.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        QVariantList values(width);
        for (int c = 0; c < columns; ++c) {
            const int field = fieldOf[c];
            if (c == 0) {
                int id = 0;
                if (row[0])
                    std::from_chars(row[0], row[0] + lengths[0], id);
                if (field >= 0)
                    values[field] = id;
            } else if (field >= 0 || (c == kDept2Column && onDept)) {
                QString text = pools[c].Share(row[c], lengths[c], decoder);
                if (c == kDept2Column && onDept) // from the row read: a filtered target may
                    onDept(text);                // not show the row
                if (field >= 0)
                    values[field] = std::move(text);
            }
        }
        target.AppendRow(std::move(values));
    }
    if (mysql_errno(mysql)) {
        // The connection went half-way: no part of a directory is shown as the whole. The
        // stamp stays, so the next check loads it again.
        result.reset();
        failed();
        target.EmptyTable();
        target.EnableControls();
        return;
    }
    LastBookChange = newest;
    LastBookId = maxId;
    target.First();
    target.EnableControls();
#ifdef __GLIBC__
    // The result set and the previous rows were freed in pieces between the new rows: the
    // allocator keeps those pages unless told to give them back, a third of what a large
    // directory holds.
    result.reset();
    malloc_trim(0);
#endif
}
