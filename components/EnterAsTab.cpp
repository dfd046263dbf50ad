#include "EnterAsTab.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextEdit>

TEnterAsTab::TEnterAsTab(QWidget* form) : QObject(form), m_form(form)
{
    qApp->installEventFilter(this);
}

TEnterAsTab::~TEnterAsTab()
{
    qApp->removeEventFilter(this);
}

namespace {
QString PlainText(QWidget* w)
{
    if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        return e->toPlainText();
    if (auto* e = qobject_cast<QTextEdit*>(w))
        return e->toPlainText();
    return {};
}

bool IsMultiLine(QWidget* w)
{
    return qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
}
} // namespace

bool TEnterAsTab::TakesEnter(QWidget* focus) const
{
    // Controls for which Enter means something of their own keep it.
    if (qobject_cast<QAbstractButton*>(focus))
        return true;
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->view()->isVisible())
        return true;
    if (auto* date = qobject_cast<QDateTimeEdit*>(focus);
        date && date->calendarPopup() && date->calendarWidget() && date->calendarWidget()->isVisible())
        return true;
    if (qobject_cast<QAbstractItemView*>(focus))
        return !m_allEdits;
    if (IsMultiLine(focus)) {
        if (!m_allEdits)
            return true;
        // A multi-line edit gives Enter up only after a line break was just typed.
        const QString text = PlainText(focus);
        return !(text.size() >= 2 && text.endsWith(u'\n'));
    }
    return false;
}

bool TEnterAsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_enabled || !m_form)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    // Each key press is filtered once, where it is first delivered: the focused control.
    if (!widget || widget != focus || widget->window() != m_form->window() ||
        !m_form->isAncestorOf(widget))
        return false;

    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods == Qt::ShiftModifier || mods == Qt::ControlModifier || mods == Qt::AltModifier)
        return false;
    if (TakesEnter(focus))
        return false;

    const bool forward = !(mods & Qt::ShiftModifier);
    const QPointer<QWidget> left = focus;
    auto* line = qobject_cast<QLineEdit*>(focus);
    if (m_useOnExit) {
        emit ControlExit(focus);
        if (line && left)
            emit line->editingFinished();
    }
    // The exit handlers may have closed the form or changed what can take the focus.
    QWidget* next = left && m_form ? NextControl(left, forward) : nullptr;
    if (!next)
        return true; // consumed: no character, no default button
    const Qt::FocusReason reason = forward ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    if (line && m_useOnExit) {
        // An edited line edit tells editingFinished again as the focus leaves it; it was told
        // just now. The other thing leaving does to it, dropping the selection, is done here
        // with its signal.
        line->deselect();
        const QSignalBlocker quiet(line);
        next->setFocus(reason);
    } else {
        next->setFocus(reason);
    }
    return true;
}

QWidget* TEnterAsTab::NextControl(QWidget* from, bool forward) const
{
    QWidget* w = from;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return nullptr;
        // Disabled controls never take the focus here; a control tagged 1 is passed over
        // going forward.
        if (w->window() == m_form->window() && m_form->isAncestorOf(w) && w->isVisible() &&
            w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
            !(forward && w->property("tag").toInt() == 1))
            return w;
    }
}
