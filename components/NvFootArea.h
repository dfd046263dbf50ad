#pragma once

#include <QWidget>

class TNvDBGrid;

// The foot area under the grid's rows: footer bands and the search line. The grid lays it out
// and paints it; this widget only gives it a place on the screen.
class TNvFootArea : public QWidget
{
    Q_OBJECT
public:
    explicit TNvFootArea(TNvDBGrid* grid);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TNvDBGrid* m_grid;
};
