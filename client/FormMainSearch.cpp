// Finding people: the find box, the quick filter, the step search, the history and
// department menus, and the keys of the directory page.

#include "FormMain.h"

#include "Directory.h"
#include "NvDBGrid.h"
#include "TAppData.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {
// Qt's menus take "&" for a mnemonic and add none themselves: the text a menu item stands for
// is kept as its data and shown with "&" doubled.
QAction* AddTextItem(QMenu* menu, const QString& text)
{
    QAction* item = menu->addAction(QString(text).replace(u'&', QStringLiteral("&&")));
    item->setData(text);
    return item;
}

void SetItemText(QAction* item, const QString& text)
{
    item->setText(QString(text).replace(u'&', QStringLiteral("&&")));
    item->setData(text);
}

QString ItemText(const QAction* item)
{
    return item->data().isValid() ? item->data().toString() : item->text();
}

bool IsModifierOnly(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}
} // namespace

bool TFormMain::FilterOn() const
{
    return !m_btnFiltr->text().isEmpty();
}

QColor TFormMain::FindBoxColor() const
{
    return m_editFind->palette().color(QPalette::Base);
}

void TFormMain::SetFindBoxColor(const QColor& color)
{
    QPalette p = m_editFind->palette();
    p.setColor(QPalette::Base, color);
    m_editFind->setPalette(p);
}

// --- Quick filter -----------------------------------------------------------------------------

void TFormMain::BtnClearClick()
{
    SetFindBoxColor(Qt::white);
    // Nothing to clear only when no search is in progress and no filter is on: a box of
    // blanks turns the filter on without marking anything, and emptying the box must still
    // bring the whole directory back.
    if (m_btnFind->text().isEmpty() && m_editFind->text().isEmpty() && !FilterOn())
        return;
    m_btnFind->setText(QString());
    m_btnFiltr->setText(QString());
    m_btnFiltr->setToolTip(QStringLiteral("Фильтр"));
    m_memTel.DisableControls();
    m_memTel.SetFiltered(false);
    m_quickFilter.ClearMarks();
    m_memTel.AnnounceValues();
    m_memTel.EnableControls();
    // The status refresh that clearing runs comes after the keystroke's view is shown, at most
    // once a second while the user types, so that no keystroke waits for the database.
    if (!m_clearRefresh.isActive())
        m_clearRefresh.start();
}

void TFormMain::Filtr1()
{
    const QString text = m_editFind->text();
    if (text.trimmed().isEmpty())
        return;
    m_memTel.DisableControls();
    m_detailEnabled = false;
    const int found = m_quickFilter.MarkAll(text);
    m_btnFind->setText(QStringLiteral("+") + QString::number(m_quickFilter.MarkedCount()));
    if (found > 0)
        AddHist(text);
    m_detailEnabled = true;
    m_memTel.EnableControls();
    m_foundCount = found;
}

void TFormMain::BtnFiltrClick()
{
    m_memTel.DisableControls(); // one view update for clearing and filtering together
    BtnClearClick();
    if (m_btnFind->text().isEmpty() && m_editFind->text().isEmpty()) {
        m_recentCandidate.clear();
        m_memTel.EnableControls();
        return;
    }
    Filtr1();
    // FoundCount is this text's only when the text was searched (not blanks alone).
    const QString text = m_editFind->text();
    m_recentCandidate = !text.trimmed().isEmpty() && m_foundCount > 0 ? text : QString();
    SetFindBoxColor(m_foundCount > 0 ? AltColor : HighlightColor);
    m_btnFiltr->setText(QStringLiteral("+"));
    m_btnFiltr->setToolTip(QStringLiteral("Фильтр установлен"));
    m_memTel.SetFilteredRows(m_quickFilter.MarkedRows());
    m_memTel.First();
    m_memTel.EnableControls();
}

void TFormMain::EditFindChange()
{
    SetFindBoxColor(Qt::white);
    BtnFiltrClick();
    WriteFooter();
}

// --- Step search ------------------------------------------------------------------------------

bool TFormMain::Find1()
{
    const QString text = m_editFind->text();
    if (text.trimmed().isEmpty() || m_memTel.IsEmpty())
        return false;
    const auto words = TQuickFilter::SearchWords(text);
    // Matching marks the row (ordinal 0) and counts it in BtnFind's caption.
    auto matches = [&] {
        const bool match = m_quickFilter.InTel(m_memTel.StorageRow(m_memTel.RecNo()), words, 0);
        if (match)
            m_btnFind->setText(QStringLiteral("+") + QString::number(m_quickFilter.MarkedCount()));
        return match;
    };
    const bool searching = !m_btnFind->text().isEmpty();
    if (!searching && matches()) {
        SetFindBoxColor(AltColor);
        m_memTel.AnnounceValues();
        return true;
    }
    if (searching && matches())
        m_memTel.Next();
    m_memTel.DisableControls();
    if (m_memTel.Eof())
        m_memTel.First(); // the previous search ran to the end: start from the top
    bool found = false;
    while (!m_memTel.Eof()) {
        if (matches()) {
            found = true;
            break;
        }
        m_memTel.Next();
    }
    SetFindBoxColor(found ? AltColor : HighlightColor);
    m_memTel.AnnounceValues();
    m_memTel.EnableControls();
    return found;
}

void TFormMain::BtnFindClick()
{
    Find1();
    if (!m_btnFind->text().isEmpty())
        m_btnFind->setToolTip(QStringLiteral("Поиск далее"));
}

// --- History and departments ------------------------------------------------------------------

void TFormMain::AddHist(const QString& text)
{
    if (text.size() <= 2)
        return;
    m_btnHist->show();
    // The entries after "удалить историю" and the separator; a text never replaces those two.
    const QString box = text.trimmed();
    const QList<QAction*> items = m_popupHist->actions();
    for (qsizetype i = items.size() - 1; i >= kHistFixedItems; --i) {
        const QString item = ItemText(items[i]).trimmed();
        if (box == item || item.startsWith(box))
            return;
        if (box.startsWith(item)) {
            SetItemText(items[i], text);
            return;
        }
    }
    AddTextItem(m_popupHist, text);
}

void TFormMain::ClickHist(QAction* item)
{
    const QList<QAction*> items = m_popupHist->actions();
    if (item == items.first()) { // "удалить историю"
        for (qsizetype i = kHistFixedItems; i < items.size(); ++i)
            delete items[i];
        m_btnHist->hide();
        return;
    }
    m_editFind->setText(ItemText(item));
    EditFindChange();
}

void TFormMain::AddMnuDept(const QString& dept)
{
    const QString value = dept.trimmed();
    if (value.isEmpty() || m_depts.contains(value))
        return;
    m_depts.insert(value);
    AddTextItem(m_popupDept, dept);
}

void TFormMain::SetMnuDepts(const QStringList& depts)
{
    // Departments are renamed and dissolved: the menu offers those of the people it filters.
    m_popupDept->clear();
    m_depts.clear();
    for (const QString& dept : depts)
        AddMnuDept(dept);
}

void TFormMain::ClickDept(QAction* item)
{
    m_editFind->setText(ItemText(item));
    EditFindChange();
}

void TFormMain::CBoxFindClick()
{
    m_gridTel->IncSearch().SetVisible(m_cBoxFind->isChecked());
}

// --- Keys and mouse ---------------------------------------------------------------------------

bool TFormMain::EditFindKeyDown(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F6:
        BtnFiltrClick();
        WriteFooter();
        KeepRecent();
        return true;
    case Qt::Key_F7:
        BtnFindClick();
        return true;
    case Qt::Key_Home:
    case Qt::Key_Delete:
        if (!ctrl)
            return false;
        BtnClearClick();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The recent searches: Alt+Down always, the plain arrows only in an empty box (in a
        // filled one they keep doing what they did). With nothing to offer, nothing changes.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if ((event->key() == Qt::Key_Down && mods == Qt::AltModifier) ||
            (mods == Qt::NoModifier && m_editFind->text().isEmpty()))
            return ShowRecent();
        return false;
    }
    default:
        return false;
    }
}

void TFormMain::GridTelKeyDown(int& key, Qt::KeyboardModifiers shift, QKeyEvent* event)
{
    const bool ctrl = shift & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F6:
        BtnFiltrClick();
        WriteFooter();
        key = 0;
        return;
    case Qt::Key_F7:
        BtnFindClick();
        key = 0;
        return;
    case Qt::Key_Home:
    case Qt::Key_Delete:
        if (ctrl) {
            BtnClearClick();
            key = 0;
        }
        return; // without Ctrl: the grid's own handling
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return;
    default:
        break;
    }
    // A modifier or lock key alone only begins a combination, and a combination with Ctrl is
    // one of the grid's own commands (Ctrl+F its search line, Ctrl+Q its corner menu, Ctrl+C
    // copying the cell): both stay with the grid, which the focus therefore does not leave.
    // Ctrl together with Alt is AltGr on Windows keyboards, which types characters.
    if ((ctrl && !(shift & Qt::AltModifier)) || IsModifierOnly(key))
        return;
    // Typing in the grid goes to the find box; a digit starts an empty box.
    m_editFind->setFocus();
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && m_editFind->text().isEmpty() && !ctrl) {
        m_editFind->setText(QString(QChar(key)));
        m_editFind->setCursorPosition(1);
        EditFindChange();
        key = 0;
    } else if (event && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        // A typed character is not lost on the way: it goes on into the find box, whose
        // change filters.
        m_editFind->insert(event->text());
        key = 0;
    }
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editFind) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return EditFindKeyDown(static_cast<QKeyEvent*>(event));
        case QEvent::FocusOut:
            // Leaving the box for anything but its own menus is going on with the search.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                KeepRecent();
            break;
        case QEvent::ContextMenu:
            EditFindContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        default:
            break;
        }
    }
    if (event->type() == QEvent::Wheel)
        FormMouseWheel();
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::wheelEvent(QWheelEvent* event)
{
    FormMouseWheel();
    QMainWindow::wheelEvent(event);
}

void TFormMain::FormMouseWheel()
{
    if (DirectoryPageShown() && !m_gridTel->hasFocus())
        m_gridTel->setFocus();
}
