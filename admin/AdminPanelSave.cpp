// Storing the directory buffer into VELM_BOOK: all or nothing, one save at a time, every value
// either stored whole or reported, and as fast as the server takes rows.
#include "AdminPanel.h"

#include "Accounts.h"
#include "BulkInsert.h"
#include "Cp1251.h"
#include "DbError.h"
#include "MemData.h"
#include "Prompts.h"
#include "TAppData.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// The table a replacing save builds and then swaps in, and the one it swaps out.
const QString kNewBook = QStringLiteral("VELM_V2.VELM_BOOK_NEW");
const QString kOldBook = QStringLiteral("VELM_V2.VELM_BOOK_OLD");
// The server-wide name two saves meet on: the second waits for the first.
const QString kSaveLock = QStringLiteral("VELM_V2.VELM_BOOK save");
constexpr int kLockWaitSeconds = 120;
constexpr int kRowsPerInsert = 300;  // a multi-row INSERT's rows (measured best from 100 to 3000)
constexpr int kRowsPerBulk = 2000;   // rows of one bulk execution (500 to 10 000 measure alike)

// The directory table's columns a save writes, with the buffer fields of the same names.
const QStringList kSaveColumns = {
    QStringLiteral("TITLE"), QStringLiteral("NAME"),  QStringLiteral("DEPT1"),
    QStringLiteral("ADDRESS"), QStringLiteral("ADMIN"), QStringLiteral("TEL_M"),
    QStringLiteral("EMAIL"), QStringLiteral("TEL_G"), QStringLiteral("ROOM"),
    QStringLiteral("DEPT2"), QStringLiteral("DEPT3"), QStringLiteral("TEL_IN")};

const QString kEmptyBuffer =
    QStringLiteral("Буфер памяти пуст: сохранять нечего, справочник не изменен.\n"
                   "Очистить справочник можно кнопкой \"Очистить  Справочник\".");

// Statements the connected account has no right to: the save then takes the way that needs
// none but the data rights.
bool IsDenied(const DbError& e)
{
    return e.Code() == QStringLiteral("1142") || e.Code() == QStringLiteral("1044") ||
           e.Code() == QStringLiteral("1227");
}

// Holds the save lock for its lifetime.
class TSaveLock
{
public:
    explicit TSaveLock(TAppData& app) : m_app(app)
    {
        QSqlQuery got = app.Select(QStringLiteral("SELECT GET_LOCK(?, ?)"),
                                   {kSaveLock, kLockWaitSeconds});
        if (!got.next() || got.value(0).toInt() != 1)
            throw DbError(QStringLiteral("Справочник сохраняет другая программа; она не "
                                         "закончила за %1 с. Справочник не изменен.")
                              .arg(kLockWaitSeconds));
    }
    ~TSaveLock()
    {
        QSqlQuery release(m_app.Connection());
        release.prepare(QStringLiteral("DO RELEASE_LOCK(?)"));
        release.addBindValue(kSaveLock);
        release.exec();
    }

private:
    TAppData& m_app;
};

// The session's unique and foreign-key checks off while the rows go in: their ids come from
// AUTO_INCREMENT and the table has no foreign keys, so the server need not look up the unique
// index for each row (into an empty table it then builds the indexes in bulk).
class TBulkSession
{
public:
    explicit TBulkSession(TAppData& app) : m_app(app)
    {
        app.Exec(QStringLiteral("SET SESSION unique_checks = 0, foreign_key_checks = 0"));
    }
    ~TBulkSession()
    {
        QSqlQuery(m_app.Connection())
            .exec(QStringLiteral("SET SESSION unique_checks = 1, foreign_key_checks = 1"));
    }

private:
    TAppData& m_app;
};

// A name from the server's catalogue as an identifier.
QString Identifier(const QString& name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) +
           QLatin1Char('`');
}

// The directory table's secondary (non-unique) indexes, as "DROP INDEX" and "ADD INDEX"
// clauses of one ALTER TABLE each: a table filled without them and given them afterwards
// gets them built from sorted rows, in a fraction of the time the rows take to update them
// one by one.
std::pair<QString, QString> SecondaryIndexClauses(TAppData& app)
{
    QSqlQuery rows = app.Select(QStringLiteral(
        "SELECT INDEX_NAME, COLUMN_NAME, SUB_PART FROM information_schema.STATISTICS "
        "WHERE TABLE_SCHEMA = 'VELM_V2' AND TABLE_NAME = 'VELM_BOOK' AND NON_UNIQUE = 1 "
        "ORDER BY INDEX_NAME, SEQ_IN_INDEX"));
    QStringList drops, adds, columns;
    QString index;
    auto flush = [&] {
        if (index.isEmpty())
            return;
        drops << QStringLiteral("DROP INDEX ") + Identifier(index);
        adds << QStringLiteral("ADD INDEX ") + Identifier(index) + QStringLiteral(" (") +
                    columns.join(QStringLiteral(", ")) + QLatin1Char(')');
        columns.clear();
    };
    while (rows.next()) {
        if (rows.value(0).toString() != index) {
            flush();
            index = rows.value(0).toString();
        }
        QString column = Identifier(rows.value(1).toString());
        if (!rows.value(2).isNull())
            column += QStringLiteral("(%1)").arg(rows.value(2).toInt());
        columns << column;
    }
    flush();
    return {drops.join(QStringLiteral(", ")), adds.join(QStringLiteral(", "))};
}

// Inside a transaction of the caller's: fn, then COMMIT; on any error ROLLBACK and the error.
void InTransaction(TAppData& app, const std::function<void()>& fn)
{
    QSqlDatabase db = app.Connection();
    if (!db.transaction())
        throw DbError::From(db.lastError());
    try {
        fn();
        if (!db.commit())
            throw DbError::From(db.lastError());
    } catch (...) {
        db.rollback();
        throw;
    }
}
} // namespace

void TAdminPanel::BtnSaveVELMClick()
{
    SaveVELM(true, false);
    isVelm();
}

void TAdminPanel::SaveVELM(bool interactive, bool append)
{
    // A save of nothing would empty the directory: emptying it is "Очистить  Справочник".
    if (m_memTel.IsEmpty()) {
        if (interactive)
            prompts().Message(kEmptyBuffer);
        return;
    }
    bool clearFirst = !append;
    if (interactive) {
        const int count = m_app.GetMySQLQ(QStringLiteral("SELECT COUNT(*) AS CNT FROM ") +
                                          TAppData::kBook)
                              .toInt();
        if (count > 0) {
            const auto answer = prompts().Show(
                Prompts::Kind::Question, Prompts::Caption(),
                QStringLiteral("Таблица содержит записи (%1).\nОчистить перед сохранением?").arg(count),
                Prompts::Buttons::YesNoCancel);
            if (answer == Prompts::Answer::Cancel)
                return;
            clearFirst = answer == Prompts::Answer::Yes;
        }
    }
    const TLoadReport before = m_report;
    StoreDirectory(clearFirst, -1);
    if (interactive) {
        Fill(m_memDBTel);
        // Only what this save itself left out: the import said its own.
        TLoadReport saved;
        saved.Cut = m_report.Cut.mid(before.Cut.size());
        saved.AccountsRefused = m_report.AccountsRefused.mid(before.AccountsRefused.size());
        if (!m_quiet && saved.HasRemarks())
            prompts().Warning(QStringLiteral("Справочник сохранен: %1.\n").arg(m_report.Stored) +
                              saved.RemarksText());
    }
}

void TAdminPanel::StoreDirectory(bool clearFirst, int maxShrinkPercent)
{
    QString error;
    if (!m_app.OpenConnection(&error))
        throw DbError(error);
    TSaveLock lock(m_app);

    // Under the lock: what is stored now is what this save replaces.
    const int stored = m_app.GetMySQLQ(QStringLiteral("SELECT COUNT(*) FROM ") + TAppData::kBook).toInt();
    const int people = m_memTel.StorageCount();
    if (clearFirst && maxShrinkPercent >= 0 && qint64(stored - people) * 100 > qint64(stored) * maxShrinkPercent)
        throw TShrinkRefused(
            QStringLiteral("Справочник не изменен: в нем %1 сотрудников, в %2 только %3, "
                           "сохранение удалило бы больше %4 % справочника.\n"
                           "Если так и задумано, запустите загрузку с параметром FORCE.")
                .arg(stored)
                .arg(m_report.SourceText())
                .arg(people)
                .arg(maxShrinkPercent));

    // Accounts go in whole or not at all: a narrow password column stops the save before
    // anything is written, and the passwords are hashed before the transaction starts.
    const bool withAccounts = HasAccounts();
    if (withAccounts) {
        Accounts::RequireWideColumn(m_app);
        Accounts::HashPasswords(*m_accounts, Progress);
    }

    // A replacing save builds the new directory beside the old one and swaps the two in one
    // step: no long DELETE, and clients read either the old or the new directory whole. It
    // needs the rights to create and rename tables; without them (the client's directory
    // account) and for an added directory or accounts, which must commit with it, the rows
    // go in inside one transaction.
    if (clearFirst && !withAccounts && SaveBySwap())
        ;
    else
        SaveInTransaction(clearFirst, withAccounts);
    m_report.Stored = people;
    m_report.Kept = clearFirst ? -1 : stored;
    if (Progress)
        Progress(0, -1);
}

QList<int> TAdminPanel::PrepareRows(const QString& table)
{
    // A text longer than its column is cut to it and said, row by row.
    const QHash<QString, int> widths = m_app.ColumnWidths(table);
    QList<int> fields;
    for (const QString& column : kSaveColumns)
        fields << m_memTel.FieldByName(column.toLower());
    const int id = m_memTel.FieldIndex(QStringLiteral("id"));
    const int name = m_memTel.FieldByName(QStringLiteral("name"));
    const int telIn = m_memTel.FieldByName(QStringLiteral("tel_in"));
    QList<int> columnWidths;
    for (const QString& column : kSaveColumns)
        columnWidths << widths.value(column);
    const bool unicode = m_app.IsUnicode(table);
    auto person = [&](int r) {
        return Accounts::PersonText(m_memTel.StorageText(r, name), m_memTel.StorageText(r, telIn));
    };
    auto workbookRow = [&](int r) { return id >= 0 ? m_memTel.StorageValue(r, id).toInt() : r + 1; };
    // ASCII and the Russian alphabet, by far the most of every directory, need no look-up.
    auto inCp1251 = [](QChar ch) {
        const char16_t c = ch.unicode();
        return c < 0x80 || (c >= 0x410 && c <= 0x44F) || Cp1251::EncodeChar(c) >= 0;
    };
    QString foreign; // the first text the table's cp1251 cannot hold
    for (int r = 0; r < m_memTel.StorageCount(); ++r) {
        for (qsizetype c = 0; c < fields.size(); ++c) {
            const QVariant& stored = m_memTel.StoredValue(r, fields[c]);
            if (stored.typeId() != QMetaType::QString)
                continue; // nothing, or a number: short and in any alphabet
            const QString& text = *static_cast<const QString*>(stored.constData());
            const int width = columnWidths[c];
            if (!unicode && foreign.isEmpty())
                for (QChar ch : text)
                    if (!inCp1251(ch)) {
                        foreign = QStringLiteral("строка %1, %2: знак «%3» в столбце %4")
                                      .arg(workbookRow(r))
                                      .arg(person(r), QString(ch), kSaveColumns[c]);
                        break;
                    }
            if (width > 0 && text.size() > width) {
                m_report.Cut.append({workbookRow(r), QStringLiteral("%1, %2: длина %3, в столбце помещается %4")
                                                         .arg(person(r), kSaveColumns[c])
                                                         .arg(text.size())
                                                         .arg(width)});
                m_memTel.SetStorageValue(r, fields[c], text.left(width));
            }
        }
    }
    if (!foreign.isEmpty()) {
        // The texts are stored as written: the tables learn to hold any alphabet.
        try {
            // The accounts' names follow the directory's alphabet.
            m_app.ConvertToUnicode({table, QStringLiteral("VELM_USER")});
        } catch (const DbError& e) {
            throw DbError(QStringLiteral("Справочник не сохранен: таблица хранит текст в "
                                         "кодировке cp1251, в которой нет знаков из файла (%1), "
                                         "а перевести ее в utf8mb4 не удалось: %2\n"
                                         "Администратор БД может сделать это командой \"обновить "
                                         "структуру\" (контекстное меню окна \"Настройки\" VelmAdm, Ctrl+R).")
                              .arg(foreign, e.Text()));
        }
    }
    return fields;
}

void TAdminPanel::WriteRows(const QString& table, const QList<int>& fields)
{
    const int total = m_memTel.StorageCount();
    if (Progress)
        Progress(0, total);
    const QString head = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                         kSaveColumns.join(QStringLiteral(", ")) +
                         QStringLiteral(", DATEOP, OWNER) VALUES ");
    const QString tuple = QStringLiteral("(") + QStringLiteral("?, ").repeated(fields.size()) +
                          QStringLiteral("NOW(), USER())");
    QElapsedTimer sinceReport;
    sinceReport.start();
    auto report = [&](int done) {
        if (Progress && sinceReport.elapsed() >= 50) {
            Progress(done, total);
            sinceReport.restart();
        }
    };

    // The server's bulk execution where the connection has it: a fifth of the time of the
    // multi-row statements below for a large directory.
    TBulkInsert bulk(m_app.Connection());
    int first = 0;
    if (bulk.Prepare(head + tuple, int(fields.size()))) {
        QString text; // the value being sent: a view must not outlive its string
        auto value = [&](int row, int column) -> QStringView {
            const QVariant& v = m_memTel.StoredValue(row, fields[column]);
            if (v.typeId() == QMetaType::QString)
                return *static_cast<const QString*>(v.constData());
            text = m_memTel.StorageText(row, fields[column]);
            return text;
        };
        for (; first < total; first += kRowsPerBulk) {
            const int n = std::min(kRowsPerBulk, total - first);
            if (!bulk.Execute(first, n, value))
                break; // no bulk execution after all; nothing of it was stored
            report(first + n);
        }
    }

    QSqlQuery insert(m_app.Connection());
    int prepared = 0;
    // One statement prepared for the full batches, one more for the last short one.
    for (; first < total; first += kRowsPerInsert) {
        const int n = std::min(kRowsPerInsert, total - first);
        if (n != prepared) {
            QString sql = head;
            sql.reserve(head.size() + n * (tuple.size() + 2));
            for (int r = 0; r < n; ++r) {
                if (r > 0)
                    sql += QStringLiteral(", ");
                sql += tuple;
            }
            if (!insert.prepare(sql))
                throw DbError::From(insert.lastError());
            prepared = n;
        }
        int bind = 0;
        for (int r = first; r < first + n; ++r)
            for (int field : fields)
                insert.bindValue(bind++, m_memTel.StorageText(r, field));
        if (!insert.exec())
            throw DbError::From(insert.lastError());
        report(first + n);
    }
}

bool TAdminPanel::SaveBySwap()
{
    try {
        m_app.Exec(QStringLiteral("DROP TABLE IF EXISTS ") + kNewBook + QStringLiteral(", ") + kOldBook);
        m_app.Exec(QStringLiteral("CREATE TABLE ") + kNewBook + QStringLiteral(" LIKE ") + TAppData::kBook);
    } catch (const DbError& e) {
        if (IsDenied(e))
            return false;
        throw;
    }
    try {
        // Ids go on from the old table's, so that an id a client still holds never names
        // another person.
        const QString next = m_app.GetMySQLQ1(
            QStringLiteral("SELECT GREATEST(COALESCE(MAX(ID), 0) + 1, (SELECT COALESCE(MAX(AUTO_INCREMENT), 1) "
                           "FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'VELM_V2' AND "
                           "TABLE_NAME = 'VELM_BOOK')) FROM ") + TAppData::kBook);
        const auto [dropIndexes, addIndexes] = SecondaryIndexClauses(m_app);
        m_app.Exec(QStringLiteral("ALTER TABLE ") + kNewBook +
                   QStringLiteral(" AUTO_INCREMENT = %1").arg(next.toLongLong()) +
                   (dropIndexes.isEmpty() ? QString() : QStringLiteral(", ") + dropIndexes));
        const QList<int> fields = PrepareRows(QStringLiteral("VELM_BOOK_NEW"));
        {
            TBulkSession bulk(m_app);
            InTransaction(m_app, [&] { WriteRows(kNewBook, fields); });
        }
        if (!addIndexes.isEmpty())
            m_app.Exec(QStringLiteral("ALTER TABLE ") + kNewBook + QLatin1Char(' ') + addIndexes);
        // Presence belongs to the person: who reported lately stays present in the new rows.
        m_app.Exec(QStringLiteral("UPDATE ") + kNewBook + QStringLiteral(" N JOIN ") + TAppData::kBook +
                   QStringLiteral(" O ON O.TEL_IN = N.TEL_IN SET N.DATEOP1 = O.DATEOP1, N.ST = O.ST "
                                  "WHERE O.DATEOP1 >= NOW() - INTERVAL 1 DAY AND O.TEL_IN <> ''"));
        m_app.Exec(QStringLiteral("RENAME TABLE ") + TAppData::kBook + QStringLiteral(" TO ") + kOldBook +
                   QStringLiteral(", ") + kNewBook + QStringLiteral(" TO ") + TAppData::kBook);
    } catch (...) {
        QSqlQuery(m_app.Connection()).exec(QStringLiteral("DROP TABLE IF EXISTS ") + kNewBook);
        throw;
    }
    m_app.Exec(QStringLiteral("DROP TABLE IF EXISTS ") + kOldBook);
    return true;
}

void TAdminPanel::SaveInTransaction(bool clearFirst, bool withAccounts)
{
    const QList<int> fields = PrepareRows(QStringLiteral("VELM_BOOK"));
    if (withAccounts && !m_app.IsUnicode(QStringLiteral("VELM_USER"))) {
        // Account names follow the directory's alphabet.
        const int name = m_accounts->FieldByName(QStringLiteral("name"));
        const int login = m_accounts->FieldByName(QStringLiteral("user_name"));
        for (int r = 0; r < m_accounts->StorageCount(); ++r)
            for (int f : {name, login})
                for (QChar ch : m_accounts->StorageText(r, f))
                    if (Cp1251::EncodeChar(ch.unicode()) < 0) {
                        m_app.ConvertToUnicode();
                        r = m_accounts->StorageCount();
                        break;
                    }
    }
    TBulkSession bulk(m_app);
    // All or nothing: one transaction. The new rows go in beside the old ones, take over the
    // presence of the people they replace, and only then are the old ones deleted (DELETE:
    // TRUNCATE would commit on its own). On any error the old directory stays whole, and
    // clients never load a half-written one.
    InTransaction(m_app, [&] {
        const QString lastOld =
            m_app.GetMySQLQ1(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM ") + TAppData::kBook);
        WriteRows(TAppData::kBook, fields);
        if (clearFirst) {
            m_app.Exec(QStringLiteral("UPDATE ") + TAppData::kBook + QStringLiteral(" N JOIN ") +
                           TAppData::kBook +
                           QStringLiteral(" O ON O.TEL_IN = N.TEL_IN AND O.ID <= ? SET N.DATEOP1 = "
                                          "O.DATEOP1, N.ST = O.ST WHERE N.ID > ? AND "
                                          "O.DATEOP1 >= NOW() - INTERVAL 1 DAY AND O.TEL_IN <> ''"),
                       {lastOld, lastOld});
            m_app.Exec(QStringLiteral("DELETE FROM ") + TAppData::kBook + QStringLiteral(" WHERE ID <= ?"),
                       {lastOld});
        }
        // The account phase: the accounts of this directory's rows, and no others.
        if (withAccounts) {
            if (Progress)
                Progress(0, m_accounts->StorageCount());
            Accounts::StoreBuffer(m_app, *m_accounts, m_report, Progress, AccountsStored);
        }
    });
}
