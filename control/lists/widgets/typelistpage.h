#pragma once

#include "control/frame/widgets/editorpage.h"
#include "control/lists/typelists.h"

class AttributeGrid;
class QAction;
class QTreeView;
class QVBoxLayout;
class TAddAttribForm;
class TAddFilterTypeForm;

// What the kit list and the change list pages share: the page toolbar over a list of PDM types
// on the left (a flat view of the page's list with the types' icons, in caption order, one
// entry selected at a time) and on the right the page's editors of the selected entry above
// its attribute-mapping grid, whose popup menu adds and deletes mappings. Moving the selection
// commits the entry left (commitEntry) and shows the new one (showEntry), as EditorPage does;
// the editors give back only what the user changed, so that browsing never changes a record.
// Every user edit emits settingsChanged().
class TypeListPage : public EditorPage {
    Q_OBJECT
public:
    ~TypeListPage() override;

    QTreeView *listView() const { return view(); }
    AttributeGrid *grid() const { return m_grid; }
    // The entry shown (the list's current entry); null when none.
    TreeNode *shownNode() const { return currentNode(); }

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
        Question deleteQuestion;  // of the page's command that deletes an entry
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
    // A menu item of the list's popup that runs the toolbar button of `command`.
    void addMenuItem(PageCommands::Pair &command, const char *name);
    // Makes the list select an entry after a click left it without one: the current entry, or
    // else the first.
    void keepAnEntrySelected();
    void setSelectOnRightPress(bool on) { m_selectOnRightPress = on; }

    // The start of afterLoad(): the metadata of `proc`, nothing shown. False when `table` could
    // not be read: the pick lists then stay as they were and nothing is selected.
    bool startLoad(TCommonProc &proc, const QString &table);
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
        if (const RecordNode<Record> *added = addTypeEntries(list, chooseTypes(), makeRecord)) {
            selectNode(added);
            edited();
        }
    }
    void showHelp(const QString &text);
    void refuse(const QString &problem);

private:
    void createList(const Names &names, QWidget *parent);
    void createGrid(const Names &names, QWidget *parent);
    void commitNode(TreeNode *left) override;
    void showNode(const TreeNode *shown) override;
    void beforePopup() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    TreeNode &m_list;
    TAddFilterTypeForm &m_addTypeForm;
    TAddAttribForm &m_addAttribForm;
    QTreeView *m_listView = nullptr;
    QVBoxLayout *m_rightLayout = nullptr;
    QWidget *m_editors = nullptr;
    AttributeGrid *m_grid = nullptr;
    QAction *m_addAttribute = nullptr;
    QAction *m_deleteAttribute = nullptr;
    bool m_gridChanged = false;  // the user changed the mappings shown
    bool m_selectOnRightPress = false;
};
