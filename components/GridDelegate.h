#pragma once

#include <QStyledItemDelegate>

class TNvDBGrid;

// Draws the grid's data cells: fixed cells, the owner's colours and fonts, icons, the "..."
// mark of a cut text, word-wrapped multi-line rows and the bold current row while the search
// line is open.
class TGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TGridDelegate(TNvDBGrid* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

private:
    TNvDBGrid* m_grid;
};
