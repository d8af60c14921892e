#pragma once

#include "control/filters/filtersettings.h"
#include "control/frame/widgets/editorpage.h"

class QCheckBox;
class QListWidget;
class QModelIndex;
class QTreeView;
class TAddFilterTypeForm;

// The page "Фильтры ОРВАНТ-Технолог": the filter trees (FilterTreeView, a view of the page's
// tree), the user groups of the selected filter on the right, the page toolbar and popup menu.
// The trees' data and their load and save are FilterSettings'; the commands on the tree are
// those of filteredit.h, with their rules. Leaving a filter writes the group choice into it
// when the user changed it (EditorPage); a stored group the reference system does not list is
// shown, ticked and marked, and kept unless the user unticks it. Every user edit emits
// settingsChanged().
class FilterPage : public EditorPage {
    Q_OBJECT
public:
    // `addTypeForm` is the form's Add-type dialog, shared with the other pages.
    FilterPage(FilterSettings &settings, TAddFilterTypeForm &addTypeForm, QWidget *parent = nullptr);
    ~FilterPage() override;

    FilterSettings &settings() { return m_settings; }
    QTreeView *treeView() const { return FilterTreeView; }
    QCheckBox *allGroupsBox() const { return FilterAllCheckBox; }
    QListWidget *groupList() const { return FiltersCheckListBox; }
    // The filter node an index of the view stands for.
    FilterNode *nodeOf(const QModelIndex &index) const;
    FilterNode *selectedNode() const;

    void afterLoad(TCommonProc &proc) override;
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
    QIcon nodeIcon(const TreeNode &node) const override;
    QString nodeNoun(const TreeNode &node) const override;
    void commitNode(TreeNode *left) override;
    void showNode(const TreeNode *shown) override;
    bool mayCopy(const TreeNode *node) const override;
    bool mayPaste(const TreeNode *selected) const override;
    TreeNode *pasteNode(const TreeNode &copied, TreeNode &selected) override;
    const TreeNode *removeNode(TreeNode &node) override;
    const FilterNode *copiedFilterNode() const {
        return static_cast<const FilterNode *>(copiedNode());
    }
    void FilterTreeViewEdited(TreeNode &node, const QString &text);
    void refuseName(const QString &text);
    void FilterTreeViewChanging(FilterNode *left);
    void FilterTreeViewChange(const FilterNode *shown);
    void FilterAllCheckBoxClick();
    void showGroups(const TFilterNodeData &filter);
    void clearGroups();
    void showNoSelection();

    FilterSettings &m_settings;
    TAddFilterTypeForm &m_addTypeForm;
    Command m_addFilter;
    Command m_addType;
    Command m_addSubType;
    Command m_copy;
    Command m_paste;
    Command m_delete;
    Command m_moveUp;
    Command m_moveDown;
    QTreeView *FilterTreeView = nullptr;
    QCheckBox *FilterAllCheckBox = nullptr;
    QListWidget *FiltersCheckListBox = nullptr;
    QWidget *m_groups = nullptr;   // the group choice beside the tree
    bool m_groupsChanged = false;  // the user changed the group choice shown
};
