// Calling a colleague, the call journal and the options dialog.

#include "FormMain.h"

#include "ConsoleText.h"
#include "DbError.h"
#include "DialRules.h"
#include "Directory.h"
#include "FormOptVelm.h"
#include "FormRingHist.h"
#include "FormRingVelm.h"
#include "Prompts.h"
#include "SettingsStore.h"
#include "TAppData.h"

#include <QDateTime>
#include <QToolButton>

void TFormMain::RunModal(QDialog& dialog)
{
    m_settings.RestorePlacement(dialog);
    dialog.exec();
    m_settings.SavePlacement(dialog);
}

namespace {
// Said when a request was given up: the caller must know that nobody is being called.
QString NotPlacedText()
{
    return QStringLiteral("Вызов не состоялся: за %1 с запрос не был передан на АТС.\n"
                          "Проверьте, что Велм на рабочем месте АТС запущен и звонки включены, "
                          "и повторите вызов.")
        .arg(TAppData::kRingWaitMs / 1000);
}
} // namespace

bool TFormMain::HasCaller()
{
    if (m_appData.MayPlaceCalls())
        return true;
    prompts().Message(QStringLiteral("Вызов невозможен: звонить можно, только войдя под своей "
                                     "учетной записью, за которой записан внутренний номер."));
    return false;
}

int TFormMain::RingOption()
{
    // A server that cannot be read is no administrator's "no": the user is told which it is.
    QString option;
    try {
        option = m_appData.ReadOption(5);
    } catch (const DbError& e) {
        if (e.Text() == TAppData::kServerLostText || TAppData::IsServerLost(e.Code()))
            prompts().Error(TAppData::kServerLostText);
        else
            ShowError(e);
        return -1;
    }
    const int allowed = option.toInt();
    m_btnRing->setText(allowed == 0 ? QStringLiteral("X") : QString());
    return allowed;
}

void TFormMain::BtnRingClick()
{
    if (!HasCaller())
        return;
    const int allowed = RingOption();
    if (allowed < 0)
        return;
    const QString telIn = m_memTel.AsString(Directory::TelIn);
    if (telIn == m_appData.UserTelIn) {
        prompts().Message(QStringLiteral("Ошибка! Номера абонентов совпадают."));
        return;
    }
    if (allowed == 1)
        PlaceCall(telIn, m_memTel.AsString(Directory::Name));
    else
        prompts().Message(QStringLiteral("Программные звонки запрещены администратором!"));
}

void TFormMain::MnuRingGTSClick()
{
    if (!HasCaller())
        return;
    const int allowed = RingOption();
    if (allowed < 0)
        return;
    if (allowed != 1) {
        prompts().Message(QStringLiteral("Программные звонки запрещены администратором!"));
        return;
    }
    CallCityNumber(m_memTel.AsString(Directory::TelG), m_memTel.AsString(Directory::Name));
}

void TFormMain::CallCityNumber(const QString& cell, const QString& who)
{
    // The dialling rules turn the number as typed into the exchange's form; what they cannot
    // turn is refused with the reason rather than dialled as some other number.
    const QList<TDialRules::TNumber> numbers = TDialRules::Read(m_appData).Numbers(cell);
    if (numbers.isEmpty())
        return; // no number in the cell, as before: nothing to call
    const TDialRules::TNumber& n = numbers.first();
    if (!n.Diallable()) {
        prompts().Warning(n.Error);
        return;
    }
    QStringList note;
    if (!n.Extension.isEmpty())
        note << QStringLiteral("затем доб. ") + n.Extension;
    for (qsizetype i = 1; i < numbers.size(); ++i)
        note << QStringLiteral("другой номер: ") + numbers[i].Source;
    PlaceCall(n.Dial, who, note.join(u'\n'));
}

void TFormMain::PlaceCall(const QString& number, const QString& who, const QString& note,
                          bool askFirst)
{
    if (!HasCaller())
        return; // a request without a caller would ring nobody's telephone
    KeepRecent(); // the search found whom the user calls
    QString digits;
    for (QChar c : number)
        if (c >= u'0' && c <= u'9')
            digits += c;
    if (digits.isEmpty())
        return;
    ShowErrors([&] {
        TFormRingVelm dialog(m_appData, digits, this, who, note, askFirst);
        RunModal(dialog);
        if (!dialog.RequestId())
            return; // not confirmed: nothing was asked of the exchange
        // A request the exchange has not taken by now is given up (also when the cancel could
        // not be written), and the caller learns what became of it.
        int state = 0;
        if (dialog.Outcome()) {
            state = *dialog.Outcome();
        } else {
            try {
                state = m_appData.WithdrawRing(dialog.RequestId(), 3);
            } catch (const DbError& e) {
                // The exchange may have taken the request before the server went away: the
                // caller must not take the call for failed while the telephone rings.
                if (e.Text() != TAppData::kServerLostText && !TAppData::IsServerLost(e.Code()))
                    throw;
                prompts().Warning(QStringLiteral("Нет связи с сервером БД: неизвестно, передан ли "
                                                 "вызов на АТС."));
                return;
            }
        }
        const bool placed = state == 1;
        if (dialog.Cancelled() && placed)
            prompts().Message(QStringLiteral("Вызов уже передан на АТС, отменить его не удалось."));
        else if (!dialog.Cancelled() && !placed)
            prompts().Warning(NotPlacedText());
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

void TFormMain::ScanDone(const QString& error)
{
    // The exchange is often left alone: a failing scan (every two seconds) is said once, in
    // words, until a pass works again; each failure goes to standard error for whoever looks
    // after the exchange. A lost server is said once by ServerState already.
    if (error.isEmpty()) {
        m_lastScanError.clear();
        return;
    }
    ConsoleText::PrintLine(stderr, QStringLiteral("velm: %1: call scan: %2")
                                       .arg(QDateTime::currentDateTime().toString(Qt::ISODate),
                                            error));
    if (m_serverLost || error == TAppData::kServerLostText || !m_lastScanError.isEmpty())
        return;
    m_lastScanError = error;
    prompts().Notify(Prompts::Kind::Error,
                     QStringLiteral("Вызовы не передаются на АТС:\n") + error +
                         QStringLiteral("\n\nЗапросы ждут в журнале; передача возобновится "
                                        "сама, как только причина будет устранена."));
}
