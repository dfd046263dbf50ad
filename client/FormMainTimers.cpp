// The refresh timers, the background work they ask for, and the active-elsewhere check.
//
// The timers only ask: the database work runs on the refresher's own thread and connection,
// and its results are applied here on the window's thread. So a slow or lost server never
// freezes the window, and the timers keep their own rhythm (no timer restarts the other's
// countdown); the refresher does one piece of work at a time, so no two refreshes overlap.

#include "FormMain.h"

#include "Directory.h"
#include "Prompts.h"
#include "Refresher.h"
#include "SettingsStore.h"
#include "TAppData.h"

#include <QCheckBox>
#include <QLabel>
#include <QSysInfo>
#include <QToolButton>

void TFormMain::RunTimer(bool on)
{
    for (QTimer* t : {&m_timer1, &m_timer2}) {
        if (on)
            t->start();
        else
            t->stop();
    }
}

TRefresher& TFormMain::Refresher()
{
    if (!m_refresher) {
        m_refresher = std::make_unique<TRefresher>(m_appData);
        connect(m_refresher.get(), &TRefresher::StatusRead, this, &TFormMain::LoadStatusFromSQL);
        connect(m_refresher.get(), &TRefresher::DirectoryRead, this, &TFormMain::ApplyDirectory);
        connect(m_refresher.get(), &TRefresher::ScanDone, this, &TFormMain::ScanDone);
        connect(m_refresher.get(), &TRefresher::ServerState, this, &TFormMain::ServerState);
        m_refresher->KeepLocalCopy(m_copyForbidden ? QString() : m_copyPath);
        // A failed reopen of the window's own connection is retried only once the refresher
        // finds the server again, not by every click meanwhile.
        m_appData.SetHoldOnFailure(true);
    }
    return *m_refresher;
}

void TFormMain::ResetRefresher()
{
    m_refresher.reset();
    m_appData.SetHoldOnFailure(false);
    m_appData.HoldReconnect(false);
}

bool TFormMain::RefreshIdle() const
{
    return !m_refresher || m_refresher->Idle();
}

void TFormMain::Timer1Timer()
{
    if (!DirectoryPageShown())
        return;
    Refresher().RequestDirectory(m_appData.LastBookChange, m_appData.LastBookId,
                                 m_memTel.IndexFieldNames());
}

void TFormMain::ApplyDirectory(const TRefresher::DirectoryResult& result)
{
    if (result.RingOption)
        m_btnRing->setText(*result.RingOption == 0 ? QStringLiteral("-") : QString());
    if (result.CopyKept)
        m_copySharing = result.Sharing;
    TakeSharing(result.Sharing);
    // Unchanged, unreadable, or read against a directory the window has replaced meanwhile.
    if (!result.Rows || result.SinceBookChange != m_appData.LastBookChange ||
        result.SinceBookId != m_appData.LastBookId)
        return;
    m_inTimerWork = true;
    m_memTel.DisableControls();
    const PersonKey current = CurrentPerson();
    m_memTel.AdoptRows(*result.Rows);
    m_quickFilter.Adopt(result.Search); // built beside the rows, off this thread
    m_appData.LastBookChange = result.LastBookChange;
    m_appData.LastBookId = result.LastBookId;
    SetMnuDepts(result.Depts);
    // Rows ordered on the way, unless a title was clicked meanwhile.
    KeepOrderAndStatuses(result.Order == m_memTel.IndexFieldNames());
    // A reload brings rows without marks: a quick filter that is on is applied to them again
    // rather than leaving an empty list under the find box.
    if (FilterOn())
        BtnFiltrClick();
    LocatePerson(current);
    m_memTel.EnableControls();
    m_inTimerWork = false;
    MemTelAfterScroll(); // the footer counts the new rows
}

void TFormMain::Timer2Timer()
{
    if (!DirectoryPageShown())
        return;
    m_clearRefresh.stop(); // a refresh asked for by clearing the filter is done now
    if (m_appData.IdentKind < 1) {
        LoadStatusFromSQL(std::nullopt);
        return;
    }
    // A status chosen while the previous tick is still in hand goes out right after it.
    m_statusAgain = !Refresher().RequestStatus(m_appData.OwnStatus, m_appData.StatusPeriod);
}

void TFormMain::LoadStatusFromSQL(const std::optional<TFreshStatuses>& statuses)
{
    ++m_appData.StatusTick;
    m_inTimerWork = true;
    // Statuses are written quietly: the cursor and the grid's position do not move (so the
    // memo is not rebuilt), and the rows' searched texts stay valid. Rows not reported keep
    // their status and lose its colour by st_timer.
    // Each person's last report is kept for the details ("нет данных с 14:05").
    if (statuses) {
        m_presence.Take(*statuses, PresenceClock());
        LogPresence(*statuses);
    }
    m_lastStatuses = statuses.value_or(TFreshStatuses{});
    ApplyStatuses(m_lastStatuses);
    // Also when nobody reported or the read failed: the colours of the last tick go.
    m_memTel.AnnounceValues();
    m_inTimerWork = false;
    if (PresenceLine() != m_presenceShown)
        MemTelAfterScroll(); // "отошёл 3 мин назад" becomes "4 мин" while the row stays
    if (statuses && statuses->Own) {
        // Remembered for the next start on this workstation: a report found fresh then that
        // is this one was this program's own, not someone working elsewhere.
        const QString section = SettingsStore::SectionOf(*this);
        const QString text = OwnReportText(*statuses->Own);
        if (m_settings.Text(section, kOwnReportKey) != text)
            m_settings.SetText(section, kOwnReportKey, text);
    }
    if (std::exchange(m_statusAgain, false))
        Timer2Timer();
}

void TFormMain::Timer3Timer()
{
    if (!m_cBoxRing || !m_cBoxRing->isChecked() || DirectoryPageShown())
        return;
    ++m_timer3Ticks;
    if (m_lTimer3)
        m_lTimer3->setText(QString::number(m_timer3Ticks));
    Refresher().RequestScan(m_appData.CallDirectory);
}

void TFormMain::ServerState(bool reachable, const QString& error, bool refused)
{
    if (m_offline) {
        if (reachable) // after the signal: going live may replace the refresher
            QTimer::singleShot(0, this, &TFormMain::GoLive);
        return; // the banner says the server is not there
    }
    if (reachable || refused) {
        m_serverLost = false;
        m_appData.HoldReconnect(false);
    }
    if (reachable) {
        m_refusalShown = false;
        return;
    }
    if (refused) {
        // The server is there and turns the account down: no lost connection, and nothing
        // that passes by itself. Said once (the start may have said it already).
        if (!std::exchange(m_refusalShown, true))
            prompts().Notify(Prompts::Kind::Error, m_appData.AccessRefusedText(error));
        return;
    }
    // The window's statements fail at once from now on instead of each waiting for the
    // server; the refresher keeps trying at every tick.
    m_appData.HoldReconnect(true);
    m_appData.CloseConnection();
    if (std::exchange(m_serverLost, true))
        return;
    // Shown without modality: the directory on screen stays usable meanwhile.
    prompts().Notify(Prompts::Kind::Warning,
                     QStringLiteral("Потеряна связь с сервером БД:\n") + error +
                         QStringLiteral("\n\nСправочник показан по последней загрузке. Связь "
                                        "восстановится сама, как только сервер ответит."));
}

QString TFormMain::OwnReportText(const TOwnReport& report) const
{
    // The workstation too: settings that travel with the user (a roaming profile, a shared
    // home) must not take another workstation's session for this one's.
    return QSysInfo::machineHostName() + u';' + report.Key + u';' +
           QString::number(report.Stamp) + u';' + QString::number(report.Status);
}

bool TFormMain::GetScanDublUser()
{
    if (m_memTel.IsEmpty())
        return false;
    int found = -1;
    for (int i = 0; i < m_memTel.RecordCount() && found < 0; ++i)
        if (IsOwnRow(i))
            found = i;
    if (found < 0)
        return false;
    m_memTel.DisableControls();
    m_memTel.SetRecNo(found);
    m_memTel.EnableControls();
    // A fresh report of the identity the heartbeat writes for. The one this workstation made
    // last, moments ago before a quick restart, has the very time and status remembered.
    const std::optional<TOwnReport> report = m_appData.FreshOwnReport();
    return report && OwnReportText(*report) !=
                         m_settings.Text(SettingsStore::SectionOf(*this), kOwnReportKey);
}
