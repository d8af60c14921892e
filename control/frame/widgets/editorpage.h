#pragma once

#include "control/frame/treeedit.h"
#include "control/frame/widgets/pagecommands.h"
#include "control/frame/widgets/pagewidget.h"
#include "control/frame/widgets/typeicons.h"
#include "platform/messageservice.h"

#include <memory>

class NodeFilterBox;
class NodeFilterModel;
class NodeTreeModel;
class QLineEdit;
class QMenu;
class QToolBar;
class QTreeView;
class TreeNode;

// A page that edits the nodes of a tree (or the entries of a list) in editors beside it, with
// a toolbar over it and a popup menu on it. What such a page does alike is done here once:
// - moving the current node commits the editors into the node left (commitNode) and shows the
//   new one (showNode), unless the page moves it itself (moveSelection): the node left was
//   committed already, or it goes;
// - Save commits the node shown and selects the first node; a load and the release of the
//   records start with nothing shown and nothing copied;
// - Copy keeps the node shown (the page's rule says which may be copied), Paste commits the
//   node shown (a copy takes what the editors show) and selects the copy its data-side command
//   makes;
// - Delete asks the page's question, forgets the copy, removes the node by the page's
//   data-side command and selects the node that command answers.
// Every user edit emits settingsChanged() and, while the page is editable and has an undo stack,
// goes onto the stack as a step: the changes of the tree's shape it made, and of the node shown
// (whose editors are committed into it at every edit). Consecutive edits of one field of one
// node make one step. Undoing or redoing a step shows the page and the node it touched.
class EditorPage : public PageWidget {
    Q_OBJECT
public:
    // The question of the delete command, as the page asks it.
    struct Question {
        const char *caption;
        const char *text;  // "%1", where it stands: the caption of the node to delete
        MessageButtons buttons;
        MessageButton defaultButton;
    };
    // The question the tree pages ask before deleting a node.
    static const Question kDeleteNodeQuestion;
    // What a deletion does to the copy: forgets it always, or only when it deletes the copied
    // node (or one above it).
    enum class CopyAfterDelete { Forgotten, KeptUnlessDeleted };
    struct Protocol {
        Question deleteQuestion;
        CopyAfterDelete copyAfterDelete = CopyAfterDelete::Forgotten;
    };

    ~EditorPage() override;

    QTreeView *view() const { return m_view; }
    NodeTreeModel *model() const { return m_model; }
    // The node shown: the view's current node; null when none.
    TreeNode *currentNode() const;
    // Selects the node (committing the node left and showing the new one). A node the search
    // box hides ends the search first.
    void selectNode(const TreeNode *node);

    // The search above the view: the view shows the model through a filter (NodeFilterModel),
    // so an index of the view is one of the filter, not of model().
    QLineEdit *filterBox() const;
    // The view's index of a node (invalid when none or hidden), and the node of a view's index.
    QModelIndex viewIndexOf(const TreeNode *node) const;
    TreeNode *nodeAt(const QModelIndex &viewIndex) const;
    // Selects the node at that place (its row on each level from the top), as selectNode();
    // false when the tree has no node there.
    bool selectPlace(const QList<int> &rows);

    void commitEdits() override;
    void beforeSave() override;
    void setEditable(bool editable) override;
    void setUndoStack(QUndoStack *stack) override;

    // Replays an edit of this page's tree (undo or redo) and shows the node it touched; an edit
    // recorded before the page's last load is not replayed.
    void replayEdit(TreeEdit &edit, bool undo, int loadCount);
    // How many loads the page has begun: the steps of an earlier one no longer fit the tree.
    int loadCount() const { return m_loadCount; }

protected:
    EditorPage(const Protocol &protocol, QWidget *parent);

    // The view (named `name`) of the tree below `root`, one node current at a time, nodes not
    // edited in place, with the icons of nodeIcon() and the popup menu of createCommandBars().
    // It is made with the search box above it, in a widget of `parent`, and shows the tree
    // from the first load on (beginLoad()).
    QTreeView *createView(const char *name, TreeNode &root, QWidget *parent);
    // The page's toolbar and the view's popup menu, and the commands on them; after
    // createView(), whose view gives the commands' keys their scope.
    PageCommands &createCommandBars(const char *toolBarName, const char *menuName);
    PageCommands &commands() const { return *m_commands; }
    QToolBar *toolBar() const { return m_toolBar; }
    QMenu *popupMenu() const { return m_popupMenu; }

    // Writes what the user changed in the editors into the node left (null: none was shown).
    virtual void commitNode(TreeNode *left) = 0;
    // Shows the node now current (null: none) in the editors and sets the page's commands.
    virtual void showNode(const TreeNode *shown) = 0;
    // A node's icon: that of its type, by its caption.
    virtual QIcon nodeIcon(const TreeNode &node) const;
    // Runs right before the popup menu shows.
    virtual void beforePopup() {}

    // Selects the node without committing the node left.
    void moveSelection(const TreeNode *node);

    // The start of a load: the metadata of `proc` (its type icons), nothing copied, the tree
    // in the view.
    void beginLoad(TCommonProc &proc);
    // Before the records go: nothing shown, nothing copied, no metadata, an empty view until
    // the next load.
    void releaseNodes();
    TCommonProc *proc() const { return m_proc; }
    const TypeIcons &typeIcons() const { return m_typeIcons; }

    // Copy and paste: the node copied (null: none), and the command whose enabling follows a
    // copy.
    const TreeNode *copiedNode() const { return m_copied; }
    void setPasteCommand(const PageCommands::Pair &paste) { m_paste = paste; }
    void copyShownNode();
    void pasteCopiedNode();
    // The page's rules and its data-side commands: which node may be copied; whether the
    // paste command may run for the node shown (null: none); the paste itself (the copy made,
    // null when none); whether the delete command may run; the deletion itself (the node to
    // select then, null when none). A page without these commands copies no node.
    virtual bool mayCopy(const TreeNode *) const { return false; }
    virtual bool mayPaste(const TreeNode *) const { return false; }
    virtual TreeNode *pasteNode(const TreeNode &, TreeNode &) { return nullptr; }
    virtual bool mayDelete(const TreeNode &) const { return true; }
    virtual const TreeNode *removeNode(TreeNode &node) = 0;
    void deleteShownNode();

    // Asks the page's delete question about the node of that caption; true on Yes.
    bool confirmDelete(const QString &caption);
    // The user changed the settings: the edit goes onto the undo stack, its step named by what
    // it did ("удаление", "изменение", ...) and the node it touched.
    void edited();
    // The same, the step named by `action` ("вставка") and the node shown after it.
    void editedBy(const char *action);
    // What a node is, in the genitive, for the names of steps ("фильтра"); empty: nothing.
    virtual QString nodeNoun(const TreeNode &node) const;

private:
    Protocol m_protocol;
    TreeNode *m_root = nullptr;
    QTreeView *m_view = nullptr;
    NodeTreeModel *m_model = nullptr;
    NodeFilterModel *m_filterModel = nullptr;
    NodeFilterBox *m_filterBox = nullptr;
    QToolBar *m_toolBar = nullptr;
    QMenu *m_popupMenu = nullptr;
    std::unique_ptr<PageCommands> m_commands;
    TCommonProc *m_proc = nullptr;  // of the last load
    TypeIcons m_typeIcons;
    const TreeNode *m_copied = nullptr;
    PageCommands::Pair m_paste;
    // While set, a change of the current node is the page's own doing: nothing is committed.
    bool m_leavingUncommitted = false;

    void recordEdit(const char *stepName);
    void updateRecording();
    TreeRecorder m_recorder;
    QUndoStack *m_undoStack = nullptr;
    int m_loadCount = 0;
    QString m_deletedNoun;  // of the node a deletion removes, named before it goes
};
