#pragma once

#include "control/connect/settingspages.h"
#include "control/integration/integrationsettings.h"

#include <QHash>
#include <QIcon>
#include <QWidget>

#include <array>

class QAction;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TAddAttribForm;
class TAttributeGrid;
class TConfigPanels;

// The page "Настройка интеграции": the page toolbar, the tree of technology processes
// (ConfigTreeView) and the property panel of the selected node. The tree's data and its load
// and save are IntegrationSettings'; the shape-changing commands are those of configedit.h.
// Leaving a node writes its panel into its record; every edit emits settingsChanged().
class TIntegrationPage : public QWidget, public ISettingsPage {
    Q_OBJECT
public:
    static constexpr auto kCaption = "Настройка интеграции";
    // The image index of group nodes in the PDM type image list.
    static constexpr int kGroupImage = 2;

    explicit TIntegrationPage(QWidget *parent = nullptr);

    IntegrationSettings &settings() { return m_settings; }
    QTreeWidget *treeView() const { return ConfigTreeView; }
    TConfigPanels *panels() const { return m_panels; }
    // The configuration node an item of the view stands for.
    ConfigNode *nodeOf(const QTreeWidgetItem *item) const;
    ConfigNode *selectedNode() const;
    // Selects the item of `node` (committing the node left and showing the new one).
    void selectNode(const ConfigNode *node);

    void LoadPage(TCommonProc &proc) override;
    bool SavePage(TCommonProc &proc) override;
    void FreePageData() override;

    // The page commands, as the toolbar and the popup menu run them.
    void addProcess();
    void addObject(TConfigNodeKind kind);
    void copySelected();
    void pasteBuffered();
    void deleteSelected();
    void showHelp();
    // The attribute grids' commands.
    void addObjectAttribute();
    void addLinkAttribute();
    void deleteAttribute(TAttributeGrid *grid);

    TAttributeGrid *objectAttributes() const { return AttribsTreeList; }
    TAttributeGrid *linkAttributes() const { return LinkAttribsTreeList; }
    TAddAttribForm *addAttribForm() const { return AddAttribForm; }

Q_SIGNALS:
    void settingsChanged();

private:
    void createToolBar();
    void rebuildView();
    // Brings the items of `parent`'s children in line with the tree: new nodes get items,
    // removed ones lose theirs, captions and order follow; other items stay as they are.
    void refreshLevel(const ConfigNode &parent);
    QTreeWidgetItem *makeItem(const ConfigNode &node);
    void forgetItems(QTreeWidgetItem *item);
    QIcon iconOf(const ConfigNode &node) const;
    QTreeWidgetItem *itemOf(const ConfigNode *node) const;
    // Writes the panel into the record of the node left; shows the node now selected.
    void ConfigTreeViewChanging(QTreeWidgetItem *left);
    void ConfigTreeViewChange(QTreeWidgetItem *shown);
    void Config_ComboPropertiesChange(const QString &type);
    void updateCommands(const ConfigNode *shown);
    void createAttributeGrids(QWidget *parent);
    bool addAttribute(TAttributeGrid *grid, const QStringList &names, const QString &prompt);

    IntegrationSettings m_settings;
    TCommonProc *m_proc = nullptr;  // of the last load
    QToolBar *ConfigToolBar = nullptr;
    QMenu *ConfigPopupMenu = nullptr;
    std::array<QAction *, 9> m_addActions{};  // in toolbar order
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_delete = nullptr;
    QTreeWidget *ConfigTreeView = nullptr;
    TConfigPanels *m_panels = nullptr;
    QWidget *AttribsPanel = nullptr;
    TAttributeGrid *AttribsTreeList = nullptr;
    TAttributeGrid *LinkAttribsTreeList = nullptr;
    QAction *m_addAttribute = nullptr;
    QAction *m_deleteAttribute = nullptr;
    QAction *m_addLinkAttribute = nullptr;
    QAction *m_deleteLinkAttribute = nullptr;
    TAddAttribForm *AddAttribForm = nullptr;
    const ConfigNode *m_copyBuffer = nullptr;
    QHash<const ConfigNode *, QTreeWidgetItem *> m_items;
};
