// The in-memory directory: loading it from VELM_BOOK and keeping it fresh.

#include "DbError.h"
#include "MemData.h"
#include "TAppData.h"

#include <QDateTime>
#include <QSet>

#ifdef __GLIBC__
#include <malloc.h>
#endif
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

// Positions, departments, addresses and rooms repeat over thousands of people: each distinct
// text is kept once and shared by the rows that hold it (QString shares its characters), so
// that a directory of half a million people fits in memory. A column that keeps bringing new
// texts (names, e-mails, numbers) is left alone after a while: looking its texts up would
// only cost time.
class TextPool
{
public:
    QString Share(QString text)
    {
        if (text.isEmpty())
            return text;
        if (!m_off) {
            const auto it = m_texts.constFind(text);
            if (it != m_texts.cend()) {
                ++m_hits;
                return *it;
            }
        }
        // The driver decodes UTF-8 into room for one character a byte: twice what a Cyrillic
        // text needs, kept for as long as the row lives unless given back here.
        text.squeeze();
        if (m_off)
            return text;
        m_texts.insert(text);
        // Still mostly new texts after the first few thousand: a column of unique values.
        if (m_texts.size() >= kTrial && m_hits < m_texts.size()) {
            m_off = true;
            m_texts = {};
        }
        return text;
    }

private:
    static constexpr qsizetype kTrial = 2048;
    QSet<QString> m_texts;
    qsizetype m_hits = 0;
    bool m_off = false;
};

QDateTime Stamp(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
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
    std::vector<TextPool> pools(kColumns.size());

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
                target.SetValue(fieldOf[c], pools[c].Share(Text(query.value(c))));
        }
        target.Post();
        if (onDept) // from the row read: a filtered target may not show the posted row
            onDept(Text(query.value(int(kDept2Column))));
    } while (query.next());
    LastBookChange = newest;
    LastBookId = maxId;
    target.First();
    target.EnableControls();
#ifdef __GLIBC__
    // The result set and the previous rows were freed in pieces between the new rows: the
    // allocator keeps those pages unless told to give them back, a third of what a large
    // directory holds.
    query = QSqlQuery();
    malloc_trim(0);
#endif
}
