// Identification of the person a client works for: by an internal number of the directory or
// by an account name with its password.

#include "DbError.h"
#include "Password.h"
#include "TAppData.h"

#include <QSqlQuery>

QList<int> TAppData::MatchingAccounts(const QString& fromWhere, const QVariantList& binds,
                                      const QString& password, bool firstOnly,
                                      int* candidates)
{
    // The server cannot check an argon2id string, so the candidates' stored values come to
    // the client; a legacy ENCODE value can only be decoded by the server, which compares it
    // with the password's cp1251 bytes, byte for byte.
    QVariantList all{::Password::LegacyBytes(password)};
    all += binds;
    QSqlQuery rows = Select(QStringLiteral("SELECT U.ID, U.USER_PSW, DECODE(U.USER_PSW,'') = ? ") +
                                fromWhere,
                            all);
    QList<int> ids;
    int seen = 0;
    while (rows.next()) {
        ++seen;
        const QString stored = rows.value(1).toString();
        const bool match = ::Password::IsHash(stored) ? ::Password::Verify(stored, password)
                                                      : rows.value(2).toInt() == 1;
        if (match) {
            ids.append(rows.value(0).toInt());
            if (firstOnly)
                break;
        }
    }
    if (candidates)
        *candidates = seen;
    return ids;
}

int TAppData::UserInTel(const QString& Name, const QString& Password)
{
    if (Name.isEmpty())
        return 0;
    if (Name == DbUserName) {
        // The guest entry: the run belongs to no person, also after a refused attempt that
        // filled in the person it tried (calls would otherwise go out under that number).
        UserTelIn.clear();
        UserFullName.clear();
        UserBookId = 0;
        return 1;
    }

    int result = 0;
    try {
        const QString byNumber = QStringLiteral(" FROM ") + kBook + QStringLiteral(" B JOIN ") +
                                 kUsers +
                                 QStringLiteral(" U ON U.NAME = B.NAME WHERE B.TEL_IN = ?");
        if (GetMySQLQ(QStringLiteral("SELECT COUNT(*) FROM ") + kBook +
                      QStringLiteral(" WHERE TEL_IN = ?"),
                      {Name})
                .toInt() > 0) {
            UserTelIn = Name;
            UserFullName = GetMySQLQ(QStringLiteral("SELECT MAX(NAME) FROM ") + kBook +
                                         QStringLiteral(" WHERE TEL_IN = ?"),
                                     {Name});
            // A person with an account gives its password also when logging in by number. The
            // accounts are read with a raising query: a failed check refuses the login rather
            // than admitting it without a password.
            int accounts = 0;
            if (MatchingAccounts(byNumber, {Name}, Password, true, &accounts).isEmpty() &&
                accounts > 0)
                return 0;
            IdentKind = 1;
            result = UserFullName.isEmpty() ? 0 : 1;
        } else {
            const QList<int> ids = MatchingAccounts(QStringLiteral(" FROM ") + kUsers +
                                                        QStringLiteral(" U WHERE U.USER_NAME = ?"),
                                                    {Name}, Password, false, nullptr);
            // The greatest name and number by the server's collation, as with several rows.
            QString fullName, telIn;
            if (!ids.isEmpty()) {
                QVariantList binds;
                for (int id : ids)
                    binds.append(id);
                const QString marks = QStringLiteral(",?").repeated(ids.size()).mid(1);
                QSqlQuery max = Select(QStringLiteral("SELECT MAX(NAME), MAX(TEL_IN) FROM ") +
                                           kUsers + QStringLiteral(" WHERE ID IN (") + marks +
                                           QLatin1Char(')'),
                                       binds);
                if (max.next()) {
                    fullName = max.value(0).toString();
                    telIn = max.value(1).toString();
                }
            }
            UserFullName = fullName;
            if (!fullName.isEmpty()) {
                IdentKind = 2;
                result = 1;
                UserTelIn = telIn;
            } else {
                IdentKind = 1;
            }
        }
        UserBookId = GetMySQLQ(QStringLiteral("SELECT B.ID FROM ") + kBook +
                                   QStringLiteral(" B JOIN ") + kUsers +
                                   QStringLiteral(" U ON U.NAME = B.NAME WHERE U.USER_NAME = ?"),
                               {Name})
                         .toInt();
    } catch (const std::exception&) {
        // Database trouble refuses the attempt with what was reached; the dialog lets the
        // user try again.
    }
    return result;
}

void TAppData::AddUserAccount(const QString& name, const QString& telIn, const QString& userName,
                              const QString& password)
{
    Exec(QStringLiteral("INSERT INTO ") + kUsers +
             QStringLiteral(" (NAME, TEL_IN, USER_NAME, USER_PSW, DATEOP) VALUES (?, ?, ?, ?, NOW())"),
         {name, telIn, userName, ::Password::Hash(password)});
}
