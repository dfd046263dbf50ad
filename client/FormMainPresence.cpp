// The presence line of the detail memo.

#include "Directory.h"
#include "FormMain.h"
#include "TAppData.h"

QString TFormMain::PresenceLine() const
{
    if (m_memTel.IsEmpty())
        return {};
    const QString text = m_presence.Text(m_memTel.AsString(Directory::TelIn),
                                         m_memTel.Value(Directory::Id).toInt(),
                                         m_appData.StatusPeriod, PresenceClock());
    return text.isEmpty() ? QString() : QStringLiteral("\n\nСтатус: ") + text;
}
