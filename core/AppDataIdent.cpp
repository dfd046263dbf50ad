// Identification of the person a client works for: by an internal number of the directory or
// by an account name with its password.

#include "Cp1251.h"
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
    // with the password's cp1251 bytes, byte for byte. Once the table holds any alphabet, the
    // value's characters are taken back to the cp1251 bytes the old programs stored.
    QVariantList all{::Password::LegacyBytes(password)};
    all += binds;
    QSqlQuery rows = Select(QStringLiteral("SELECT U.ID, U.USER_PSW, ") + LegacyDecoded(QStringLiteral("U.")) +
                                QStringLiteral(" = ? ") +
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
    if (IsGuestName(Name)) {
        // The guest entry: the run belongs to no person, also after a refused attempt that
        // filled in the person it tried (calls would otherwise go out under that number).
        UserTelIn.clear();
        UserFullName.clear();
        UserBookId = 0;
        return 1;
    }

    int result = 0;
    try {
        // The accounts of the person holding the number: those with the number, and those of
        // the person's name that carry no number or a number nobody in the directory has any
        // more (an old account of someone whose number changed). A namesake's account, which
        // carries the namesake's own number, is not among them.
        const QString byNumber =
            QStringLiteral(" FROM ") + kUsers +
            QStringLiteral(" U WHERE U.TEL_IN = ? OR (U.NAME IN (SELECT NAME FROM ") + kBook +
            QStringLiteral(" WHERE TEL_IN = ?) AND (COALESCE(U.TEL_IN, '') = '' OR NOT EXISTS "
                           "(SELECT 1 FROM ") +
            kBook + QStringLiteral(" B2 WHERE B2.TEL_IN = U.TEL_IN)))");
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
            if (MatchingAccounts(byNumber, {Name, Name}, Password, true, &accounts).isEmpty() &&
                accounts > 0)
                return 0;
            IdentKind = 1;
            result = UserFullName.isEmpty() ? 0 : 1;
            UserBookId = 0;
        } else {
            // One account row decides the person, name and number together: two rows of one
            // login (stored before login names were kept unique) never mix two people.
            const QString byLogin = QStringLiteral(" FROM ") + kUsers +
                                    QStringLiteral(" U WHERE U.USER_NAME = ? ORDER BY U.NAME DESC, U.ID");
            const QList<int> ids = MatchingAccounts(byLogin, {Name}, Password, true, nullptr);
            // A refused attempt still names the login's person, as the directory row it tried.
            QSqlQuery account = Select(QStringLiteral("SELECT U.NAME, U.TEL_IN") + byLogin, {Name});
            if (!ids.isEmpty())
                account = Select(QStringLiteral("SELECT NAME, TEL_IN FROM ") + kUsers +
                                     QStringLiteral(" WHERE ID = ?"),
                                 {ids.first()});
            QString fullName, telIn;
            if (account.next()) {
                fullName = account.value(0).toString();
                telIn = account.value(1).toString();
            }
            // The person's directory row: by the account's number, by its name without one.
            UserBookId = telIn.isEmpty()
                             ? GetMySQLQ(QStringLiteral("SELECT MIN(ID) FROM ") + kBook +
                                             QStringLiteral(" WHERE NAME = ?"),
                                         {fullName})
                                   .toInt()
                             : GetMySQLQ(QStringLiteral("SELECT MIN(ID) FROM ") + kBook +
                                             QStringLiteral(" WHERE TEL_IN = ?"),
                                         {telIn})
                                   .toInt();
            if (!ids.isEmpty() && !fullName.isEmpty()) {
                UserFullName = fullName;
                IdentKind = 2;
                result = 1;
                UserTelIn = telIn;
            } else {
                UserFullName.clear();
                IdentKind = 1;
            }
        }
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

QString TAppData::LegacyDecoded(const QString& alias)
{
    return QStringLiteral("DECODE(CONVERT(") + alias + QStringLiteral("USER_PSW USING cp1251), '')");
}

int TAppData::ConvertLegacyPasswords()
{
    // The old programs' form is decoded by anyone who may read the table: each such value is
    // decoded once more, here, and stored as an argon2id string of the same password, so that
    // the same password opens the account afterwards. An empty value stays: it hides nothing.
    struct Legacy
    {
        int Id;
        QString Password;
    };
    QList<Legacy> legacy;
    {
        // In hexadecimal: the driver may take a text for the connection's UTF-8, and these
        // are the password's cp1251 bytes.
        QSqlQuery rows = Select(QStringLiteral("SELECT ID, USER_PSW, HEX(") + LegacyDecoded(QString()) +
                                QLatin1Char(')') +
                                QStringLiteral(" FROM ") + kUsers +
                                QStringLiteral(" WHERE COALESCE(USER_PSW, '') <> '' AND "
                                               "USER_PSW NOT LIKE '$argon2id$%'"));
        while (rows.next()) {
            const QString stored = rows.value(1).toString();
            if (!::Password::IsHash(stored))
                legacy.append({rows.value(0).toInt(),
                               Cp1251::Decode(QByteArray::fromHex(rows.value(2).toByteArray()))});
        }
    }
    int converted = 0;
    for (Legacy& l : legacy) {
        // Only a value still in the old form: an account given a new password meanwhile keeps it.
        converted += Exec(QStringLiteral("UPDATE ") + kUsers +
                              QStringLiteral(" SET USER_PSW = ? WHERE ID = ? AND "
                                             "USER_PSW NOT LIKE '$argon2id$%'"),
                          {::Password::Hash(l.Password), l.Id});
        l.Password.fill(QChar(0));
    }
    return converted;
}
