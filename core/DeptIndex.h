#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class TMemData;

// The organisation's departments as a tree of the directory's three levels (dept1 → dept2 →
// dept3), built from the rows of a directory dataset, with each node's head-count and the
// node each row belongs to. Nodes are numbered in depth-first order, children by name in
// Russian alphabetical order, so that a branch is one range of numbers: telling whether a
// row lies in a branch costs two comparisons, which keeps a change of node quick at a
// hundred thousand people.
//
// A level left empty is skipped: a person with dept1 and dept3 only sits under dept1's node
// in a node of dept3. People without any department share one top-level node with an empty
// name, placed last.
class TDeptIndex
{
public:
    struct Node
    {
        QString Name;
        int Parent = -1;    // -1 for the root
        int Level = 0;      // 0 for the root, 1 to 3 for the departments
        int Count = 0;      // people in the branch
        int End = 0;        // the numbers of the branch are [this node, End)
        int Row = 0;        // its place among its parent's children
        std::vector<int> Children;
    };
    static constexpr int Root = 0;

    // Reads the department fields of every stored row of directory.
    void Build(const TMemData& directory);
    // The rows' version the index was built from (TMemData::Version()).
    quint64 BuiltFor() const { return m_builtFor; }
    bool Built() const { return m_built; }

    int NodeCount() const { return int(m_nodes.size()); }
    const Node& At(int node) const { return m_nodes[node]; }
    // The node of the row (a storage row of the dataset the index was built from).
    int NodeOfRow(int row) const { return m_rowNode[row]; }
    bool InBranch(int row, int node) const
    {
        const int n = m_rowNode[row];
        return n >= node && n < m_nodes[node].End;
    }
    // The department names from the top down to node (empty for the root); a node found again
    // by its path after a rebuild is the same department.
    QStringList Path(int node) const;
    // Whether the row's departments lie on path, read from its texts: for a dataset whose rows
    // changed since the index was built.
    static bool RowOnPath(const TMemData& directory, int row, const QStringList& path);
    // The node with that path, or -1.
    int Find(const QStringList& path) const;
    // The deepest node of that path the index has (the root at least).
    int Nearest(const QStringList& path) const;
    // The node after from (in tree order, wrapping round) whose name contains text, ignoring
    // letter case and reading Ё as Е; -1 when none does. from = -1 starts at the top.
    int Search(const QString& text, int from) const;

private:
    int ChildNamed(int node, const QString& name) const;

    std::vector<Node> m_nodes;
    std::vector<int> m_rowNode;
    std::vector<QString> m_searchNames; // per node: its name as Search compares it
    std::vector<QHash<QString, int>> m_childByName; // per node
    quint64 m_builtFor = 0;
    bool m_built = false;
};
