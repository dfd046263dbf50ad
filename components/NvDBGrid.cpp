/*
 * Shows the records of a TMemData in a QTableView, where the column list m_columns is the master
 * for order, width and visibility, and the model and header follow it. Changes to the list arrive
 * in ColumnsChanged; a model reset runs DefaultColumns on its way and ModelReset at its end.
 * DataAfterScroll and currentChanged keep the dataset's record and the current cell together in
 * both directions. Three flags stop these paths from feeding back: m_syncing for the record,
 * m_applyingSections for the header's signals and m_inReset for the column list's notices.
 */
#include "NvDBGrid.h"

#include "GridDelegate.h"
#include "GridHeaders.h"
#include "GridModel.h"
#include "GridSetupForm.h"
#include "MemData.h"
#include "NvFootArea.h"
#include "Prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMenu>
#include <QScrollBar>
#include <QStyleOption>

#include <utility>

// The column handler uses m_model and m_foot, which the body creates only later, so the column
// list must not be changed before both exist.
TNvDBGrid::TNvDBGrid(QWidget* parent)
    : QTableView(parent),
      m_columns(std::make_unique<TDBGridColumns>([this](ColumnChange c) { ColumnsChanged(c); })),
      m_footers(std::make_unique<TNvGridFooters>([this](bool layout) { FootChanged(layout); })),
      m_incSearch(std::make_unique<TIncSearch>([this](bool layout) { FootChanged(layout); })),
      m_options(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines |
                dgTabs)
{
    m_model = new TGridModel(*m_columns, this);
    // Set before any data is attached, so that the first reset with a dataset already finds its
    // default columns.
    m_model->BeforeReset = [this] { DefaultColumns(); };
    // The headers are replaced before the connections below, which would otherwise hang on the
    // default header that Qt deletes here.
    setHorizontalHeader(new TTitleHeader(this));
    setVerticalHeader(new TIndicatorHeader(this));
    setModel(m_model);
    setItemDelegate(new TGridDelegate(this));
    // Connected after setModel, so the view's own reset handling runs first; in the other order it
    // would throw away the current cell that ModelReset restores.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TNvDBGrid::ModelReset);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            &TNvDBGrid::HeaderSectionResized);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TNvDBGrid::TitleClick);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &TNvDBGrid::HeaderSectionMoved);
    horizontalHeader()->viewport()->installEventFilter(this);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_titleFont = font();
    m_titlesFont = m_titleFont;

    m_foot = new TNvFootArea(this);
    // Qt offers no accessor for the table's corner button, so it is looked up among the direct
    // children.
    m_corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (m_corner)
        m_corner->installEventFilter(this);
    BuildCornerMenu();
    ApplyOptions();
}

TNvDBGrid::~TNvDBGrid()
{
    // The columns go before the base view and the model: nothing may reach them any more.
    if (m_data)
        disconnect(m_data, nullptr, this, nullptr);
    // The hook goes before the data, so that detaching the data cannot call DefaultColumns on a
    // grid that is being torn down.
    m_model->BeforeReset = nullptr;
    m_model->SetData(nullptr);
    // The editor's focus-out must not call back into a grid that is going away.
    if (m_searchEditor)
        m_searchEditor->blockSignals(true);
    m_searchOpen = false;
    delete m_searchEditor;
    m_searchEditor = nullptr;
    // The toolbar lives in the parent window: it goes with the grid.
    m_setupForm.reset();
}

// --- Data and columns -------------------------------------------------------------------------

void TNvDBGrid::SetDataSource(TMemData* data)
{
    if (m_data == data)
        return;
    // The search ends while m_data is still the dataset it ran on.
    CloseSearch();
    if (m_data)
        disconnect(m_data, nullptr, this, nullptr);
    m_data = data;
    if (m_data)
        connect(m_data, &TMemData::AfterScroll, this, &TNvDBGrid::DataAfterScroll);
    if (m_searchEditor)
        m_searchEditor->SetDataSource(data);
    // The model comes last, because DefaultColumns and ModelReset read m_data when it resets and
    // must find the new dataset there.
    m_model->SetData(data);
}

TMemData* TNvDBGrid::DataSource() const
{
    return m_data;
}

int TNvDBGrid::FieldIndexOf(int col) const
{
    return m_model->FieldOf(col);
}

const TField* TNvDBGrid::ColumnField(int col) const
{
    const int field = m_model->FieldOf(col);
    return field < 0 || !m_data ? nullptr : &m_data->Field(field);
}

// Without a current cell, as with an empty dataset, the last column entered counts, limited to the
// columns there are: a remembered 4 with three columns gives 2. The result is -1 only when there
// are no columns.
int TNvDBGrid::SelectedIndex() const
{
    if (currentIndex().isValid())
        return currentIndex().column();
    return m_columns->Count() == 0 ? -1 : std::min(m_currentColumn, m_columns->Count() - 1);
}

void TNvDBGrid::SetSelectedIndex(int col)
{
    if (col < 0 || col >= m_columns->Count())
        return;
    m_currentColumn = col;
    // Without a current cell the row comes from the dataset. If there is no record either, only
    // m_currentColumn is set, and DataAfterScroll uses it once a record appears.
    const int row = currentIndex().isValid() ? currentIndex().row() : (m_data ? m_data->RecNo() : -1);
    if (row >= 0)
        setCurrentIndex(m_model->index(row, col));
}

// Chooses the refresh by the kind of change: Layout goes through the model, Width only resizes the
// sections, Appearance only repaints. While m_inReset is set the caller brings the view up to date
// itself, so the notice is dropped.
void TNvDBGrid::ColumnsChanged(ColumnChange change)
{
    if (m_inReset)
        return;
    switch (change) {
    case ColumnChange::Layout:
        m_model->ColumnsChanged();
        break;
    case ColumnChange::Width:
        ApplyColumnSections();
        break;
    case ColumnChange::Appearance:
        horizontalHeader()->viewport()->update();
        viewport()->update();
        break;
    }
    if (m_multiCaption && change != ColumnChange::Appearance)
        UpdateMultiCaption();
    m_foot->update();
}

void TNvDBGrid::DefaultColumns()
{
    // Only an untouched list is derived from the dataset; a customised one is left as it is.
    if (!m_data || m_columns->GetState() != TDBGridColumns::State::Default)
        return;
    QStringList wanted;
    for (const TField& f : m_data->Fields())
        if (f.Visible)
            wanted << f.Name;
    QStringList have;
    for (int c = 0; c < m_columns->Count(); ++c)
        have << (*m_columns)[c].FieldName();
    // The same visible fields in the same order keep the existing columns, with whatever width or
    // font they have by now.
    if (wanted == have)
        return;
    // Inside the model's reset: the column list changes without a reset of its own.
    m_inReset = true;
    m_columns->m_items.clear();
    const QFontMetrics metrics(font());
    const QFontMetrics titleMetrics(m_titleFont);
    for (const TField& f : m_data->Fields()) {
        if (!f.Visible)
            continue;
        int chars = 10;
        switch (f.Type) {
        case FieldType::String:
            chars = f.Size > 0 ? f.Size : 20;
            break;
        case FieldType::DateTime:
            chars = 18;
            break;
        case FieldType::Boolean:
            chars = 5;
            break;
        default:
            break;
        }
        // The wider of data and title counts, plus 4 pixels. A string field of size 10 with a
        // digit width of 7 needs 70; under a title 90 pixels wide the column gets 94.
        const int width = std::max(chars * metrics.horizontalAdvance(u'0'),
                                   titleMetrics.horizontalAdvance(f.Label())) + 4;
        TColumn& column = m_columns->AddDefault(f.Name, f.Label(), width);
        if (f.IsNumeric())
            column.SetAlignment(Qt::AlignRight);
    }
    m_inReset = false;
}

// Runs after each model reset, which has cleared the current cell. The sections get their widths
// first, then DataAfterScroll puts the current cell back on the dataset's record and scrolls to
// it.
void TNvDBGrid::ModelReset()
{
    ApplyColumnSections();
    m_titlePressed.resize(size_t(m_columns->Count()), false);
    DataAfterScroll();
}

void TNvDBGrid::ApplyColumnSections()
{
    // Moving, resizing and hiding sections emits the same signals as a user's drag; the flag keeps
    // their handlers from writing back into the column list.
    m_applyingSections = true;
    // The column list holds the order; the header shows it as it is.
    QHeaderView* header = horizontalHeader();
    // Works from left to right, so positions before v are already right and stay so. An order of
    // 2, 0, 1 becomes 0, 2, 1 at the first step and 0, 1, 2 at the second.
    for (int v = 0; v < header->count(); ++v)
        if (header->logicalIndex(v) != v)
            header->moveSection(header->visualIndex(v), v);
    const int line = GridLineWidth();
    for (int c = 0; c < m_columns->Count() && c < horizontalHeader()->count(); ++c) {
        const TColumn& column = (*m_columns)[c];
        // A column's width excludes the grid line, a section's includes it: 80 becomes 81.
        // HeaderSectionResized takes the line off again.
        horizontalHeader()->resizeSection(c, column.Width() + line);
        setColumnHidden(c, !column.Visible());
    }
    m_applyingSections = false;
    m_foot->update();
}

void TNvDBGrid::HeaderSectionResized(int logical, int, int newSize)
{
    // Hiding a section reports a new size of 0; without the first check that would be passed on as
    // a width of -1 when lines are shown.
    if (m_applyingSections || logical < 0 || logical >= m_columns->Count())
        return;
    m_userResized = true;
    m_inReset = true; // the header already shows the width
    (*m_columns)[logical].SetWidth(newSize - GridLineWidth());
    m_inReset = false;
    m_foot->update();
}

void TNvDBGrid::HeaderSectionMoved(int, int oldVisual, int newVisual)
{
    if (m_applyingSections)
        return;
    // The user dragged a title: the column list takes the new order, and the model follows
    // it (a reset inside the header's own move handling is left until that is done).
    QMetaObject::invokeMethod(
        this,
        [this, oldVisual, newVisual] {
            // The column is remembered by its address because its index may change with the move;
            // Index() then tells where it ended up.
            const int current = SelectedIndex();
            const TColumn* kept = current >= 0 ? &(*m_columns)[current] : nullptr;
            // Visual positions can serve as list positions, since ApplyColumnSections keeps the
            // header in the order of the list.
            m_columns->Move(oldVisual, newVisual);
            if (kept)
                SetSelectedIndex(kept->Index());
        },
        Qt::QueuedConnection);
}

// --- Options ----------------------------------------------------------------------------------

void TNvDBGrid::SetOptions(TDBGridOptions options)
{
    m_options = options;
    ApplyOptions();
}

void TNvDBGrid::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    ApplyOptions();
}

// Carries the whole option set over to the view each time, so it can be called after a change to
// any option or to m_readOnly, without knowing what changed.
void TNvDBGrid::ApplyOptions()
{
    horizontalHeader()->setVisible(m_options.testFlag(dgTitles));
    verticalHeader()->setVisible(m_options.testFlag(dgIndicator));
    // The view can only draw its lines in both directions or not at all, so either line option
    // switches them on.
    setShowGrid(GridLineWidth() > 0);
    setSelectionBehavior(m_options.testFlag(dgRowSelect) ? SelectRows : SelectItems);
    horizontalHeader()->setSectionResizeMode(m_options.testFlag(dgColumnResize)
                                                 ? QHeaderView::Interactive
                                                 : QHeaderView::Fixed);
    // dgColumnResize governs both changes a user can make to the titles, their width and their
    // order.
    horizontalHeader()->setSectionsMovable(m_options.testFlag(dgColumnResize));
    setTabKeyNavigation(m_options.testFlag(dgTabs));
    m_model->SetEditable(m_options.testFlag(dgEditing) && !m_readOnly);
    ApplyRowHeight();
    ApplyColumnSections();
    updateGeometries();
    viewport()->update();
}

// One pixel as soon as either line option is set. The same value pads both row heights and column
// widths, so the two always reckon with the same line.
int TNvDBGrid::GridLineWidth() const
{
    return m_options & (dgColLines | dgRowLines) ? 1 : 0;
}

QColor TNvDBGrid::GridLineColor() const
{
    QStyleOptionViewItem option;
    option.initFrom(this);
    // The style hint returns the colour packed into an int, which has to be read as an ARGB value.
    return QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
}

QColor TNvDBGrid::FixedColor() const
{
    return palette().color(QPalette::Button);
}

void TNvDBGrid::SetTitleFont(const QFont& font)
{
    m_titleFont = font;
    if (m_multiCaption)
        UpdateMultiCaption();
    updateGeometries();
    horizontalHeader()->viewport()->update();
}

void TNvDBGrid::SetTitleButtons(bool on)
{
    m_titleButtons = on;
    // The header emits sectionClicked only while its sections are clickable, so this also decides
    // whether TitleClick is reached.
    horizontalHeader()->setSectionsClickable(on);
}

void TNvDBGrid::SetDrawingEllipse(bool on)
{
    m_drawingEllipse = on;
    viewport()->update();
    horizontalHeader()->viewport()->update();
    m_foot->update();
}

// --- Row heights ------------------------------------------------------------------------------

int TNvDBGrid::DefaultRowHeight() const
{
    // With multi-line rows the height follows from the line count alone; the height that was set
    // is kept and counts again once they are switched off.
    return m_multiLineRows ? BaseRowHeight * m_linesPerRow : m_defaultRowHeight;
}

void TNvDBGrid::SetDefaultRowHeight(int height)
{
    if (height < 0)
        return;
    // Zero adopts the height the rows have at present, taken without the grid line that
    // ApplyRowHeight adds again.
    if (height == 0)
        height = verticalHeader()->defaultSectionSize() - GridLineWidth();
    m_defaultRowHeight = height;
    ApplyRowHeight();
}

void TNvDBGrid::ApplyRowHeight()
{
    const int size = DefaultRowHeight() + GridLineWidth();
    if (verticalHeader()->defaultSectionSize() != size)
        verticalHeader()->setDefaultSectionSize(size);
    updateGeometries();
    viewport()->update();
}

void TNvDBGrid::SetLinesPerRow(int lines)
{
    if (lines < 1 || lines == m_linesPerRow)
        return;
    m_linesPerRow = lines;
    ApplyRowHeight();
}

void TNvDBGrid::SetMultiLineRows(bool on)
{
    if (on == m_multiLineRows)
        return;
    m_multiLineRows = on;
    ApplyRowHeight();
}

void TNvDBGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        const int height = QFontMetrics(font()).height();
        // A font that fits into BaseRowHeight leaves the row height alone; only a taller one
        // changes it.
        if (height > BaseRowHeight)
            SetDefaultRowHeight(height);
    }
}

void TNvDBGrid::SetImageList(const QList<QPixmap>& images)
{
    m_imageList = images;
    viewport()->update();
}

void TNvDBGrid::SetFooterOrderNum(int index)
{
    // -1 stands for no message row. With two footers -1, 0 and 1 are accepted; any other index
    // leaves the old value in place and shows the message.
    if (index == -1 || (index >= 0 && index < m_footers->Count() && index <= 255)) {
        m_footerOrderNum = index;
        return;
    }
    prompts().Message(QStringLiteral("\" ") + QString::number(index) +
                      QStringLiteral("\" : неверное значение для свойства.") +
                      QStringLiteral("\r\n    \"-1\"  - строка сообщения отсутствует,") +
                      QStringLiteral("\r\n    иначе - индекс строки подвала."));
}

// --- Current record ---------------------------------------------------------------------------

void TNvDBGrid::DataAfterScroll()
{
    if (!m_data || m_syncing)
        return;
    const int row = m_data->RecNo();
    // An empty dataset has no row to stand on, and the model may have fewer rows than the record
    // number asks for; in both cases no row is marked as current.
    if (row < 0 || row >= m_model->rowCount() || m_columns->Count() == 0) {
        UpdateCurrentRow(-1);
        return;
    }
    // The cursor stays in its column when the record changes; the clamp matters when the list has
    // become shorter.
    int col = currentIndex().isValid() ? currentIndex().column() : m_currentColumn;
    col = std::clamp(col, 0, m_columns->Count() - 1);
    const QModelIndex index = m_model->index(row, col);
    // setCurrentIndex calls currentChanged, which would otherwise set the record number again and
    // come back here.
    m_syncing = true;
    if (currentIndex() != index)
        setCurrentIndex(index);
    scrollTo(index);
    m_syncing = false;
    // Needed even though currentChanged does the same, because that does not run when the cell was
    // already the current one.
    UpdateCurrentRow(row);
}

void TNvDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    // The user moved the cursor, so the dataset follows. The AfterScroll this causes finds
    // m_syncing set and returns at once.
    if (!m_syncing && m_data && current.row() != m_data->RecNo()) {
        m_syncing = true;
        m_data->SetRecNo(current.row());
        m_syncing = false;
    }
    UpdateCurrentRow(current.row());
    // Moving up or down within a column is no column change; the first cell after none counts as
    // one.
    if (current.column() != previous.column() || !previous.isValid()) {
        m_currentColumn = current.column();
        emit ColumnEnter(current.column());
    }
}

void TNvDBGrid::UpdateCurrentRow(int row)
{
    // The current row is drawn whole (row selection, bold search row, indicator arrow).
    if (row != m_currentRow) {
        m_currentRow = row;
        verticalHeader()->viewport()->update();
    }
    viewport()->update();
}

bool TNvDBGrid::CanSelectCell(const QModelIndex& index) const
{
    if (!index.isValid() || !OnSelectCell)
        return true;
    // The handler starts from a yes and vetoes by clearing the flag; without a handler every cell
    // can be selected.
    bool can = true;
    OnSelectCell((*m_columns)[index.column()], index.column(), index.row(), can);
    return can;
}

TGridDrawState TNvDBGrid::CellState(int row, int col) const
{
    TGridDrawState state;
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == row) {
        const bool cell = current.column() == col;
        // With row selection the whole current row counts as selected, but only the current cell
        // can be focused.
        state.Selected = cell || m_options.testFlag(dgRowSelect);
        state.Focused = cell && hasFocus();
    }
    return state;
}

bool TNvDBGrid::CellFixed(int col) const
{
    if (!OnGetCellState || col < 0 || col >= m_columns->Count())
        return false;
    // The question is put for the column's cell in the current row, whichever row the caller has
    // in mind.
    TGridDrawState state = CellState(currentIndex().row(), col);
    OnGetCellState((*m_columns)[col], state);
    return state.Fixed;
}

bool TNvDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // The view's edit triggers, such as a double click or typing, come through here, so refusing a
    // fixed cell at this point covers them together.
    if (index.isValid() && CellFixed(index.column()))
        return false;
    return QTableView::edit(index, trigger, event);
}

QModelIndex TNvDBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    QModelIndex target;
    const QModelIndex current = currentIndex();
    if ((action == MovePageDown || action == MovePageUp) && current.isValid()) {
        // A page is what shows above the foot area.
        const int rows = std::max(1, DataAreaHeight() / std::max(1, rowHeight(current.row())));
        // With a data area of 200 pixels and rows of 20 a page is ten rows: from row 3 page down
        // goes to 13, and page up stops at 0.
        const int row = std::clamp(current.row() + (action == MovePageDown ? rows : -rows), 0,
                                   m_model->rowCount() - 1);
        target = m_model->index(row, current.column());
    } else {
        target = QTableView::moveCursor(action, modifiers);
    }
    // A vetoed target leaves the cursor where it is; no further cell is tried in that direction.
    if (target.isValid() && target != current && !CanSelectCell(target))
        return current;
    return target;
}

// --- Keys and mouse ---------------------------------------------------------------------------

namespace {
// Characters that open the search line in a read-only grid: Latin letters, the digits 1 to 9
// and the Russian letters of the Windows-1251 code page (А to я, without Ё and ё).
bool OpensSearch(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'1' && u <= u'9') ||
           (u >= 0x0410 && u <= 0x044F);
}
} // namespace

// Offers the key in a fixed order: SetupToolbarKeyDown, the setup toolbar, OnKeyDown, the search
// shortcut, the search letters and finally the view. The handlers get key by reference, and
// setting it to 0 ends the chain.
void TNvDBGrid::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    const Qt::KeyboardModifiers shift = event->modifiers();
    if (SetupToolbarKeyDown || m_setupForm) {
        if (SetupToolbarKeyDown)
            SetupToolbarKeyDown(key, shift);
        if (key != 0 && m_setupForm)
            m_setupForm->KeyDown(key, shift);
        if (key == 0) {
            event->accept();
            return;
        }
    }
    if (OnKeyDown) {
        OnKeyDown(key, shift, event);
        if (key == 0) {
            event->accept();
            return;
        }
    }
    if (!m_clickKey.isEmpty() && QKeySequence(event->keyCombination()) == m_clickKey) {
        OpenSearch(SelectedIndex());
        event->accept();
        return;
    }
    if (key == Qt::Key_Q && (shift & Qt::ControlModifier))
        CornerBtnClick(mapToGlobal(QPoint(5, 5)));

    const QString text = event->text();
    // Only a read-only grid searches on typing; in an editable one the same characters start the
    // cell editor.
    if (text.size() == 1 && !(shift & (Qt::ControlModifier | Qt::AltModifier)) &&
        OpensSearch(text.front()) && m_readOnly && m_incSearch->Visible()) {
        // Also when the owner vetoes the search line, the character is not used otherwise.
        OpenSearch(SelectedIndex(), text);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TNvDBGrid::mousePressEvent(QMouseEvent* event)
{
    m_dragRow = -1;
    const QModelIndex index = indexAt(event->position().toPoint());
    // A vetoed cell swallows the press before the view sees it, so neither the current cell nor
    // the selection moves. The cell that is already current is not asked about again.
    if (index.isValid() && index != currentIndex() && !CanSelectCell(index)) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    // Noted only after the view has handled the press, so the pressed row is normally already the
    // current one when OnDragRow is asked. Clicks with a modifier stay with the view.
    if (OnDragRow && index.isValid() && event->button() == Qt::LeftButton &&
        event->modifiers() == Qt::NoModifier) {
        m_dragRow = index.row();
        m_dragStart = event->position().toPoint();
    }
}

void TNvDBGrid::mouseMoveEvent(QMouseEvent* event)
{
    // Below the start distance the move is the view's (a shaky click stays a click); past it
    // the row is carried out instead of the selection following the pointer.
    if (m_dragRow < 0 || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_dragStart).manhattanLength() <
            QApplication::startDragDistance()) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    // The row is forgotten before the handler runs, so one press asks OnDragRow at most once; if
    // it returns null, the rest of the gesture is an ordinary selection.
    const int row = std::exchange(m_dragRow, -1);
    QMimeData* data = OnDragRow(row);
    if (!data) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    // The drop ends the press: the view must not go on selecting with a button it will not
    // see released.
    setState(NoState);
    stopAutoScroll();
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, which therefore must not be deleted here.
    drag->setMimeData(data);
    if (ExecDrag)
        ExecDrag(*drag);
    else
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    // Frees the drag, and the data with it, once control is back in the event loop; an ExecDrag
    // handler must not delete it itself.
    drag->deleteLater();
    event->accept();
}

void TNvDBGrid::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragRow = -1;
    QTableView::mouseReleaseEvent(event);
}

void TNvDBGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // CellState reports the current cell as focused only while the grid has the focus, so gaining
    // or losing it calls for a repaint.
    viewport()->update();
}

void TNvDBGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}
