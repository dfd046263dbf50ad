// The refresh timers and the active-elsewhere check.

#include "FormMain.h"

#include "DbError.h"
#include "TAppData.h"

#include <QCheckBox>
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

// A refresh stops both refresh timers while it works and then gives them back the state they
// had: a timer that was off (in the tray, before the start) stays off.
class TFormMain::PausedTimers
{
public:
    explicit PausedTimers(TFormMain& form)
        : m_form(form), m_on1(form.m_timer1.isActive()), m_on2(form.m_timer2.isActive())
    {
        form.RunTimer(false);
    }
    ~PausedTimers()
    {
        if (m_on1)
            m_form.m_timer1.start();
        if (m_on2)
            m_form.m_timer2.start();
    }

private:
    TFormMain& m_form;
    bool m_on1, m_on2;
};

void TFormMain::Timer1Timer()
{
    if (!DirectoryPageShown())
        return;
    PausedTimers paused(*this);
    m_memTel.DisableControls();
    const int id = m_memTel.IsEmpty() ? 0 : m_memTel.AsInteger(QStringLiteral("id"));
    const quint64 before = m_memTel.Version();
    LoadDirectory(true);
    // A reload brings rows without marks: a quick filter that is on is applied to them again
    // rather than leaving an empty list under the find box.
    if (m_memTel.Version() != before && FilterOn())
        BtnFiltrClick();
    m_btnRing->setText(m_appData.GetOption(5).toInt() == 0 ? QStringLiteral("-") : QString());
    if (id)
        m_memTel.Locate(QStringLiteral("id"), id);
    m_memTel.EnableControls();
}

void TFormMain::Timer2Timer()
{
    if (!DirectoryPageShown())
        return;
    m_clearRefresh.stop(); // a refresh asked for by clearing the filter is done now
    PausedTimers paused(*this);
    ++m_appData.StatusTick;
    LoadStatusFromSQL();
}

void TFormMain::Timer3Timer()
{
    if (!m_cBoxRing || !m_cBoxRing->isChecked() || DirectoryPageShown())
        return;
    m_timer3.stop();
    try {
        m_appData.ScanRing();
    } catch (const std::exception&) {
        // The next tick tries again; the waiting rows stay 0 until a pass succeeds.
    }
    m_timer3.setInterval(2000);
    if (m_cBoxRing->isChecked())
        m_timer3.start();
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
