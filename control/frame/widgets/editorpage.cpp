#include "editorpage.h"

#include "control/frame/tree.h"
#include "control/frame/widgets/nodefilter.h"
#include "control/frame/widgets/nodetreemodel.h"

#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QTreeView>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// One user's edit of a page, on the configuration's undo stack. It was made before it was
// pushed, so the push's redo does nothing.
class EditStep : public QUndoCommand {
public:
    EditStep(EditorPage &page, TreeEdit edit, const QString &name, const QObject *focus,
             const TreeNode *node)
        : QUndoCommand(name),
          m_page(&page),
          m_loadCount(page.loadCount()),
          m_edit(std::move(edit)),
          m_focus(focus),
          m_node(node) {}

    int id() const override { return 1; }
    // Edits of one field of one node in a row (the same widget having the focus, the same node
    // shown, nothing added or removed) are one step; edited back to where they started, they
    // are none.
    bool mergeWith(const QUndoCommand *other) override {
        // The stack deletes the later step once merged: its edit may be taken.
        auto *later = const_cast<EditStep *>(static_cast<const EditStep *>(other));
        if (later->m_page != m_page || later->m_loadCount != m_loadCount || !m_focus ||
            later->m_focus != m_focus || later->m_node != m_node || !m_edit.changesNodesOnly() ||
            !later->m_edit.changesNodesOnly()) {
            return false;
        }
        m_edit.absorb(later->m_edit);
        setText(later->text());
        setObsolete(m_edit.cancelsOut());
        return true;
    }
    void undo() override {
        if (m_page) {
            m_page->replayEdit(m_edit, true, m_loadCount);
        }
    }
    void redo() override {
        if (std::exchange(m_made, false)) {
            return;
        }
        if (m_page) {
            m_page->replayEdit(m_edit, false, m_loadCount);
        }
    }

private:
    QPointer<EditorPage> m_page;
    int m_loadCount;
    TreeEdit m_edit;
    const QObject *m_focus;
    const TreeNode *m_node;  // shown when the step was made
    bool m_made = true;
};

QString stepName(const char *action, TreeEdit::Kind kind) {
    if (action) {
        return QString::fromUtf8(action);
    }
    switch (kind) {
        case TreeEdit::Kind::Insert:
            return QStringLiteral("добавление");
        case TreeEdit::Kind::Remove:
            return QStringLiteral("удаление");
        case TreeEdit::Kind::Move:
            return QStringLiteral("перемещение");
        case TreeEdit::Kind::Change:
            break;
    }
    return QStringLiteral("изменение");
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
    auto *searched = new QWidget(parent);
    m_view = new QTreeView(searched);
    m_view->setObjectName(QLatin1String(name));
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setUniformRowHeights(true);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_model = new NodeTreeModel(this);
    m_model->setIconOf([this](const TreeNode &node) { return nodeIcon(node); });
    m_model->setRoot(&root);
    m_model->setTreeHidden(true);  // until the first load has built it
    m_recorder.attach(root);
    m_filterModel = new NodeFilterModel(m_model, this);
    m_view->setModel(m_filterModel);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                if (!m_leavingUncommitted) {
                    commitNode(m_filterModel->nodeOf(previous));
                }
                // What the editors held that no edit told of yet goes with the next step.
                m_recorder.noteWatchedChange();
                showNode(m_filterModel->nodeOf(current));
                m_recorder.watch(m_filterModel->nodeOf(current));
            });
    m_filterBox = new NodeFilterBox(m_view, m_filterModel, root, this, searched);
    auto *layout = new QVBoxLayout(searched);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_filterBox);
    layout->addWidget(m_view, 1);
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
    return m_filterModel->nodeOf(m_view->currentIndex());
}

void EditorPage::selectNode(const TreeNode *node) {
    if (node && !m_filterModel->shows(node)) {
        m_filterBox->endSearch();
    }
    m_view->setCurrentIndex(m_filterModel->indexOf(node));
}

QLineEdit *EditorPage::filterBox() const {
    return m_filterBox;
}

QModelIndex EditorPage::viewIndexOf(const TreeNode *node) const {
    return m_filterModel->indexOf(node);
}

TreeNode *EditorPage::nodeAt(const QModelIndex &viewIndex) const {
    return m_filterModel->nodeOf(viewIndex);
}

bool EditorPage::selectPlace(const QList<int> &rows) {
    const TreeNode *node = m_root;
    for (const int row : rows) {
        if (!node || row < 0 || row >= node->childCount()) {
            return false;
        }
        node = node->childNode(row);
    }
    if (node == m_root) {
        return false;
    }
    selectNode(node);
    m_view->scrollTo(m_view->currentIndex());
    return currentNode() == node;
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

void EditorPage::setEditable(bool editable) {
    PageWidget::setEditable(editable);
    updateRecording();
}

void EditorPage::setUndoStack(QUndoStack *stack) {
    m_undoStack = stack;
    updateRecording();
}

void EditorPage::updateRecording() {
    m_recorder.setRecording(m_undoStack && m_proc && isEditable());
    m_recorder.watch(m_view ? currentNode() : nullptr);
}

QString EditorPage::nodeNoun(const TreeNode &) const {
    return {};
}

void EditorPage::edited() {
    editedBy(nullptr);
}

void EditorPage::editedBy(const char *action) {
    recordEdit(action);
    Q_EMIT settingsChanged();
}

void EditorPage::recordEdit(const char *action) {
    const QString deletedNoun = std::exchange(m_deletedNoun, {});
    if (!m_undoStack) {
        return;
    }
    if (m_recorder.wasReset()) {
        // The tree was rebuilt under the edit: no step before it fits the tree any more, and
        // the state the stack was clean at cannot be reached again.
        m_recorder.take();
        m_undoStack->clear();
        m_undoStack->resetClean();
        updateRecording();
        return;
    }
    if (!m_recorder.isRecording()) {
        return;
    }
    // The editors go into the node at every edit, so that a step holds each change of a field.
    commitEdits();
    m_recorder.noteWatchedChange();
    TreeEdit edit = m_recorder.take();
    if (edit.isEmpty()) {
        return;
    }
    const TreeNode *current = currentNode();
    const bool removal = edit.firstKind() == TreeEdit::Kind::Remove;
    QString name = stepName(action, edit.firstKind());
    const QString noun = removal ? deletedNoun : current ? nodeNoun(*current) : QString();
    if (!noun.isEmpty()) {
        name += QLatin1Char(' ') + noun;
    }
    // A paste is named by the copy it made, which is shown.
    const QString caption = action && current ? current->caption() : edit.firstCaption();
    name += QStringLiteral(" «%1»").arg(caption);
    m_undoStack->push(new EditStep(*this, std::move(edit), name, focusWidget(), current));
}

void EditorPage::replayEdit(TreeEdit &edit, bool undo, int loadCount) {
    if (loadCount != m_loadCount || !m_root) {
        return;
    }
    Q_EMIT revealRequested();
    m_recorder.setRecording(false);
    moveSelection(nullptr);
    TreeNode *shown = edit.replay(*m_root, undo, [this](const TreeNode &node) {
        if (isWithin(m_copied, node)) {
            m_copied = nullptr;  // Paste never reaches a node that is not in the tree
        }
    });
    if (shown) {
        moveSelection(shown);
        m_view->scrollTo(viewIndexOf(shown));
    }
    updateRecording();
}

void EditorPage::beginLoad(TCommonProc &proc) {
    ++m_loadCount;
    m_recorder.setRecording(false);  // until the load ends editable
    m_proc = &proc;
    m_copied = nullptr;
    m_typeIcons.reset(&proc);
    // The view shows the tree from here on: while the load built the records the model
    // followed none of it, so a large load costs no model, filter or view updates.
    m_model->setTreeHidden(false);
    m_model->refreshIcons();
}

void EditorPage::releaseNodes() {
    // Nothing shown may point into the records about to go.
    moveSelection(nullptr);
    ++m_loadCount;
    m_model->setTreeHidden(true);
    m_copied = nullptr;
    m_proc = nullptr;
    m_typeIcons.reset(nullptr);
    updateRecording();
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
        editedBy("вставка");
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
    m_deletedNoun = nodeNoun(*node);
    moveSelection(nullptr);  // the node goes without being committed
    if (const TreeNode *next = removeNode(*node)) {
        moveSelection(next);
    } else {
        showNode(nullptr);
    }
    edited();
}
