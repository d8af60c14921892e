#pragma once

#include "control/connect/settingspages.h"
#include "control/integration/integrationsettings.h"

#include <QWidget>

class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The page "Настройка интеграции": the tree of technology processes (ConfigTreeView) beside
// the property panel of the selected node. The tree's data and its load and save are
// IntegrationSettings'; the page shows them.
class TIntegrationPage : public QWidget, public ISettingsPage {
    Q_OBJECT
public:
    static constexpr auto kCaption = "Настройка интеграции";
    // The image index of group nodes in the PDM type image list.
    static constexpr int kGroupImage = 2;

    explicit TIntegrationPage(QWidget *parent = nullptr);

    IntegrationSettings &settings() { return m_settings; }
    QTreeWidget *treeView() const { return ConfigTreeView; }
    // The configuration node an item of the view stands for.
    ConfigNode *nodeOf(const QTreeWidgetItem *item) const;

    void LoadPage(TCommonProc &proc) override;
    bool SavePage(TCommonProc &proc) override;
    void FreePageData() override;

private:
    void rebuildView(const TCommonProc &proc);

    IntegrationSettings m_settings;
    QTreeWidget *ConfigTreeView = nullptr;
    QStackedWidget *m_panels = nullptr;
};
