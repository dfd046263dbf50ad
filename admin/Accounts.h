#pragma once

#include "LoadReport.h"

#include <QList>
#include <QString>
#include <functional>

class TAppData;
class TMemData;

// Login accounts of the directory's people (VELM_USER). An account belongs to a person: to
// the holder of its internal number (TEL_IN), or, for an account without a number, to the
// person of its full name (NAME), as the old programs linked them. A login name belongs to
// one person only. Passwords are stored in Password::Hash's form only; a password read from
// a workbook stays in memory until stored, then is wiped.
namespace Accounts {

// Rows done, rows in all; called about every 50 ms while hashing and storing.
using Progress = std::function<void(int done, int total)>;

// The width USER_PSW needs for the stored form; the old programs made it VARCHAR(20).
constexpr int kStoredWidth = 128;
// Said when USER_PSW is too narrow and this account may not widen it.
extern const QString kNarrowColumnText;

// Widens USER_PSW (and VELM_BOOK.TITLE, as the structure update does) where an older
// database has them narrower, and gives VELM_BOOK the status index of the present clients,
// when the connected account may alter the tables; quietly leaves them when it may not or
// when the database is missing. Run on every administrator's connect.
void WidenColumns(TAppData& app);
// Raises DbError with kNarrowColumnText when USER_PSW cannot hold the stored form: a hash
// cut short would lock its owner out for good.
void RequireWideColumn(TAppData& app);

// Makes the stored form of every password of the buffer that has none yet, on all cores;
// the calling thread only reports progress meanwhile. Wipes each plain password once its
// stored form is there.
void HashPasswords(TMemData& accounts, const Progress& progress = {});

// "Иванов Иван, АТС 1234": a person as messages name them.
QString PersonText(const QString& name, const QString& telIn);

// The account rows of one person: those with the person's internal number; when there is
// none (or the person has no number), those of the person's name that carry no number.
// Raises DbError.
QList<int> OwnRows(TAppData& app, const QString& name, const QString& telIn);
// Who else holds userName: "" when nobody but the rows own hold it, else that person as
// PersonText names them. An empty login name is held by nobody. Raises DbError.
QString LoginHolder(TAppData& app, const QString& userName, const QList<int>& own);

// One account as a workbook gives it.
struct TAccount
{
    QString Name, TelIn, UserName;
    QString StoredPassword; // Password::Hash's form; empty: the cell was empty
    int Row = 0;            // the workbook row, for messages
};

// Stores accounts inside the caller's transaction: a person's own rows are updated (an empty
// password cell keeps the stored password), a person without one gets a new row. An account
// whose login name another person holds is refused and stored nowhere.
class TUpsert
{
public:
    enum class Result { Added, Changed, Refused };
    explicit TUpsert(TAppData& app);
    // Raises DbError. why receives the reason of a refusal.
    Result Store(const TAccount& account, QString* why = nullptr);

private:
    TAppData& m_app;
};

// Stores every record of the (hashed) buffer with the upsert, counting into report
// (AccountsAdded, AccountsChanged, AccountsRefused). inserted, when given, hears the number
// of rows added after each record.
void StoreBuffer(TAppData& app, TMemData& accounts, TLoadReport& report,
                 const Progress& progress = {},
                 const std::function<void(int inserted)>& inserted = {});

} // namespace Accounts
