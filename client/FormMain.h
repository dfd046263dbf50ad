#pragma once

#include "IdleAway.h"
#include "IdleSession.h"
#include "LocalCopy.h"
#include "MemData.h"
#include "Presence.h"
#include "QuickFilter.h"
#include "Refresher.h"

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QTemporaryDir;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QToolButton;
class SettingsStore;
class TAdminPage;
class TAppData;
class TNvDBGrid;
class TColumn;
class TDeptTree;
struct TExportChoice;
struct TCellParams;
struct TDialRules;

// The client's main window: the directory page with its find box, grid, detail memo and
// bottom bar, the administration page, the menus, the refresh timers and the tray icon.
// Handlers live in files by topic: FormMain.cpp (building, start, closing),
// FormMainDirectory.cpp (loading, statuses, drawing), FormMainSearch.cpp (find box, filter,
// history, departments, keys), FormMainTimers.cpp, FormMainTray.cpp (tray, menu items).
class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    TFormMain(TAppData& appData, SettingsStore& settings, QWidget* parent = nullptr);
    ~TFormMain() override;

    // The start after construction: command-line pass, mode branches, first load, timers.
    void FormCreate();
    // Set when the start ran an unattended load: the program ends with this status.
    std::optional<int> UnattendedExit() const { return m_unattendedExit; }
    TAdminPage* AdminPage() const { return m_adminPage; }

    // --- Timers (FormMainTimers.cpp) --------------------------------------------------------
    void RunTimer(bool on);
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    bool GetScanDublUser();
    // The background work of the timers (created on first use) and its results.
    TRefresher& Refresher();
    // Drops the refresher, e.g. when the connection's account changes.
    void ResetRefresher();
    // No background work waiting or running.
    bool RefreshIdle() const;
    void ApplyDirectory(const TRefresher::DirectoryResult& result);
    void ScanDone(const QString& error);
    void ServerState(bool reachable, const QString& error, bool refused);

    // --- Directory (FormMainDirectory.cpp) --------------------------------------------------
    void LoadDirectory(bool refreshOnly);
    void LoadStatusFromSQL(const std::optional<TFreshStatuses>& statuses);
    void MnuStatClick(int tag);
    void MemTelAfterScroll();
    TPresence& Presence() { return m_presence; }
    // The steady clock presence is aged by (milliseconds); tests move it on.
    std::function<qint64()> PresenceClock;
    void GridTelTitleBtnClick(int col);

    // --- Search (FormMainSearch.cpp) --------------------------------------------------------
    void BtnFiltrClick();
    void BtnClearClick();
    void BtnFindClick();
    void EditFindChange();
    void AddHist(const QString& text);
    void ClickHist(QAction* item);
    void AddMnuDept(const QString& dept);
    // The department menu anew: the departments of the directory loaded now, in their order.
    void SetMnuDepts(const QStringList& depts);
    void ClickDept(QAction* item);
    void CBoxFindClick();

    // --- Tray and menu items (FormMainTray.cpp) ---------------------------------------------
    void MinimizeToTray();
    void MOpenClick();
    // A later start of the program asked this one to come forward: the window (back from the
    // tray with its timers), or, before the window exists (null), the login dialog or the
    // start-up message box that is up.
    static void RaiseRunning(TFormMain* window);
    void ItemAboutClick();
    void ItemRestoreOptionsClick();
    void N3Click();
    void ItemNotPswClick();
    // A "tel:" or "callto:" link's number: its call dialog, with the person it belongs to,
    // which calls once the user confirms (FormMainLinks.cpp).
    void CallLink(const QString& number);

    // --- Idle away (FormMainIdle.cpp) ------------------------------------------------------
    // The look at the session the idle timer takes; tests put their own in.
    std::function<std::optional<TIdleSample>()> IdleSource;
    void IdleTimerTimer();
    QTimer& IdleTimer() { return m_idleTimer; }
    TIdleAway& IdleAway() { return m_idleAway; }
    // "Сервис" → "Настройки...": the user's minutes until away, kept per user.
    void ItemSettingsClick();
    static inline const QString kIdleMinutesKey = QStringLiteral("IdleAway.Minutes");

    // --- The local copy of the directory (FormMainLocalCopy.cpp) ----------------------------
    // Where this desk keeps its copy of the directory; without one (the default) no copy is
    // kept or shown.
    void SetLocalCopyPath(const QString& path) { m_copyPath = path; }
    const QString& LocalCopyPath() const { return m_copyPath; }
    // Shows the copy of this server's directory at once: rows, stamp, departments and search
    // texts, so that the usual check of the stamp loads only a changed directory. The
    // administrator's option against copies deletes it instead. True when it was shown.
    bool ShowLocalCopy();
    // Keeps the rows the window holds as the copy (the refresher keeps those it loads).
    void SaveLocalCopy();
    // The start without the server (the login's offer), in place of FormCreate(): the copy,
    // read-only, with the identity of the account that logged in last; the window says it
    // works without the server and since when, presence is unknown, and it goes live by
    // itself once the server answers again. False when the copy could not be read.
    bool StartOffline();
    bool Offline() const { return m_offline; }
    QLabel* OfflineBanner() const { return m_offlineBanner; }

    // --- Department tree, export, print (FormMainShare.cpp) --------------------------------
    void ShowDeptTree(bool on);
    TDeptTree* DeptTree() const { return m_deptTree; }
    QAction* ItemDeptTree() const { return m_itemDeptTree; }
    // The people the list shows (tree, quick filter and expression applied) as the dataset's
    // storage rows, in the order shown.
    std::vector<int> ShownRows() const;
    // Whether the shared option lets this user export and print; says so when it does not.
    // Administrators are who TAppData::IsAdministrator() says.
    bool SharingAllowed();
    void ItemExportClick();
    // Writes the list shown as choice says; false when it was not allowed or failed (said).
    bool ExportShown(const TExportChoice& choice, const QString& fileName);
    void ItemPrintClick();
    void ItemSavePdfClick();
    // The list shown as a PDF; the number of its pages, 0 when not allowed or failed (said).
    int SavePdfShown(const QString& fileName);
    // The current person's detail text, and vCard, to the clipboard.
    void CopyDetail();
    void CopyVCard();
    // What a row of the grid (a visible row) carries when dragged out: the person's vCard,
    // detail text and a .vcf file. The row becomes the current one.
    QMimeData* PersonDragData(int row);

    // --- Recent searches (FormMainRecent.cpp) -----------------------------------------------
    // The texts whose search found someone, newest first, kept for the user between runs.
    // Offered under the find box on Alt+Down, or Up/Down while the box is empty.
    const QStringList& RecentSearches() const { return m_recent; }
    QMenu* PopupRecent() const { return m_popupRecent; }
    // Opens the drop-down; false when there is nothing to offer.
    bool ShowRecent();
    // Forgets the recent searches, in the settings too, and the run's search history.
    void ClearRecent();
    static constexpr int kRecentMax = 15;
    static inline const QString kRecentKey = QStringLiteral("EditFind.Recent");

    // State read by the tests and the other windows.
    TMemData& MemTel() { return m_memTel; }
    TNvDBGrid* GridTel() const { return m_gridTel; }
    QLineEdit* EditFind() const { return m_editFind; }
    QPlainTextEdit* TelMemo() const { return m_telMemo; }
    QLabel* MemTelFoot() const { return m_memTelFoot; }
    QToolButton* BtnRing() const { return m_btnRing; }
    QToolButton* BtnStatus() const { return m_btnStatus; }
    QToolButton* BtnHist() const { return m_btnHist; }
    QMenu* PopupHist() const { return m_popupHist; }
    QMenu* PopupDept() const { return m_popupDept; }
    QPushButton* BtnFind() const { return m_btnFind; }
    QPushButton* BtnFiltr() const { return m_btnFiltr; }
    QCheckBox* CBoxColor() const { return m_cBoxColor; }
    QCheckBox* CBoxFind() const { return m_cBoxFind; }
    QTabWidget* PgCtrl() const { return m_pgCtrl; }
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }
    QTimer& Timer1() { return m_timer1; }
    QTimer& Timer2() { return m_timer2; }
    QTimer& Timer3() { return m_timer3; }
    bool InTray() const { return m_inTray; }
    int FoundCount() const { return m_foundCount; }
    bool DetailEnabled() const { return m_detailEnabled; }
    QColor FindBoxColor() const;

    static inline const QColor HighlightColor{250, 150, 150};
    static inline const QColor AltColor{192, 220, 192}; // clMoneyGreen

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void FormMouseWheel();

private:
    // The copy of this server's directory into the rows, with its stamp, departments and
    // search texts; false (rows as they were) for another server's, version's or a damaged one.
    bool ReadLocalCopy(LocalCopy::TInfo& info);
    void BuildWindow();
    void BuildMenus();
    void BuildTray();
    // The department tree, export and print: their panel, menu items and settings.
    void BuildSharing(QMenu* file);
    void RestoreSharing();
    void SaveSharing();
    void InitFormMain();
    void ConnectHandlers();
    void FromConfigFile();
    // The unattended load of the administration modes, with its splash window; nothing asks,
    // errors go to standard error. The program's exit status.
    int RunUnattendedLoad(const QString& param);
    void RestoreSettings();
    void SaveSettings();
    void FormClose();
    bool DirectoryPageShown() const;
    void SetFindBoxColor(const QColor& color);
    void WriteFooter();
    bool Find1();
    void Filtr1();
    bool EditFindKeyDown(QKeyEvent* event);
    void GridTelKeyDown(int& key, Qt::KeyboardModifiers shift, QKeyEvent* event);
    bool FilterOn() const;
    void GridTelGetCellParams(TCellParams& params);
    void GridTelGetIconIndex(const TColumn& column, int row, int& index);
    bool IsOwnRow(int visibleRow) const;
    // Writes statuses into the rows they belong to, as of the current StatusTick.
    void ApplyStatuses(const TFreshStatuses& statuses);
    // Rebuilds the rows of each status key when MemTel's rows changed.
    void IndexStatusRows();
    // After a reload: the chosen order again (unless the rows came in it already) and the
    // colours of the last status read until the next one.
    void KeepOrderAndStatuses(bool ordered);
    // The person who was current before a reload, found again by name and number (a save
    // gives everyone a new id), else by id.
    struct PersonKey
    {
        int Id = 0;
        QString Name, TelIn;
    };
    PersonKey CurrentPerson() const;
    void LocatePerson(const PersonKey& person);
    // The report this workstation made last, as the settings keep it under kOwnReportKey.
    QString OwnReportText(const TOwnReport& report) const;
    static inline const QString kOwnReportKey = QStringLiteral("BtnStatus.LastReport");
    // Whether this run may place calls (TAppData::MayPlaceCalls); says so when it may not.
    bool HasCaller();
    int RingOption();
    void BtnRingClick();
    void MnuRingGTSClick();
    // number: the digits to dial; who and note are shown with them in the call dialog. With
    // askFirst the dialog waits for the user's "Позвонить" before anything is written.
    void PlaceCall(const QString& number, const QString& who = QString(),
                   const QString& note = QString(), bool askFirst = false);
    // A city number as the directory cell holds it, through the dialling rules.
    void CallCityNumber(const QString& cell, const QString& who);
    // The name of the directory's person with this internal number (digits) or whose city
    // number dials as dial; empty when nobody's (FormMainLinks.cpp).
    QString WhoHasNumber(const TDialRules& rules, const QString& dial, const QString& digits) const;
    void ItemHistClick();
    void BtnTimeOptionClick();
    // The find box's text joins the recent searches when its search found someone and the
    // user went on with it: Enter, leaving the box, a call, a drag, closing the window.
    void KeepRecent();
    void ClickRecent(QAction* item);
    void EditFindContextMenu(const QPoint& globalPos);
    void RestoreRecent();
    // Shows a dialog modally in its stored placement.
    void RunModal(QDialog& dialog);

    TAppData& m_appData;
    SettingsStore& m_settings;
    TMemData m_memTel;
    TQuickFilter m_quickFilter{m_memTel};

    QTabWidget* m_pgCtrl = nullptr;
    QWidget* m_pgTel = nullptr;
    QWidget* m_pgAdmin = nullptr;
    QToolButton* m_btnClear = nullptr;
    QLineEdit* m_editFind = nullptr;
    QToolButton* m_btnHist = nullptr;
    QToolButton* m_btnDept = nullptr;
    QToolButton* m_btnRing = nullptr;
    QPushButton* m_btnFiltr = nullptr;
    QPushButton* m_btnFind = nullptr;
    QMenu* m_popupHist = nullptr;
    QMenu* m_popupDept = nullptr;
    QMenu* m_popupTelExt = nullptr;
    QMenu* m_popupStatus = nullptr;
    TNvDBGrid* m_gridTel = nullptr;
    QSplitter* m_splitter = nullptr;
    QSplitter* m_treeSplitter = nullptr; // the department tree beside the grid and memo
    TDeptTree* m_deptTree = nullptr;
    QAction* m_itemDeptTree = nullptr;
    // The export and print switch as last known: read from the server, else kept with the
    // local copy; unknown allows nobody. And what the copy on the disk holds of it.
    std::optional<SharingOption::Who> m_sharingWho;
    std::optional<SharingOption::Who> m_copySharing;
    // The switch as the server has it now; none when it cannot be read.
    std::optional<SharingOption::Who> ReadSharing();
    // Takes the switch read (none: keeps what is known); a local copy that holds another
    // value is written anew, so that the copy always carries the last one known.
    void TakeSharing(std::optional<SharingOption::Who> who);
    QWidget* m_panelGridDetail = nullptr;
    QPlainTextEdit* m_telMemo = nullptr;
    QLabel* m_memTelFoot = nullptr;
    QToolButton* m_btnStatus = nullptr;
    QCheckBox* m_cBoxFind = nullptr;
    QCheckBox* m_cBoxColor = nullptr;
    QCheckBox* m_cBoxAutoFiltr = nullptr;
    QCheckBox* m_cBoxPrivate = nullptr;
    QAction* m_n3 = nullptr;
    QAction* m_itemNotPsw = nullptr;
    QMenu* m_mService = nullptr;
    QPushButton* m_btnTimeOption = nullptr;
    QCheckBox* m_cBoxRing = nullptr; // the calls switch of the administration page
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_popupTray = nullptr;

    QTimer m_timer1;
    QTimer m_timer2;
    QTimer m_timer3;
    std::unique_ptr<TRefresher> m_refresher;
    bool m_inTimerWork = false;   // a refresh result is being applied
    bool m_statusAgain = false;   // a status tick came while the last one was in hand
    bool m_serverLost = false;    // the lost server was announced
    bool m_refusalShown = false;  // the server's refusal of the account was announced
    QString m_lastScanError;      // the call scan's failure last shown
    int m_timer3Ticks = 0;
    QLabel* m_lTimer3 = nullptr;  // the hidden counter of call scans
    TAdminPage* m_adminPage = nullptr;
    std::optional<int> m_unattendedExit;

    static constexpr int kHistFixedItems = 2; // "удалить историю" and a separator
    QSet<QString> m_depts;                     // the departments PopupDept offers, trimmed
    QMenu* m_popupRecent = nullptr;
    QStringList m_recent;
    // The box's text while its last search found someone (empty otherwise): the text
    // KeepRecent() keeps. Not each keystroke's prefix, only the text the user went on with.
    QString m_recentCandidate;
    std::unique_ptr<QTemporaryDir> m_dragDir; // the .vcf files of dragged rows

    // The statuses of the last read: a reload writes them into its new rows at once.
    TFreshStatuses m_lastStatuses;
    // Everyone's last report between reads, aged on the server's clock (FormMainPresence.cpp).
    TPresence m_presence;
    TIdleAway m_idleAway;
    QTimer m_idleTimer;
    bool m_idleSetsStatus = false; // the status change is the idle rule's, not the user's
    void StartIdleWatch();
    QElapsedTimer m_presenceClock;
    QString m_presenceShown; // the presence line the memo shows
    // The statuses the window shows, as the "velm.presence" log last said them.
    QHash<QString, int> m_presenceLogged;
    void LogPresence(const TFreshStatuses& statuses);
    QString PresenceLine() const;
    // The storage rows of MemTel by status key, rebuilt when its rows change: the first row
    // of each internal number and the next row of the same number (-1 after the last), and
    // the rows without a number by id.
    QHash<QString, int> m_firstRowOfTelIn;
    std::vector<int> m_nextRowOfTelIn;
    QHash<int, int> m_rowOfId;
    quint64 m_statusRowsVersion = ~0ULL;

    bool m_inTray = false;
    bool m_detailEnabled = true;
    int m_foundCount = 0;
    // The status refresh that clearing the filter runs: after the view, once a second at most.
    QTimer m_clearRefresh;

    QString m_copyPath;          // the local copy's file; empty: none
    bool m_copyForbidden = false; // the administrator's option forbids local copies
    // Working from the copy without the server, since when, and what says so above the grid.
    bool m_offline = false;
    QDateTime m_offlineSince;
    QDateTime m_copyTaken;
    QLabel* m_offlineBanner = nullptr;
    bool m_goingLive = false;     // the account is being asked again
    bool m_liveRefused = false;   // the user turned the login down: no more asking this run
    // The server answers again: the account is identified again (remembered password, else
    // the login dialog) and the window goes live.
    void GoLive();
    void ShowOfflineBanner();
};
