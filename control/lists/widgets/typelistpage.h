#pragma once

#include "control/frame/widgets/pagecommands.h"
#include "control/frame/widgets/pagewidget.h"
#include "control/frame/widgets/typeicons.h"
#include "control/lists/typelists.h"

class AttributeGrid;
class NodeTreeModel;
class QAction;
class QMenu;
class QModelIndex;
class QToolBar;
class QTreeView;
class QVBoxLayout;
class TAddAttribForm;
class TAddFilterTypeForm;

// What the kit list and the change list pages share: the page toolbar over a list of PDM types
// on the left (a flat view of the page's list with the types' icons, in caption order, one
// entry selected at a time) and on the right the page's editors of the selected entry above
// its attribute-mapping grid, whose popup menu adds and deletes mappings. Moving the selection
// commits the entry left (commitEntry) and shows the new one (showEntry); the editors give
// back only what the user changed, so that browsing never changes a record. Every user edit
// emits settingsChanged().
class TypeListPage : public PageWidget {
    Q_OBJECT
public:
    ~TypeListPage() override;

    QTreeView *listView() const { return m_listView; }
    NodeTreeModel *model() const { return m_model; }
    AttributeGrid *grid() const { return m_grid; }
    // The entry shown (the list's current entry); null when none.
    TreeNode *shownNode() const;
    // Selects the entry (committing the entry left and showing the new one).
    void selectNode(const TreeNode *node);

    void commitEdits() override;

    void beforeSave() override;
    void beforeRelease() override;

    // The grid's popup commands.
    void addAttribute();
    void deleteAttributes();

protected:
    // The page's names and captions.
    struct Names {
        const char *page;
        const char *toolBar;
        const char *list;
        const char *listCaption;
        const char *listMenu;
        const char *rightPanel;  // holds the editors and the grid
        const char *grid;
        const char *gridMenu;
        const char *attributeCaption;
        const char *gelvorCaption;
        const char *addAttribute;  // the grid menu's items
        const char *deleteAttribute;
    };
    TypeListPage(const Names &names, TreeNode &list, TAddFilterTypeForm &addTypeForm,
                 TAddAttribForm &addAttribForm, QWidget *parent);

    // Writes what the user changed in the editors into the entry's record.
    virtual void commitEntry(TreeNode &entry) = 0;
    // Fills the editors from the entry's record (null: nothing is shown) and sets the page's
    // commands.
    virtual void showEntry(const TreeNode *entry) = 0;
    // The grid got or lost rows by a command.
    virtual void gridRowsChanged() {}

    // Puts the page's editors above the grid.
    void setEditors(QWidget *editors);
    PageCommands &commands() { return *m_commands; }
    // A menu item of the list's popup that runs the toolbar button of `command`.
    void addMenuItem(PageCommands::Pair &command, const char *name);
    QToolBar *toolBar() const { return m_toolBar; }
    QMenu *listMenu() const { return m_listMenu; }
    // Selects the entry without committing the entry left (it was committed, or it goes).
    void moveSelection(const TreeNode *node);
    // Makes the list select an entry after a click left it without one: the current entry, or
    // else the first.
    void keepAnEntrySelected();
    void setSelectOnRightPress(bool on) { m_selectOnRightPress = on; }

    // The start of afterLoad(): the metadata of `proc`, nothing shown. False when `table` could
    // not be read: the pick lists then stay as they were and nothing is selected.
    bool startLoad(TCommonProc &proc, const QString &table);
    TCommonProc *proc() const { return m_proc; }
    // The PDM column's pick list: `placeholders`, then every PDM attribute; the CAPP column's:
    // every CAPP attribute.
    void fillPickLists(const QStringList &placeholders);
    // Shows an entry's mapping lines; writes them back into `lines` when the user changed them.
    void showMappings(const QStringList &lines);
    void commitMappings(QStringList &lines);

    // Runs the Add-type dialog in its type mode; answers the concrete types ticked.
    QStringList chooseTypes();
    template <typename Record, typename MakeRecord>
    void addTypes(RecordTree<Record> &list, MakeRecord makeRecord) {
        if (const RecordNode<Record> *added = AddTypeEntries(list, chooseTypes(), makeRecord)) {
            selectNode(added);
            edited();
        }
    }
    // Asks the question of a deletion; true on Yes.
    bool confirmDelete(const QString &question);
    void showHelp(const QString &text);
    void refuse(const QString &problem);
    void edited() { Q_EMIT settingsChanged(); }

private:
    void createList(const Names &names, QWidget *parent);
    void createGrid(const Names &names, QWidget *parent);
    void currentChanged(const QModelIndex &current, const QModelIndex &previous);
    bool eventFilter(QObject *watched, QEvent *event) override;

    TreeNode &m_list;
    TAddFilterTypeForm &m_addTypeForm;
    TAddAttribForm &m_addAttribForm;
    TCommonProc *m_proc = nullptr;  // of the last load
    QToolBar *m_toolBar = nullptr;
    QMenu *m_listMenu = nullptr;
    std::unique_ptr<PageCommands> m_commands;
    QTreeView *m_listView = nullptr;
    NodeTreeModel *m_model = nullptr;
    QVBoxLayout *m_rightLayout = nullptr;
    QWidget *m_editors = nullptr;
    AttributeGrid *m_grid = nullptr;
    QAction *m_addAttribute = nullptr;
    QAction *m_deleteAttribute = nullptr;
    bool m_gridChanged = false;  // the user changed the mappings shown
    bool m_leavingUncommitted = false;
    bool m_selectOnRightPress = false;
    TypeIcons m_typeIcons;
};
