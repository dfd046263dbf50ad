#include "IncSearch.h"

#include "MemData.h"
#include "NvDBGrid.h"
#include "VclColors.h"

#include <QKeyEvent>
#include <QLocale>
#include <QValidator>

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

namespace {
QString InCase(const QString& text, TEditCharCase charCase)
{
    switch (charCase) {
    case TEditCharCase::UpperCase:
        return text.toUpper();
    case TEditCharCase::LowerCase:
        return text.toLower();
    case TEditCharCase::Normal:
        break;
    }
    return text;
}

// Text that arrives other than by typing (pasted, dropped) is held to the rules of typing:
// what a typed character could not be is left out, the rest takes the editor's letter case.
class TIncEditValidator : public QValidator
{
public:
    explicit TIncEditValidator(TNvIncEdit* editor) : QValidator(editor), m_editor(editor) {}

    State validate(QString& input, int& pos) const override
    {
        QString kept;
        kept.reserve(input.size());
        int keptPos = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input[i];
            // A character beyond the basic plane comes as two halves, which typing lets in
            // where the field takes text.
            if ((c.isPrint() || c.isSurrogate()) && m_editor->IsValidChar(c)) {
                kept += c;
                if (i < pos)
                    ++keptPos;
            }
        }
        input = InCase(kept, m_editor->CharCase());
        pos = std::min(keptPos, int(input.size()));
        return Acceptable;
    }

private:
    TNvIncEdit* m_editor;
};
} // namespace

TNvIncEdit::TNvIncEdit(TNvDBGrid* grid) : TNvDBLocator(grid), m_grid(grid)
{
    setFrame(false);
    setValidator(new TIncEditValidator(this));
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
    insert(InCase(typed, m_charCase));
}

void TNvIncEdit::focusOutEvent(QFocusEvent* event)
{
    TNvDBLocator::focusOutEvent(event);
    // A popup (the editor's own menu with its Paste) has the focus only for a while and gives
    // it back; the line closes when the focus goes to another control.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    if (isVisible())
        m_grid->CloseSearch();
}
