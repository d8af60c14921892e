#pragma once

#include "control/frame/widgets/editorpage.h"
#include "control/integration/integrationsettings.h"

class AttributeGrid;
class ConfigPanels;
class QAction;
class QMenu;
class QModelIndex;
class QToolBar;
class QTreeView;
class TAddAttribForm;

// The page "Настройка интеграции": the page toolbar, the tree of technology processes
// (ConfigTreeView, a view of the page's tree) and the property panel and attribute grids of the
// selected node. The tree's data and its load and save are IntegrationSettings'; the
// shape-changing commands and their rules are those of configedit.h. Leaving a node writes
// what the user changed on its panel into its record (EditorPage); every user edit emits
// settingsChanged().
class IntegrationPage : public EditorPage {
    Q_OBJECT
public:
    // The image index of group nodes in the PDM type image list.
    static constexpr int kGroupImage = 2;

    // `addAttribForm` is the form's Add-attribute dialog, shared with the other pages.
    IntegrationPage(IntegrationSettings &settings, TAddAttribForm &addAttribForm,
                     QWidget *parent = nullptr);
    ~IntegrationPage() override;

    IntegrationSettings &settings() { return m_settings; }
    QTreeView *treeView() const { return ConfigTreeView; }
    ConfigPanels *panels() const { return m_panels; }
    // The configuration node an index of the view stands for.
    ConfigNode *nodeOf(const QModelIndex &index) const;
    ConfigNode *selectedNode() const;

    void afterLoad(TCommonProc &proc) override;
    void beforeRelease() override;

    // The page commands, as the toolbar and the popup menu run them.
    void AddTP_ConfigButtonClick();
    // The Add commands of the other eight kinds, from AddDSE_ConfigButtonClick to
    // AddCenter_ConfigButtonClick: one routine, told the kind.
    void addObject(ConfigNodeKind kind);
    void Copy_ConfigButtonClick();
    void Paste_ConfigButtonClick();
    void Delete_ConfigButtonClick();
    void Help_ConfigButtonClick();
    // The attribute grids' commands.
    void Add_AttributeButtonClick();
    void Add_LinkAttributeButtonClick();
    // Del_AttributeButtonClick and Del_LinkAttributeButtonClick, told the grid.
    void deleteAttribute(AttributeGrid *grid);

    AttributeGrid *objectAttributes() const { return AttribsTreeList; }
    AttributeGrid *linkAttributes() const { return LinkAttribsTreeList; }
    TAddAttribForm *addAttribForm() const { return &m_addAttribForm; }

private:
    void createToolBar();
    void createAttributeGrids(QWidget *parent);
    QIcon nodeIcon(const TreeNode &node) const override;
    QString nodeNoun(const TreeNode &node) const override;
    void commitNode(TreeNode *left) override;
    void showNode(const TreeNode *shown) override;
    bool mayCopy(const TreeNode *node) const override;
    bool mayPaste(const TreeNode *selected) const override;
    TreeNode *pasteNode(const TreeNode &copied, TreeNode &selected) override;
    bool mayDelete(const TreeNode &node) const override;
    const TreeNode *removeNode(TreeNode &node) override;
    // Writes the panel and grids into the record of the node left; shows the node now selected.
    void ConfigTreeViewChanging(ConfigNode *left);
    void ConfigTreeViewChange(const ConfigNode *shown);
    void Config_ComboPropertiesChange(const QString &type);
    void updateCommands(const ConfigNode *shown);
    bool addAttribute(AttributeGrid *grid, const QStringList &names, const QString &prompt);
    const ConfigNode *copiedConfigNode() const {
        return static_cast<const ConfigNode *>(copiedNode());
    }

    IntegrationSettings &m_settings;
    TAddAttribForm &m_addAttribForm;
    QToolBar *ConfigToolBar = nullptr;
    std::vector<QAction *> m_addActions;  // in toolbar order
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_delete = nullptr;
    QTreeView *ConfigTreeView = nullptr;
    ConfigPanels *m_panels = nullptr;
    QWidget *AttribsPanel = nullptr;
    AttributeGrid *AttribsTreeList = nullptr;
    AttributeGrid *LinkAttribsTreeList = nullptr;
    QAction *m_addAttribute = nullptr;
    QAction *m_deleteAttribute = nullptr;
    QAction *m_addLinkAttribute = nullptr;
    QAction *m_deleteLinkAttribute = nullptr;
};
