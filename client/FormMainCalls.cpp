// Calling a colleague, the call journal and the options dialog.

#include "FormMain.h"

#include "DbError.h"
#include "Directory.h"
#include "FormOptVelm.h"
#include "FormRingHist.h"
#include "FormRingVelm.h"
#include "Prompts.h"
#include "SettingsStore.h"
#include "TAppData.h"

#include <QToolButton>

void TFormMain::RunModal(QDialog& dialog)
{
    m_settings.RestorePlacement(dialog);
    dialog.exec();
    m_settings.SavePlacement(dialog);
}

int TFormMain::RingOption()
{
    const int allowed = m_appData.GetOption(5).toInt();
    m_btnRing->setText(allowed == 0 ? QStringLiteral("X") : QString());
    return allowed;
}

void TFormMain::BtnRingClick()
{
    const int allowed = RingOption();
    const QString telIn = m_memTel.AsString(Directory::TelIn);
    if (telIn == m_appData.UserTelIn) {
        prompts().Message(QStringLiteral("Ошибка! Номера абонентов совпадают."));
        return;
    }
    if (allowed == 1)
        PlaceCall(telIn);
    else
        prompts().Message(QStringLiteral("Программные звонки запрещены администратором!"));
}

void TFormMain::MnuRingGTSClick()
{
    if (RingOption() == 1)
        PlaceCall(m_appData.GetOption(6) + m_memTel.AsString(Directory::TelG));
    else
        prompts().Message(QStringLiteral("Программные звонки запрещены администратором!"));
}

void TFormMain::PlaceCall(const QString& number)
{
    QString digits;
    for (QChar c : number)
        if (c >= u'0' && c <= u'9')
            digits += c;
    if (digits.isEmpty())
        return;
    ShowErrors([&] {
        TFormRingVelm dialog(m_appData, digits, this);
        RunModal(dialog);
        m_appData.RingSt(3); // a request nobody picked up meanwhile is given up
    });
}

void TFormMain::ItemHistClick()
{
    TFormRingHist journal(m_appData, this);
    RunModal(journal);
}

void TFormMain::BtnTimeOptionClick()
{
    TFormOptVelm options(m_appData, this);
    RunModal(options);
}
