/*
 * Feeds a table view from a dataset through a cached map from model columns to dataset fields and
 * a cached row count. SetData, DataReset and ColumnsChanged refill both caches in MapFields
 * between beginResetModel and endResetModel, so a view's counts change only with a reset. Row and
 * value notices leave the caches alone and just emit dataChanged. Edits go the other way: setData
 * moves the dataset to the row, stores the value and posts it.
 */
#include "GridModel.h"

#include "GridColumns.h"
#include "MemData.h"

TGridModel::TGridModel(TDBGridColumns& columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(columns)
{
}

void TGridModel::SetData(TMemData* data)
{
    beginResetModel();
    if (m_data)
        disconnect(m_data, nullptr, this, nullptr);
    m_data = data;
    if (m_data) {
        connect(m_data, &TMemData::LayoutReset, this, &TGridModel::DataReset);
        connect(m_data, &TMemData::RowChanged, this, &TGridModel::DataRowChanged);
        connect(m_data, &TMemData::ValuesChanged, this, &TGridModel::DataValuesChanged);
        // A dying dataset leaves the model with no rows. The QPointer is already null when
        // destroyed is emitted, so this call skips the disconnect above.
        connect(m_data, &QObject::destroyed, this, [this] { SetData(nullptr); });
    }
    if (BeforeReset)
        BeforeReset();
    MapFields();
    endResetModel();
}

void TGridModel::MapFields()
{
    // Every column starts at -1, so without a dataset no cell has a field to read or edit.
    m_fields.assign(size_t(m_columns.Count()), -1);
    if (m_data)
        for (int c = 0; c < m_columns.Count(); ++c)
            m_fields[size_t(c)] = m_data->FieldIndex(m_columns[c].FieldName());
    m_rowCount = m_data ? m_data->RecordCount() : 0;
}

void TGridModel::ColumnsChanged()
{
    beginResetModel();
    MapFields();
    endResetModel();
}

void TGridModel::DataReset()
{
    beginResetModel();
    if (BeforeReset)
        BeforeReset();
    MapFields();
    endResetModel();
}

void TGridModel::DataRowChanged(int visibleRow)
{
    if (visibleRow < 0 || visibleRow >= m_rowCount || m_fields.empty())
        return;
    emit dataChanged(index(visibleRow, 0), index(visibleRow, int(m_fields.size()) - 1));
}

void TGridModel::DataValuesChanged()
{
    // One notice for the whole table: the view repaints what it shows.
    if (m_rowCount == 0 || m_fields.empty())
        return;
    emit dataChanged(index(0, 0), index(m_rowCount - 1, int(m_fields.size()) - 1));
}

int TGridModel::FieldOf(int col) const
{
    // An out-of-range column, including the -1 of an invalid index, gives -1; setData relies on
    // this because it asks before testing the index.
    return col >= 0 && col < int(m_fields.size()) ? m_fields[size_t(col)] : -1;
}

int TGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int TGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_data || index.row() >= m_rowCount)
        return {};
    const int field = FieldOf(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // StorageText needs the storage row, while ValueAt below takes the visible row as it is.
        return field < 0 ? QString()
                         : m_data->StorageText(m_data->StorageRow(index.row()), field);
    case Qt::EditRole:
        return field < 0 ? QVariant() : m_data->ValueAt(index.row(), field);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[index.column()].Alignment() | Qt::AlignTop);
    default:
        return {};
    }
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.Count())
        return m_columns[section].Title().Caption();
    return {};
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (m_editable && FieldOf(index.column()) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int field = FieldOf(index.column());
    if (role != Qt::EditRole || !index.isValid() || field < 0 || !m_data || !m_editable)
        return false;
    // SetValue takes no row, so the dataset must stand on the edited row first.
    m_data->SetRecNo(index.row());
    m_data->SetValue(field, value);
    m_data->Post();
    return true;
}
