#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TNvGridFooters;

// One footer band of the grid's foot area. A change of Height or Visible lays the grid out
// anew; the other properties repaint the foot area only.
class TNvSFooter
{
public:
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);
    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    const QColor& Color() const { return m_color; }
    void SetColor(const QColor& color);
    const QFont& Font() const { return m_font; }
    void SetFont(const QFont& font);
    // The caption font's colour (navy at first).
    const QColor& FontColor() const { return m_fontColor; }
    void SetFontColor(const QColor& color);
    int Height() const { return m_height; }
    void SetHeight(int height);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    int Index() const;

    // Takes every value of other (the owner stays).
    void Assign(const TNvSFooter& other);

private:
    friend class TNvGridFooters;
    explicit TNvSFooter(TNvGridFooters* owner);
    void Changed(bool layout);

    TNvGridFooters* m_owner;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    QString m_caption;
    QColor m_color;
    QFont m_font;
    QColor m_fontColor;
    int m_height = 19;
    bool m_visible = true;
};

// The grid's footer bands, top to bottom.
class TNvGridFooters
{
public:
    // layout: the bands' space changed (else only their look).
    using ChangedHandler = std::function<void(bool layout)>;

    explicit TNvGridFooters(ChangedHandler changed) : m_changed(std::move(changed)) {}
    TNvGridFooters(const TNvGridFooters&) = delete;
    TNvGridFooters& operator=(const TNvGridFooters&) = delete;

    int Count() const { return int(m_items.size()); }
    TNvSFooter& operator[](int index) { return *m_items.at(index); }
    const TNvSFooter& operator[](int index) const { return *m_items.at(index); }
    TNvSFooter& Add();
    void Delete(int index);
    void Clear();
    // The sum of the heights of the visible footers.
    int TotalHeight() const;
    // Replaces the bands by copies of other's.
    void Assign(const TNvGridFooters& other);

private:
    friend class TNvSFooter;
    void Notify(bool layout)
    {
        if (m_changed)
            m_changed(layout);
    }
    ChangedHandler m_changed;
    std::vector<std::unique_ptr<TNvSFooter>> m_items;
};
