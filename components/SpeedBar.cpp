/*
 * Builds a fixed-height bar of flat icon buttons and paints its frame by hand. AddButton() creates
 * each button as a child of the bar and, when it is listed, files it under its section in
 * m_sections. Customize() opens the dialog that reads those sections and shows or hides their
 * buttons.
 */
#include "SpeedBar.h"

#include "SpeedBarSetup.h"

#include <QIcon>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

TSpeedBar::TSpeedBar(QWidget* parent) : QFrame(parent)
{
    setFixedHeight(BarHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // Two pixels for the bound line and one for the bevel on either edge.
    setContentsMargins(0, 0, 0, 0);
}

QToolButton* TSpeedBar::AddButton(const QString& section, const QString& name,
                                  const QString& caption, const QString& hint, const QIcon& glyph,
                                  bool listed)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(glyph);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setFixedSize(BtnWidth, BtnHeight);
    // "Open|Open a file" gives the tool tip "Open" and the status tip "Open a file"; only the
    // first bar splits, so later ones stay in the status tip.
    const qsizetype bar = hint.indexOf(u'|');
    button->setToolTip(bar < 0 ? hint : hint.left(bar));
    button->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    if (!listed)
        return button;
    auto it = std::find_if(m_sections.begin(), m_sections.end(),
                           [&](const Section& s) { return s.Caption == section; });
    if (it == m_sections.end()) {
        m_sections.append({section, {}});
        // append() may move the list's storage, so the iterator is taken anew.
        it = m_sections.end() - 1;
    }
    it->Buttons.append(button);
    return button;
}

void TSpeedBar::Customize()
{
    TSpeedBarSetup dialog(this);
    dialog.exec();
}

void TSpeedBar::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QPalette& pal = palette();
    const int w = width();
    const int h = height();
    // Bound lines: an etched line along the top and the bottom edge.
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(0, h - 2, w - 1, h - 2);
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(0, 1, w - 1, 1);
    painter.drawLine(0, h - 1, w - 1, h - 1);
    // Lowered bevel between them.
    const QRect inner(0, 2, w, h - 4);
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(inner.topLeft(), inner.topRight());
    painter.drawLine(inner.topLeft(), inner.bottomLeft());
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(inner.bottomLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomRight());
}
