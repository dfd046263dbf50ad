/*
 * Builds the GRANT statements for a database account from a table of permitted privileges, and
 * checks the server's own SHOW GRANTS lines against such a table. The check takes each line apart
 * with a small scanner that ignores quoted and bracketed text, splits its privileges into names
 * and columns, and compares them with the entry of the table concerned. A line that cannot be
 * matched to an entry is reported, so an unfamiliar form of grant counts as excess.
 */
#include "AccountRights.h"

#include <QSet>

namespace AccountRights {

const QList<TTableRights>& DirectoryAccount()
{
    // Built on the first call and kept until the program ends, so pointers that RightsOf returns
    // into this list stay valid.
    static const QList<TTableRights> rights = {
        {QStringLiteral("VELM_BOOK"),
         {{QStringLiteral("SELECT"), {}},
          {QStringLiteral("UPDATE"), {QStringLiteral("ST"), QStringLiteral("DATEOP1")}}}},
        {QStringLiteral("VELM_JOURNAL"),
         {{QStringLiteral("SELECT"), {}},
          {QStringLiteral("INSERT"),
           {QStringLiteral("TEL_1"), QStringLiteral("TEL_2"), QStringLiteral("DATEOP")}},
          {QStringLiteral("UPDATE"), {QStringLiteral("ST")}}}},
        {QStringLiteral("VELM_USER"), {{QStringLiteral("SELECT"), {}}}},
        {QStringLiteral("VELM_OPTIONS"), {{QStringLiteral("SELECT"), {}}}},
    };
    return rights;
}

// The result points into the caller's list: it must not outlive that list, nor be used after the
// list changes.
const TTableRights* RightsOf(const QList<TTableRights>& rights, const QString& table)
{
    for (const TTableRights& r : rights)
        if (r.Table.compare(table, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

// For VELM_BOOK in the directory account's list this gives "GRANT SELECT, UPDATE (ST, DATEOP1) ON
// VELM_V2.VELM_BOOK TO " and the account, which is inserted as it stands, so the caller quotes it.
QString GrantStatement(const TTableRights& rights, const QString& account)
{
    QStringList privileges;
    for (const TPrivilege& p : rights.Privileges)
        privileges << (p.Columns.isEmpty() ? p.Name
                                           : p.Name + QStringLiteral(" (") +
                                                 p.Columns.join(QStringLiteral(", ")) +
                                                 QLatin1Char(')'));
    return QStringLiteral("GRANT ") + privileges.join(QStringLiteral(", ")) +
           QStringLiteral(" ON VELM_V2.") + rights.Table + QStringLiteral(" TO ") + account;
}

namespace {
QString Unquoted(QString name)
{
    name = name.trimmed();
    name.remove(QLatin1Char('`'));
    return name;
}

// The position of word at the top level of line (outside back quotes, quotes and brackets),
// from `from`; -1 when there is none.
qsizetype TopLevel(const QString& line, const QString& word, qsizetype from = 0)
{
    int depth = 0;
    // A null character means outside quotes; otherwise it holds the mark that must close the
    // quoted text.
    QChar quote;
    for (qsizetype i = from; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'`' || c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (depth == 0 && line.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// "SELECT, UPDATE (`DATEOP1`, `ST`)" as privileges with their columns.
QList<TPrivilege> Privileges(const QString& text)
{
    QList<TPrivilege> list;
    qsizetype start = 0;
    for (;;) {
        // In "SELECT, UPDATE (`DATEOP1`, `ST`)" only the first comma separates privileges; the
        // second lies at bracket depth 1 and is passed over.
        const qsizetype comma = TopLevel(text, QStringLiteral(","), start);
        const QString item = text.mid(start, comma < 0 ? -1 : comma - start).trimmed();
        const qsizetype open = item.indexOf(u'(');
        TPrivilege p;
        p.Name = (open < 0 ? item : item.left(open)).trimmed().toUpper();
        if (open >= 0) {
            const QString columns = item.mid(open + 1, item.lastIndexOf(u')') - open - 1);
            for (const QString& c : columns.split(u','))
                p.Columns << Unquoted(c).toUpper();
        }
        list << p;
        if (comma < 0)
            break;
        start = comma + 1;
    }
    return list;
}

// The first allowed privilege of the same name decides, so a list should name each privilege once
// per table. Held columns must already be in upper case, as Privileges leaves them.
bool Allows(const TTableRights& allowed, const TPrivilege& held)
{
    for (const TPrivilege& a : allowed.Privileges) {
        if (a.Name.compare(held.Name, Qt::CaseInsensitive) != 0)
            continue;
        if (a.Columns.isEmpty())
            return true;
        if (held.Columns.isEmpty())
            return false; // the whole table where only some columns are allowed
        QSet<QString> columns;
        for (const QString& c : a.Columns)
            columns.insert(c.toUpper());
        // A subset is enough: with ST and DATEOP1 allowed, UPDATE (ST) passes and UPDATE (NAME)
        // does not.
        for (const QString& c : held.Columns)
            if (!columns.contains(c))
                return false;
        return true;
    }
    return false;
}
} // namespace

QStringList BeyondRights(const QStringList& showGrants, const QList<TTableRights>& allowed)
{
    QStringList beyond;
    for (const QString& raw : showGrants) {
        const QString line = raw.trimmed();
        const qsizetype on = TopLevel(line, QStringLiteral(" ON "));
        const qsizetype to = TopLevel(line, QStringLiteral(" TO "), on < 0 ? 0 : on);
        if (!line.startsWith(QStringLiteral("GRANT "), Qt::CaseInsensitive) || on < 0 || to < 0) {
            beyond << line.section(QStringLiteral(" TO "), 0, 0); // a role, or nothing known
            continue;
        }
        // 6 is the length of "GRANT " and 4 that of " ON ". In "GRANT SELECT ON
        // `VELM_V2`.`VELM_BOOK` TO ..." on is 12, so the privileges are the 6 characters from 6
        // and the object starts at 16.
        const QString privileges = line.mid(6, on - 6).trimmed();
        const QString object = line.mid(on + 4, to - on - 4).trimmed();
        const QString what = privileges + QStringLiteral(" ON ") + object;
        // Tested before the object, so the right to pass grants on is reported even with USAGE or
        // on a permitted table.
        if (TopLevel(line, QStringLiteral(" WITH GRANT OPTION"), to) >= 0) {
            beyond << what + QStringLiteral(" WITH GRANT OPTION");
            continue;
        }
        if (Unquoted(object) == QStringLiteral("*.*")) {
            // USAGE is MySQL's word for no privileges; anything else on *.* reaches every
            // database.
            if (privileges.compare(QStringLiteral("USAGE"), Qt::CaseInsensitive) != 0)
                beyond << what;
            continue;
        }
        // Only tables of VELM_V2 that the list names, and of them only what it allows.
        const QString name = Unquoted(object);
        // A grant on the whole database, VELM_V2.*, looks up a table named "*", finds none and is
        // reported.
        const qsizetype dot = name.indexOf(u'.');
        const TTableRights* table =
            dot > 0 && name.left(dot).compare(QStringLiteral("VELM_V2"), Qt::CaseInsensitive) == 0 &&
                    !name.contains(u' ')
                ? RightsOf(allowed, name.mid(dot + 1))
                : nullptr;
        if (!table) {
            beyond << what;
            continue;
        }
        // One excess privilege reports the whole line, once: "SELECT, DELETE" on VELM_USER passes
        // SELECT, fails at DELETE and stops there.
        for (const TPrivilege& p : Privileges(privileges))
            if (!Allows(*table, p)) {
                beyond << what;
                break;
            }
    }
    return beyond;
}

} // namespace AccountRights
