#pragma once

#include "LdapSource.h"
#include "LoadReport.h"
#include "TAppData.h"
#include "XlsImport.h"

#include <QObject>
#include <QString>
#include <functional>
#include <stdexcept>

class TMemData;

// A replacing load refused because it would remove more of the directory than allowed.
class TShrinkRefused : public std::runtime_error
{
public:
    explicit TShrinkRefused(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& Text() const { return m_text; }

private:
    QString m_text;
};

// The database half of the administration window, shared by the client's "Администратор"
// page and VelmAdm: connecting as a database administrator, the database's existence,
// creating and dropping it, clearing and storing the directory, the call switch and the
// unattended load. No widgets here: the window shows State() and asks through prompts().
// The variant of the data module decides where the two programs differ.
class TAdminPanel : public QObject
{
    Q_OBJECT
public:
    // What the window's controls show; Changed() follows every change.
    struct TState
    {
        bool Connected = false;
        bool DatabaseExists = false;
        bool BtnConnectVisible = true;  // and enabled
        bool BtnCreateEnabled = false;
        bool BtnDelEnabled = false;     // drop and clear the directory table
        bool BtnSaveEnabled = false;
        bool BtnTimeOptionEnabled = false;
        bool CBoxRingVisible = false;   // with TextConnect
        bool CBoxRingChecked = true;
        bool BtnImportEnabled = false;  // VelmAdm's rules; the client's are always on
        bool BtnDelBufferEnabled = false;
        bool BtnVelmGridEnabled = false;
        QString MemTelCnt = QStringLiteral("0");
        QString MemDBTelCnt = QStringLiteral("0");
    };

    // memTel: the directory buffer (the client's directory itself); memDBTel: the view of the
    // directory table; accounts: VelmAdm's account buffer (null in the client).
    TAdminPanel(TAppData& appData, TMemData& memTel, TMemData& memDBTel,
                TMemData* accounts = nullptr, QObject* parent = nullptr);

    // The connection fields of the window.
    QString EditServerAdr, EditUserRoot, EditUserPSW;

    const TState& State() const { return m_state; }

    bool isVelm();
    bool ConnectMySQL(bool reload, bool report, TMemData& target);
    void BtnConnectClick();
    bool CreateVELM(bool report);
    void BtnCreateVELMClick() { CreateVELM(true); }
    void BtnDelVELMClick();
    void BtnTruncTableBookClick();
    // Stores the directory buffer (an empty one never: that would empty the directory). With
    // interactive, asks whether to replace the stored rows and says what the save left out.
    void SaveVELM(bool interactive, bool append);
    void BtnSaveVELMClick();
    // The save itself, under a server-wide lock so that saves run one after the other: with
    // clearFirst the buffer replaces the directory, else it is added. maxShrinkPercent >= 0
    // refuses (TShrinkRefused) a replace that would remove more than that share of the stored
    // people. Raises DbError; on any error the directory stays as it was.
    void StoreDirectory(bool clearFirst, int maxShrinkPercent);
    void CBoxRingClick(bool checked);
    void LoadFileXLS(const QString& fileName);
    // The people of a directory server (LDAP, Active Directory) into the buffer, as
    // LoadFileXLS takes a workbook's: read whole first, so that a failed read (TLdapError)
    // leaves the buffer as it was; what was left out is said at once.
    void LoadLdap(const Ldap::TSettings& settings);
    // The same with the people of a read made elsewhere (the LDAP dialog reads on a thread of
    // its own).
    void TakeLdap(const Ldap::TResult& result);
    // VelmAdm: the credentials workbook (internal number, name, login name, password) into
    // the account buffer, then stored into VELM_USER in one transaction.
    void LoadFileXLSPSW(const QString& fileName);
    // Empties the directory buffer and the accounts that came with it.
    void BtnDelClick();
    void FromConfigFile(bool loadWorkbook, bool loadDirectory);
    // The unattended load for the command-line parameter param ("LOAD" replaces the directory,
    // "LOAD+" adds to it; FORCE among the program's parameters lifts the shrink guard). Its
    // source is the workbook of XLS= or the directory server of LDAP=, whichever the
    // configuration gave last. Nothing asks: errors come back as the text to print, the load's
    // summary goes to standard output. 0 when the directory was saved; 1 when nothing was saved
    // because of the source (a workbook missing, unreadable, without people, or far smaller
    // than the directory; a directory server's settings or search that fail) or because the
    // database could not be made; 2 when the database server or the directory server could
    // not be reached, refused the connection, or stopped answering; 3 when saving failed.
    int UnattendedLoad(const QString& param, QString* error);

    // What the security update of the last connection did (TAppData::SecureDatabase).
    const TSecurityUpdate& SecurityUpdate() const { return m_security; }

    // What the imports since the buffer was last emptied and the last save did.
    const TLoadReport& Report() const { return m_report; }

    // --- What the window supplies ---------------------------------------------------------
    // Fills target from the directory table; by default the data module's loader (the
    // client's) or its grid query (VelmAdm).
    std::function<void(TMemData& target)> LoadDirectory;
    // The client's call timer follows the call switch.
    std::function<void(bool on)> SetCallTimer;
    // The client runs in its administration-only mode (its caption holds "админ").
    std::function<bool()> AdminOnlyWindow;
    // Progress of imports and saves: done of total; total < 0 hides the bar.
    std::function<void(int done, int total)> Progress;
    // The account phase of a save: accounts inserted so far.
    std::function<void(int inserted)> AccountsStored;

signals:
    void Changed();

private:
    bool IsClient() const;
    // The unattended load's source step: the people of the workbook or of the directory
    // server into the buffer. 0, or the exit status with its text in error.
    int ReadSource(QString* error);
    // Says the rows an import left out, since before.
    void SayRemarks(const TLoadReport& before, const QString& source);
    void Fill(TMemData& target);
    void Emit() { emit Changed(); }
    void SetConnectedControls(bool connected);
    bool HasAccounts() const;
    // The save's steps (AdminPanelSave.cpp).
    QList<int> PrepareRows(const QString& table);
    void WriteRows(const QString& table, const QList<int>& fields);
    bool SaveBySwap();
    void SaveInTransaction(bool clearFirst, bool withAccounts);

    TAppData& m_app;
    TMemData& m_memTel;
    TMemData& m_memDBTel;
    TMemData* m_accounts;
    TState m_state;
    TLoadReport m_report;
    bool m_quiet = false; // the unattended load: remarks go into its summary, not into boxes
    TSecurityUpdate m_security;
};
