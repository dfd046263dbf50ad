// Idle away: the own status turns "Отключен" after the user's minutes without input or while
// the screen is locked, and comes back at the first input.

#include "FormMain.h"

#include "Prompts.h"
#include "SettingsStore.h"
#include "TAppData.h"

#include <algorithm>

namespace {
// The session is looked at this often: an away comes at most this late, a return too.
constexpr int kIdleLookMs = 5000;
} // namespace

void TFormMain::StartIdleWatch()
{
    bool ok = false;
    const int minutes = m_settings.Text(SettingsStore::SectionOf(*this), kIdleMinutesKey).toInt(&ok);
    m_idleAway.SetMinutes(ok ? minutes : TIdleAway::kDefaultMinutes);
    int lookMs = kIdleLookMs;
    // VELM_IDLE_SECONDS: the limit in seconds instead of the user's minutes, looked at four
    // times as often, for the tests that start the program itself and cannot wait minutes.
    // Not offered to users: the setting they see stays in minutes.
    const int seconds = qEnvironmentVariableIntValue("VELM_IDLE_SECONDS", &ok);
    if (ok && seconds > 0) {
        m_idleAway.SetSeconds(seconds);
        lookMs = std::clamp(seconds * 250, 250, kIdleLookMs);
    }
    if (!IdleSource)
        IdleSource = &IdleSession::Look;
    m_idleTimer.setInterval(lookMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &TFormMain::IdleTimerTimer, Qt::UniqueConnection);
    m_idleTimer.start();
}

void TFormMain::IdleTimerTimer()
{
    // Nobody's presence is written without an identity: nothing to send away.
    if (!IdleSource || m_appData.OwnStatusKey().isEmpty())
        return;
    const std::optional<TIdleSample> look = IdleSource();
    if (!look)
        return;
    const std::optional<int> next = m_idleAway.Look(look->IdleMs, look->Locked, m_appData.OwnStatus);
    if (!next)
        return;
    m_idleSetsStatus = true;
    MnuStatClick(*next); // written at once, so that the others see it within a period
    m_idleSetsStatus = false;
}

void TFormMain::ItemSettingsClick()
{
    const std::optional<QString> text = prompts().InputText(
        QStringLiteral("Настройки"),
        QStringLiteral("Статус «Отключен» после стольких минут без клавиатуры и мыши\n"
                       "(0 — никогда):"),
        QString::number(m_idleAway.Minutes()), false);
    if (!text)
        return;
    bool ok = false;
    const int minutes = text->trimmed().toInt(&ok);
    if (!ok || minutes < 0) {
        prompts().Warning(QStringLiteral("Укажите число минут: 0 или больше."));
        return;
    }
    m_idleAway.SetMinutes(minutes);
    m_settings.SetText(SettingsStore::SectionOf(*this), kIdleMinutesKey, QString::number(minutes));
}
