#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Placed on a form, makes Enter move the focus to the next control as Tab does. It watches
// the keys of every control of the form before they reach the control (the form's key
// preview) and stops when it is destroyed. Going forward, Enter passes over controls whose
// dynamic property "tag" is 1.
class TEnterAsTab : public QObject
{
    Q_OBJECT
public:
    explicit TEnterAsTab(QWidget* form);
    ~TEnterAsTab() override;

    // Also act in grids and multi-line edits.
    bool AllEdits() const { return m_allEdits; }
    void SetAllEdits(bool on) { m_allEdits = on; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on) { m_enabled = on; }
    // Tell the control that is left, before moving on (for a line edit: its editingFinished,
    // as Enter itself would have, once: not again as the focus leaves it).
    bool UseOnExit() const { return m_useOnExit; }
    void SetUseOnExit(bool on) { m_useOnExit = on; }

signals:
    // The control Enter leaves, while UseOnExit.
    void ControlExit(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool TakesEnter(QWidget* focus) const;
    // The control Enter moves to from from; null when there is none.
    QWidget* NextControl(QWidget* from, bool forward) const;

    QPointer<QWidget> m_form;
    bool m_allEdits = false;
    bool m_enabled = true;
    bool m_useOnExit = true;
};
