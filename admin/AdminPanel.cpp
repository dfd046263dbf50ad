#include "AdminPanel.h"

#include "Accounts.h"
#include "DbError.h"
#include "FileError.h"
#include "MemData.h"
#include "Prompts.h"
#include "TAppData.h"
#include "Workbook.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const QString kNoAccess = QStringLiteral("Неверно указаны параметры доступа к БД!");

// The directory table's columns a save writes, with the buffer fields of the same names.
const QStringList kSaveColumns = {
    QStringLiteral("TITLE"), QStringLiteral("NAME"),  QStringLiteral("DEPT1"),
    QStringLiteral("ADDRESS"), QStringLiteral("ADMIN"), QStringLiteral("TEL_M"),
    QStringLiteral("EMAIL"), QStringLiteral("TEL_G"), QStringLiteral("ROOM"),
    QStringLiteral("DEPT2"), QStringLiteral("DEPT3"), QStringLiteral("TEL_IN")};
constexpr int kRowsPerInsert = 100;
} // namespace

TAdminPanel::TAdminPanel(TAppData& appData, TMemData& memTel, TMemData& memDBTel,
                         TMemData* accounts, QObject* parent)
    : QObject(parent), m_app(appData), m_memTel(memTel), m_memDBTel(memDBTel),
      m_accounts(accounts)
{
}

bool TAdminPanel::IsClient() const
{
    return m_app.IsClient();
}

void TAdminPanel::Fill(TMemData& target)
{
    if (LoadDirectory)
        LoadDirectory(target);
    else if (IsClient())
        m_app.LoadFromSQL(target, false);
    else
        m_app.GetMySQLGrid(target, QString());
}

bool TAdminPanel::isVelm()
{
    const bool connected = m_app.IsConnected();
    const bool exists =
        connected && !m_app.GetMySQLQ(QStringLiteral("SHOW DATABASES LIKE 'VELM_V2'")).isEmpty();
    m_state.Connected = connected;
    m_state.DatabaseExists = exists;
    m_state.BtnCreateEnabled = connected && !exists;
    m_state.BtnDelEnabled = exists;
    m_state.BtnSaveEnabled = exists && !m_memTel.IsEmpty();
    m_state.BtnImportEnabled = connected;
    m_state.BtnDelBufferEnabled = !m_memTel.IsEmpty();
    if (!exists && !m_memDBTel.IsEmpty())
        m_memDBTel.EmptyTable();
    m_state.MemTelCnt = QString::number(m_memTel.StorageCount());
    m_state.MemDBTelCnt = QString::number(m_memDBTel.StorageCount());
    m_state.BtnVelmGridEnabled = m_state.MemDBTelCnt != QStringLiteral("0");
    Emit();
    return exists;
}

void TAdminPanel::SetConnectedControls(bool connected)
{
    m_state.Connected = connected;
    m_state.BtnConnectVisible = !connected;
    m_state.BtnCreateEnabled = connected;
    m_state.BtnTimeOptionEnabled = connected;
    m_state.BtnSaveEnabled = connected;
    m_state.CBoxRingVisible = connected;
}

bool TAdminPanel::ConnectMySQL(bool reload, bool report, TMemData& target)
{
    try {
        if (!IsClient() || !m_app.IsConnected())
            m_app.DoMySQLConnect(EditUserRoot, EditUserPSW, EditServerAdr);
        QString error;
        const bool connected = m_app.OpenConnection(&error);
        SetConnectedControls(connected);
        if (!connected)
            throw DbError(error);
        m_state.CBoxRingChecked = m_app.GetOption(5) == QStringLiteral("1");
        if (IsClient() && SetCallTimer)
            SetCallTimer(m_state.CBoxRingChecked);
        m_app.PrepareCallDirectory();
        // Older databases hold passwords in a column too narrow for the stored form.
        Accounts::WidenColumns(m_app);
    } catch (const std::exception&) {
        if (IsClient() && report)
            prompts().Message(kNoAccess);
    }
    Emit();
    if (isVelm() && reload) {
        Fill(target);
        isVelm();
    }
    return m_app.IsConnected();
}

void TAdminPanel::BtnConnectClick()
{
    if (IsClient()) {
        m_app.ServerAddress = EditServerAdr;
        m_app.LoginName = EditUserRoot;
        m_app.LoginPassword = EditUserPSW;
    } else {
        m_app.ServerAddress = EditServerAdr;
        m_app.DbUserName = EditUserRoot;
        m_app.DbPassword = EditUserPSW;
    }
    ConnectMySQL(true, true, m_memDBTel);
    // The follow-up statement reports a connection that could not be made through the error
    // display; the buttons follow the state either way.
    try {
        if (IsClient()) {
            m_app.UpdateJournalStructure();
        } else {
            m_app.CreateVELM_Options();
            // The character sets of the old programs: the utf8mb4 connection exchanges
            // Unicode already, so what remains is a statement that needs the connection.
            m_app.Exec(QStringLiteral("DO 0"));
        }
    } catch (...) {
        isVelm();
        throw;
    }
    isVelm();
}

bool TAdminPanel::CreateVELM(bool report)
{
    try {
        m_app.CreateVELM_Database();
    } catch (const DbError&) {
        if (IsClient())
            return false; // the client stops silently
        // VelmAdm goes on to the tables
    }
    try {
        m_app.CreateVELM_Tables();
    } catch (const DbError&) {
        if (IsClient())
            return false;
        throw;
    }
    if (report) {
        QString text = QStringLiteral("Создана структура БД VELM_V2");
        // Without the installation's password no account open to any host is made.
        if (m_app.DefaultDbPassword.isEmpty())
            text += QStringLiteral("\nУчетная запись справочника не создана: пароль "
                                   "DefaultDbPassword не задан в velm-install.conf.");
        prompts().Message(text);
    }
    isVelm();
    return true;
}

void TAdminPanel::BtnDelVELMClick()
{
    const QString warning =
        IsClient() ? QStringLiteral(" вместе cо всеми данными будет удалена! ")
                   : QStringLiteral(" вместе cо всеми данными, паролями пользователей и "
                                    "настройками будет удалена! ");
    if (!prompts().AskYesNo(QStringLiteral("Внимание! БД VELM_V2") + warning +
                            QStringLiteral("\nПродолжить удаление?")))
        return;
    try {
        m_app.Exec(QStringLiteral("DROP DATABASE VELM_V2"));
    } catch (const DbError&) {
        if (IsClient())
            throw;
        return;
    }
    if (!IsClient())
        m_memDBTel.EmptyTable();
    isVelm();
}

void TAdminPanel::BtnTruncTableBookClick()
{
    const QString head = IsClient() ? QStringLiteral("Таблица справочника ")
                                    : QStringLiteral("Таблица справочника - ");
    if (!prompts().AskYesNo(head + TAppData::kBook + QStringLiteral(" будет очищена! \nПродолжить ?")))
        return;
    try {
        m_app.Exec(QStringLiteral("TRUNCATE TABLE ") + TAppData::kBook);
    } catch (const DbError&) {
        if (IsClient())
            throw;
        return;
    }
    m_memDBTel.EmptyTable();
    isVelm();
}

void TAdminPanel::BtnSaveVELMClick()
{
    SaveVELM(true, false);
    isVelm();
}

void TAdminPanel::SaveVELM(bool interactive, bool append)
{
    if (!IsClient() && m_memTel.IsEmpty())
        return;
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

    // Accounts go in whole or not at all: a narrow password column stops the save before
    // anything is written, and the passwords are hashed before the transaction starts.
    if (HasAccounts()) {
        Accounts::RequireWideColumn(m_app);
        HashAccounts();
    }

    // All or nothing: one transaction, DELETE (TRUNCATE would commit on its own), rows in
    // statements of a hundred. On any error the old directory stays whole, and clients never
    // load a half-written one.
    const int total = m_memTel.StorageCount();
    if (Progress)
        Progress(0, total);
    QList<int> fields;
    for (const QString& column : kSaveColumns)
        fields << m_memTel.FieldByName(column.toLower());
    // A text longer than its column is cut to it, as the import cuts to the buffer's fields:
    // the buffer's name holds 500 characters, the table's 100, and one long name must not
    // refuse the whole directory.
    const QHash<QString, int> columnWidths = m_app.ColumnWidths(QStringLiteral("VELM_BOOK"));
    QList<int> widths;
    for (const QString& column : kSaveColumns)
        widths << columnWidths.value(column);
    const QString head = QStringLiteral("INSERT INTO ") + TAppData::kBook + QStringLiteral(" (") +
                         kSaveColumns.join(QStringLiteral(", ")) +
                         QStringLiteral(", DATEOP, OWNER) VALUES ");
    const QString tuple = QStringLiteral("(") + QStringLiteral("?, ").repeated(fields.size()) +
                          QStringLiteral("NOW(), USER())");

    QSqlDatabase db = m_app.Connection();
    QString error;
    if (!m_app.OpenConnection(&error))
        throw DbError(error);
    // The rows get their ids from AUTO_INCREMENT, so the server need not look up the unique
    // index for each of them (and the table has no foreign keys): a fifth less time for a
    // large directory.
    m_app.Exec(QStringLiteral("SET SESSION unique_checks = 0, foreign_key_checks = 0"));
    struct UniqueChecksBack
    {
        TAppData& app;
        ~UniqueChecksBack()
        {
            QSqlQuery(app.Connection()).exec(QStringLiteral("SET SESSION unique_checks = 1, foreign_key_checks = 1"));
        }
    } uniqueChecksBack{m_app};
    if (!db.transaction())
        throw DbError(db.lastError().text());
    QElapsedTimer sinceReport;
    sinceReport.start();
    try {
        // Into an empty table the server loads the rows in bulk, when they are the
        // transaction's first change to it.
        const QString anyRow = QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + TAppData::kBook +
                               QStringLiteral(")");
        if (clearFirst && m_app.GetMySQLQ(anyRow) != QStringLiteral("0"))
            m_app.Exec(QStringLiteral("DELETE FROM ") + TAppData::kBook);
        // One statement prepared for the full batches, one more for the last short one.
        QSqlQuery insert(db);
        int prepared = 0;
        for (int first = 0; first < total; first += kRowsPerInsert) {
            const int n = std::min(kRowsPerInsert, total - first);
            if (n != prepared) {
                QStringList tuples;
                for (int r = 0; r < n; ++r)
                    tuples << tuple;
                if (!insert.prepare(head + tuples.join(QStringLiteral(", "))))
                    throw DbError::From(insert.lastError());
                prepared = n;
            }
            int bind = 0;
            for (int r = first; r < first + n; ++r)
                for (qsizetype c = 0; c < fields.size(); ++c) {
                    const QString value = m_memTel.StorageValue(r, fields[c]).toString();
                    insert.bindValue(bind++, widths[c] > 0 ? value.left(widths[c]) : value);
                }
            if (!insert.exec())
                throw DbError::From(insert.lastError());
            if (Progress && sinceReport.elapsed() >= 50) {
                Progress(first + n, total);
                sinceReport.restart();
            }
        }
        // The account phase: the account buffer replaces VELM_USER.
        if (HasAccounts()) {
            if (Progress)
                Progress(0, m_accounts->StorageCount());
            StoreAccounts(true);
        }
        if (!db.commit())
            throw DbError(db.lastError().text());
    } catch (...) {
        db.rollback();
        if (Progress)
            Progress(0, -1);
        throw;
    }
    if (interactive)
        Fill(m_memDBTel);
    if (Progress)
        Progress(0, -1);
}

void TAdminPanel::CBoxRingClick(bool checked)
{
    m_state.CBoxRingChecked = checked;
    if (checked)
        m_app.CreateVELM_Journal();
    m_app.GetOption(5, checked ? QStringLiteral("1") : QStringLiteral("0"));
    if (IsClient()) {
        if (SetCallTimer)
            SetCallTimer(checked);
        if (AdminOnlyWindow && AdminOnlyWindow() && m_app.GetOption(5) == QStringLiteral("1"))
            m_app.RunDialvo();
    }
    Emit();
}

void TAdminPanel::LoadFileXLS(const QString& fileName)
{
    const auto variant = IsClient() ? XlsImport::Variant::Client : XlsImport::Variant::Admin;
    try {
        XlsImport::LoadFileXLS(fileName, variant, m_memTel, m_accounts, Progress);
    } catch (...) {
        if (Progress)
            Progress(0, -1);
        throw;
    }
    if (Progress)
        Progress(0, -1);
}

void TAdminPanel::BtnDelClick()
{
    m_memTel.EmptyTable();
    if (Progress)
        Progress(0, -1);
    m_state.MemTelCnt = QStringLiteral("0");
    m_state.BtnDelBufferEnabled = false;
    m_state.BtnSaveEnabled = false;
    Emit();
}

void TAdminPanel::FromConfigFile(bool loadWorkbook, bool loadDirectory)
{
    if (!m_app.ServerAddress.isEmpty()) {
        EditServerAdr = m_app.ServerAddress;
        EditUserRoot = IsClient() ? m_app.DbUserName : TAppData::kDatabase;
        EditUserPSW = IsClient() ? m_app.DbPassword : m_app.DefaultDbPassword;
        ConnectMySQL(false, true, m_memTel);
    }
    // Silently: an account that may not create it leaves that to the administrator's account
    // (the unattended load tries again under it).
    if (!IsClient() && m_state.BtnCreateEnabled && m_app.IsConnected() && !m_state.DatabaseExists) {
        try {
            CreateVELM(false);
        } catch (const DbError&) {
        }
    }
    if (m_app.IsConnected()) {
        if (loadDirectory)
            Fill(m_memTel);
        bool ok = false;
        int period = m_app.GetOption(1).toInt(&ok);
        if (ok)
            m_app.DirectoryPeriod = period;
        period = m_app.GetOption(2).toInt(&ok);
        if (ok)
            m_app.StatusPeriod = period;
    }
    if (loadWorkbook && !m_app.XlsFileName.isEmpty())
        LoadFileXLS(m_app.XlsFileName);
}

int TAdminPanel::UnattendedLoad(const QString& param, QString* error)
{
    auto fail = [error](int code, const QString& text) {
        if (error)
            *error = text;
        return code;
    };
    // A workbook that is missing or unreadable stops the run before anything is saved: an
    // empty buffer would otherwise empty the directory table.
    if (m_app.XlsFileName.isEmpty())
        return fail(1, QStringLiteral("Файл справочника не задан (XLS= в файле настроек)."));
    if (!QFileInfo(m_app.XlsFileName).isFile())
        return fail(1, QStringLiteral("Файл справочника «") + m_app.XlsFileName +
                           QStringLiteral("» не найден."));
    try {
        FromConfigFile(true, false);
    } catch (const WorkbookError& e) {
        return fail(1, e.Text());
    } catch (const std::exception& e) {
        return fail(1, QString::fromLocal8Bit(e.what()));
    }
    if (IsClient()) {
        EditServerAdr = m_app.ServerAddress;
        EditUserRoot = m_app.LoginName;
        EditUserPSW = m_app.LoginPassword;
    } else {
        EditServerAdr = m_app.ServerAddress;
        EditUserRoot = m_app.DbUserName;
        EditUserPSW = m_app.DbPassword;
        m_app.DoMySQLConnect(EditUserRoot, EditUserPSW, EditServerAdr);
    }
    if (!ConnectMySQL(false, false, m_memTel)) {
        QString text;
        m_app.OpenConnection(&text);
        return fail(2, QStringLiteral("Нет связи с сервером БД: ") + text);
    }
    // VelmAdm creates a missing database silently, now that it works under the account of its
    // configuration (the directory account of the first connection could not).
    if (!IsClient() && !m_state.DatabaseExists) {
        try {
            CreateVELM(false);
        } catch (const DbError& e) {
            return fail(3, e.Text());
        }
    }
    try {
        SaveVELM(false, param.contains(QLatin1Char('+')));
    } catch (const DbError& e) {
        return fail(3, e.Text());
    } catch (const std::exception& e) {
        return fail(3, QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
