/*
 * Keeps the footer bands and reports their changes. A setter stores its value and calls Changed,
 * which passes through the owning list's Notify to the handler given to that list; the flag tells
 * whether the space changed or only the look. The list owns the bands, and each band points back
 * to it.
 */
#include "NvFooter.h"

#include "VclColors.h"

#include <QGuiApplication>
#include <QPalette>

TNvSFooter::TNvSFooter(TNvGridFooters* owner)
    : m_owner(owner), m_color(QGuiApplication::palette().color(QPalette::Base)),
      m_fontColor(VclColors::Navy())
{
    m_font.setBold(true);
}

void TNvSFooter::Changed(bool layout)
{
    m_owner->Notify(layout);
}

void TNvSFooter::SetAlignment(Qt::Alignment alignment)
{
    if (m_alignment == alignment)
        return;
    m_alignment = alignment;
    Changed(false);
}

void TNvSFooter::SetCaption(const QString& caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    Changed(false);
}

void TNvSFooter::SetColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    Changed(false);
}

void TNvSFooter::SetFont(const QFont& font)
{
    // Not compared with the old font, so every call repaints.
    m_font = font;
    Changed(false);
}

void TNvSFooter::SetFontColor(const QColor& color)
{
    if (m_fontColor == color)
        return;
    m_fontColor = color;
    Changed(false);
}

void TNvSFooter::SetHeight(int height)
{
    // A negative height is ignored; zero is accepted.
    if (height < 0 || m_height == height)
        return;
    m_height = height;
    Changed(true);
}

void TNvSFooter::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    Changed(true);
}

int TNvSFooter::Index() const
{
    // Found by address, as a band does not store its position; this costs a pass over the list.
    for (int i = 0; i < m_owner->Count(); ++i)
        if (&(*m_owner)[i] == this)
            return i;
    return -1;
}

void TNvSFooter::Assign(const TNvSFooter& other)
{
    m_alignment = other.m_alignment;
    m_caption = other.m_caption;
    m_color = other.m_color;
    m_font = other.m_font;
    m_fontColor = other.m_fontColor;
    m_height = other.m_height;
    m_visible = other.m_visible;
    Changed(true);
}

TNvSFooter& TNvGridFooters::Add()
{
    // The bands are held by pointer, so the returned reference stays valid while others are added
    // or deleted.
    m_items.push_back(std::unique_ptr<TNvSFooter>(new TNvSFooter(this)));
    Notify(true);
    return *m_items.back();
}

void TNvGridFooters::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_items.erase(m_items.begin() + index);
    Notify(true);
}

void TNvGridFooters::Clear()
{
    if (m_items.empty())
        return;
    m_items.clear();
    Notify(true);
}

int TNvGridFooters::TotalHeight() const
{
    int total = 0;
    for (const auto& f : m_items)
        if (f->Visible())
            total += f->Height();
    return total;
}

void TNvGridFooters::Assign(const TNvGridFooters& other)
{
    // Clearing the list would destroy the source of the copy.
    if (&other == this)
        return;
    m_items.clear();
    for (const auto& f : other.m_items) {
        m_items.push_back(std::unique_ptr<TNvSFooter>(new TNvSFooter(this)));
        // Each copied band notifies already, while the list is still incomplete. The call after
        // the loop reports the final state, also when other is empty.
        m_items.back()->Assign(*f);
    }
    Notify(true);
}
