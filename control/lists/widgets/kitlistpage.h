#pragma once

#include "control/lists/listsettings.h"
#include "control/lists/widgets/typelistpage.h"

#include <optional>

class PropertyPanel;

// The page "Комплектование": the PDM types taken into kits (ComplectObjectsListView, a view of
// the page's list), the kitting class and the attribute mappings of the selected type, the page
// toolbar and popup menus. The list's data and its load and save are KitListSettings'. A stored
// class the model lacks is shown, marked, and kept unless the user picks another. The copy of
// an entry's class and mappings is a record of its own: it outlives a reload.
class KitListPage : public TypeListPage {
    Q_OBJECT
public:
    KitListPage(KitListSettings &settings, TAddFilterTypeForm &addTypeForm,
                TAddAttribForm &addAttribForm, QWidget *parent = nullptr);
    ~KitListPage() override;

    KitListSettings &settings() { return m_settings; }
    PropertyPanel *classPanel() const { return ComplectClassPanel; }
    KitNode *selectedEntry() const { return static_cast<KitNode *>(shownNode()); }

    void afterLoad(TCommonProc &proc) override;

    // The page commands, as the toolbar and the popup menus run them.
    void AddObject_ComplectObjectsButtonClick();
    void DelObject_ComplectObjectsButtonClick();
    void ComplectCopyMenuItemClick();
    void ComplectPasteMenuItemClick();
    void Help_ComplectObjectsButtonClick();
    void Add_ComplectAttributeButtonClick() { addAttribute(); }
    void Del_ComplectAttributeButtonClick() { deleteAttributes(); }

private:
    void createCommands();
    void commitEntry(TreeNode &entry) override;
    void showEntry(const TreeNode *entry) override;
    const TreeNode *removeNode(TreeNode &entry) override;
    void gridRowsChanged() override;
    void ComplectClassComboBoxChange();

    KitListSettings &m_settings;
    PropertyPanel *ComplectClassPanel = nullptr;
    PageCommands::Pair m_add;
    PageCommands::Pair m_copy;
    PageCommands::Pair m_paste;
    PageCommands::Pair m_delete;
    std::optional<TComplectNodeData> m_clipboard;
};
