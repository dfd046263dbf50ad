#pragma once

#include "NvDBLocator.h"

#include <QColor>
#include <QFont>
#include <functional>

class TNvDBGrid;

enum class TEditCharCase { Normal, UpperCase, LowerCase };

// The settings of the grid's incremental-search line. Height and Visible lay the grid out
// anew; Color repaints the line; EditColor, CharCase and Font are taken when the editor opens.
class TIncSearch
{
public:
    // layout: the line's space changed (else only its look).
    using ChangedHandler = std::function<void(bool layout)>;
    explicit TIncSearch(ChangedHandler changed);

    const QColor& EditColor() const { return m_editColor; }
    void SetEditColor(const QColor& color) { m_editColor = color; }
    TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TEditCharCase charCase) { m_charCase = charCase; }
    const QColor& Color() const { return m_color; }
    void SetColor(const QColor& color);
    const QFont& Font() const { return m_font; }
    void SetFont(const QFont& font) { m_font = font; }
    int Height() const { return m_height; }
    void SetHeight(int height);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // Height while Visible, else 0.
    int EffectiveHeight() const { return m_visible ? m_height : 0; }

private:
    ChangedHandler m_changed;
    QColor m_editColor;
    TEditCharCase m_charCase = TEditCharCase::Normal;
    QColor m_color;
    QFont m_font;
    int m_height = 19;
    bool m_visible = true;
};

// The grid's search editor: a locator over the grid's dataset that closes the search line
// when the focus goes to another control (a popup, such as its own menu, leaves it open).
// Enter keeps the found record, Esc goes back to where the search started. Pasted or dropped
// text is held to the rules of typed text.
class TNvIncEdit : public TNvDBLocator
{
    Q_OBJECT
public:
    enum class ExitMode { None, Accept, Cancel };

    explicit TNvIncEdit(TNvDBGrid* grid);
    TNvDBGrid* Grid() const { return m_grid; }
    ExitMode GetExitMode() const { return m_exitMode; }
    void SetExitMode(ExitMode mode) { m_exitMode = mode; }
    TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TEditCharCase charCase) { m_charCase = charCase; }

    // Whether the editor's field takes c (a numeric field only digits and signs).
    bool IsValidChar(QChar c) const;

protected:
    void Search() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TNvDBGrid* m_grid;
    ExitMode m_exitMode = ExitMode::None;
    TEditCharCase m_charCase = TEditCharCase::Normal;
};
