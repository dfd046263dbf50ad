#pragma once

#include "XlsImport.h"

#include <QObject>
#include <QString>
#include <functional>

class TAppData;
class TMemData;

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
    void SaveVELM(bool interactive, bool append);
    void BtnSaveVELMClick();
    void CBoxRingClick(bool checked);
    void LoadFileXLS(const QString& fileName);
    // VelmAdm: the credentials workbook (internal number, name, login name, password) into
    // the account buffer, then stored into VELM_USER in one transaction.
    void LoadFileXLSPSW(const QString& fileName);
    void BtnDelClick();
    void FromConfigFile(bool loadWorkbook, bool loadDirectory);
    // The unattended load for the command-line parameter param (it contains "LOAD"). Nothing
    // asks: errors come back as the text to print. 0 when the directory was saved; 1 when the
    // workbook could not be read (nothing saved); 2 when the server could not be reached;
    // 3 when saving failed.
    int UnattendedLoad(const QString& param, QString* error);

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
    void Fill(TMemData& target);
    void Emit() { emit Changed(); }
    void SetConnectedControls(bool connected);
    bool HasAccounts() const;
    void HashAccounts();
    void StoreAccounts(bool clearFirst);

    TAppData& m_app;
    TMemData& m_memTel;
    TMemData& m_memDBTel;
    TMemData* m_accounts;
    TState m_state;
};
