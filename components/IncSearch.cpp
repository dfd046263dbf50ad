#include "IncSearch.h"

#include "MemData.h"
#include "NvDBGrid.h"
#include "VclColors.h"

#include <QKeyEvent>
#include <QLocale>

TIncSearch::TIncSearch(ChangedHandler changed)
    : m_changed(std::move(changed)), m_editColor(VclColors::Aqua()), m_color(VclColors::InfoBk())
{
}

void TIncSearch::SetColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    if (m_changed)
        m_changed(false);
}

void TIncSearch::SetHeight(int height)
{
    if (height < 0 || m_height == height)
        return;
    m_height = height;
    if (m_changed)
        m_changed(true);
}

void TIncSearch::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    if (m_changed)
        m_changed(true);
}

// --- The editor -------------------------------------------------------------------------------

TNvIncEdit::TNvIncEdit(TNvDBGrid* grid) : TNvDBLocator(grid), m_grid(grid)
{
    setFrame(false);
    hide();
}

void TNvIncEdit::Search()
{
    TNvDBLocator::Search();
    m_grid->SearchTextChanged();
}

bool TNvIncEdit::IsValidChar(QChar c) const
{
    const TMemData* data = DataSource();
    const int field = data ? data->FieldIndex(DataField()) : -1;
    if (field < 0)
        return true;
    switch (data->Field(field).Type) {
    case FieldType::Integer:
        return c.isDigit() || c == u'+' || c == u'-';
    case FieldType::Float:
        return c.isDigit() || c == u'+' || c == u'-' || c == u'e' || c == u'E' ||
               c == QLocale().decimalPoint().front();
    default:
        return true;
    }
}

void TNvIncEdit::keyPressEvent(QKeyEvent* event)
{
    if (!isVisible()) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_exitMode = ExitMode::Accept;
        event->accept();
        m_grid->setFocus(Qt::OtherFocusReason);
        return;
    case Qt::Key_Escape:
        m_exitMode = ExitMode::Cancel;
        event->accept();
        m_grid->setFocus(Qt::OtherFocusReason);
        return;
    default:
        break;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.front().isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!printable) {
        TNvDBLocator::keyPressEvent(event);
        return;
    }
    event->accept();
    for (const QChar c : typed)
        if (!IsValidChar(c))
            return;
    switch (m_charCase) {
    case TEditCharCase::UpperCase:
        insert(typed.toUpper());
        break;
    case TEditCharCase::LowerCase:
        insert(typed.toLower());
        break;
    case TEditCharCase::Normal:
        insert(typed);
        break;
    }
}

void TNvIncEdit::focusOutEvent(QFocusEvent* event)
{
    TNvDBLocator::focusOutEvent(event);
    if (isVisible())
        m_grid->CloseSearch();
}
