#pragma once

#include "control/filters/filtersettings.h"
#include "control/frame/widgets/pagecommands.h"
#include "control/frame/widgets/pagewidget.h"

#include <QHash>
#include <QIcon>

class NodeTreeModel;
class QAction;
class QCheckBox;
class QListWidget;
class QMenu;
class QModelIndex;
class QToolBar;
class QTreeView;
class TAddFilterTypeForm;

// The page "Фильтры ОРВАНТ-Технолог": the filter trees (FilterTreeView, a view of the page's
// tree), the user groups of the selected filter on the right, the page toolbar and popup menu.
// The trees' data and their load and save are FilterSettings'; the commands on the tree are
// those of filteredit.h. Leaving a filter writes the group choice into it when the user changed
// it; a stored group the reference system does not list is shown, ticked and marked, and kept
// unless the user unticks it. Every user edit emits settingsChanged().
class FilterPage : public PageWidget {
    Q_OBJECT
public:
    // `addTypeForm` is the form's Add-type dialog, shared with the other pages.
    FilterPage(FilterSettings &settings, TAddFilterTypeForm &addTypeForm, QWidget *parent = nullptr);
    ~FilterPage() override;

    FilterSettings &settings() { return m_settings; }
    QTreeView *treeView() const { return FilterTreeView; }
    NodeTreeModel *model() const { return m_model; }
    QCheckBox *allGroupsBox() const { return FilterAllCheckBox; }
    QListWidget *groupList() const { return FiltersCheckListBox; }
    FilterNode *nodeOf(const QModelIndex &index) const;
    FilterNode *selectedNode() const;
    // Selects the node (committing the node left and showing the new one).
    void selectNode(const FilterNode *node);

    void afterLoad(TCommonProc &proc) override;
    void commitEdits() override;
    void beforeSave() override;
    void beforeRelease() override;
    void setEditable(bool editable) override;

    // The page commands, as the toolbar and the popup menu run them.
    void AddFilter_FilterButtonClick();
    void AddType_FilterButtonClick();
    void AddSubType_FilterButtonClick();
    void Copy_FilterButtonClick();
    void Paste_FilterButtonClick();
    void Del_FilterButtonClick();
    void MoveUp_FilterButtonClick();
    void MoveDown_FilterButtonClick();
    void ExpandAll_FilterButtonClick();
    void CollapseAll_FilterButtonClick();

private:
    using Command = PageCommands::Pair;
    void createCommands();
    QIcon iconOf(const TreeNode &node) const;
    void renamed(TreeNode &node, const QString &text);
    void refuseName(const QString &text);
    void FilterTreeViewChanging(FilterNode *left);
    void FilterTreeViewChange(const FilterNode *shown);
    void FilterAllCheckBoxClick();
    void showGroups(const TFilterNodeData &filter);
    void clearGroups();
    void showNoSelection();
    bool pasteAllowed(const FilterNode *selected) const;
    // Selects `node` without committing the node left (it was committed, or it is gone).
    void moveSelection(const FilterNode *node);
    void edited() { Q_EMIT settingsChanged(); }

    FilterSettings &m_settings;
    TAddFilterTypeForm &m_addTypeForm;
    TCommonProc *m_proc = nullptr;  // of the last load
    QToolBar *FilterToolBar = nullptr;
    QMenu *FilterPopupMenu = nullptr;
    std::unique_ptr<PageCommands> m_commands;
    Command m_addFilter;
    Command m_addType;
    Command m_addSubType;
    Command m_copy;
    Command m_paste;
    Command m_delete;
    Command m_moveUp;
    Command m_moveDown;
    QTreeView *FilterTreeView = nullptr;
    NodeTreeModel *m_model = nullptr;
    QCheckBox *FilterAllCheckBox = nullptr;
    QListWidget *FiltersCheckListBox = nullptr;
    QWidget *m_groups = nullptr;  // the group choice beside the tree
    // The copied node; a deleted node (or one below it) and a reload empty it.
    const FilterNode *m_copyBuffer = nullptr;
    bool m_groupsChanged = false;  // the user changed the group choice shown
    bool m_leavingUncommitted = false;
    mutable QHash<QString, QIcon> m_typeIcons;
};
