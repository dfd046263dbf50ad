#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What each database account of Velm may do. The directory account is shared by every desk,
// and every desk holds its password: it reads what a desk shows and writes presence and call
// requests, and the server enforces that with table and column grants. Everything that
// administers works under the administrator's own account, which Velm never creates, changes
// or grants anything to.
namespace AccountRights {

struct TPrivilege
{
    QString Name;        // SELECT, INSERT, UPDATE
    QStringList Columns; // empty: the whole table
};

struct TTableRights
{
    QString Table; // without the database's name
    QList<TPrivilege> Privileges;
};

// The directory account's rights, table by table: everything a desk shows may be read; of the
// directory only the presence columns may be written, of the journal new requests and their
// state. Nothing else: no account, option, number or name can be changed with the password
// every desk has.
const QList<TTableRights>& DirectoryAccount();
// The rights of one table in such a list; none when the table is not in it.
const TTableRights* RightsOf(const QList<TTableRights>& rights, const QString& table);

// "GRANT ... ON VELM_V2.<table> TO <account>", account being a quoted 'user'@'host'.
QString GrantStatement(const TTableRights& rights, const QString& account);

// What the lines of SHOW GRANTS FOR an account hold beyond allowed, each as the line's
// privileges and object ("SELECT, INSERT, UPDATE, DELETE ON *.*"); empty when nothing. The
// account's own line (USAGE ON *.*, with its password and TLS requirement) is not a right.
QStringList BeyondRights(const QStringList& showGrants, const QList<TTableRights>& allowed);

} // namespace AccountRights
