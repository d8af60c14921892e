#pragma once

#include "control/frame/widgets/pagewidget.h"
#include "control/integration/integrationsettings.h"

#include <QHash>
#include <QIcon>

class AttributeGrid;
class ConfigPanels;
class NodeTreeModel;
class PageCommands;
class QAction;
class QMenu;
class QModelIndex;
class QToolBar;
class QTreeView;
class TAddAttribForm;

// The page "Настройка интеграции": the page toolbar, the tree of technology processes
// (ConfigTreeView, a view of the page's tree) and the property panel and attribute grids of the
// selected node. The tree's data and its load and save are IntegrationSettings'; the
// shape-changing commands are those of configedit.h. Leaving a node writes what the user
// changed on its panel into its record; every user edit emits settingsChanged().
class IntegrationPage : public PageWidget {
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
    NodeTreeModel *model() const { return m_model; }
    ConfigPanels *panels() const { return m_panels; }
    // The configuration node an index of the view stands for.
    ConfigNode *nodeOf(const QModelIndex &index) const;
    ConfigNode *selectedNode() const;
    // Selects the node (committing the node left and showing the new one).
    void selectNode(const ConfigNode *node);

    void afterLoad(TCommonProc &proc) override;
    void commitEdits() override;
    void beforeSave() override;
    void beforeRelease() override;

    // The page commands, as the toolbar and the popup menu run them.
    void addProcess();
    void addObject(ConfigNodeKind kind);
    void copySelected();
    void pasteBuffered();
    void deleteSelected();
    void showHelp();
    // The attribute grids' commands.
    void addObjectAttribute();
    void addLinkAttribute();
    void deleteAttribute(AttributeGrid *grid);

    AttributeGrid *objectAttributes() const { return AttribsTreeList; }
    AttributeGrid *linkAttributes() const { return LinkAttribsTreeList; }
    TAddAttribForm *addAttribForm() const { return &m_addAttribForm; }

private:
    void createToolBar();
    void createAttributeGrids(QWidget *parent);
    QIcon iconOf(const TreeNode &node) const;
    // Writes the panel and grids into the record of the node left; shows the node now selected.
    void ConfigTreeViewChanging(ConfigNode *left);
    void ConfigTreeViewChange(const ConfigNode *shown);
    void Config_ComboPropertiesChange(const QString &type);
    void updateCommands(const ConfigNode *shown);
    bool addAttribute(AttributeGrid *grid, const QStringList &names, const QString &prompt);
    // A user's edit: the settings changed.
    void edited() { Q_EMIT settingsChanged(); }

    IntegrationSettings &m_settings;
    TAddAttribForm &m_addAttribForm;
    TCommonProc *m_proc = nullptr;  // of the last load
    QToolBar *ConfigToolBar = nullptr;
    QMenu *ConfigPopupMenu = nullptr;
    std::unique_ptr<PageCommands> m_commands;
    std::vector<QAction *> m_addActions;  // in toolbar order
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_delete = nullptr;
    QTreeView *ConfigTreeView = nullptr;
    NodeTreeModel *m_model = nullptr;
    ConfigPanels *m_panels = nullptr;
    QWidget *AttribsPanel = nullptr;
    AttributeGrid *AttribsTreeList = nullptr;
    AttributeGrid *LinkAttribsTreeList = nullptr;
    QAction *m_addAttribute = nullptr;
    QAction *m_deleteAttribute = nullptr;
    QAction *m_addLinkAttribute = nullptr;
    QAction *m_deleteLinkAttribute = nullptr;
    const ConfigNode *m_copyBuffer = nullptr;
    // While set, a change of the current node is the page's own doing: nothing is committed.
    bool m_leavingUncommitted = false;
    mutable QHash<QString, QIcon> m_typeIcons;  // by type name, for the last load's metadata
};
