// The grid's corner cell and menu, title clicks and multi-line captions.

#include "FormFltr.h"
#include "GridHeaders.h"
#include "GridSetupForm.h"
#include "GridLayout.h"
#include "GridPaint.h"
#include "MemData.h"
#include "NvDBGrid.h"
#include "Prompts.h"
#include "TitleSort.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

using namespace GridPaint;

// Runs the grid's corner cell, its menu and the title row. Mouse events of the corner pass through
// eventFilter to CornerEvent: a left press sinks the corner, and a release inside it goes on to
// CornerBtnClick, which pops up the menu, so BuildCornerMenu has to run first. Apart from the
// captions entry, each menu entry prefers the owner's hook and falls back to the grid's own
// handling. Title clicks pass the owner's hooks before they toggle a flag in m_titlePressed and
// sort. UpdateMultiCaption measures the wrapped captions into m_multiCaptionHeight, from which
// TitleRowHeight gets its result.
void TNvDBGrid::BuildCornerMenu()
{
    m_cornerMenu = new QMenu(this);
    m_cornerMenu->addAction(QStringLiteral("Настройка"), this, &TNvDBGrid::MnuSetupClick);
    m_cornerMenu->addSeparator();
    m_cornerMenu->addAction(QStringLiteral("Восстановить"), this, &TNvDBGrid::MnuRestoreClick);
    m_cornerMenu->addAction(QStringLiteral("По умолчанию"), this, &TNvDBGrid::MnuDefaultClick);
    m_cornerMenu->addAction(QStringLiteral("Заголовки"), this, &TNvDBGrid::MnuCaptionsClick);
    m_cornerMenu->addSeparator();
    m_cornerMenu->addAction(QStringLiteral("Фильтр"), this, &TNvDBGrid::MnuFilterClick);
}

void TNvDBGrid::MnuSetupClick()
{
    // The form is built once and kept: the first click constructs it, and later clicks call
    // ShowToolbar on that same form.
    if (ShowSetupToolbar)
        ShowSetupToolbar();
    else if (m_setupForm)
        m_setupForm->ShowToolbar();
    else
        m_setupForm = std::make_unique<TNvGridSetupForm>(this);
}

void TNvDBGrid::MnuRestoreClick()
{
    if (RestoreDefaultLayout)
        RestoreDefaultLayout();
    else
        GridLayout::RestoreDefault(*this);
}

void TNvDBGrid::MnuDefaultClick()
{
    if (StoreDefaultLayout)
        StoreDefaultLayout();
    else
        GridLayout::StoreDefault(*this);
}

void TNvDBGrid::MnuCaptionsClick()
{
    RestoreCaptions();
}

void TNvDBGrid::MnuFilterClick()
{
    // m_data is a QPointer, so it turns null when the dataset is destroyed, and the entry then
    // does nothing.
    if (ShowFilterDialog)
        ShowFilterDialog();
    else if (m_data)
        ShowErrors([this] { TFormFltr::Execute(*m_data); });
}

void TNvDBGrid::RestoreCaptions()
{
    // All captions change inside one BeginUpdate/EndUpdate pair, which must stay balanced. A
    // column without a field keeps its caption.
    m_columns->BeginUpdate();
    for (int c = 0; c < m_columns->Count(); ++c)
        if (const TField* field = ColumnField(c))
            (*m_columns)[c].Title().SetCaption(field->Label());
    m_columns->EndUpdate();
    horizontalHeader()->viewport()->update();
}

void TNvDBGrid::CornerBtnClick(const QPoint& globalPos)
{
    bool allow = true;
    if (OnCornerBtnEnabled)
        OnCornerBtnEnabled(allow);
    // The corner comes up also when the owner vetoes the menu, so that it never stays down.
    m_cornerPressed = false;
    if (m_corner)
        m_corner->update();
    if (!allow)
        return;
    // popup returns at once, so OnCornerBtnClick runs while the menu is still open, before an
    // entry is chosen.
    m_cornerMenu->popup(globalPos);
    if (OnCornerBtnClick)
        OnCornerBtnClick();
}

bool TNvDBGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_corner && m_corner)
        return CornerEvent(event);
    // Pressed titles follow the dataset's order on every repaint, whoever changed it.
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::Paint &&
        m_titleBtnStyle == TTitleBtnStyle::tbFix && !TitleBtnSort)
        TitleSort::UpdatePressed(*this);
    // Captions are measured again on the mouse release, not at every step of the drag. Clearing
    // the flag keeps a later plain click from measuring again.
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonRelease &&
        m_userResized) {
        // A column resized by the user may need a higher title row.
        m_userResized = false;
        if (m_multiCaption)
            UpdateMultiCaption();
    }
    return QTableView::eventFilter(watched, event);
}

bool TNvDBGrid::CornerEvent(QEvent* event)
{
    // The corner works as a button only while both titles and indicator are shown. Otherwise a
    // press is swallowed without setting m_cornerPressed, and the release then does nothing
    // either.
    const bool active = m_options.testFlag(dgTitles) && m_options.testFlag(dgIndicator);
    switch (event->type()) {
    case QEvent::Paint:
        PaintCorner();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (active && mouse->button() == Qt::LeftButton) {
            m_cornerPressed = true;
            m_corner->update();
        }
        return true; // never the base grid's select-all
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_cornerPressed || mouse->button() != Qt::LeftButton)
            return true;
        // Releasing outside the corner cancels the click: it comes up and no menu opens. The hit
        // test needs the corner's own coordinates, the menu global ones.
        if (m_corner->rect().contains(mouse->position().toPoint())) {
            CornerBtnClick(mouse->globalPosition().toPoint());
        } else {
            m_cornerPressed = false;
            m_corner->update();
        }
        return true;
    }
    default:
        return false;
    }
}

void TNvDBGrid::PaintCorner()
{
    QPainter painter(m_corner);
    QRect cell = m_corner->rect();
    const int line = GridLineWidth();
    if (line > 0) {
        // QRect::right() and bottom() are the last pixels inside the rectangle. With a line width
        // of 1, a 12 x 20 corner gets its lines at x = 11 and y = 19, and the face shrinks to 11 x
        // 19.
        painter.fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), GridLineColor());
        painter.fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), GridLineColor());
        cell.adjust(0, 0, -line, -line);
    }
    painter.fillRect(cell, FixedColor());
    DrawEdge(painter, palette(), cell, m_cornerPressed ? Edge::Sunken : Edge::Raised, All);
}

// --- Titles -----------------------------------------------------------------------------------

bool TNvDBGrid::TitlePressed(int col) const
{
    // The flags may be fewer than the columns; an index without a flag counts as not pressed.
    return col >= 0 && col < int(m_titlePressed.size()) && m_titlePressed[size_t(col)];
}

void TNvDBGrid::SetTitlePressed(int col, bool pressed)
{
    if (col < 0)
        return;
    // Flags are added on demand and existing ones keep their value: with 3 flags and 5 columns,
    // two false ones are appended.
    if (int(m_titlePressed.size()) < m_columns->Count())
        m_titlePressed.resize(size_t(m_columns->Count()), false);
    if (col >= int(m_titlePressed.size()))
        return;
    m_titlePressed[size_t(col)] = pressed;
    horizontalHeader()->viewport()->update();
}

void TNvDBGrid::SetTitleBtnStyle(TTitleBtnStyle style)
{
    m_titleBtnStyle = style;
    horizontalHeader()->viewport()->update();
}

void TNvDBGrid::TitleClick(int col)
{
    if (!m_titleButtons || col < 0 || col >= m_columns->Count())
        return;
    const TField* field = ColumnField(col);
    // This hook fires ahead of the veto and the dataset state check, so the owner hears of clicks
    // that sort nothing. field is nullptr for a column without one.
    if (OnTitleBtnClick)
        OnTitleBtnClick(col, field);
    bool allow = true;
    if (OnTitleBtnEnabled)
        OnTitleBtnEnabled(field, allow);
    if (!allow)
        return;
    // While the dataset is in any state but Browse, both the flag and the order stay as they are.
    // Without a dataset the click goes on.
    if (m_data && m_data->GetState() != TMemData::State::Browse)
        return;
    if (m_titleBtnStyle == TTitleBtnStyle::tbFix) {
        // The flag is toggled before sorting, so TitleBtnSort already finds the new state in
        // TitlePressed.
        SetTitlePressed(col, !TitlePressed(col));
        if (TitleBtnSort)
            TitleBtnSort(col);
        else
            TitleSort::Sort(*this, col);
    }
}

int TNvDBGrid::TitleRowHeight() const
{
    // A measured height of 0 means no visible column has a caption; the row then falls back to one
    // line of m_titleFont.
    if (m_multiCaption && m_multiCaptionHeight > 0)
        return m_multiCaptionHeight + 4;
    return QFontMetrics(m_titleFont).height() + 4;
}

void TNvDBGrid::SetTitlesFont(const QFont& font)
{
    m_titlesFont = font;
    if (m_multiCaption)
        UpdateMultiCaption();
    horizontalHeader()->viewport()->update();
}

void TNvDBGrid::SetMultiCaption(bool on)
{
    if (on == m_multiCaption)
        return;
    m_multiCaption = on;
    // Switching off clears the measured height before updateGeometries, so the title row returns
    // to a single line.
    if (on)
        UpdateMultiCaption();
    else
        m_multiCaptionHeight = 0;
    updateGeometries();
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

void TNvDBGrid::UpdateMultiCaption()
{
    // The title row grows to the tallest caption, each wrapped at its column's width inside
    // the margins the titles are drawn with.
    int tallest = 0;
    for (int c = 0; c < m_columns->Count(); ++c) {
        const TColumn& column = (*m_columns)[c];
        const QString& caption = column.Title().Caption();
        if (caption.isEmpty() || !column.Visible())
            continue;
        // A title's own font counts only while the columns are Customized and that font was
        // assigned; otherwise m_titlesFont applies.
        const QFont& font =
            m_columns->GetState() == TDBGridColumns::State::Customized && column.Title().FontAssigned()
                ? column.Title().Font()
                : m_titlesFont;
        // The lower bound of 1 keeps the wrap width positive for very narrow columns, and the
        // great height leaves room for every line. A column 80 wide wraps at 78; if its caption
        // takes 32 pixels and is the tallest, TitleRowHeight gives 36.
        const QRect bounds = QFontMetrics(font).boundingRect(
            QRect(0, 0, std::max(1, column.Width() - 2), 100000),
            Qt::TextWordWrap | Qt::TextExpandTabs, caption);
        tallest = std::max(tallest, bounds.height());
    }
    // The layout is redone only when the height really changed; the titles are repainted either
    // way, as their wrapping may differ at the same height.
    if (tallest != m_multiCaptionHeight) {
        m_multiCaptionHeight = tallest;
        updateGeometries();
    }
    horizontalHeader()->viewport()->update();
}
