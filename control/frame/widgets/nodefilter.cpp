/*
 * Narrows a page's tree view to a search text, and drives that narrowing from a line edit.
 * NodeFilterModel sits between NodeTreeModel and the view. Each new text, and each insert,
 * removal, reset or caption change of the tree, rebuilds the set of nodes to keep with nodesShown,
 * and filterAcceptsRow only looks a row's node up in that set. NodeFilterBox passes its text to
 * the model, saves the view's unfolded nodes when a search starts and puts them back when the text
 * empties, and moves the selection between matches with nextMatch. The indexes it keeps are
 * persistent indexes of the tree model, so they survive every refiltering.
 */
#include "nodefilter.h"

#include "control/frame/tree.h"
#include "control/frame/widgets/nodetreemodel.h"

#include <QAction>
#include <QTreeView>

#include <functional>

NodeFilterModel::NodeFilterModel(NodeTreeModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), m_source(source) {
    setSourceModel(source);
    // A change of the tree may add or remove matches: the set follows (after this model has
    // taken the change in, so that it only has to filter again).
    connect(source, &QAbstractItemModel::rowsInserted, this, &NodeFilterModel::refresh);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &NodeFilterModel::refresh);
    connect(source, &QAbstractItemModel::modelReset, this, &NodeFilterModel::refresh);
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                // An empty role list means any data may have changed; other roles, such as a
                // decoration alone, leave captions and so the matches as they were.
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole)) {
                    refresh();
                }
            });
}

void NodeFilterModel::setFilterText(const QString &text) {
    m_match = TextMatch(text);
    m_shown.clear();
    // root() is null while no tree is set or the tree is hidden: the set then stays empty, and
    // while filtering every row is rejected.
    if (isFiltering() && m_source->root()) {
        m_shown = nodesShown(*m_source->root(), m_match);
    }
    invalidateFilter();
}

bool NodeFilterModel::shows(const TreeNode *node) const {
    // While not filtering the set is empty, so every non-null node counts as shown without a
    // lookup.
    return node && (!isFiltering() || m_shown.contains(node));
}

TreeNode *NodeFilterModel::nodeOf(const QModelIndex &index) const {
    return m_source->nodeOf(mapToSource(index));
}

QModelIndex NodeFilterModel::indexOf(const TreeNode *node) const {
    if (!m_source->root()) {
        return {};  // no tree shown: no node has an index
    }
    return mapFromSource(m_source->indexOf(node));
}

bool NodeFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const {
    if (!isFiltering()) {
        return true;
    }
    // The source row is turned into its node and looked up by pointer, so no walk below the row is
    // needed.
    return m_shown.contains(m_source->nodeOf(m_source->index(sourceRow, 0, sourceParent)));
}

void NodeFilterModel::refresh() {
    // With no text every row is accepted anyway, so a change of the tree needs no new set.
    if (!isFiltering()) {
        return;
    }
    m_shown = m_source->root() ? nodesShown(*m_source->root(), m_match) : QSet<const TreeNode *>();
    invalidateFilter();
}

namespace {

// True when the node or any node below it matches, checked depth first and stopping at the first
// hit; applyText uses it to tell whether the current node survives a new text.
bool subtreeMatches(const TreeNode &node, const TextMatch &match) {
    if (match.matches(node.caption())) {
        return true;
    }
    for (int row = 0; row < node.childCount(); ++row) {
        if (subtreeMatches(*node.childNode(row), match)) {
            return true;
        }
    }
    return false;
}

}  // namespace

NodeFilterBox::NodeFilterBox(QTreeView *view, NodeFilterModel *filter, const TreeNode &root,
                             QWidget *page, QWidget *parent)
    : QLineEdit(parent), m_view(view), m_filter(filter), m_root(root) {
    // The box's name follows its view's name: a view named "tree" gives "treeSearch".
    setObjectName(view->objectName() + QStringLiteral("Search"));
    setPlaceholderText(QStringLiteral("Поиск (Ctrl+F)"));
    setToolTip(QStringLiteral(
        "Показать только узлы, в названии которых есть этот текст (регистр букв и различие "
        "Е и Ё не учитываются).\nEnter, F3 — следующий найденный узел, Shift+F3 — "
        "предыдущий, Esc — показать всё дерево."));
    setClearButtonEnabled(true);
    connect(this, &QLineEdit::textChanged, this, &NodeFilterBox::applyText);
    connect(this, &QLineEdit::returnPressed, this, [this] { selectNextMatch(); });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // Clearing the current index makes the current invalid, which is not recorded, so
                // m_kept still holds the node selected before the search hid it.
                if (current.isValid()) {
                    m_kept = m_filter->mapToSource(current);
                }
            });

    // Each key becomes an action owned by `scope`, because a shortcut only fires for an action
    // added to a widget; the page-wide keys use WidgetWithChildrenShortcut so they work in any
    // child of the page.
    const auto addKey = [](QWidget *scope, const QKeySequence &key, Qt::ShortcutContext context,
                           const std::function<void()> &run) {
        auto *action = new QAction(scope);
        action->setShortcut(key);
        action->setShortcutContext(context);
        QObject::connect(action, &QAction::triggered, scope, run);
        scope->addAction(action);
    };
    addKey(page, QKeySequence::Find, Qt::WidgetWithChildrenShortcut, [this] {
        setFocus(Qt::ShortcutFocusReason);
        selectAll();
    });
    addKey(page, QKeySequence(Qt::Key_F3), Qt::WidgetWithChildrenShortcut,
           [this] { selectNextMatch(); });
    addKey(page, QKeySequence(Qt::SHIFT | Qt::Key_F3), Qt::WidgetWithChildrenShortcut,
           [this] { selectNextMatch(true); });
    // Esc is bound to the box alone. Clearing the text runs applyText with an empty text, which
    // restores the tree, before the focus goes back to the view.
    addKey(this, QKeySequence(Qt::Key_Escape), Qt::WidgetShortcut, [this] {
        clear();
        m_view->setFocus(Qt::OtherFocusReason);
    });
}

bool NodeFilterBox::selectNextMatch(bool backwards) {
    if (!m_filter->isFiltering()) {
        return false;
    }
    // The current node, or null when nothing is selected, is the starting point handed to
    // nextMatch over the whole tree under m_root.
    const TreeNode *next =
        nextMatch(m_root, m_filter->nodeOf(m_view->currentIndex()), m_filter->match(), backwards);
    if (!next) {
        return false;
    }
    const QModelIndex index = m_filter->indexOf(next);
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
    return true;
}

void NodeFilterBox::endSearch() {
    if (!m_filter->isFiltering()) {
        return;
    }
    {
        // Blocking textChanged keeps applyText from running, so the kept node is not selected
        // again and the page's own selection stands.
        const QSignalBlocker quiet(this);
        clear();
    }
    m_filter->setFilterText({});
    restoreUnfolded();
}

void NodeFilterBox::applyText(const QString &text) {
    const TextMatch match(text);
    // The folding is saved only when a search starts: going from "ab" to "abc" keeps the state
    // from before "a" was typed.
    if (!m_filter->isFiltering() && !match.isEmpty()) {
        rememberUnfolded();
    }
    // The node shown goes like any node left when the search hides it: its edits committed.
    if (const TreeNode *current = m_filter->nodeOf(m_view->currentIndex());
        current && !match.isEmpty() && !subtreeMatches(*current, match)) {
        m_view->setCurrentIndex({});
    }
    m_filter->setFilterText(text);
    if (match.isEmpty()) {
        restoreUnfolded();
        // The kept node is restored only when nothing is current, for example after the search
        // cleared a current node that did not match.
        if (!m_view->currentIndex().isValid() && m_kept.isValid()) {
            m_view->setCurrentIndex(m_filter->mapFromSource(m_kept));
        }
        m_view->scrollTo(m_view->currentIndex());
    } else if (m_filter->shownCount() > 0 && m_filter->shownCount() <= kUnfoldLimit) {
        m_view->expandAll();
    }
}

void NodeFilterBox::rememberUnfolded() {
    m_unfolded.clear();
    // Descends only into expanded rows, so each saved node's ancestors are unfolded too. The
    // indexes are stored as source indexes so they outlive the proxy's refiltering.
    const std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0; row < m_filter->rowCount(parent); ++row) {
            const QModelIndex index = m_filter->index(row, 0, parent);
            if (m_view->isExpanded(index)) {
                m_unfolded.append(m_filter->mapToSource(index));
                walk(index);
            }
        }
    };
    walk({});
}

void NodeFilterBox::restoreUnfolded() {
    // Everything is folded first, so nodes unfolded during the search fold again. A saved node
    // that has since been removed has an invalid index and is skipped.
    m_view->collapseAll();
    for (const QPersistentModelIndex &index : std::as_const(m_unfolded)) {
        if (index.isValid()) {
            m_view->expand(m_filter->mapFromSource(index));
        }
    }
    m_unfolded.clear();
    // The node selected is in sight, whatever was unfolded before.
    if (const QModelIndex current = m_view->currentIndex(); current.isValid()) {
        // Every ancestor of the current row is unfolded, so the row is in sight even where the
        // saved state had it folded.
        for (QModelIndex up = current.parent(); up.isValid(); up = up.parent()) {
            m_view->expand(up);
        }
    }
}
