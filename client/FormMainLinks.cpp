// "tel:" and "callto:" links: a number handed over by a later start of the program (a click
// on a number in a browser or a mail) is called through the office's exchange once the user
// confirms it in the call dialog: any page or mail can hold a link, and anyone on the desk
// can start the program with one.

#include "FormMain.h"

#include "DialRules.h"
#include "Directory.h"
#include "Prompts.h"
#include "TAppData.h"


QString TFormMain::WhoHasNumber(const TDialRules& rules, const QString& dial,
                                const QString& digits) const
{
    // An internal number is matched as its digits; a city number as the exchange would dial
    // it, so "+7 495 123-45-67" finds the colleague whose cell says "(495) 123-45-67, доб. 5".
    for (int r = 0; r < m_memTel.StorageCount(); ++r) {
        const QString name = m_memTel.StorageValue(r, Directory::Name).toString();
        if (!digits.isEmpty() && m_memTel.StorageValue(r, Directory::TelIn).toString() == digits)
            return name;
        if (dial.isEmpty())
            continue;
        const QString cell = m_memTel.StorageValue(r, Directory::TelG).toString();
        if (cell.isEmpty())
            continue;
        for (const TDialRules::TNumber& n : rules.Numbers(cell))
            if (n.Dial == dial)
                return name;
    }
    return {};
}

void TFormMain::CallLink(const QString& number)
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
    const TDialRules rules = TDialRules::Read(m_appData);
    QString digits;
    for (QChar c : number)
        if (c.isDigit())
            digits += c;
    // A colleague's internal number is called as the telephone button calls it.
    const QString internal =
        !number.contains(u'+') ? WhoHasNumber(rules, QString(), digits) : QString();
    if (!internal.isEmpty()) {
        if (digits == m_appData.UserTelIn)
            prompts().Message(QStringLiteral("Ошибка! Номера абонентов совпадают."));
        else
            PlaceCall(digits, internal, QString(), true);
        return;
    }
    const TDialRules::TNumber n = rules.First(number);
    if (!n.Diallable()) {
        prompts().Warning(n.Error);
        return;
    }
    const QString who = WhoHasNumber(rules, n.Dial, QString());
    PlaceCall(n.Dial, who.isEmpty() ? QStringLiteral("нет в справочнике: ") + n.Source : who,
              n.Extension.isEmpty() ? QString() : QStringLiteral("затем доб. ") + n.Extension,
              true);
}
