// The presence line of the detail memo, and the log of the statuses shown.

#include "Directory.h"
#include "FormMain.h"
#include "TAppData.h"

#include <QLoggingCategory>

namespace {
// Off unless asked for (QT_LOGGING_RULES="velm.presence.debug=true"): whose status this window
// shows changed, and to what, one line each ("456 3"; "456 0" when nothing fresh came from
// that desk any more). For a support call about a colleague shown wrongly, and for the tests
// that watch two running programs.
Q_LOGGING_CATEGORY(lcPresence, "velm.presence", QtWarningMsg)
} // namespace

void TFormMain::LogPresence(const TFreshStatuses& statuses)
{
    if (!lcPresence().isDebugEnabled())
        return;
    QHash<QString, int> shown = statuses.ByTelIn;
    for (auto it = statuses.ById.cbegin(); it != statuses.ById.cend(); ++it)
        shown.insert(u'#' + QString::number(it.key()), it.value());
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        if (m_presenceLogged.value(it.key(), -1) != it.value())
            qCDebug(lcPresence).noquote() << it.key() << it.value();
    for (auto it = m_presenceLogged.cbegin(); it != m_presenceLogged.cend(); ++it)
        if (!shown.contains(it.key()))
            qCDebug(lcPresence).noquote() << it.key() << 0;
    m_presenceLogged = std::move(shown);
}

QString TFormMain::PresenceLine() const
{
    if (m_memTel.IsEmpty())
        return {};
    const QString text = m_presence.Text(m_memTel.AsString(Directory::TelIn),
                                         m_memTel.Value(Directory::Id).toInt(),
                                         m_appData.StatusPeriod, PresenceClock());
    return text.isEmpty() ? QString() : QStringLiteral("\n\nСтатус: ") + text;
}
