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
    "(\"обновить структуру\" в настройках VelmAdm).")
                                      .arg(kStoredWidth);

namespace {
// Overwrites the stored text itself, not only the buffer's reference to it: once the buffer
// lets go, text is the only owner, so fill() writes into the same memory.
void Wipe(TMemData& data, int row, int field)
{
    QVariant held = data.StorageValue(row, field);
    data.SetStorageValue(row, field, QVariant());
    QString text = held.toString();
    held = QVariant();
    text.fill(QChar(0));
}
} // namespace

void WidenColumns(TAppData& app)
{
    try {
        const int psw = app.ColumnWidths(QStringLiteral("VELM_USER")).value(QStringLiteral("USER_PSW"));
        if (psw > 0 && psw < kStoredWidth)
            app.Exec(QStringLiteral("ALTER TABLE ") + TAppData::kUsers +
                     QStringLiteral(" MODIFY COLUMN USER_PSW VARCHAR(%1)").arg(kStoredWidth));
        const int title = app.ColumnWidths(QStringLiteral("VELM_BOOK")).value(QStringLiteral("TITLE"));
        if (title > 0 && title < 500)
            app.Exec(QStringLiteral("ALTER TABLE ") + TAppData::kBook +
                     QStringLiteral(" MODIFY COLUMN TITLE VARCHAR(500) "));
    } catch (const DbError&) {
        // An account without ALTER: storing a password says so when it comes to that.
    }
}

void RequireWideColumn(TAppData& app)
{
    const int width = app.ColumnWidths(QStringLiteral("VELM_USER")).value(QStringLiteral("USER_PSW"));
    if (width > 0 && width < kStoredWidth)
        throw DbError(kNarrowColumnText);
}

void HashPasswords(TMemData& accounts, const Progress& progress)
{
    const int plainField = accounts.FieldByName(QStringLiteral("user_psw"));
    const int storedField = accounts.FieldByName(QStringLiteral("psw_stored"));
    std::vector<int> rows;
    std::vector<QString> plain;
    for (int r = 0; r < accounts.StorageCount(); ++r) {
        if (!accounts.StorageValue(r, storedField).toString().isEmpty())
            continue;
        rows.push_back(r);
        plain.push_back(accounts.StorageValue(r, plainField).toString());
    }
    const int total = int(rows.size());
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
        for (int i = next++; i < total && !stop; i = next++) {
            try {
                stored[i] = Password::Hash(plain[i]);
            } catch (...) {
                std::lock_guard guard(lock);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
            }
            std::lock_guard guard(lock);
            ++done;
            finished.notify_one();
        }
    };
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, std::max(total, 1));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads && total > 0; ++t)
        workers.emplace_back(work);
    {
        std::unique_lock guard(lock);
        while (done < total && !stop) {
            finished.wait_for(guard, std::chrono::milliseconds(50));
            const int now = done;
            guard.unlock();
            if (progress)
                progress(now, total);
            guard.lock();
        }
    }
    for (std::thread& w : workers)
        w.join();

    for (QString& p : plain)
        p.fill(QChar(0));
    if (failure)
        std::rethrow_exception(failure);
    for (int i = 0; i < total; ++i) {
        accounts.SetStorageValue(rows[i], storedField, stored[i]);
        Wipe(accounts, rows[i], plainField);
    }
}

struct TUpsert::Queries
{
    QSqlQuery find, update, insert;
};

TUpsert::TUpsert(TAppData& app) : m_q(new Queries)
{
    QString error;
    if (!app.OpenConnection(&error))
        throw DbError(error);
    const QSqlDatabase db = app.Connection();
    m_q->find = QSqlQuery(db);
    m_q->update = QSqlQuery(db);
    m_q->insert = QSqlQuery(db);
    m_q->find.setForwardOnly(true);
    if (!m_q->find.prepare(QStringLiteral("SELECT MIN(NAME) FROM ") + TAppData::kUsers +
                           QStringLiteral(" WHERE NAME = ?")))
        throw DbError::From(m_q->find.lastError());
    if (!m_q->update.prepare(QStringLiteral("UPDATE ") + TAppData::kUsers +
                             QStringLiteral(" SET TEL_IN = ?, USER_NAME = ?, USER_PSW = ?, "
                                            "DATEOP = NOW() WHERE NAME = ?")))
        throw DbError::From(m_q->update.lastError());
    if (!m_q->insert.prepare(QStringLiteral("INSERT INTO ") + TAppData::kUsers +
                             QStringLiteral(" (NAME, TEL_IN, USER_NAME, USER_PSW, DATEOP) "
                                            "VALUES (?, ?, ?, ?, NOW())")))
        throw DbError::From(m_q->insert.lastError());
}

TUpsert::~TUpsert()
{
    delete m_q;
}

bool TUpsert::Store(const QString& name, const QString& telIn, const QString& userName,
                    const QString& storedPassword)
{
    m_q->find.bindValue(0, name);
    if (!m_q->find.exec())
        throw DbError::From(m_q->find.lastError());
    const QString found = m_q->find.next() ? m_q->find.value(0).toString() : QString();
    m_q->find.finish();
    if (!found.isEmpty() && found != QStringLiteral("NULL")) {
        m_q->update.bindValue(0, telIn);
        m_q->update.bindValue(1, userName);
        m_q->update.bindValue(2, storedPassword);
        m_q->update.bindValue(3, name);
        if (!m_q->update.exec())
            throw DbError::From(m_q->update.lastError());
        return false;
    }
    m_q->insert.bindValue(0, name);
    m_q->insert.bindValue(1, telIn);
    m_q->insert.bindValue(2, userName);
    m_q->insert.bindValue(3, storedPassword);
    if (!m_q->insert.exec())
        throw DbError::From(m_q->insert.lastError());
    return true;
}

int StoreBuffer(TAppData& app, TMemData& accounts, const Progress& progress,
                const std::function<void(int inserted)>& inserted)
{
    const int name = accounts.FieldByName(QStringLiteral("name"));
    const int telIn = accounts.FieldByName(QStringLiteral("tel_in"));
    const int userName = accounts.FieldByName(QStringLiteral("user_name"));
    const int stored = accounts.FieldByName(QStringLiteral("psw_stored"));
    const int total = accounts.StorageCount();
    TUpsert upsert(app);
    int added = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    for (int r = 0; r < total; ++r) {
        if (upsert.Store(accounts.StorageText(r, name), accounts.StorageText(r, telIn),
                         accounts.StorageText(r, userName), accounts.StorageText(r, stored)))
            ++added;
        if (sinceReport.elapsed() >= 50 || r + 1 == total) {
            if (inserted)
                inserted(added);
            if (progress)
                progress(r + 1, total);
            sinceReport.restart();
        }
    }
    return added;
}

} // namespace Accounts
