/*
 * Finds, checks, hashes and stores the rows of the login table. OwnRows settles which rows are a
 * person's, and LoginHolder takes that list as the rows to ignore when it looks for another holder
 * of a login name; TUpsert::Store joins the two. For a load, HashPasswords has to run before
 * StoreBuffer, which reads only psw_stored and takes an empty one as a cell without a password. No
 * transaction is opened here.
 */
#include "Accounts.h"

#include "DbError.h"
#include "MemData.h"
#include "Password.h"
#include "TAppData.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace Accounts {

const QString kNarrowColumnText = QStringLiteral(
    "Учетные записи не сохранены: столбец USER_PSW таблицы VELM_V2.VELM_USER слишком узок "
    "для пароля (нужно не меньше %1 символов).\nАдминистратор БД должен расширить его "
    "(\"обновить структуру\" в контекстном меню окна \"Настройки\" VelmAdm, Ctrl+R).")
                                      .arg(kStoredWidth);

namespace {
// Overwrites the stored text itself, not only the buffer's reference to it: once the buffer
// lets go, text is the only owner, so fill() writes into the same memory.
void Wipe(TMemData& data, int row, int field)
{
    QVariant held = data.StorageValue(row, field);
    data.SetStorageValue(row, field, QVariant());
    QString text = held.toString();
    // toString() shares its memory with held, so held has to let go before fill(); otherwise
    // fill() would detach and overwrite a fresh copy.
    held = QVariant();
    text.fill(QChar(0));
}
} // namespace

void WidenColumns(TAppData& app)
{
    // One try covers all three steps, so a DbError in the first also skips the later ones.
    try {
        // value() gives 0 for a column that is not listed, and 0 is left alone. A width of 20 is
        // altered to 128; 128 or 255 stays.
        const int psw = app.ColumnWidths(QStringLiteral("VELM_USER")).value(QStringLiteral("USER_PSW"));
        if (psw > 0 && psw < kStoredWidth)
            app.Exec(QStringLiteral("ALTER TABLE ") + TAppData::kUsers +
                     QStringLiteral(" MODIFY COLUMN USER_PSW VARCHAR(%1)").arg(kStoredWidth));
        const int title = app.ColumnWidths(QStringLiteral("VELM_BOOK")).value(QStringLiteral("TITLE"));
        if (title > 0 && title < 500)
            app.Exec(QStringLiteral("ALTER TABLE ") + TAppData::kBook +
                     QStringLiteral(" MODIFY COLUMN TITLE VARCHAR(500) "));
        // Clients of this version read the status index's numbers: without them in it, every
        // read visits each fresh row.
        if (title > 0)
            app.UpdateStatusIndex();
    } catch (const DbError&) {
        // An account without ALTER: storing a password says so when it comes to that.
    }
}

void RequireWideColumn(TAppData& app)
{
    // An unknown width (0) passes: only a column known to be too narrow is refused, so 20 throws
    // and 128 does not.
    const int width = app.ColumnWidths(QStringLiteral("VELM_USER")).value(QStringLiteral("USER_PSW"));
    if (width > 0 && width < kStoredWidth)
        throw DbError(kNarrowColumnText);
}

// Works in phases: collect the rows to hash, hash them in threads, then write back. The threads
// see only the vectors, and the buffer is touched by the calling thread alone.
void HashPasswords(TMemData& accounts, const Progress& progress)
{
    const int plainField = accounts.FieldByName(QStringLiteral("user_psw"));
    const int storedField = accounts.FieldByName(QStringLiteral("psw_stored"));
    std::vector<int> rows;
    std::vector<QString> plain;
    for (int r = 0; r < accounts.StorageCount(); ++r) {
        // An empty password cell keeps an account's stored password: nothing to hash.
        if (!accounts.StorageValue(r, storedField).toString().isEmpty() ||
            accounts.StorageText(r, plainField).isEmpty())
            continue;
        // rows, plain and stored share one index: entry i of each belongs to the same record.
        rows.push_back(r);
        plain.push_back(accounts.StorageValue(r, plainField).toString());
    }
    const int total = int(rows.size());
    // Sized before the threads start, so each result goes into its own element without a lock and
    // nothing is reallocated.
    std::vector<QString> stored(total);

    // argon2id takes tens of milliseconds a password by design: the work goes to every core
    // while this thread keeps the progress moving.
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    int done = 0;
    std::exception_ptr failure;
    std::mutex lock;
    std::condition_variable finished;
    auto work = [&] {
        // next++ gives each index to one thread. With 3 passwords and 2 threads, the indices 0, 1
        // and 2 are handed out once, and drawing 3 or 4 ends a thread's loop.
        for (int i = next++; i < total && !stop; i = next++) {
            try {
                stored[i] = Password::Hash(plain[i]);
            } catch (...) {
                // An exception leaving a thread would terminate the program, so the first one is
                // kept for the calling thread and stop ends the others after their current
                // password.
                std::lock_guard guard(lock);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
            }
            // The catch block's guard has been released by now, so the mutex can be taken again. A
            // failed password counts as done too.
            std::lock_guard guard(lock);
            ++done;
            finished.notify_one();
        }
    };
    // hardware_concurrency() may return 0, which becomes 1. Sixteen cores and 3 passwords give 3
    // threads; with no passwords the bounds are 1 and 1, and the loop below starts none.
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, std::max(total, 1));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads && total > 0; ++t)
        workers.emplace_back(work);
    {
        std::unique_lock guard(lock);
        while (done < total && !stop) {
            // The timeout keeps progress coming while long hashes run; a finished password wakes
            // the wait earlier.
            finished.wait_for(guard, std::chrono::milliseconds(50));
            const int now = done;
            // The callback runs without the lock, so a slow display does not hold up the workers.
            guard.unlock();
            if (progress)
                progress(now, total);
            guard.lock();
        }
    }
    // The workers use this function's locals by reference, so they have to end before failure and
    // stored are read or the function returns.
    for (std::thread& w : workers)
        w.join();

    // Runs on failure as well. A string still sharing memory with its buffer cell lets go of it
    // here, so that Wipe later finds the cell's text with a single owner.
    for (QString& p : plain)
        p.fill(QChar(0));
    if (failure)
        std::rethrow_exception(failure);
    // Reached when every password was hashed; after a failure the buffer's cells are as they were.
    for (int i = 0; i < total; ++i) {
        accounts.SetStorageValue(rows[i], storedField, stored[i]);
        Wipe(accounts, rows[i], plainField);
    }
}

QString PersonText(const QString& name, const QString& telIn)
{
    // A person without name and number still gets a text, because LoginHolder's callers read an
    // empty result as "nobody".
    if (name.isEmpty() && telIn.isEmpty())
        return QStringLiteral("(без ФИО и номера АТС)");
    if (telIn.isEmpty())
        return name;
    // Both values go into one arg() call, so a "%2" inside a name is not taken for a placeholder.
    return name.isEmpty() ? QStringLiteral("АТС ") + telIn
                          : QStringLiteral("%1, АТС %2").arg(name, telIn);
}

QList<int> OwnRows(TAppData& app, const QString& name, const QString& telIn)
{
    QList<int> ids;
    auto collect = [&](const QString& where, const QString& value) {
        QSqlQuery rows = app.Select(QStringLiteral("SELECT ID FROM ") + TAppData::kUsers + where,
                                    {value});
        while (rows.next())
            ids << rows.value(0).toInt();
    };
    // The number comes first. A person with number 1234 but no row under it falls through to the
    // name's rows without a number; Store then writes 1234 into them, and the next lookup finds
    // them by number.
    if (!telIn.isEmpty())
        collect(QStringLiteral(" WHERE TEL_IN = ?"), telIn);
    // Accounts the old programs stored without a number are the name's.
    if (ids.isEmpty() && !name.isEmpty())
        collect(QStringLiteral(" WHERE NAME = ? AND COALESCE(TEL_IN, '') = ''"), name);
    return ids;
}

QString LoginHolder(TAppData& app, const QString& userName, const QList<int>& own)
{
    if (userName.isEmpty())
        return {};
    QSqlQuery rows = app.Select(QStringLiteral("SELECT ID, NAME, TEL_IN FROM ") + TAppData::kUsers +
                                    QStringLiteral(" WHERE USER_NAME = ?"),
                                {userName});
    // Passes over the person's own rows instead of stopping at the first hit, since the same login
    // name may stand in several rows.
    while (rows.next())
        if (!own.contains(rows.value(0).toInt()))
            return PersonText(rows.value(1).toString(), rows.value(2).toString());
    return {};
}

TUpsert::TUpsert(TAppData& app) : m_app(app)
{
    QString error;
    // A missing connection shows here, before the first account is handled.
    if (!app.OpenConnection(&error))
        throw DbError(error);
}

TUpsert::Result TUpsert::Store(const TAccount& a, QString* why)
{
    // The own rows are needed first: without them a person's unchanged login name would look
    // taken.
    const QList<int> own = OwnRows(m_app, a.Name, a.TelIn);
    const QString holder = LoginHolder(m_app, a.UserName, own);
    if (!holder.isEmpty()) {
        if (why)
            *why = QStringLiteral("%1: имя пользователя «%2» уже у %3")
                       .arg(PersonText(a.Name, a.TelIn), a.UserName, holder);
        return Result::Refused;
    }
    if (!own.isEmpty()) {
        // An empty password cell leaves the stored password as it is.
        const QString set = a.StoredPassword.isEmpty()
                                ? QStringLiteral(" SET NAME = ?, TEL_IN = ?, USER_NAME = ?, "
                                                 "DATEOP = NOW() WHERE ID = ?")
                                : QStringLiteral(" SET NAME = ?, TEL_IN = ?, USER_NAME = ?, "
                                                 "USER_PSW = ?, DATEOP = NOW() WHERE ID = ?");
        for (int id : own) {
            // The values must follow the placeholders in set: four with an empty password, five
            // otherwise, with the ID last for the WHERE.
            QVariantList binds{a.Name, a.TelIn, a.UserName};
            if (!a.StoredPassword.isEmpty())
                binds << a.StoredPassword;
            binds << id;
            m_app.Exec(QStringLiteral("UPDATE ") + TAppData::kUsers + set, binds);
        }
        return Result::Changed;
    }
    // An account made without a password is opened by an empty one, as the old programs
    // stored it.
    m_app.Exec(QStringLiteral("INSERT INTO ") + TAppData::kUsers +
                   QStringLiteral(" (NAME, TEL_IN, USER_NAME, USER_PSW, DATEOP) "
                                  "VALUES (?, ?, ?, ?, NOW())"),
               {a.Name, a.TelIn, a.UserName, a.StoredPassword});
    return Result::Added;
}

void StoreBuffer(TAppData& app, TMemData& accounts, TLoadReport& report, const Progress& progress,
                 const std::function<void(int inserted)>& inserted)
{
    const int name = accounts.FieldByName(QStringLiteral("name"));
    const int telIn = accounts.FieldByName(QStringLiteral("tel_in"));
    const int userName = accounts.FieldByName(QStringLiteral("user_name"));
    const int stored = accounts.FieldByName(QStringLiteral("psw_stored"));
    // A negative index means the buffer has no such column; the accounts then carry row 0.
    const int row = accounts.FieldIndex(QStringLiteral("row"));
    const int total = accounts.StorageCount();
    TUpsert upsert(app);
    QElapsedTimer sinceReport;
    sinceReport.start();
    for (int r = 0; r < total; ++r) {
        TAccount a{accounts.StorageText(r, name), accounts.StorageText(r, telIn),
                   accounts.StorageText(r, userName), accounts.StorageText(r, stored),
                   row >= 0 ? accounts.StorageValue(r, row).toInt() : 0};
        QString why;
        // A refusal is noted and the loop goes on, whereas a DbError leaves it at once with the
        // earlier records already counted in report.
        switch (upsert.Store(a, &why)) {
        case TUpsert::Result::Added:
            ++report.AccountsAdded;
            break;
        case TUpsert::Result::Changed:
            ++report.AccountsChanged;
            break;
        case TUpsert::Result::Refused:
            report.AccountsRefused.append({a.Row, why});
            break;
        }
        // Both callbacks share this pace: at least 50 ms apart, plus the last record, so a run of
        // 200 ends with (200, 200). An empty buffer calls neither.
        if (sinceReport.elapsed() >= 50 || r + 1 == total) {
            if (inserted)
                inserted(report.AccountsAdded);
            if (progress)
                progress(r + 1, total);
            sinceReport.restart();
        }
    }
}

} // namespace Accounts
