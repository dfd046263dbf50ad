#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <functional>
#include <vector>

#include "MemData.h"
class TDBGridColumns;

// Shows a TMemData's visible rows through the grid's columns. Rows are the dataset's visible
// rows in order, so a new filter result is one model reset; nothing here walks the rows.
class TGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TGridModel(TDBGridColumns& columns, QObject* parent = nullptr);

    void SetData(TMemData* data);
    TMemData* Data() const { return m_data; }
    // The dataset field shown in model column col, -1 when none.
    int FieldOf(int col) const;
    // Follows a change of the column list or of the dataset's fields.
    void ColumnsChanged();
    void SetEditable(bool editable) { m_editable = editable; }
    // Runs inside every reset that follows the dataset, before the columns are mapped: the grid
    // rebuilds its default columns there when the dataset's fields changed.
    std::function<void()> BeforeReset;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void DataReset();
    void DataRowChanged(int visibleRow);
    void DataValuesChanged();
    void MapFields();

    TDBGridColumns& m_columns;
    QPointer<TMemData> m_data;
    std::vector<int> m_fields; // per column
    int m_rowCount = 0;
    bool m_editable = false;
};
