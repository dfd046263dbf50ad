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
#include "TAppData.h"

#include <QCheckBox>
#include <QLabel>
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
    Refresher().RequestDirectory(m_appData.LastBookChange);
}

void TFormMain::ApplyDirectory(const TRefresher::DirectoryResult& result)
{
    if (result.RingOption)
        m_btnRing->setText(*result.RingOption == 0 ? QStringLiteral("-") : QString());
    // Unchanged, unreadable, or older than what the window loaded meanwhile.
    if (!result.Rows || (!m_appData.LastBookChange.isEmpty() &&
                         result.LastBookChange <= m_appData.LastBookChange))
        return;
    m_inTimerWork = true;
    m_memTel.DisableControls();
    const int id = m_memTel.IsEmpty() ? 0 : m_memTel.AsInteger(QStringLiteral("id"));
    m_memTel.AdoptRows(*result.Rows);
    m_quickFilter.Adopt(result.Search); // built beside the rows, off this thread
    m_appData.LastBookChange = result.LastBookChange;
    for (const QString& dept : result.Depts)
        AddMnuDept(dept);
    // A reload brings rows without marks: a quick filter that is on is applied to them again
    // rather than leaving an empty list under the find box.
    if (FilterOn())
        BtnFiltrClick();
    if (id)
        m_memTel.Locate(QStringLiteral("id"), id);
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

void TFormMain::LoadStatusFromSQL(const std::optional<QHash<int, int>>& statuses)
{
    ++m_appData.StatusTick;
    m_inTimerWork = true;
    // Statuses are written quietly: the cursor and the grid's position do not move (so the
    // memo is not rebuilt), and the rows' searched texts stay valid. Rows not reported keep
    // their status and lose its colour by st_timer.
    if (statuses) {
        for (auto it = statuses->cbegin(); it != statuses->cend(); ++it) {
            const int row = it.key() > 0 ? StorageRowOfId(it.key()) : -1;
            if (row < 0)
                continue;
            m_memTel.SetStorageValue(row, Directory::St, it.value());
            m_memTel.SetStorageValue(row, Directory::StTimer, m_appData.StatusTick);
        }
    }
    // Also when nobody reported or the read failed: the colours of the last tick go.
    m_memTel.AnnounceValues();
    m_inTimerWork = false;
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
    return m_appData.HasFreshStatus(m_memTel.AsInteger(QStringLiteral("id")));
}
