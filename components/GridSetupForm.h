#pragma once

#include "SpeedBar.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QMenu;
class QToolButton;
class TColorComboBox;
class TColumn;
class TDualListDialog;
class TNvDBGrid;

// The setup toolbar of a TNvDBGrid: restyles the grid's columns while the user looks at them
// (font face, size and style, alignment, font colour, caption) and chooses which fields are
// shown as columns in which order. The form itself is never shown: its toolbar GridSpeedBar
// sits at the top of the grid's parent window and follows the grid's current column.
//
// The grid creates it on the first "Настройка" of its corner menu, keeps it and destroys it
// with itself, and hands it its keys while the toolbar is visible (KeyDown).
class TNvGridSetupForm : public QObject
{
    Q_OBJECT
public:
    explicit TNvGridSetupForm(TNvDBGrid* grid);
    ~TNvGridSetupForm() override;

    TNvDBGrid* Grid() const { return m_grid; }
    // The toolbar (nullptr once its window destroyed it).
    TSpeedBar* GridSpeedBar() const { return m_bar; }
    QMenu* PopupSpeedBar() const { return m_popupSpeedBar; }
    TDualListDialog* ListFields() const { return m_listFields; }

    // Whether the toolbar is shown (its own flag, whatever its window does).
    bool ToolbarVisible() const;
    void ShowToolbar();
    void HideToolbar();

    // Takes the current column's state into the controls without running their handlers.
    void RefreshState();
    // A key of the grid, before the grid's own handling; setting key to 0 consumes it.
    void KeyDown(int& key, Qt::KeyboardModifiers shift);

    // The actions of the buttons, as clicks and keys run them.
    void SBBoldClick();
    void SBItalicClick();
    void SBUnderLineClick();
    void SBAlignLeftClick();
    void SBCenterAlignClick();
    void SBAlignRightClick();
    void SBtnSetupClick();
    void SBtnHeaderClick();

private:
    enum class Style { Bold, Italic, Underline };

    void CreateControls();
    void PlaceToolbar();
    bool eventFilter(QObject* watched, QEvent* event) override;

    void FontBoxChange(const QFont& font);
    void BoxSizeChange(const QString& text);
    void BoxFontColorChange(const QColor& color);
    void BoxFonChange(const QColor& color);
    void AlignButtonClick(QToolButton* button, Qt::Alignment alignment);
    void MnuSetupClick();
    void MnuHideClick();

    void ToggleStyle(Style style);
    void ApplyAlignment(Qt::Alignment alignment);
    void ApplyFontSize(int size);
    void StepFontSize(int delta);
    void ChangeWidth(int delta);
    QList<int> TargetColumns() const;
    TColumn* CurrentColumn() const;
    QFont ColumnFont(const TColumn& column) const;
    QFont TitleFont(const TColumn& column) const;
    void Repaint();

    TNvDBGrid* m_grid;
    QPointer<TSpeedBar> m_bar;
    QFontComboBox* m_fontBox = nullptr;
    QComboBox* m_boxSize = nullptr;
    TColorComboBox* m_boxFontColor = nullptr;
    TColorComboBox* m_boxFon = nullptr;
    QCheckBox* m_boxAll = nullptr;
    QToolButton* m_sbBold = nullptr;
    QToolButton* m_sbItalic = nullptr;
    QToolButton* m_sbUnderLine = nullptr;
    QToolButton* m_sbAlignLeft = nullptr;
    QToolButton* m_sbCenterAlign = nullptr;
    QToolButton* m_sbAlignRight = nullptr;
    QToolButton* m_sbtnSetup = nullptr;
    QToolButton* m_sbtnHeader = nullptr;
    QMenu* m_popupSpeedBar = nullptr;
    TDualListDialog* m_listFields = nullptr;
};
