#pragma once

#include "control/lists/listsettings.h"
#include "control/lists/widgets/typelistpage.h"

class PropertyPanel;

// The page "Изменения": the PDM types that stand for a change (ChangingsListView, a view of the
// page's list), the seven boxes of the selected entry (types, class, links and attributes)
// above its attribute mappings, the page toolbar and popup menus. The list's data and its load
// and save are ChangeListSettings'. Choosing another change type renames the entry at once and
// offers that type's links; another class offers its attributes. A stored value a box does not
// offer is shown, marked, and kept unless the user picks another.
class ChangeListPage : public TypeListPage {
    Q_OBJECT
public:
    ChangeListPage(ChangeListSettings &settings, TAddFilterTypeForm &addTypeForm,
                   TAddAttribForm &addAttribForm, QWidget *parent = nullptr);
    ~ChangeListPage() override;

    ChangeListSettings &settings() { return m_settings; }
    PropertyPanel *boxes() const { return m_boxes; }
    ChangeNode *selectedEntry() const { return static_cast<ChangeNode *>(shownNode()); }

    void afterLoad(TCommonProc &proc) override;

    // The page commands, as the toolbar and the popup menus run them.
    void AddObject_ChangingButtonClick();
    void DelObject_ChangingButtonClick();
    void Help_ChangingsButtonClick();
    void Add_ChangingsAttributeButtonClick() { addAttribute(); }
    void Del_ChangingsAttributeButtonClick() { deleteAttributes(); }

private:
    void createCommands();
    void commitEntry(TreeNode &entry) override;
    void showEntry(const TreeNode *entry) override;
    const TreeNode *removeNode(TreeNode &entry) override;
    void boxEdited(int row);
    // Another type renames the entry and offers its links; another class offers its
    // attributes. False when the type or class is the one shown.
    bool ChangingsComboBox_01Change();
    bool ChangingsComboBox_02Change();
    // The choices of the link rows for a change type, of the attribute rows for a class.
    void fillLinks(const QString &type);
    void fillAttributes(const QString &gelvorClass);

    ChangeListSettings &m_settings;
    PropertyPanel *m_boxes = nullptr;
    PageCommands::Pair m_add;
    PageCommands::Pair m_delete;
    QString m_attributesClass;  // the class whose attributes the attribute rows offer
};
