#include "editorpage.h"

#include "control/frame/tree.h"
#include "control/frame/widgets/nodetreemodel.h"

#include <QMenu>
#include <QToolBar>
#include <QTreeView>

namespace {

bool isWithin(const TreeNode *node, const TreeNode &ancestor) {
    for (; node; node = node->parentNode()) {
        if (node == &ancestor) {
            return true;
        }
    }
    return false;
}

}  // namespace

const EditorPage::Question EditorPage::kDeleteNodeQuestion{
    "Предупреждение", "Вы действительно хотите удалить \"%1\"?",
    MessageButton::Yes | MessageButton::No, MessageButton::No};

EditorPage::EditorPage(const Protocol &protocol, QWidget *parent)
    : PageWidget(parent), m_protocol(protocol) {}

EditorPage::~EditorPage() = default;

QTreeView *EditorPage::createView(const char *name, TreeNode &root, QWidget *parent) {
    m_root = &root;
    m_view = new QTreeView(parent);
    m_view->setObjectName(QLatin1String(name));
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setUniformRowHeights(true);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_model = new NodeTreeModel(this);
    m_model->setIconOf([this](const TreeNode &node) { return nodeIcon(node); });
    m_model->setRoot(&root);
    m_view->setModel(m_model);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                if (!m_leavingUncommitted) {
                    commitNode(m_model->nodeOf(previous));
                }
                showNode(m_model->nodeOf(current));
            });
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        beforePopup();
        m_popupMenu->popup(m_view->viewport()->mapToGlobal(at));
    });
    return m_view;
}

PageCommands &EditorPage::createCommandBars(const char *toolBarName, const char *menuName) {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QLatin1String(toolBarName));
    m_toolBar->setIconSize(QSize(24, 24));
    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QLatin1String(menuName));
    m_commands = std::make_unique<PageCommands>(this, m_toolBar, m_popupMenu, m_view);
    return *m_commands;
}

QIcon EditorPage::nodeIcon(const TreeNode &node) const {
    return m_typeIcons.of(node.caption());
}

TreeNode *EditorPage::currentNode() const {
    return m_model->nodeOf(m_view->currentIndex());
}

void EditorPage::selectNode(const TreeNode *node) {
    m_view->setCurrentIndex(m_model->indexOf(node));
}

void EditorPage::moveSelection(const TreeNode *node) {
    m_leavingUncommitted = true;
    selectNode(node);
    m_leavingUncommitted = false;
}

void EditorPage::commitEdits() {
    commitNode(currentNode());
}

void EditorPage::beforeSave() {
    // What the editors show belongs to its node before anything is written.
    commitEdits();
    if (m_root->childCount() > 0) {
        moveSelection(m_root->childNode(0));
    }
}

void EditorPage::beginLoad(TCommonProc &proc) {
    m_proc = &proc;
    m_copied = nullptr;
    m_typeIcons.reset(&proc);
    m_model->refreshIcons();
}

void EditorPage::releaseNodes() {
    // Nothing shown may point into the records about to go.
    moveSelection(nullptr);
    m_copied = nullptr;
    m_proc = nullptr;
    m_typeIcons.reset(nullptr);
}

void EditorPage::copyShownNode() {
    const TreeNode *node = currentNode();
    if (mayCopy(node)) {
        m_copied = node;
        m_paste.setEnabled(true);
    }
}

void EditorPage::pasteCopiedNode() {
    TreeNode *selected = currentNode();
    if (!mayPaste(selected)) {
        return;
    }
    // The copy takes what the editors show, when the copied node is the one shown.
    commitNode(selected);
    // A node the copy replaces goes without being committed.
    m_leavingUncommitted = true;
    TreeNode *copy = m_copied && selected ? pasteNode(*m_copied, *selected) : nullptr;
    if (copy) {
        selectNode(copy);
    }
    m_leavingUncommitted = false;
    if (copy) {
        edited();
    }
}

bool EditorPage::confirmDelete(const QString &caption) {
    const Question &question = m_protocol.deleteQuestion;
    QString text = QString::fromUtf8(question.text);
    if (text.contains(QLatin1String("%1"))) {
        text = text.arg(caption);
    }
    return MessageService::current().message({.icon = MessageIcon::Question,
                                              .caption = QString::fromUtf8(question.caption),
                                              .text = text,
                                              .buttons = question.buttons,
                                              .defaultButton = question.defaultButton,
                                              .owner = window()}) == MessageButton::Yes;
}

void EditorPage::deleteShownNode() {
    TreeNode *node = currentNode();
    if (!node || !mayDelete(*node) || !confirmDelete(node->caption())) {
        return;
    }
    if (m_protocol.copyAfterDelete == CopyAfterDelete::Forgotten || isWithin(m_copied, *node)) {
        m_copied = nullptr;  // Paste never reaches a node that is gone
    }
    moveSelection(nullptr);  // the node goes without being committed
    if (const TreeNode *next = removeNode(*node)) {
        moveSelection(next);
    } else {
        showNode(nullptr);
    }
    edited();
}
