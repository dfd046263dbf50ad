/*
 * Puts a formatting toolbar near a grid and turns its buttons, lists and Ctrl shortcuts into
 * changes to the grid's columns. The constructor builds the controls, finds a place for the bar
 * and loads the current column's look into it; ColumnEnter reloads that look later. Font and
 * alignment actions ask TargetColumns which columns to change, write to them between BeginUpdate
 * and EndUpdate, and repaint. The column chooser edits the column list itself through a two-list
 * dialog. Code that fills the size and font boxes must block their signals, or showing a column's
 * state would edit columns.
 */
#include "GridSetupForm.h"

#include "ColorComboBox.h"
#include "DualListDialog.h"
#include "GridSetupGlyphs.h"
#include "MemData.h"
#include "NvDBGrid.h"
#include "Prompts.h"
#include "SpeedBar.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QFontComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {
constexpr int ControlHeight = TSpeedBar::BtnHeight;

// The point size of a font, also of one set in pixels.
int PointSize(const QFont& font)
{
    // QFont::pointSize is -1 for a font sized in pixels; QFontInfo then gives the size of the font
    // really used, so callers can calculate with the result.
    return font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
}

// The Latin key on the same key of the Russian layout, so that the shortcuts do not depend
// on the layout the user types in.
int LatinKey(int key)
{
    // Qt reports a letter key by its upper-case Unicode value, so the key shared by К and R
    // arrives as 0x041A under the Russian layout and leaves as Key_R. Keys not listed, Latin ones
    // among them, pass unchanged.
    switch (key) {
    case 0x0418: return Qt::Key_B;            // И
    case 0x0428: return Qt::Key_I;            // Ш
    case 0x0413: return Qt::Key_U;            // Г
    case 0x0414: return Qt::Key_L;            // Д
    case 0x041D: return Qt::Key_Y;            // Н
    case 0x041A: return Qt::Key_R;            // К
    case 0x042B: return Qt::Key_S;            // Ы
    case 0x0415: return Qt::Key_T;            // Е
    case 0x0420: return Qt::Key_H;            // Р
    case 0x0425: return Qt::Key_BracketLeft;  // Х
    case 0x042A: return Qt::Key_BracketRight; // Ъ
    default: return key;
    }
}
} // namespace

// The form has no QObject parent, so its creator must delete it. It uses m_grid without a null
// test, so the grid must exist for as long as the form is in use. The controls have to be created
// before PlaceToolbar and RefreshState touch them.
TNvGridSetupForm::TNvGridSetupForm(TNvDBGrid* grid) : QObject(nullptr), m_grid(grid)
{
    CreateControls();
    PlaceToolbar();
    RefreshState();
    // QWidget::setParent hides a widget, so the bar is shown only after PlaceToolbar has given it
    // a parent.
    m_bar->show();
    connect(m_grid, &TNvDBGrid::ColumnEnter, this, &TNvGridSetupForm::RefreshState);
}

// Once placed, the bar belongs to a parent widget and can be destroyed along with it, hence the
// test. Removing a filter that was not installed does nothing, so the splitter and layout
// placements need no branch of their own.
TNvGridSetupForm::~TNvGridSetupForm()
{
    if (m_bar && m_bar->parentWidget())
        m_bar->parentWidget()->removeEventFilter(this);
    delete m_bar.data();
}

void TNvGridSetupForm::CreateControls()
{
    m_bar = new TSpeedBar;
    m_bar->setObjectName(QStringLiteral("GridSpeedBar"));

    m_fontBox = new QFontComboBox(m_bar);
    m_fontBox->setObjectName(QStringLiteral("FontBox"));
    m_fontBox->setFixedSize(150, ControlHeight);

    m_boxSize = new QComboBox(m_bar);
    m_boxSize->setObjectName(QStringLiteral("BoxSize"));
    m_boxSize->setEditable(true);
    // A size typed by hand takes effect without becoming a list entry.
    m_boxSize->setInsertPolicy(QComboBox::NoInsert);
    m_boxSize->addItems({QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("10"),
                         QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("14"),
                         QStringLiteral("16")});
    m_boxSize->lineEdit()->setMaxLength(2);
    // The empty text is valid too, so the field can be cleared before a new size is typed.
    m_boxSize->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}")), m_boxSize));
    m_boxSize->setFixedSize(46, ControlHeight);

    m_boxFontColor = new TColorComboBox(m_bar);
    m_boxFontColor->setObjectName(QStringLiteral("BoxFontColor"));
    m_boxFontColor->setToolTip(QStringLiteral("Цвет шрифта"));
    m_boxFontColor->setFixedSize(56, ControlHeight);

    m_boxFon = new TColorComboBox(m_bar);
    m_boxFon->setObjectName(QStringLiteral("BoxFon"));
    m_boxFon->setToolTip(QStringLiteral("Цвет фона"));
    m_boxFon->setFixedSize(56, ControlHeight);
    m_boxFon->SetColorValue(Qt::white);
    m_boxFon->hide();

    m_boxAll = new QCheckBox(QStringLiteral("Для всех "), m_bar);
    m_boxAll->setObjectName(QStringLiteral("BoxAll"));
    m_boxAll->setFixedHeight(ControlHeight);

    const QString section = QStringLiteral("Настройки");
    using namespace GridSetupGlyphs;
    m_sbBold = m_bar->AddButton(section, QStringLiteral("SBBold"), QStringLiteral("Полужирный"),
                                QStringLiteral("Полужирный|"), Bold());
    m_sbItalic = m_bar->AddButton(section, QStringLiteral("SBItalic"), QStringLiteral("Наклонный"),
                                  QStringLiteral("Наклонный|"), Italic());
    m_sbUnderLine =
        m_bar->AddButton(section, QStringLiteral("SBUnderLine"), QStringLiteral("Подчеркнутый"),
                         QStringLiteral("Подчеркнутый|"), Underline());
    m_sbAlignLeft =
        m_bar->AddButton(section, QStringLiteral("SBAlignLeft"), QStringLiteral("По левому краю"),
                         QStringLiteral("По левому краю"), AlignLeft());
    m_sbCenterAlign =
        m_bar->AddButton(section, QStringLiteral("SBCenterAlign"), QStringLiteral("По центру"),
                         QStringLiteral("По центру|"), AlignCenter());
    m_sbAlignRight =
        m_bar->AddButton(section, QStringLiteral("SBAlignRight"), QStringLiteral("По правому краю"),
                         QStringLiteral("По правому краю|"), AlignRight());
    // The column chooser is offered only where the grid allows it (read once, here).
    const bool chooser = m_grid->BtnNvVisible();
    m_sbtnSetup = m_bar->AddButton(section, QStringLiteral("SBtnSetup"), QStringLiteral("Настройка"),
                                   QStringLiteral("Настройка (Ctrl+S)|"), ColumnChooser(), chooser);
    m_sbtnSetup->setVisible(chooser);
    m_sbtnHeader = m_bar->AddButton(section, QStringLiteral("SBtnHeader"),
                                    QStringLiteral("Заголовок столбца"),
                                    QStringLiteral("Заголовок столбца (Ctrl+T)|"), ColumnCaption());
    // A checkable button flips before clicked is emitted, which AlignButtonClick relies on. The
    // chooser and caption buttons stay plain because they start a dialog and have no state to
    // show.
    for (QToolButton* b : {m_sbBold, m_sbItalic, m_sbUnderLine, m_sbAlignLeft, m_sbCenterAlign,
                           m_sbAlignRight})
        b->setCheckable(true);

    // Buttons in the first row at the bar's button offsets, the lists and the check box below.
    auto* rows = new QVBoxLayout(m_bar);
    rows->setContentsMargins(TSpeedBar::BtnOffsetHorz, TSpeedBar::BtnOffsetVert,
                             TSpeedBar::BtnOffsetHorz, 4);
    rows->setSpacing(3);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(4);
    rows->addLayout(buttons);
    rows->addLayout(controls);
    buttons->addWidget(m_sbBold);
    buttons->addWidget(m_sbItalic);
    buttons->addWidget(m_sbUnderLine);
    buttons->addSpacing(6);
    buttons->addWidget(m_sbAlignLeft);
    buttons->addWidget(m_sbCenterAlign);
    buttons->addWidget(m_sbAlignRight);
    buttons->addSpacing(6);
    buttons->addWidget(m_sbtnSetup);
    buttons->addWidget(m_sbtnHeader);
    buttons->addStretch(1);
    controls->addWidget(m_fontBox);
    controls->addWidget(m_boxSize);
    controls->addWidget(m_boxFontColor);
    controls->addWidget(m_boxFon);
    controls->addWidget(m_boxAll);
    controls->addStretch(1);

    // Tab visits the lists of the lower row first, then the buttons above them. Each setTabOrder
    // call links one pair, so the calls must follow the list: 13 widgets make 12 links.
    const QList<QWidget*> tabs = {m_fontBox,     m_boxSize,       m_boxFontColor, m_boxFon,
                                  m_boxAll,      m_sbBold,        m_sbItalic,     m_sbUnderLine,
                                  m_sbAlignLeft, m_sbCenterAlign, m_sbAlignRight, m_sbtnSetup,
                                  m_sbtnHeader};
    for (qsizetype i = 1; i < tabs.size(); ++i)
        QWidget::setTabOrder(tabs[i - 1], tabs[i]);

    m_popupSpeedBar = new QMenu(m_bar);
    m_popupSpeedBar->setObjectName(QStringLiteral("PopupSpeedBar"));
    m_popupSpeedBar->addAction(QStringLiteral("Настройка"), this, &TNvGridSetupForm::MnuSetupClick);
    m_popupSpeedBar->addSeparator();
    m_popupSpeedBar->addAction(QStringLiteral("Убрать"), this, &TNvGridSetupForm::MnuHideClick);
    m_bar->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives a position within the bar, while popup expects screen coordinates.
    connect(m_bar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popupSpeedBar->popup(m_bar->mapToGlobal(pos)); });

    // One dialog serves every use of the chooser; SBtnSetupClick refills both lists before it
    // runs.
    m_listFields = new TDualListDialog(m_bar);
    m_listFields->setObjectName(QStringLiteral("ListFields"));
    m_listFields->SetTitle(QStringLiteral("Настройка таблицы"));
    m_listFields->SetLabel1Caption(QStringLiteral("&Показывать"));
    m_listFields->SetLabel2Caption(QStringLiteral("&Не показывать"));

    // The signals are connected only after the controls were filled. Connected earlier, addItems
    // would put "6" into the size box and BoxSizeChange would set that size on the target columns.
    connect(m_fontBox, &QFontComboBox::currentFontChanged, this, &TNvGridSetupForm::FontBoxChange);
    connect(m_boxSize, &QComboBox::editTextChanged, this, &TNvGridSetupForm::BoxSizeChange);
    connect(m_boxFontColor, &TColorComboBox::Change, this,
            &TNvGridSetupForm::BoxFontColorChange);
    connect(m_boxFon, &TColorComboBox::Change, this, &TNvGridSetupForm::BoxFonChange);
    connect(m_sbBold, &QToolButton::clicked, this, &TNvGridSetupForm::SBBoldClick);
    connect(m_sbItalic, &QToolButton::clicked, this, &TNvGridSetupForm::SBItalicClick);
    connect(m_sbUnderLine, &QToolButton::clicked, this, &TNvGridSetupForm::SBUnderLineClick);
    // The alignment buttons go through AlignButtonClick, which also releases the other two. The
    // shortcuts in KeyDown call the SBAlignLeftClick family instead and change only the columns.
    connect(m_sbAlignLeft, &QToolButton::clicked, this,
            [this] { AlignButtonClick(m_sbAlignLeft, Qt::AlignLeft); });
    connect(m_sbCenterAlign, &QToolButton::clicked, this,
            [this] { AlignButtonClick(m_sbCenterAlign, Qt::AlignHCenter); });
    connect(m_sbAlignRight, &QToolButton::clicked, this,
            [this] { AlignButtonClick(m_sbAlignRight, Qt::AlignRight); });
    connect(m_sbtnSetup, &QToolButton::clicked, this, &TNvGridSetupForm::SBtnSetupClick);
    connect(m_sbtnHeader, &QToolButton::clicked, this, &TNvGridSetupForm::SBtnHeaderClick);
}

// --- Placement and visibility -----------------------------------------------------------------

void TNvGridSetupForm::PlaceToolbar()
{
    // Tries four placements in turn: a tool window for a grid without a parent, the top of a
    // vertical splitter, the top of a top-to-bottom box layout, and last an overlay on the parent.
    // The first match wins.
    QWidget* parent = m_grid->parentWidget();
    if (!parent) {
        // A grid that is a window of its own: the toolbar is a small window of the grid.
        m_bar->setParent(m_grid, Qt::Tool);
        // The bar is at least as wide as its controls ask for, even over a narrower grid, and sits
        // one bar height above the grid's top edge.
        m_bar->resize(std::max(m_grid->width(), m_bar->sizeHint().width()), TSpeedBar::BarHeight);
        m_bar->move(m_grid->mapToGlobal(QPoint(0, -TSpeedBar::BarHeight)));
        return;
    }
    if (auto* splitter = qobject_cast<QSplitter*>(parent);
        splitter && splitter->orientation() == Qt::Vertical) {
        splitter->insertWidget(0, m_bar);
        // Keeps a drag of the splitter handle from folding the bar away to nothing.
        splitter->setCollapsible(0, false);
        return;
    }
    auto* box = qobject_cast<QBoxLayout*>(parent->layout());
    // Index 0 is the top only in a TopToBottom box; in a BottomToTop one the bar would land at the
    // bottom. A missing layout or one of another kind makes box null and falls through to the
    // overlay.
    if (box && box->direction() == QBoxLayout::TopToBottom) {
        m_bar->setParent(parent);
        box->insertWidget(0, m_bar);
        return;
    }
    // No column of widgets to join: the toolbar lies over the top of the window, across it.
    m_bar->setParent(parent);
    m_bar->setGeometry(0, 0, parent->width(), TSpeedBar::BarHeight);
    m_bar->raise();
    // Nothing lays out the overlaid bar, so the event filter has to follow the parent's width. In
    // the splitter and the box layout the container does that.
    parent->installEventFilter(this);
}

bool TNvGridSetupForm::eventFilter(QObject* watched, QEvent* event)
{
    // The filter only watches: it passes on the base class result, so the parent still handles its
    // own resize.
    if (m_bar && watched == m_bar->parentWidget() && event->type() == QEvent::Resize)
        m_bar->resize(m_bar->parentWidget()->width(), TSpeedBar::BarHeight);
    return QObject::eventFilter(watched, event);
}

// isHidden tells whether the bar itself is hidden, not whether it is on screen, so a shown bar in
// a window that is not open yet counts as visible.
bool TNvGridSetupForm::ToolbarVisible() const
{
    return m_bar && !m_bar->isHidden();
}

void TNvGridSetupForm::ShowToolbar()
{
    if (m_bar)
        m_bar->show();
}

void TNvGridSetupForm::HideToolbar()
{
    if (m_bar)
        m_bar->hide();
}

void TNvGridSetupForm::MnuSetupClick()
{
    if (m_bar)
        m_bar->Customize();
}

void TNvGridSetupForm::MnuHideClick()
{
    HideToolbar();
}

// --- State of the current column --------------------------------------------------------------

TColumn* TNvGridSetupForm::CurrentColumn() const
{
    // Null when the selected index lies outside the column list, as in a grid without columns. The
    // pointer leads to a column in that list, so it must not be used after the column was deleted.
    const int col = m_grid->SelectedIndex();
    return col >= 0 && col < m_grid->Columns().Count() ? &m_grid->Columns()[col] : nullptr;
}

QList<int> TNvGridSetupForm::TargetColumns() const
{
    // Stays empty when the box is not ticked and there is no current column; the callers' loops
    // then change nothing.
    QList<int> targets;
    if (m_boxAll && m_boxAll->isChecked()) {
        for (int c = 0; c < m_grid->Columns().Count(); ++c)
            targets.append(c);
    } else if (const TColumn* column = CurrentColumn()) {
        targets.append(column->Index());
    }
    return targets;
}

QFont TNvGridSetupForm::ColumnFont(const TColumn& column) const
{
    // Callers alter a copy of this font and store it with SetFont, so a column that followed the
    // grid's font starts from the look it had.
    return column.FontAssigned() ? column.Font() : m_grid->font();
}

QFont TNvGridSetupForm::TitleFont(const TColumn& column) const
{
    return column.Title().FontAssigned() ? column.Title().Font() : m_grid->TitleFont();
}

void TNvGridSetupForm::RefreshState()
{
    // Without a current column the controls keep what they last showed.
    const TColumn* column = CurrentColumn();
    if (!m_bar || !column)
        return;
    const QFont font = ColumnFont(*column);
    m_sbBold->setChecked(font.bold());
    m_sbItalic->setChecked(font.italic());
    m_sbUnderLine->setChecked(font.underline());
    const Qt::Alignment align = column->Alignment() & Qt::AlignHorizontal_Mask;
    m_sbAlignRight->setChecked(align == Qt::AlignRight);
    m_sbCenterAlign->setChecked(align == Qt::AlignHCenter);
    // Left is the fallback, so an alignment without a horizontal flag still shows one button down.
    m_sbAlignLeft->setChecked(align != Qt::AlignRight && align != Qt::AlignHCenter);
    const QPalette& pal = m_grid->palette();
    {
        // Unblocked, these two calls would run BoxSizeChange and FontBoxChange, and merely
        // entering a column would write its size and face back, to every column when "Для всех "
        // is ticked.
        const QSignalBlocker blockSize(m_boxSize);
        const QSignalBlocker blockFont(m_fontBox);
        m_boxSize->setEditText(QString::number(PointSize(font)));
        m_fontBox->setCurrentFont(font);
    }
    // An invalid colour means the column has none of its own, so the box shows the colour from the
    // grid's palette.
    m_boxFon->SetColorValue(column->Color().isValid() ? column->Color()
                                                      : pal.color(QPalette::Base));
    m_boxFontColor->SetColorValue(column->FontColor().isValid() ? column->FontColor()
                                                                : pal.color(QPalette::Text));
}

void TNvGridSetupForm::Repaint()
{
    // The cells and the titles have separate viewports, so updating one does not repaint the
    // other.
    m_grid->viewport()->update();
    m_grid->horizontalHeader()->viewport()->update();
}

// --- Font style and alignment -----------------------------------------------------------------

void TNvGridSetupForm::ToggleStyle(Style style)
{
    TDBGridColumns& columns = m_grid->Columns();
    columns.BeginUpdate();
    // Each column flips its own state and does not take the button's: with "Для всех " ticked, a
    // bold and a plain column become plain and bold.
    for (int c : TargetColumns()) {
        TColumn& column = columns[c];
        QFont font = ColumnFont(column);
        switch (style) {
        case Style::Bold:
            font.setBold(!font.bold());
            break;
        case Style::Italic:
            font.setItalic(!font.italic());
            break;
        case Style::Underline:
            font.setUnderline(!font.underline());
            break;
        }
        column.SetFont(font);
        QFont title = TitleFont(column);
        // The title copies all three flags from the column and does not flip its own, so caption
        // and cells agree afterwards even if they differed before.
        title.setBold(font.bold());
        title.setItalic(font.italic());
        title.setUnderline(font.underline());
        column.Title().SetFont(title);
    }
    columns.EndUpdate();
    Repaint();
}

void TNvGridSetupForm::SBBoldClick()
{
    ToggleStyle(Style::Bold);
}

void TNvGridSetupForm::SBItalicClick()
{
    ToggleStyle(Style::Italic);
}

void TNvGridSetupForm::SBUnderLineClick()
{
    ToggleStyle(Style::Underline);
}

void TNvGridSetupForm::ApplyAlignment(Qt::Alignment alignment)
{
    TDBGridColumns& columns = m_grid->Columns();
    columns.BeginUpdate();
    for (int c : TargetColumns())
        columns[c].SetAlignment(alignment);
    columns.EndUpdate();
    Repaint();
}

void TNvGridSetupForm::AlignButtonClick(QToolButton* button, Qt::Alignment alignment)
{
    // One of the three is down, or none.
    if (button->isChecked())
        for (QToolButton* other : {m_sbAlignLeft, m_sbCenterAlign, m_sbAlignRight})
            if (other != button)
                other->setChecked(false);
    // This runs also when the click released the button: a second click on the left button leaves
    // none of the three down, yet the column is still set to left.
    ApplyAlignment(alignment);
}

void TNvGridSetupForm::SBAlignLeftClick()
{
    ApplyAlignment(Qt::AlignLeft);
}

void TNvGridSetupForm::SBCenterAlignClick()
{
    ApplyAlignment(Qt::AlignHCenter);
}

void TNvGridSetupForm::SBAlignRightClick()
{
    ApplyAlignment(Qt::AlignRight);
}

// --- Font face, size and colour ---------------------------------------------------------------

void TNvGridSetupForm::FontBoxChange(const QFont& face)
{
    TDBGridColumns& columns = m_grid->Columns();
    columns.BeginUpdate();
    for (int c : TargetColumns()) {
        TColumn& column = columns[c];
        QFont title = TitleFont(column);
        // Only the family comes from the list; size and style stay as each title and column had
        // them.
        title.setFamily(face.family());
        column.Title().SetFont(title);
        QFont font = ColumnFont(column);
        font.setFamily(face.family());
        column.SetFont(font);
    }
    columns.EndUpdate();
    Repaint();
}

void TNvGridSetupForm::BoxSizeChange(const QString& text)
{
    bool ok = false;
    // This runs at every keystroke. Typing 12 first gives "1", which ApplyFontSize ignores as
    // below 4, and then "12", which it applies. An empty text fails to convert and is passed as 0,
    // which is ignored as well.
    const int size = text.toInt(&ok);
    ApplyFontSize(ok ? size : 0);
}

void TNvGridSetupForm::ApplyFontSize(int size)
{
    if (size < 4 || size > 16)
        return;
    TDBGridColumns& columns = m_grid->Columns();
    columns.BeginUpdate();
    for (int c : TargetColumns()) {
        TColumn& column = columns[c];
        QFont font = ColumnFont(column);
        font.setPointSize(size);
        column.SetFont(font);
        QFont title = TitleFont(column);
        title.setPointSize(size);
        column.Title().SetFont(title);
    }
    columns.EndUpdate();
    // The grid's font (and with it the row height) grows to the largest column font, and is
    // never less than 8 pixels high.
    int largest = size;
    // A column without a font of its own counts with the grid's present size. With the grid at 12,
    // one column set to 8 and another following the grid, the largest stays 12, so the grid does
    // not shrink under the second column.
    for (int c = 0; c < columns.Count(); ++c)
        largest = std::max(largest, PointSize(ColumnFont(columns[c])));
    const int dpi = std::max(1, m_grid->logicalDpiY());
    // Converts 8 pixels to points, rounded up: 6 at 96 dpi, 5 at 120 dpi (from 4.8). The lower
    // bound of 1 on dpi keeps the division defined.
    largest = std::max(largest, int(std::ceil(8.0 * 72.0 / dpi)));
    QFont gridFont = m_grid->font();
    gridFont.setPointSize(largest);
    m_grid->setFont(gridFont);
    QFont titleFont = m_grid->TitleFont();
    titleFont.setPointSize(largest);
    m_grid->SetTitleFont(titleFont);
    Repaint();
}

void TNvGridSetupForm::StepFontSize(int delta)
{
    const TColumn* column = CurrentColumn();
    if (!column)
        return;
    // The step starts from the current column, but the result goes to all target columns as one
    // size: from a current 10, a step of 2 sets 12 on each of them, whatever size they had.
    const int size = PointSize(ColumnFont(*column)) + delta;
    if (size < 4 || size > 17)
        return;
    const QString text = QString::number(size);
    {
        // The box is changed silently and the size applied by the direct call below, so it is
        // applied once, and also when the box already shows this text.
        const QSignalBlocker block(m_boxSize);
        m_boxSize->setEditText(text);
    }
    BoxSizeChange(text);
}

void TNvGridSetupForm::BoxFontColorChange(const QColor& color)
{
    // The colour goes to the current column only, also when "Для всех " is ticked.
    if (TColumn* column = CurrentColumn())
        column->SetFontColor(color);
    Repaint();
}

void TNvGridSetupForm::BoxFonChange(const QColor&)
{
    // The background list is hidden and changes nothing.
}

void TNvGridSetupForm::ChangeWidth(int delta)
{
    TColumn* column = CurrentColumn();
    // A step that would leave 10 pixels or less is refused as a whole, not shortened: 21 - 10
    // gives 11, 20 - 10 is ignored, and so is 105 - 100.
    if (column && column->Width() + delta > 10)
        column->SetWidth(column->Width() + delta);
}

// --- Caption and column chooser ---------------------------------------------------------------

void TNvGridSetupForm::SBtnHeaderClick()
{
    TColumn* column = CurrentColumn();
    if (!column)
        return;
    const std::optional<QString> caption =
        prompts().InputText(QStringLiteral("Заголовок столбца"),
                            QStringLiteral("Введите заголовок:"), column->Title().Caption(), false);
    // Tests whether there is an answer, not whether it has text, so an empty answer would clear
    // the caption.
    if (caption)
        column->Title().SetCaption(*caption);
    Repaint();
}

void TNvGridSetupForm::SBtnSetupClick()
{
    // Both lists are made from the dataset's fields, so without any there is nothing to choose.
    // The accepted list is then applied in three passes: delete columns, add columns, put them in
    // order.
    TMemData* data = m_grid->DataSource();
    if (!m_bar || !data || data->FieldCount() == 0)
        return;
    TDBGridColumns& columns = m_grid->Columns();
    // Entries carry their field's name: two fields with one display label stay apart.
    QList<TDualListDialog::Entry> shown;
    QList<TDualListDialog::Entry> hidden;
    QList<int> shownFields;
    for (int c = 0; c < columns.Count(); ++c) {
        // The first list follows the present column order. Columns without a field are left out,
        // and a field shown by two columns is listed once.
        const int field = data->FieldIndex(columns[c].FieldName());
        if (field < 0 || shownFields.contains(field))
            continue;
        shownFields.append(field);
        shown.append({data->Field(field).Label(), data->Field(field).Name});
    }
    // Fields whose Visible flag is off are not offered here, though one that already has a column
    // stands in the first list.
    for (int f = 0; f < data->FieldCount(); ++f)
        if (data->Field(f).Visible && !shownFields.contains(f))
            hidden.append({data->Field(f).Label(), data->Field(f).Name});
    m_listFields->SetList1(shown);
    m_listFields->SetList2(hidden);
    if (!m_listFields->Execute())
        return;

    QList<int> order;
    for (const auto& entry : m_listFields->List1()) {
        // Goes back from the stored names to field indexes; a name the dataset does not know is
        // dropped.
        const int field = data->FieldIndex(entry.Value.toString());
        if (field >= 0)
            order.append(field);
    }
    const TColumn* current = CurrentColumn();
    // The name is copied now because the column behind the pointer may be deleted below.
    const QString currentField = current ? current->FieldName() : QString();
    columns.BeginUpdate();
    columns.SetState(TDBGridColumns::State::Customized);
    // Columns of fields no longer shown go (and those without a field); the first column of
    // each field still shown stays as it is.
    QList<int> work = order;
    // After a deletion the next column moves to position c, so c advances only when a column is
    // kept. Each kept field leaves work, so a second column of the same field is deleted, and what
    // remains in work still needs a column. With order {2, 0} and columns for fields 0 and 1,
    // column 0 stays, column 1 goes and work ends as {2}.
    for (int c = 0; c < columns.Count();) {
        const int field = data->FieldIndex(columns[c].FieldName());
        if (field < 0 || !work.contains(field)) {
            columns.Delete(c);
            continue;
        }
        work.removeOne(field);
        ++c;
    }
    // Newly shown fields get a column captioned with their display label.
    const QFontMetrics titleMetrics(m_grid->TitleFont());
    for (int field : work) {
        const TField& f = data->Field(field);
        // Wide enough for the label plus 4 pixels, but at least 64: a label of 50 pixels gives 64,
        // one of 100 gives 104.
        columns.Add(f.Name, f.Label(), std::max(64, titleMetrics.horizontalAdvance(f.Label()) + 4));
    }
    // The columns take the order of the list.
    for (int i = 0; i < order.size(); ++i) {
        // Positions before i are already final, so the column for entry i is found at i or further
        // right and moved there. With order {2, 0} and columns 0, 2, the first step moves field 2
        // to the front and the second finds field 0 in place.
        const int c = columns.IndexOfField(data->Field(order[i]).Name);
        if (c >= 0 && c != i)
            columns.Move(c, i);
    }
    columns.EndUpdate();
    // Column indexes have shifted, so the selection is found again by field name; if that field
    // has no column any more, the first column is selected.
    const int keep = columns.IndexOfField(currentField);
    m_grid->SetSelectedIndex(keep >= 0 ? keep : 0);
    // Called directly because another column may now stand at the same index.
    RefreshState();
    Repaint();
}

// --- Keys -------------------------------------------------------------------------------------

void TNvGridSetupForm::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // key is an in-out value: 0 tells the caller that the key was used up. With the toolbar hidden
    // or Ctrl not held, it stays untouched.
    if (!ToolbarVisible() || !(shift & Qt::ControlModifier))
        return;
    // The keys run the actions; the buttons keep their look.
    switch (LatinKey(key)) {
    case Qt::Key_B:
        SBBoldClick();
        key = 0;
        return;
    case Qt::Key_I:
        SBItalicClick();
        key = 0;
        return;
    case Qt::Key_U:
        SBUnderLineClick();
        key = 0;
        return;
    case Qt::Key_L:
        SBAlignLeftClick();
        key = 0;
        return;
    case Qt::Key_Y:
        SBCenterAlignClick();
        key = 0;
        return;
    case Qt::Key_R:
        SBAlignRightClick();
        key = 0;
        return;
    case Qt::Key_S:
        // Also while the button is not shown.
        SBtnSetupClick();
        key = 0;
        return;
    case Qt::Key_T:
        SBtnHeaderClick();
        key = 0;
        return;
    case Qt::Key_H:
        // Once the bar is hidden, the test at the top lets all later Ctrl keys through to the
        // caller.
        HideToolbar();
        key = 0;
        return;
    case Qt::Key_BracketLeft:
        StepFontSize(-2);
        key = 0;
        return;
    case Qt::Key_BracketRight:
        StepFontSize(2);
        key = 0;
        return;
    case Qt::Key_Left:
        // The width cases break where the others return, so the test after the switch decides
        // about the key, as for Ctrl combinations not listed: it is used up if the current column
        // is wider than 10.
        ChangeWidth(shift & Qt::AltModifier ? -100 : -10);
        break;
    case Qt::Key_Right:
        ChangeWidth(shift & Qt::AltModifier ? 100 : 10);
        break;
    default:
        break;
    }
    // Ctrl combinations stay with the toolbar while it is up.
    if (const TColumn* column = CurrentColumn(); column && column->Width() > 10)
        key = 0;
}
