/*
 * Turns the stored rows of a directory dataset into a numbered department tree and answers lookups
 * by path, name and text. Build makes raw nodes in order of appearance, sorts each node's
 * children, then renumbers them depth-first into tables that share one numbering: m_nodes,
 * m_childByName and m_searchNames go by node, m_rowNode leads from a row to its node. The lookups
 * only read those tables, so Build comes first, and again once the rows change. RowOnPath stands
 * apart and reads the dataset itself.
 */
#include "DeptIndex.h"

#include "Directory.h"
#include "MemData.h"
#include "QuickFilter.h"


#include <algorithm>

void TDeptIndex::Build(const TMemData& d)
{
    // First the nodes as they come, then numbered anew in tree order.
    struct Raw
    {
        QString Name;
        int Parent;
        int Level;
        int Own = 0; // people in the node itself
        std::vector<int> Children;
        QHash<QString, int> ByName;
    };
    std::vector<Raw> raw;
    raw.push_back({QString(), -1, 0, 0, {}, {}});
    const int rows = d.StorageCount();
    std::vector<int> rowRaw(rows, 0);
    int noDept = -1;

    // Finds the child of that exact name or adds it. The parent is looked up by number at every
    // use, because push_back may move all the nodes and leave a kept reference dangling.
    auto child = [&raw](int parent, const QString& name) {
        const auto it = raw[parent].ByName.constFind(name);
        if (it != raw[parent].ByName.cend())
            return *it;
        const int n = int(raw.size());
        raw.push_back({name, parent, raw[parent].Level + 1, 0, {}, {}});
        raw[parent].Children.push_back(n);
        raw[parent].ByName.insert(name, n);
        return n;
    };

    QString last[3];
    int lastNode = -1;
    for (int r = 0; r < rows; ++r) {
        const QString* values[3] = {};
        QString levels[3];
        // A row whose three texts equal those of the row before takes its node without any lookup.
        // The texts are compared untrimmed: "Sales " after "Sales" takes the long way and still
        // ends in the same node.
        bool same = lastNode >= 0;
        for (int l = 0; l < 3; ++l) {
            const QVariant& v = d.StoredValue(r, Directory::Dept1 + l);
            levels[l] = v.toString();
            values[l] = &levels[l];
            same = same && levels[l] == last[l];
        }
        if (!same) {
            int node = Root;
            for (int l = 0; l < 3; ++l) {
                const QString name = values[l]->trimmed();
                if (!name.isEmpty())
                    node = child(node, name);
            }
            if (node == Root) {
                // Made without child(), so that the root's Children does not list it yet and the
                // sort below cannot place it first.
                if (noDept < 0) {
                    noDept = int(raw.size());
                    raw.push_back({QString(), Root, 1, 0, {}, {}});
                }
                node = noDept;
            }
            for (int l = 0; l < 3; ++l)
                last[l] = levels[l];
            lastNode = node;
        }
        rowRaw[r] = lastNode;
        ++raw[lastNode].Own;
    }

    // Children by name; the node of people without a department last.
    const TTextCollator collator = TMemData::TextCollator();
    for (Raw& node : raw) {
        std::vector<std::pair<TTextSortKey, int>> keys;
        keys.reserve(node.Children.size());
        for (int c : node.Children)
            keys.emplace_back(collator.sortKey(raw[c].Name), c);
        // Stable, so names that collate as equal keep the order in which the rows brought them.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        node.Children.clear();
        for (const auto& k : keys)
            node.Children.push_back(k.second);
    }
    if (noDept >= 0) // kept out of the names' order above
        raw[Root].Children.push_back(noDept);

    // Depth-first numbering, without recursion.
    std::vector<int> newOf(raw.size(), -1);
    m_nodes.assign(raw.size(), Node());
    m_childByName.assign(raw.size(), {});
    int next = 0;
    std::vector<std::pair<int, size_t>> stack; // raw node, next child
    stack.emplace_back(Root, 0);
    newOf[Root] = next++;
    m_nodes[0] = {QString(), -1, 0, raw[Root].Own, 0, 0, {}};
    while (!stack.empty()) {
        // Both names refer into the stack: i++ is remembered there for when the branch below is
        // done. The emplace_back at the end of this block may move the stack, so neither may be
        // used after it.
        auto& [r, i] = stack.back();
        if (i < raw[r].Children.size()) {
            const int c = raw[r].Children[i++];
            const int n = next++;
            newOf[c] = n;
            const int parent = newOf[r];
            m_nodes[n] = {raw[c].Name, parent, raw[c].Level, raw[c].Own, 0,
                          int(m_nodes[parent].Children.size()), {}};
            m_nodes[parent].Children.push_back(n);
            m_childByName[parent].insert(raw[c].Name, n);
            stack.emplace_back(c, 0);
        } else {
            // All descendants have their numbers by now, so next is one past the branch: a node 1
            // with children 2 and 3 gets End 4. Its Count is complete too, each child having added
            // its own before being popped.
            const int n = newOf[r];
            m_nodes[n].End = next;
            if (m_nodes[n].Parent >= 0)
                m_nodes[m_nodes[n].Parent].Count += m_nodes[n].Count;
            stack.pop_back();
        }
    }

    m_rowNode.resize(rows);
    for (int r = 0; r < rows; ++r)
        m_rowNode[r] = newOf[rowRaw[r]];
    m_searchNames.resize(m_nodes.size());
    for (size_t n = 0; n < m_nodes.size(); ++n)
        m_searchNames[n] = TQuickFilter::Folded(m_nodes[n].Name);
    m_builtFor = d.Version();
    m_built = true;
}

QStringList TDeptIndex::Path(int node) const
{
    QStringList path;
    for (int n = node; n > Root; n = m_nodes[n].Parent)
        path.prepend(m_nodes[n].Name);
    return path;
}

bool TDeptIndex::RowOnPath(const TMemData& d, int row, const QStringList& path)
{
    // The same reading of the levels as Build's: empty ones skipped, none at all is the
    // node with the empty name.
    qsizetype at = 0;
    bool any = false;
    for (int l = 0; l < 3; ++l) {
        const QString name = d.StoredValue(row, Directory::Dept1 + l).toString().trimmed();
        if (name.isEmpty())
            continue;
        any = true;
        // Levels deeper than the path are not compared: path {"Sales"} takes a row of Sales /
        // North, while path {"Sales", "North"} refuses a row with Sales alone.
        if (at < path.size()) {
            if (path[at] != name)
                return false;
            ++at;
        }
    }
    if (!any)
        return path.isEmpty() || (path.size() == 1 && path[0].isEmpty());
    return at == path.size();
}

int TDeptIndex::ChildNamed(int node, const QString& name) const
{
    return m_childByName[node].value(name, -1);
}

int TDeptIndex::Find(const QStringList& path) const
{
    if (m_nodes.empty())
        return -1;
    int node = Root;
    for (const QString& name : path) {
        node = ChildNamed(node, name);
        if (node < 0)
            return -1;
    }
    return node;
}

int TDeptIndex::Nearest(const QStringList& path) const
{
    if (m_nodes.empty())
        return -1;
    int node = Root;
    for (const QString& name : path) {
        const int c = ChildNamed(node, name);
        if (c < 0)
            break;
        node = c;
    }
    return node;
}

int TDeptIndex::Search(const QString& text, int from) const
{
    // As the find box does: letter case aside, and Ё read as Е, which people type for it.
    const QString wanted = TQuickFilter::Folded(text.trimmed());
    const int count = NodeCount();
    if (wanted.isEmpty() || count <= 1)
        return -1;
    // The root has no name: the search runs over the departments only.
    const int start = std::clamp(from, 0, count - 1);
    // Visits every node but start once: with 4 nodes and start 2 the order is 3, 0 (skipped), 1.
    for (int step = 1; step < count; ++step) {
        int n = (start + step) % count;
        if (n == Root)
            continue;
        if (m_searchNames[n].contains(wanted))
            return n;
    }
    // The node searched from comes last, so a sole match is found again.
    if (from > Root && m_searchNames[from].contains(wanted))
        return from;
    return -1;
}
