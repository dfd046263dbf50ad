// Recent searches: the find box's texts that found someone, kept for the user between runs,
// and the drop-down under the box that offers them again.
//
// They are a list of their own beside the run's search history (PopupHist on BtnHist): that
// menu starts empty with its button hidden every run, lists its texts in the order they came
// and grows a text in place while it is typed, and the recent list is none of these.

#include "FormMain.h"

#include "QuickFilter.h"
#include "SettingsStore.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {
const QString kForm = QStringLiteral("TFormMain");
}

void TFormMain::KeepRecent()
{
    // Only the text the user went on with, and only while it is the text its search ran for.
    const QString text = m_editFind->text();
    if (m_recentCandidate.isEmpty() || m_recentCandidate != text)
        return;
    // One character is more often a key that strayed from the grid into the box than a search.
    if (text.trimmed().size() < 2)
        return;
    // A text that searches the same as an older one (letter case, Ё for Е) takes its place.
    const QString same = TQuickFilter::Folded(text);
    if (!m_recent.isEmpty() && m_recent.first() == text)
        return;
    m_recent.removeIf([&](const QString& t) { return TQuickFilter::Folded(t) == same; });
    m_recent.prepend(text);
    while (m_recent.size() > kRecentMax)
        m_recent.removeLast();
    m_settings.SetTexts(kForm, kRecentKey, m_recent);
}

void TFormMain::RestoreRecent()
{
    // A hand-edited settings file may hold anything: blanks, repeats, too many.
    m_recent.clear();
    QStringList seen;
    for (const QString& text : m_settings.Texts(kForm, kRecentKey)) {
        const QString same = TQuickFilter::Folded(text);
        if (text.trimmed().isEmpty() || seen.contains(same))
            continue;
        seen << same;
        m_recent << text;
        if (m_recent.size() == kRecentMax)
            break;
    }
}

bool TFormMain::ShowRecent()
{
    if (m_recent.isEmpty())
        return false;
    m_popupRecent->clear();
    for (const QString& text : m_recent) {
        // Shown as typed: "&" would otherwise be read as a mnemonic.
        QAction* item = m_popupRecent->addAction(QString(text).replace(u'&', QStringLiteral("&&")));
        item->setData(text);
    }
    m_popupRecent->addSeparator();
    m_popupRecent->addAction(QStringLiteral("Очистить историю"));
    m_popupRecent->setMinimumWidth(m_editFind->width());
    m_popupRecent->popup(m_editFind->mapToGlobal(QPoint(0, m_editFind->height())));
    // The keyboard goes on where it was: Enter takes the newest text, the arrows move on.
    m_popupRecent->setActiveAction(m_popupRecent->actions().first());
    return true;
}

void TFormMain::ClickRecent(QAction* item)
{
    if (!item->data().isValid()) { // "Очистить историю"
        ClearRecent();
        return;
    }
    m_editFind->setText(item->data().toString());
    m_editFind->setFocus();
    EditFindChange();
    KeepRecent(); // chosen again: the newest
}

void TFormMain::ClearRecent()
{
    m_recent.clear();
    m_recentCandidate.clear(); // the text in the box does not come back on leaving it
    m_settings.Remove(kForm, kRecentKey);
    // "Очистить историю" means everything the box remembers: the run's history goes too, as
    // its own "удалить историю" takes it.
    if (m_popupHist->actions().size() > kHistFixedItems)
        ClickHist(m_popupHist->actions().first());
}

void TFormMain::EditFindContextMenu(const QPoint& globalPos)
{
    QMenu* menu = m_editFind->createStandardContextMenu();
    menu->setObjectName(QStringLiteral("EditFindMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("Очистить историю"));
    clear->setEnabled(!m_recent.isEmpty() || m_popupHist->actions().size() > kHistFixedItems);
    connect(clear, &QAction::triggered, this, &TFormMain::ClearRecent);
    menu->popup(globalPos);
}
