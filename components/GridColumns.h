#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TDBGridColumns;
class TColumn;

// What a change of a column needs from the grid: a new model layout (field, visibility,
// columns added or removed), new section widths, or a repaint only.
enum class ColumnChange { Layout, Width, Appearance };

// The title of a column. Font and colour are "assigned" once set; until then the grid's
// title font and the button face are used.
class TColumnTitle
{
public:
    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    const QFont& Font() const { return m_font; }
    bool FontAssigned() const { return m_fontAssigned; }
    void SetFont(const QFont& font);
    // Invalid while not assigned.
    const QColor& Color() const { return m_color; }
    void SetColor(const QColor& color);
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);

private:
    friend class TColumn;
    friend class TDBGridColumns;
    explicit TColumnTitle(TColumn* column) : m_column(column) {}
    TColumn* m_column;
    QString m_caption;
    QFont m_font;
    bool m_fontAssigned = false;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

// One column of a TNvDBGrid: the field it shows and how.
class TColumn
{
public:
    const QString& FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    // Pixels of the cell, without the grid line.
    int Width() const { return m_width; }
    void SetWidth(int width);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // Invalid while not assigned: the grid's font applies.
    const QFont& Font() const { return m_font; }
    bool FontAssigned() const { return m_fontAssigned; }
    void SetFont(const QFont& font);
    // Invalid while not assigned: the window colour applies.
    const QColor& Color() const { return m_color; }
    void SetColor(const QColor& color);
    const QColor& FontColor() const { return m_fontColor; }
    void SetFontColor(const QColor& color);
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);

    TColumnTitle& Title() { return m_title; }
    const TColumnTitle& Title() const { return m_title; }
    int Index() const;

private:
    friend class TColumnTitle;
    friend class TDBGridColumns;
    explicit TColumn(TDBGridColumns* owner) : m_owner(owner), m_title(this) {}
    void Changed(ColumnChange change);

    TDBGridColumns* m_owner;
    QString m_fieldName;
    int m_width = 64;
    bool m_visible = true;
    QFont m_font;
    bool m_fontAssigned = false;
    QColor m_color;
    QColor m_fontColor;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    TColumnTitle m_title;
};

// The grid's own list of columns. In the default state the grid builds it from the dataset's
// visible fields; adding a column, or setting the state, makes it customised, and the grid then
// shows exactly these columns whatever fields the dataset has.
class TDBGridColumns
{
public:
    enum class State { Default, Customized };
    using ChangedHandler = std::function<void(ColumnChange)>;

    explicit TDBGridColumns(ChangedHandler changed) : m_changed(std::move(changed)) {}
    TDBGridColumns(const TDBGridColumns&) = delete;
    TDBGridColumns& operator=(const TDBGridColumns&) = delete;

    int Count() const { return int(m_items.size()); }
    TColumn& operator[](int index) { return *m_items.at(index); }
    const TColumn& operator[](int index) const { return *m_items.at(index); }
    TColumn& Items(int index) { return *m_items.at(index); }

    // Adds a column bound to fieldName; a width of -1 keeps the default. Makes the list
    // customised.
    TColumn& Add(const QString& fieldName = {}, const QString& caption = {}, int width = -1);
    void Delete(int index);
    void Move(int from, int to);
    void Clear();
    State GetState() const { return m_state; }
    void SetState(State state);
    // The first column showing fieldName (ignoring case), -1 when none.
    int IndexOfField(const QString& fieldName) const;

    // Batches changes: one notification (the strongest change) at the outermost EndUpdate.
    void BeginUpdate() { ++m_updating; }
    void EndUpdate();

private:
    friend class TColumn;
    friend class TNvDBGrid;
    TColumn& AddDefault(const QString& fieldName, const QString& caption, int width);
    void Notify(ColumnChange change);

    ChangedHandler m_changed;
    std::vector<std::unique_ptr<TColumn>> m_items;
    State m_state = State::Default;
    int m_updating = 0;
    bool m_pending = false;
    ColumnChange m_pendingChange = ColumnChange::Appearance;
};
