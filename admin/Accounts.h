#pragma once

#include <QString>
#include <functional>

class TAppData;
class TMemData;

// Login accounts of the directory's people (VELM_USER): one row a person, tied to the
// directory by the full name. Passwords are stored in Password::Hash's form only; a
// password read from a workbook stays in memory until stored, then is wiped.
namespace Accounts {

// Rows done, rows in all; called about every 50 ms while hashing and storing.
using Progress = std::function<void(int done, int total)>;

// The width USER_PSW needs for the stored form; the old programs made it VARCHAR(20).
constexpr int kStoredWidth = 128;
// Said when USER_PSW is too narrow and this account may not widen it.
extern const QString kNarrowColumnText;

// Widens USER_PSW (and VELM_BOOK.TITLE, as the structure update does) where an older
// database has them narrower, when the connected account may alter the tables; quietly
// leaves them when it may not or when the database is missing. Run on every administrator's
// connect.
void WidenColumns(TAppData& app);
// Raises DbError with kNarrowColumnText when USER_PSW cannot hold the stored form: a hash
// cut short would lock its owner out for good.
void RequireWideColumn(TAppData& app);

// Makes the stored form of every password of the buffer that has none yet, on all cores;
// the calling thread only reports progress meanwhile. Wipes each plain password once its
// stored form is there.
void HashPasswords(TMemData& accounts, const Progress& progress = {});

// The upsert of one account, inside the caller's transaction: rows of the same name are
// updated, else one is inserted. storedPassword is Password::Hash's form. Raises DbError.
// True when a row was inserted.
class TUpsert
{
public:
    explicit TUpsert(TAppData& app);
    ~TUpsert();
    bool Store(const QString& name, const QString& telIn, const QString& userName,
               const QString& storedPassword);

private:
    struct Queries;
    Queries* m_q;
};

// Stores every record of the (hashed) buffer with the upsert; returns how many rows were
// inserted. inserted, when given, hears the count after each record.
int StoreBuffer(TAppData& app, TMemData& accounts, const Progress& progress = {},
                const std::function<void(int inserted)>& inserted = {});

} // namespace Accounts
