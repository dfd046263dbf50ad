/*
 * Runs the administration of the directory database for two programs told apart by IsClient():
 * connecting, creating and dropping the database, filling the buffer m_memTel from a workbook,
 * LDAP or the database, and the unattended load. ConnectMySQL catches its own errors, so success
 * is read from its return value; isVelm then asks the server what exists and rewrites the button
 * flags and counts in m_state, which Emit passes on. m_report grows with each load until
 * BtnDelClick resets it. m_quiet, set by the unattended load, holds back the dialogs about remarks
 * and security changes.
 */
#include "AdminPanel.h"

#include "Accounts.h"
#include "ConsoleText.h"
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
const QString kNoInstallationPassword =
    QStringLiteral("БД VELM_V2 не создана: не задан пароль учетной записи справочника "
                   "(DefaultDbPassword в velm-install.conf). Без нее ни одна программа "
                   "не сможет подключиться к справочнику.");

} // namespace

// The three data objects are kept by reference and have to outlive the panel; accounts may be null
// for a window that collects none.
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
    // A callback set by the owner takes the place of both built-in ways of reading the directory.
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
    // The connection is tested first, so the server is not queried without one.
    const bool exists =
        connected && !m_app.GetMySQLQ(QStringLiteral("SHOW DATABASES LIKE 'VELM_V2'")).isEmpty();
    m_state.Connected = connected;
    m_state.DatabaseExists = exists;
    // Creating and deleting exclude each other: connected without the database enables Create, an
    // existing database enables Delete, and no connection disables both.
    m_state.BtnCreateEnabled = connected && !exists;
    m_state.BtnDelEnabled = exists;
    m_state.BtnSaveEnabled = exists && !m_memTel.IsEmpty();
    m_state.BtnImportEnabled = connected;
    m_state.BtnDelBufferEnabled = !m_memTel.IsEmpty();
    // Rows of a database that is gone or out of reach must not stay in the view. This comes before
    // the counts are taken, so they show 0.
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
    // A first setting from the connection alone. Create and Save also depend on the database and
    // the buffer, and isVelm corrects them at the end of ConnectMySQL.
    m_state.Connected = connected;
    m_state.BtnConnectVisible = !connected;
    m_state.BtnCreateEnabled = connected;
    m_state.BtnTimeOptionEnabled = connected;
    m_state.BtnSaveEnabled = connected;
    m_state.CBoxRingVisible = connected;
}

bool TAdminPanel::ConnectMySQL(bool reload, bool report, TMemData& target)
{
    // Reset before anything can fail, so a failed connection does not repeat the messages of the
    // previous one.
    m_security = TSecurityUpdate();
    try {
        // The client keeps a connection it already has; the other program connects again each time
        // with the values of the Edit fields.
        if (!IsClient() || !m_app.IsConnected())
            m_app.DoMySQLConnect(EditUserRoot, EditUserPSW, EditServerAdr);
        QString error;
        const bool connected = m_app.OpenConnection(&error);
        // Set before the throw, so the controls show the failure as well.
        SetConnectedControls(connected);
        if (!connected)
            throw DbError(error);
        m_state.CBoxRingChecked = m_app.GetOption(5) == QStringLiteral("1");
        if (IsClient() && SetCallTimer)
            SetCallTimer(m_state.CBoxRingChecked);
        m_app.PrepareCallDirectory();
        // Older databases hold passwords in a column too narrow for the stored form.
        Accounts::WidenColumns(m_app);
        // An older installation gave the directory account every right and kept passwords
        // reversible: whoever administers puts that right at once, and says so.
        m_security = m_app.SecureDatabase();
    } catch (const std::exception&) {
        // The exception ends here together with the steps after it. The message is for the client
        // when asked for; other callers look at the return value, and UnattendedLoad fetches the
        // error text by opening the connection again.
        if (IsClient() && report)
            prompts().Message(kNoAccess);
    }
    Emit();
    if (m_security.Said() && !m_quiet) {
        if (m_security.Unchecked.isEmpty())
            prompts().Message(m_security.Text());
        else
            prompts().Warning(m_security.Text());
    }
    // isVelm is the first operand because it has to run without a reload too. After a fill it runs
    // a second time to bring the counts and the grid button up to date.
    if (isVelm() && reload) {
        Fill(target);
        isVelm();
    }
    return m_app.IsConnected();
}

void TAdminPanel::BtnConnectClick()
{
    // The typed values go into different settings: the client's are its login name and password,
    // the other program's are the database user and password. UnattendedLoad reads the same pairs.
    if (IsClient()) {
        m_app.ServerAddress = EditServerAdr;
        m_app.LoginName = EditUserRoot;
        m_app.LoginPassword = EditUserPSW;
    } else {
        m_app.ServerAddress = EditServerAdr;
        m_app.DbUserName = EditUserRoot;
        m_app.DbPassword = EditUserPSW;
    }
    // A failure does not throw here, so the statements below run even without a connection.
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

// Returns true once the tables are there. False means no installation password or, in the client,
// a DbError; in the other program a DbError from making the tables reaches the caller.
bool TAdminPanel::CreateVELM(bool report)
{
    // Without the installation's password there would be no directory account, and no
    // client could ever connect: the database is not made at all.
    if (m_app.DefaultDbPassword.isEmpty()) {
        if (report)
            prompts().Warning(kNoInstallationPassword);
        return false;
    }
    try {
        // The two steps fail separately: an existing or forbidden database need not stop the other
        // program, as making the tables shows whether it can be used.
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
    if (report)
        prompts().Message(QStringLiteral("Создана структура БД VELM_V2"));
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
    // A failed drop is an error to show in the client; the other program returns quietly with its
    // view and buttons unchanged.
    try {
        m_app.Exec(QStringLiteral("DROP DATABASE VELM_V2"));
    } catch (const DbError&) {
        if (IsClient())
            throw;
        return;
    }
    // The client needs no call of its own: isVelm empties the view once it finds the database
    // gone.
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
    // Needed in both programs, since the database still exists after TRUNCATE and isVelm would
    // leave the old rows in the view.
    m_memDBTel.EmptyTable();
    isVelm();
}

void TAdminPanel::CBoxRingClick(bool checked)
{
    m_state.CBoxRingChecked = checked;
    // The journal is created before the option is passed on, so the setting is not turned on when
    // creating it throws.
    if (checked)
        m_app.CreateVELM_Journal();
    m_app.GetOption(5, checked ? QStringLiteral("1") : QStringLiteral("0"));
    if (IsClient()) {
        if (SetCallTimer)
            SetCallTimer(checked);
        // The callback may be unset, so it is tested before the call. The option is read again
        // instead of trusting checked.
        if (AdminOnlyWindow && AdminOnlyWindow() && m_app.GetOption(5) == QStringLiteral("1"))
            m_app.RunDialvo();
    }
    Emit();
}

void TAdminPanel::LoadFileXLS(const QString& fileName)
{
    const auto variant = IsClient() ? XlsImport::Variant::Client : XlsImport::Variant::Admin;
    // A copy of the running totals, from which SayRemarks works out what this one file added.
    const TLoadReport before = m_report;
    try {
        XlsImport::LoadFileXLS(fileName, variant, m_memTel, m_accounts, Progress, &m_report);
    } catch (...) {
        // Both ways out send (0, -1), so a failed load ends its progress just as a finished one
        // does.
        if (Progress)
            Progress(0, -1);
        throw;
    }
    if (Progress)
        Progress(0, -1);
    SayRemarks(before, QStringLiteral("Файл «%1»").arg(fileName));
}

void TAdminPanel::LoadLdap(const Ldap::TSettings& settings)
{
    Ldap::TResult result;
    // The catalogue is read whole into result before TakeLdap appends it, so a failed read leaves
    // m_memTel as it was.
    try {
        // The number of entries is not known before the last page: the bar only moves.
        result = Ldap::Read(settings, [this](int entries) {
            if (Progress)
                Progress(entries, 0);
        });
    } catch (...) {
        if (Progress)
            Progress(0, -1);
        throw;
    }
    if (Progress)
        Progress(0, -1);
    TakeLdap(result);
}

void TAdminPanel::TakeLdap(const Ldap::TResult& result)
{
    const TLoadReport before = m_report;
    Ldap::Append(result, m_memTel, &m_report);
    SayRemarks(before, QStringLiteral("Каталог LDAP «%1»").arg(result.Url));
}

void TAdminPanel::SayRemarks(const TLoadReport& before, const QString& source)
{
    // Rows left out are said at once, while the source is in mind.
    TLoadReport found;
    found.Server = m_report.Server;
    // Relies on entries being appended: with 3 before and 5 now, mid(3) gives the two new ones.
    // The people are counted by difference in the same way, 120 before and 150 now giving 30.
    found.PassedOver = m_report.PassedOver.mid(before.PassedOver.size());
    found.Cut = m_report.Cut.mid(before.Cut.size());
    found.AccountsRefused = m_report.AccountsRefused.mid(before.AccountsRefused.size());
    if (!m_quiet && found.HasRemarks())
        prompts().Warning(source + QStringLiteral(": прочитано сотрудников: %1.\n")
                                       .arg(m_report.People - before.People) +
                          found.RemarksText());
}

void TAdminPanel::BtnDelClick()
{
    m_memTel.EmptyTable();
    // The accounts of the rows thrown away go with them: a later save must not store them.
    if (m_accounts)
        m_accounts->EmptyTable();
    // The totals describe the buffer's contents, so they start again with it; otherwise the next
    // save would report the discarded rows.
    m_report = TLoadReport();
    if (Progress)
        Progress(0, -1);
    // The flags are set directly, without isVelm's question to the server, so emptying the buffer
    // works without a connection.
    m_state.MemTelCnt = QStringLiteral("0");
    m_state.BtnDelBufferEnabled = false;
    m_state.BtnSaveEnabled = false;
    Emit();
}

void TAdminPanel::FromConfigFile(bool loadWorkbook, bool loadDirectory)
{
    // Without a configured server no connection is tried, but a workbook can still be loaded
    // below.
    if (!m_app.ServerAddress.isEmpty()) {
        EditServerAdr = m_app.ServerAddress;
        // The first connection differs by program: the client uses its configured database user,
        // the other the directory account with the installation's password. UnattendedLoad
        // connects again under the configured account.
        EditUserRoot = IsClient() ? m_app.DbUserName : TAppData::kDatabase;
        EditUserPSW = IsClient() ? m_app.DbPassword : m_app.DefaultDbPassword;
        // Connects without reloading; the buffer is filled further down if loadDirectory asks for
        // it.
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
        // A missing or non-numeric option keeps the configured period: "15" sets 15, while empty
        // text makes toInt() return 0 with ok false, and that 0 is not used.
        if (ok)
            m_app.DirectoryPeriod = period;
        period = m_app.GetOption(2).toInt(&ok);
        if (ok)
            m_app.StatusPeriod = period;
    }
    if (loadWorkbook && !m_app.XlsFileName.isEmpty())
        LoadFileXLS(m_app.XlsFileName);
}

int TAdminPanel::ReadSource(QString* error)
{
    // Stores the text if the caller wants one and hands the code back, so each failure is a single
    // return.
    auto fail = [error](int code, const QString& text) {
        if (error)
            *error = text;
        return code;
    };
    const bool ldap = m_app.LoadSource == TAppData::DirectorySource::Ldap;
    // A workbook that is missing stops the run before anything is saved: an empty buffer
    // would otherwise empty the directory table.
    if (!ldap && m_app.XlsFileName.isEmpty())
        return fail(1, QStringLiteral("Файл справочника не задан (XLS= в файле настроек; "
                                      "LDAP= для каталога LDAP)."));
    if (!ldap && !QFileInfo(m_app.XlsFileName).isFile())
        return fail(1, QStringLiteral("Файл справочника «") + m_app.XlsFileName +
                           QStringLiteral("» не найден."));
    try {
        // Both flags are false: this connects and reads the options, but puts no directory rows
        // into the buffer, where they would mix with the source's.
        FromConfigFile(false, false);
        if (ldap)
            LoadLdap(Ldap::SettingsOf(m_app));
        else
            LoadFileXLS(m_app.XlsFileName);
    } catch (const Ldap::TLdapError& e) {
        // An LDAP error brings its own status code; the other failures of reading give 1. The
        // general handler has to come last, or it would catch errors meant for handlers below it.
        return fail(e.Status(), e.Text());
    } catch (const WorkbookError& e) {
        return fail(1, e.Text());
    } catch (const std::exception& e) {
        return fail(1, QString::fromUtf8(e.what()));
    }
    return 0;
}

// Returns 0 on success, 1 for a source or a refusal, 2 for no connection and 3 for a database
// error, apart from LDAP's own codes. The order is fixed: read the source, connect under the
// configured account, create what is missing, then store.
int TAdminPanel::UnattendedLoad(const QString& param, QString* error)
{
    m_quiet = true;
    auto fail = [error](int code, const QString& text) {
        if (error)
            *error = text;
        return code;
    };
    // The source is read whole before the database is touched: whatever fails there leaves
    // the directory as it is.
    if (const int status = ReadSource(error); status != 0)
        return status;
    // Reads m_report when called, not here, so a summary printed after storing includes the
    // account counts.
    auto summary = [this] { ConsoleText::PrintLines(stdout, m_report.Lines()); };
    // Storing an empty buffer in replace mode would leave an empty directory, so the run stops
    // before it connects for saving.
    if (m_memTel.IsEmpty()) {
        summary();
        return fail(1, QStringLiteral("Справочник не изменен: в %1 нет ни одного "
                                      "сотрудника (%2 с ФИО или номером АТС).")
                           .arg(m_report.SourceText(), m_report.Server.isEmpty()
                                                           ? QStringLiteral("строки")
                                                           : QStringLiteral("записи")));
    }
    // Replaces the access values FromConfigFile put into the Edit fields with those of the account
    // meant for saving.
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
    // ConnectMySQL has dropped the error by now, so the connection is opened once more to get its
    // text.
    if (!ConnectMySQL(false, false, m_memTel)) {
        QString text;
        m_app.OpenConnection(&text);
        return fail(2, QStringLiteral("Нет связи с сервером БД: ") + text);
    }
    // Completed changes go to the normal output; if something could not be checked, the lines go
    // to the error output.
    if (m_security.Said())
        ConsoleText::PrintLines(m_security.Unchecked.isEmpty() ? stdout : stderr,
                                m_security.Lines());
    // VelmAdm creates a missing database silently, now that it works under the account of its
    // configuration (the directory account of the first connection could not).
    if (!IsClient() && !m_state.DatabaseExists) {
        try {
            if (!CreateVELM(false))
                return fail(1, kNoInstallationPassword);
        } catch (const DbError& e) {
            return fail(3, e.Text());
        }
    }
    // A plus sign anywhere in param means adding to the directory; without it the first argument
    // is true and the contents are replaced.
    const bool append = param.contains(QLatin1Char('+'));
    const bool force = TAppData::HasParam(m_app.Params(), "FORCE");
    try {
        // FORCE hands over -1 in place of the configured MaxShrink.
        StoreDirectory(!append, force ? -1 : m_app.MaxShrink);
    } catch (const TShrinkRefused& e) {
        // A refusal still prints what was read, to set beside the reason; a failed save returns
        // its error without the summary.
        summary();
        return fail(1, e.Text());
    } catch (const DbError& e) {
        // DbError is caught apart because its text is already a QString, while what() gives bytes
        // that have to be decoded.
        return fail(3, QStringLiteral("Справочник не сохранен: ") + e.Text());
    } catch (const std::exception& e) {
        return fail(3, QStringLiteral("Справочник не сохранен: ") + QString::fromLocal8Bit(e.what()));
    }
    summary();
    return 0;
}
