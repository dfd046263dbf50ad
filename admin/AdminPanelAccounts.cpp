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
#include <QSqlDatabase>
#include <QSqlError>

namespace {
const QString kCancelled = QStringLiteral("\nПроцедура загрузки отменена.");
}

bool TAdminPanel::HasAccounts() const
{
    return !IsClient() && m_accounts && !m_accounts->IsEmpty();
}

void TAdminPanel::HashAccounts()
{
    Accounts::HashPasswords(*m_accounts, Progress);
}

void TAdminPanel::StoreAccounts(bool clearFirst)
{
    if (clearFirst)
        m_app.Exec(QStringLiteral("DELETE FROM ") + TAppData::kUsers);
    Accounts::StoreBuffer(m_app, *m_accounts, Progress, AccountsStored);
}

void TAdminPanel::LoadFileXLSPSW(const QString& fileName)
{
    if (!m_accounts || fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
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
    m_accounts->EmptyTable();
    const int telIn = m_accounts->FieldByName(QStringLiteral("tel_in"));
    const int name = m_accounts->FieldByName(QStringLiteral("name"));
    const int userName = m_accounts->FieldByName(QStringLiteral("user_name"));
    const int password = m_accounts->FieldByName(QStringLiteral("user_psw"));
    auto fit = [this](int field, const QString& text) {
        const int size = m_accounts->Field(field).Size;
        return size > 0 ? text.left(size) : text;
    };
    QElapsedTimer sinceReport;
    sinceReport.start();
    m_accounts->DisableControls();
    for (int r = 1; r <= rows; ++r) {
        QString cells[4];
        for (int c = 0; c < 4; ++c)
            cells[c] = TrimCodes(book->Cell(r, c + 1));
        const QString joined = cells[0] + cells[1] + cells[2] + cells[3];
        if (!joined.isEmpty() && !joined.contains(QStringLiteral("ФИО")) &&
            !joined.contains(QStringLiteral("Пароль"))) {
            m_accounts->Append();
            m_accounts->SetValue(telIn, fit(telIn, cells[0]));
            m_accounts->SetValue(name, fit(name, cells[1]));
            m_accounts->SetValue(userName, fit(userName, cells[2]));
            m_accounts->SetValue(password, fit(password, cells[3]));
            m_accounts->Post();
        }
        for (QString& cell : cells)
            cell.fill(QChar(0));
        if (Progress && sinceReport.elapsed() >= 50) {
            Progress(r, rows);
            sinceReport.restart();
        }
    }
    m_accounts->First();
    m_accounts->EnableControls();
    if (m_accounts->IsEmpty()) {
        prompts().Message(QStringLiteral("Файл не содержит учетных данных пользователей.") +
                          kCancelled);
        return;
    }

    Accounts::RequireWideColumn(m_app);
    const int count =
        m_app.GetMySQLQ(QStringLiteral("SELECT COUNT(*) AS CNT FROM ") + TAppData::kUsers).toInt();
    bool clearFirst = false;
    if (count > 0) {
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

    HashAccounts();
    // One transaction: a failure leaves the accounts as they were, never an emptied table.
    QSqlDatabase db = m_app.Connection();
    if (!db.transaction())
        throw DbError(db.lastError().text());
    int added = 0;
    try {
        if (clearFirst)
            m_app.Exec(QStringLiteral("DELETE FROM ") + TAppData::kUsers);
        added = Accounts::StoreBuffer(m_app, *m_accounts, Progress);
        if (!db.commit())
            throw DbError(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
    prompts().Show(Prompts::Kind::Information,
                   QStringLiteral("Файл учетных данных пользователей загружен.\n"
                                  "Всего записей   - %1")
                       .arg(m_accounts->StorageCount()),
                   QStringLiteral("добавлено новых - %1").arg(added), Prompts::Buttons::Ok);
}
