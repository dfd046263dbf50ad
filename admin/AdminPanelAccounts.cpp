// The account side of the administration panel: the credentials workbook and the account
// phase of a save.
#include "AdminPanel.h"

#include "Accounts.h"
#include "DbError.h"
#include "MemData.h"
#include "Prompts.h"
#include "TAppData.h"
#include "Workbook.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>

#include <algorithm>

namespace {
// The leading line break lets this follow the reason in the same message. Both uses return before
// any statement is sent to the database, so the stored accounts are unchanged.
const QString kCancelled = QStringLiteral("\nПроцедура загрузки отменена.");
}

// A true result sends StoreDirectory to SaveInTransaction even for a replacing save, because a
// table swap could not commit together with the account rows.
bool TAdminPanel::HasAccounts() const
{
    return !IsClient() && m_accounts && !m_accounts->IsEmpty();
}

// Works in two stages: the whole sheet is first read and checked into a local buffer, then the
// accounts are stored in one transaction. A bad row is set aside with its reason and does not stop
// the load, while a database error is thrown to the caller.
void TAdminPanel::LoadFileXLSPSW(const QString& fileName)
{
    // m_accounts only shows here that the program handles accounts; its rows are neither read nor
    // changed.
    if (!m_accounts || fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    // The destructor hides the progress bar on every way out, early returns and exceptions
    // included.
    struct HideProgress
    {
        const std::function<void(int, int)>& progress;
        ~HideProgress()
        {
            if (progress)
                progress(0, -1);
        }
    } hide{Progress};

    const auto book = TWorkbook::Open(fileName);
    if (book->ColumnCount() != 4) {
        prompts().Message(
            QStringLiteral("Таблица учетных данных пользователей должна содержать 4 колонки.") +
            kCancelled);
        return;
    }
    const int rows = book->RowCount();
    if (Progress)
        Progress(0, rows);
    // A buffer of its own: the accounts a directory workbook brought for the next save stay
    // where they are, and these are stored now and then forgotten.
    TMemData credentials;
    credentials.SetFields(XlsImport::AccountFields());
    const int telIn = credentials.FieldByName(QStringLiteral("tel_in"));
    const int name = credentials.FieldByName(QStringLiteral("name"));
    const int userName = credentials.FieldByName(QStringLiteral("user_name"));
    const int password = credentials.FieldByName(QStringLiteral("user_psw"));
    const int rowField = credentials.FieldByName(QStringLiteral("row"));
    TLoadReport report;
    report.File = fileName;
    QHash<QString, int> loginRows; // login name in lower case -> the row that has it
    QElapsedTimer sinceReport;
    sinceReport.start();
    // Sheet rows count from 1, so r is also the row number the user sees in the remarks.
    for (int r = 1; r <= rows; ++r) {
        QString cells[4];
        for (int c = 0; c < 4; ++c)
            cells[c] = TrimCodes(book->Cell(r, c + 1));
        const QStringList captions{cells[0], cells[1], cells[2]};
        const bool empty = std::all_of(std::begin(cells), std::end(cells),
                                       [](const QString& c) { return c.isEmpty(); });
        // Blank rows and captions are skipped uncounted wherever they stand in the sheet, not just
        // at the top.
        if (!empty && !XlsImport::IsCredentialsHeader(captions) &&
            !XlsImport::IsAccountCaption(cells[3])) {
            ++report.AccountsRead;
            QString why;
            const QString person = Accounts::PersonText(cells[1], cells[0]);
            // A text that is too long refuses the row instead of being cut: with a size of 10, 10
            // characters pass and 11 do not. Each later check overwrites why, so the remark names
            // the last one that failed.
            auto tooLong = [&](int field, const QString& text, const QString& what) {
                const int size = credentials.Field(field).Size;
                if (text.size() > size)
                    why = QStringLiteral("%1: %2 длиннее %3 знаков").arg(person, what).arg(size);
            };
            tooLong(telIn, cells[0], QStringLiteral("номер АТС"));
            tooLong(name, cells[1], QStringLiteral("ФИО"));
            tooLong(userName, cells[2], QStringLiteral("имя пользователя «%1»").arg(cells[2]));
            if (cells[0].isEmpty() && cells[1].isEmpty())
                why = QStringLiteral("учетная запись «%1» без ФИО и номера АТС").arg(cells[2]);
            // Login names are compared without regard to case: "Petrov" in row 2 makes "PETROV" in
            // row 5 a duplicate that names row 2. Empty logins are not compared.
            const QString login = cells[2].toLower();
            if (why.isEmpty() && !login.isEmpty() && loginRows.contains(login))
                why = QStringLiteral("%1: имя пользователя «%2» уже дано в строке %3")
                          .arg(person, cells[2])
                          .arg(loginRows.value(login));
            if (!why.isEmpty()) {
                report.AccountsRefused.append({r, why});
            } else {
                // Only an accepted row claims its login, so a refused row does not block a later
                // one with the same name.
                if (!login.isEmpty())
                    loginRows.insert(login, r);
                credentials.Append();
                credentials.SetValue(telIn, cells[0]);
                credentials.SetValue(name, cells[1]);
                credentials.SetValue(userName, cells[2]);
                credentials.SetValue(password, cells[3]);
                // Skipped and refused rows make the buffer position differ from the sheet row, so
                // the row number is kept with the account.
                credentials.SetValue(rowField, r);
                credentials.Post();
            }
        }
        for (QString& cell : cells)
            cell.fill(QChar(0));
        if (Progress && sinceReport.elapsed() >= 50) {
            Progress(r, rows);
            sinceReport.restart();
        }
    }
    if (report.AccountsRead == 0) {
        prompts().Message(QStringLiteral("Файл не содержит учетных данных пользователей.") +
                          kCancelled);
        return;
    }

    // Checked before the question and the hashing, so a password column that is too narrow stops
    // the load early.
    Accounts::RequireWideColumn(m_app);
    const int count =
        m_app.GetMySQLQ(QStringLiteral("SELECT COUNT(*) AS CNT FROM ") + TAppData::kUsers).toInt();
    bool clearFirst = false;
    if (count > 0) {
        // Asked before the transaction opens, so none is held while the user decides. No keeps the
        // stored accounts and loads the new ones beside them.
        const auto answer = prompts().Show(
            Prompts::Kind::Question, Prompts::Caption(),
            QStringLiteral("Таблица учетных данных пользователей содержит записи - %1.\n"
                           "Очистить перед загрузкой?")
                .arg(count),
            Prompts::Buttons::YesNoCancel);
        if (answer == Prompts::Answer::Cancel)
            return;
        clearFirst = answer == Prompts::Answer::Yes;
    }

    Accounts::HashPasswords(credentials, Progress);
    // One transaction: a failure leaves the accounts as they were, never an emptied table.
    QSqlDatabase db = m_app.Connection();
    if (!db.transaction())
        throw DbError(db.lastError().text());
    try {
        // DELETE can be rolled back, whereas TRUNCATE would commit at once in MySQL.
        if (clearFirst)
            m_app.Exec(QStringLiteral("DELETE FROM ") + TAppData::kUsers);
        Accounts::StoreBuffer(m_app, credentials, report, Progress);
        // A failed commit is thrown too, so it takes the same rollback path as a failed statement.
        if (!db.commit())
            throw DbError(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
    // The total includes refused rows, so added plus updated can be less than it; the remarks
    // below account for those rows.
    QString text = QStringLiteral("Файл учетных данных пользователей загружен.\n"
                                  "Всего записей   - %1\n"
                                  "добавлено новых - %2\n"
                                  "обновлено       - %3")
                       .arg(report.AccountsRead)
                       .arg(report.AccountsAdded)
                       .arg(report.AccountsChanged);
    if (!report.AccountsRefused.isEmpty())
        text += QLatin1Char('\n') + report.RemarksText();
    prompts().Show(report.AccountsRefused.isEmpty() ? Prompts::Kind::Information
                                                    : Prompts::Kind::Warning,
                   Prompts::Caption(), text, Prompts::Buttons::Ok);
}
