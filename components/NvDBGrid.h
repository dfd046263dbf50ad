#pragma once

#include "GridColumns.h"
#include "IncSearch.h"
#include "NvFooter.h"

#include <QKeySequence>
#include <QPixmap>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QDrag;
class QMenu;
class QMimeData;
class TGridModel;
class TMemData;
class TNvFootArea;
class TNvGridSetupForm;
struct TField;

// The draw state of a data cell. An owner's OnGetCellState may add Fixed: the cells of that
// column are then drawn as fixed cells and never edited.
struct TGridDrawState
{
    bool Selected = false; // the current cell, or the current row when whole rows are selected
    bool Focused = false;  // the current cell of the focused grid
    bool Fixed = false;
};

// The colours and font of one data cell, which the owner may change before it is drawn.
struct TCellParams
{
    const TColumn& Column;
    int Col;             // index in Columns()
    int Row;             // the dataset's visible row drawn: read it with TMemData::ValueAt
    const TField* Field; // the column's field, nullptr when it has none
    bool Highlight;      // drawn as the selected cell
    QFont Font;
    QColor Background;
    QColor FontColor;
};

// The data grid of the programs: a table over a TMemData's visible rows, with its own column
// list, a foot area of footer bands and an incremental-search line, its own drawing of cells
// and titles, and a corner menu. Owners react through the std::function hooks below; a hook
// with a reference argument may change or veto that value. Every hook is optional.
//
//   GridTel = new TNvDBGrid(PgTel);
//   GridTel->SetReadOnly(true);
//   GridTel->SetOptions(GridTel->Options() | TNvDBGrid::dgRowSelect);
//   GridTel->SetTitleButtons(true);
//   GridTel->Columns().Add(u"flag"_s, u"*"_s, 11);
//   GridTel->Columns().Add(u"name"_s, u"ФИО"_s, 190);
//   GridTel->SetImageList(ImgLst);
//   GridTel->OnGetCellParams = [this](TCellParams& p) { GridTelGetCellParams(p); };
//   GridTel->OnGetIconIndex = [this](const TColumn& c, int row, int& i) { ... };
//   GridTel->OnTitleBtnClick = [this](int col, const TField* f) { GridTelTitleBtnClick(col, f); };
//   GridTel->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift, QKeyEvent* e) { ... };
//   GridTel->SetDataSource(MemTel);
class TNvDBGrid : public QTableView
{
    Q_OBJECT
public:
    enum class TTitleBtnStyle { tbDefault, tbFix };
    enum Option {
        dgEditing = 0x1,
        dgTitles = 0x2,
        dgIndicator = 0x4,
        dgColumnResize = 0x8,
        dgColLines = 0x10,
        dgRowLines = 0x20,
        dgTabs = 0x40,
        dgRowSelect = 0x80,
        dgAlwaysShowSelection = 0x100,
    };
    Q_DECLARE_FLAGS(TDBGridOptions, Option)

    // The height of one line of a multi-line row; it does not follow the font.
    static constexpr int BaseRowHeight = 17;
    static constexpr int IndicatorWidth = 11;

    explicit TNvDBGrid(QWidget* parent = nullptr);
    ~TNvDBGrid() override;

    // --- Data and columns -------------------------------------------------------------------
    void SetDataSource(TMemData* data);
    TMemData* DataSource() const;
    TDBGridColumns& Columns() { return *m_columns; }
    const TDBGridColumns& Columns() const { return *m_columns; }
    // The dataset field of column col, nullptr when the column has none.
    const TField* ColumnField(int col) const;
    int FieldIndexOf(int col) const;
    // The current column (-1 when there is none) and its field.
    int SelectedIndex() const;
    void SetSelectedIndex(int col);
    const TField* SelectedField() const { return ColumnField(SelectedIndex()); }

    // --- Properties of the base grid --------------------------------------------------------
    TDBGridOptions Options() const { return m_options; }
    void SetOptions(TDBGridOptions options);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    const QFont& TitleFont() const { return m_titleFont; }
    void SetTitleFont(const QFont& font);
    // Clickable titles: a title click fires OnTitleBtnClick.
    bool TitleButtons() const { return m_titleButtons; }
    void SetTitleButtons(bool on);
    QColor FixedColor() const;

    // --- Properties of this grid ------------------------------------------------------------
    bool BtnNvVisible() const { return m_btnNvVisible; }
    void SetBtnNvVisible(bool visible) { m_btnNvVisible = visible; }
    // The column-layout storage (a form-placement storage object); forgotten when destroyed.
    QObject* IniNvStorage() const { return m_iniNvStorage; }
    // A TFormPlacement's save and restore then write and read the working layout (GridLayout).
    void SetIniNvStorage(QObject* storage);
    const QKeySequence& ClickKey() const { return m_clickKey; }
    void SetClickKey(const QKeySequence& key) { m_clickKey = key; }
    bool DrawingEllipse() const { return m_drawingEllipse; }
    void SetDrawingEllipse(bool on);
    // The height of the data rows in pixels, without the grid line; 17 x LinesPerRow while
    // MultiLineRows is on. Setting 0 keeps the current height.
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int height);
    const QList<QPixmap>& ImageList() const { return m_imageList; }
    void SetImageList(const QList<QPixmap>& images);
    const QFont& TitlesFont() const { return m_titlesFont; }
    void SetTitlesFont(const QFont& font);
    int LinesPerRow() const { return m_linesPerRow; }
    void SetLinesPerRow(int lines);
    bool MultiLineRows() const { return m_multiLineRows; }
    void SetMultiLineRows(bool on);
    int FooterOrderNum() const { return m_footerOrderNum; }
    // Refuses (with a message box) anything but -1 or the index of a footer up to 255.
    void SetFooterOrderNum(int index);
    TIncSearch& IncSearch() { return *m_incSearch; }
    TNvGridFooters& Footers() { return *m_footers; }
    TTitleBtnStyle TitleBtnStyle() const { return m_titleBtnStyle; }
    void SetTitleBtnStyle(TTitleBtnStyle style);
    bool MultiCaption() const { return m_multiCaption; }
    void SetMultiCaption(bool on);

    // --- Hooks of the owner -----------------------------------------------------------------
    // Selecting the cell at column col, visible row row; may veto.
    std::function<void(const TColumn& column, int col, int row, bool& canSelect)> OnSelectCell;
    // The in-place editor asked for a cell's text; rect is the cell in the coordinates of the
    // grid's parent, so the owner can place an editor of its own there.
    std::function<void(const TField& field, const QRect& rect, const QString& value)> OnGetEditText;
    // Before a data cell is drawn or reached by a key, character or click.
    std::function<void(const TColumn& column, TGridDrawState& state)> OnGetCellState;
    // A sort expression is formed for a field (title-button sorting); may replace it.
    std::function<void(const QString& field, QString& value)> OnGetOrderString;
    // Before the search line opens under a column; may veto.
    std::function<void(const TField* field, bool& allowShowEditor)> OnShowSearch;
    // On a title click, before the grid's own sorting; may veto.
    std::function<void(const TField* field, bool& allowClick)> OnTitleBtnEnabled;
    // Before the corner menu opens; may veto.
    std::function<void(bool& allowClick)> OnCornerBtnEnabled;
    // After the corner menu was shown.
    std::function<void()> OnCornerBtnClick;
    // For every data cell drawn; an index of 0 or more draws that image of ImageList instead
    // of the text.
    std::function<void(const TColumn& column, int row, int& index)> OnGetIconIndex;
    // The colours and font of a data cell.
    std::function<void(TCellParams& params)> OnGetCellParams;
    // A click on a title (with TitleButtons).
    std::function<void(int col, const TField* field)> OnTitleBtnClick;
    // A key pressed in the grid, before the grid's own handling; setting key to 0 consumes it.
    // event carries the typed text, for an owner that hands the key on to another control.
    std::function<void(int& key, Qt::KeyboardModifiers shift, QKeyEvent* event)> OnKeyDown;
    // A data row dragged out of the grid (pressed with the left button and moved past the
    // start distance): what the drag carries, for the visible row row. Without the hook, or
    // when it gives nullptr, the move selects as it always has.
    std::function<QMimeData*(int row)> OnDragRow;
    // Runs a drag the grid started; without it the drag runs at once (QDrag::exec, which
    // returns on the drop). Tests put their own in.
    std::function<void(QDrag& drag)> ExecDrag;

    // --- Hooks of the companion components --------------------------------------------------
    // Corner menu: "Настройка", "Восстановить", "По умолчанию", "Фильтр". Without a hook of
    // its own, "Восстановить" and "По умолчанию" read and write the default column layout
    // (GridLayout::RestoreDefault, StoreDefault).
    std::function<void()> ShowSetupToolbar;
    std::function<void()> RestoreDefaultLayout;
    std::function<void()> StoreDefaultLayout;
    // Without it, "Фильтр" opens TFormFltr on the grid's dataset.
    std::function<void()> ShowFilterDialog;
    // Keys while the setup toolbar is visible, before anything else; key 0 consumes. Without
    // ShowSetupToolbar, "Настройка" shows the grid's own TNvGridSetupForm, which then takes the
    // keys that no SetupToolbarKeyDown took.
    std::function<void(int& key, Qt::KeyboardModifiers shift)> SetupToolbarKeyDown;
    // A title click under tbFix after the column's pressed flag was toggled; without it the
    // grid sorts its dataset (TitleSort::Sort).
    std::function<void(int col)> TitleBtnSort;

    // --- Corner menu, titles ----------------------------------------------------------------
    QMenu* CornerMenu() const { return m_cornerMenu; }
    // The setup toolbar's form, nullptr until the first "Настройка" without ShowSetupToolbar.
    TNvGridSetupForm* SetupForm() const { return m_setupForm.get(); }
    bool CornerPressed() const { return m_cornerPressed; }
    // Opens the corner menu at globalPos when OnCornerBtnEnabled allows.
    void CornerBtnClick(const QPoint& globalPos);
    // "Заголовки": every column's caption becomes its field's display label.
    void RestoreCaptions();
    bool TitlePressed(int col) const;
    void SetTitlePressed(int col, bool pressed);
    // What a title click does (also called by a click on the title row).
    void TitleClick(int col);
    // The title row's height, without the grid line.
    int TitleRowHeight() const;

    // --- Foot area and search line ----------------------------------------------------------
    // The rectangle of titles and data rows, in the grid's coordinates: the control less the
    // foot area, never lower than two rows.
    QRect ClientRect() const { return m_clientRect; }
    QRect FootRect() const { return m_footRect; }
    int FootHeight() const { return m_incSearch->EffectiveHeight() + m_footers->TotalHeight(); }
    // The slot of column col in the search line, in the grid's coordinates.
    QRect SearchSlotRect(int col) const;
    // Opens the search line under column col (typed: the character that opened it).
    bool OpenSearch(int col, const QString& typed = {});
    // Opens it under the column at x (grid coordinates).
    bool OpenSearchAt(int x);
    void CloseSearch();
    bool SearchOpen() const { return m_searchOpen; }
    TNvIncEdit* SearchEditor() const { return m_searchEditor; }
    // Called by the search editor after each search step.
    void SearchTextChanged();

    // Paints the foot area (the foot widget's painter, foot coordinates).
    void PaintFoot(QPainter& painter) const;
    void FootMousePress(const QPoint& pos);

    // Whether the cells of column col are fixed now (asks OnGetCellState).
    bool CellFixed(int col) const;
    // The draw state of a cell before OnGetCellState.
    TGridDrawState CellState(int row, int col) const;
    int GridLineWidth() const;
    QColor GridLineColor() const;

signals:
    // The current column changed (the setup toolbar follows it).
    void ColumnEnter(int col);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyboardSearch(const QString&) override {}
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

public:
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    friend class TGridDelegate;
    void BuildCornerMenu();
    void ColumnsChanged(ColumnChange change);
    void DefaultColumns();
    void ApplyColumnSections();
    void ApplyRowHeight();
    void ApplyOptions();
    void ModelReset();
    void DataAfterScroll();
    void HeaderSectionResized(int logical, int oldSize, int newSize);
    void HeaderSectionMoved(int logical, int oldVisual, int newVisual);
    void FootChanged(bool layout);
    void LayoutFoot();
    int DataAreaHeight() const;
    void AdjustScrollRange();
    void UpdateMultiCaption();
    bool CanSelectCell(const QModelIndex& index) const;
    bool CornerEvent(QEvent* event);
    void PaintCorner();
    void MnuSetupClick();
    void MnuRestoreClick();
    void MnuDefaultClick();
    void MnuCaptionsClick();
    void MnuFilterClick();
    void UpdateCurrentRow(int row);

    std::unique_ptr<TDBGridColumns> m_columns;
    std::unique_ptr<TNvGridFooters> m_footers;
    std::unique_ptr<TIncSearch> m_incSearch;
    TGridModel* m_model = nullptr;
    QPointer<TMemData> m_data;
    TNvFootArea* m_foot = nullptr;
    QAbstractButton* m_corner = nullptr;
    QMenu* m_cornerMenu = nullptr;
    TNvIncEdit* m_searchEditor = nullptr;
    std::unique_ptr<TNvGridSetupForm> m_setupForm;

    TDBGridOptions m_options;
    bool m_readOnly = false;
    QFont m_titleFont;
    bool m_titleButtons = false;
    bool m_btnNvVisible = true;
    QPointer<QObject> m_iniNvStorage;
    QKeySequence m_clickKey{Qt::CTRL | Qt::Key_F};
    bool m_drawingEllipse = true;
    int m_defaultRowHeight = BaseRowHeight;
    QList<QPixmap> m_imageList;
    QFont m_titlesFont;
    int m_linesPerRow = 1;
    bool m_multiLineRows = false;
    int m_footerOrderNum = -1;
    TTitleBtnStyle m_titleBtnStyle = TTitleBtnStyle::tbDefault;
    bool m_multiCaption = false;
    int m_multiCaptionHeight = 0;

    std::vector<bool> m_titlePressed;
    bool m_cornerPressed = false;
    bool m_searchOpen = false;
    bool m_hasBookmark = false;
    qint64 m_searchBookmark = 0;
    int m_currentColumn = 0;
    int m_currentRow = -1;
    int m_dragRow = -1; // the row a left press began on, while it may still become a drag
    QPoint m_dragStart;
    QRect m_clientRect;
    QRect m_footRect;
    bool m_syncing = false;
    bool m_inReset = false;
    bool m_applyingSections = false;
    bool m_inLayout = false;
    bool m_userResized = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TNvDBGrid::TDBGridOptions)
