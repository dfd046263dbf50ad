#pragma once

#include <QHeaderView>

class TNvDBGrid;

// The title row: raised or pressed title cells in the columns' title colours and fonts.
class TTitleHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TTitleHeader(TNvDBGrid* grid);
    QSize sizeHint() const override;
    // The section held down by the mouse on a clickable title, -1 when none.
    int DownSection() const { return m_down; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TNvDBGrid* m_grid;
    int m_down = -1;
};

// The indicator column: fixed cells with an arrow at the current record.
class TIndicatorHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TIndicatorHeader(TNvDBGrid* grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    TNvDBGrid* m_grid;
};
