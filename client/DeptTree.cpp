/*
 * Shows the directory's departments as a tree with head-counts and lets the chosen branch filter
 * the directory's rows. The model keeps no items of its own: it answers Qt from a TDeptIndex, and
 * an item carries just its node number. A choice in the tree or a search hit goes to ChooseNode
 * and from there to ApplyBranch, which sets or clears the filter. When the directory's version
 * moves on, Sync rebuilds the index; node numbers may then differ, so what was open and chosen is
 * carried over by path. While m_rebuilding is set, the handlers ignore the signals the rebuild
 * itself causes.
 */
#include "DeptTree.h"

#include "MemData.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextDocument>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
const QChar kJoin(0x1f);

// Joins a path into one string for the set of open nodes: the names "A" and "B" become "A", the
// character 0x1f, "B". Rebuild splits the key at the same character, so a name must not contain
// it.
QString Key(const QStringList& path)
{
    return path.join(kJoin);
}
} // namespace

// --- Model ------------------------------------------------------------------------------------

void TDeptTreeModel::SetIndex(const TDeptIndex* index)
{
    beginResetModel();
    m_index = index;
    endResetModel();
}

int TDeptTreeModel::NodeOf(const QModelIndex& item)
{
    return item.isValid() ? int(item.internalId()) : TDeptIndex::Root;
}

// A node number outside the index, such as the -1 of a failed search, gives an invalid item. The
// row comes from the node itself, so parent() can use this without searching the siblings.
QModelIndex TDeptTreeModel::IndexOf(int node) const
{
    if (!m_index || node < 0 || node >= m_index->NodeCount())
        return {};
    return createIndex(m_index->At(node).Row, 0, quintptr(node));
}

QModelIndex TDeptTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!m_index || m_index->NodeCount() == 0 || column != 0 || row < 0)
        return {};
    // An invalid parent means the level above the top, which holds one item, the root, at row 0.
    // The departments are the root's children, so row 0 beneath the root is its first department.
    if (!parent.isValid())
        return row == 0 ? createIndex(0, 0, quintptr(TDeptIndex::Root)) : QModelIndex();
    const auto& children = m_index->At(NodeOf(parent)).Children;
    if (row >= int(children.size()))
        return {};
    return createIndex(row, 0, quintptr(children[row]));
}

QModelIndex TDeptTreeModel::parent(const QModelIndex& child) const
{
    if (!m_index || !child.isValid())
        return {};
    const int node = NodeOf(child);
    return node == TDeptIndex::Root ? QModelIndex() : IndexOf(m_index->At(node).Parent);
}

int TDeptTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!m_index || m_index->NodeCount() == 0)
        return 0;
    if (!parent.isValid())
        return 1;
    // By Qt's convention only items of the first column have children.
    if (parent.column() != 0)
        return 0;
    return int(m_index->At(NodeOf(parent)).Children.size());
}

int TDeptTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QString TDeptTreeModel::Caption(const TDeptIndex& index, int node)
{
    const TDeptIndex::Node& n = index.At(node);
    const QString name = node == TDeptIndex::Root ? QStringLiteral("Все подразделения")
                         : n.Name.isEmpty()      ? QStringLiteral("(без подразделения)")
                                                 : n.Name;
    return name + QStringLiteral(" (") + QString::number(n.Count) + u')';
}

QVariant TDeptTreeModel::data(const QModelIndex& item, int role) const
{
    if (!m_index || !item.isValid())
        return {};
    const int node = NodeOf(item);
    switch (role) {
    case Qt::DisplayRole:
        return Caption(*m_index, node);
    case Qt::ToolTipRole:
        // A tooltip that looks like HTML is shown as HTML: the departments' names are the
        // directory's data, shown as they are written.
        return Qt::convertFromPlainText(node == TDeptIndex::Root
                                            ? Caption(*m_index, node)
                                            : m_index->Path(node).join(QStringLiteral(" / ")));
    default:
        return {};
    }
}

// --- Panel ------------------------------------------------------------------------------------

TDeptTree::TDeptTree(TMemData& directory, QWidget* parent) : QWidget(parent), m_directory(directory)
{
    setObjectName(QStringLiteral("DeptTree"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("DeptSearch"));
    m_search->setPlaceholderText(QStringLiteral("Найти подразделение"));
    m_search->setToolTip(QStringLiteral("Часть названия подразделения; Enter - следующее"));
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("DeptView"));
    m_view->setHeaderHidden(true);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_model = new TDeptTreeModel(this);
    m_view->setModel(m_model);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_search);
    layout->addWidget(m_view, 1);
    setMinimumWidth(120);

    // This must come after setModel, which gives the view a new selection model; a connection made
    // earlier would be to the old one.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!m_rebuilding)
                    ChooseNode(TDeptTreeModel::NodeOf(current));
            });
    auto remember = [this](const QModelIndex& item, bool expanded) {
        if (m_rebuilding)
            return;
        const QString key = Key(m_index.Path(TDeptTreeModel::NodeOf(item)));
        if (expanded)
            m_expanded.insert(key);
        else
            m_expanded.remove(key);
    };
    connect(m_view, &QTreeView::expanded, this, [remember](const QModelIndex& i) { remember(i, true); });
    connect(m_view, &QTreeView::collapsed, this, [remember](const QModelIndex& i) { remember(i, false); });
    connect(m_search, &QLineEdit::textEdited, this, [this] { SearchNext(true); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { SearchNext(false); });
    // The rows change with every reload and every sort: the tree follows when it is shown.
    connect(&m_directory, &TMemData::LayoutReset, this, &TDeptTree::Sync);
    m_expanded.insert(Key({})); // the organisation opened at first
}

void TDeptTree::SetActive(bool on)
{
    if (m_active == on)
        return;
    // Set before Sync, which does nothing while the panel is inactive.
    m_active = on;
    if (on)
        Sync();
    ApplyBranch();
}

void TDeptTree::Sync()
{
    if (!m_active || m_rebuilding)
        return;
    // The index remembers the directory version it was built from, so repeated signals for
    // unchanged rows cost no rebuild.
    if (m_index.Built() && m_index.BuiltFor() == m_directory.Version())
        return;
    Rebuild();
}

void TDeptTree::Rebuild()
{
    // The calls below make the view emit expanded and currentChanged. Without this flag the first
    // would change m_expanded while the loop walks it, and the second would choose a node before
    // the old path has been looked up.
    m_rebuilding = true;
    m_index.Build(m_directory);
    m_model->SetIndex(&m_index);
    // The nodes open before stay open, those of departments gone are forgotten.
    QSet<QString> kept;
    for (const QString& key : std::as_const(m_expanded)) {
        // Splitting an empty string yields a list with one empty name, not an empty list, so the
        // root's key is turned back separately.
        const int node = m_index.Find(key.isEmpty() ? QStringList() : key.split(kJoin));
        if (node < 0)
            continue;
        kept.insert(key);
        m_view->expand(m_model->IndexOf(node));
    }
    m_expanded = kept;
    const QStringList before = m_path;
    // The choice falls back to the deepest department that still exists: with "A / B / C" chosen
    // and C gone, "A / B" becomes the path. It then differs from the one before and the filter is
    // applied again below.
    m_node = m_index.Nearest(m_path);
    m_path = m_index.Path(m_node);
    m_view->setCurrentIndex(m_model->IndexOf(m_node));
    m_view->scrollTo(m_model->IndexOf(m_node));
    m_rebuilding = false;
    // A department that is gone leaves its people's nearest department chosen.
    if (m_path != before)
        ApplyBranch();
}

bool TDeptTree::InBranch(const TMemData& d, int row) const
{
    // The index knows each row's node while the rows are those it was built from; rows
    // changed since (a reload, a sort) are judged by their texts until the tree follows.
    if (m_index.Built() && m_index.BuiltFor() == d.Version())
        return m_index.InBranch(row, m_node);
    return TDeptIndex::RowOnPath(d, row, m_path);
}

// Narrowing sets the filter again even if one is in place, since the branch behind it may have
// changed. Otherwise an existing filter is removed once; with none there, the method returns and
// BranchChanged is not emitted.
void TDeptTree::ApplyBranch()
{
    const bool narrow = m_active && !m_path.isEmpty();
    if (narrow)
        m_directory.SetBranchFilter(
            [this](const TMemData& d, int row) { return InBranch(d, row); });
    else if (m_directory.BranchFiltered())
        m_directory.SetBranchFilter(nullptr);
    else
        return;
    emit BranchChanged();
}

void TDeptTree::ChooseNode(int node)
{
    if (node < 0 || node >= m_index.NodeCount())
        node = TDeptIndex::Root;
    const QStringList path = m_index.Path(node);
    if (node == m_node && path == m_path)
        return;
    m_node = node;
    m_path = path;
    ApplyBranch();
}

void TDeptTree::SelectPath(const QStringList& path)
{
    if (!m_active) {
        m_path = path; // chosen when the panel is shown
        return;
    }
    Sync();
    const int node = m_index.Nearest(path);
    const QModelIndex item = m_model->IndexOf(node);
    m_view->scrollTo(item);
    m_view->setCurrentIndex(item); // chooses through currentChanged
    // If the item was current already, the view emits no currentChanged and this call makes the
    // choice. If the signal did come, node and path match by now and ChooseNode returns at once.
    ChooseNode(node);
}

void TDeptTree::SearchNext(bool keepCurrent)
{
    Sync();
    // Typing starts one node earlier than Enter: with node 5 chosen, typing passes 4, so node 5
    // can stay the hit while it still matches, and Enter passes 5 to move on to the next one.
    const int current = m_index.NodeCount() ? m_node : -1;
    const int found = m_index.Search(m_search->text(), keepCurrent ? current - 1 : current);
    if (found < 0)
        return;
    const QModelIndex item = m_model->IndexOf(found);
    m_view->scrollTo(item);
    m_view->setCurrentIndex(item);
}
