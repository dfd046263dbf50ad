#pragma once

#include "DeptIndex.h"

#include <QAbstractItemModel>
#include <QSet>
#include <QWidget>

class QLineEdit;
class QTreeView;
class TMemData;

// The departments of a TDeptIndex as an item model: one top item for the whole organisation,
// the three levels beneath it, each node with its head-count.
class TDeptTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TDeptTreeModel(QObject* parent = nullptr) : QAbstractItemModel(parent) {}

    // Shows index anew (a model reset); the index must outlive its next replacement.
    void SetIndex(const TDeptIndex* index);
    QModelIndex IndexOf(int node) const;
    // The node of an item, TDeptIndex::Root for an invalid one.
    static int NodeOf(const QModelIndex& item);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& item, int role = Qt::DisplayRole) const override;

    static QString Caption(const TDeptIndex& index, int node);

private:
    const TDeptIndex* m_index = nullptr;
};

// The department tree panel beside the directory's grid: a search box for a department by
// part of its name and the tree. Choosing a node narrows the directory to that branch, on top
// of the quick filter and the filter expression; the root, or a hidden panel, narrows nothing.
// The tree follows the directory's rows: after a reload it is built anew with the nodes that
// were expanded and chosen still so, found again by their names.
class TDeptTree : public QWidget
{
    Q_OBJECT
public:
    explicit TDeptTree(TMemData& directory, QWidget* parent = nullptr);

    QLineEdit* SearchBox() const { return m_search; }
    QTreeView* View() const { return m_view; }
    const TDeptIndex& Index() const { return m_index; }

    // On: the panel builds its tree and its choice narrows the directory; off: neither.
    void SetActive(bool on);
    bool Active() const { return m_active; }
    // The chosen department from the top down, empty for the whole organisation.
    QStringList SelectedPath() const { return m_path; }
    // Chooses the department of path, or the deepest one of it that exists.
    void SelectPath(const QStringList& path);
    // Builds the tree anew when the directory's rows changed since it was built.
    void Sync();

signals:
    // The choice changed what the directory shows.
    void BranchChanged();

private:
    void Rebuild();
    void ApplyBranch();
    void ChooseNode(int node);
    void SearchNext(bool keepCurrent);
    bool InBranch(const TMemData& d, int row) const;

    TMemData& m_directory;
    TDeptIndex m_index;
    TDeptTreeModel* m_model = nullptr;
    QLineEdit* m_search = nullptr;
    QTreeView* m_view = nullptr;
    bool m_active = false;
    bool m_rebuilding = false;
    int m_node = TDeptIndex::Root;
    QStringList m_path;
    QSet<QString> m_expanded; // paths joined by a unit separator
};
