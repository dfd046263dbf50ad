/*
 * Passes painting and left clicks on to the grid, which holds all state and geometry of the foot.
 */
#include "NvFootArea.h"

#include "NvDBGrid.h"

#include <QMouseEvent>
#include <QPainter>

TNvFootArea::TNvFootArea(TNvDBGrid* grid) : QWidget(grid), m_grid(grid)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

void TNvFootArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_grid->PaintFoot(painter);
}

void TNvFootArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_grid->FootMousePress(event->position().toPoint());
    // Accepted for every button, so that no press travels on to the grid.
    event->accept();
}
