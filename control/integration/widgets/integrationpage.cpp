#include "integrationpage.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"

#include <QHeaderView>
#include <QPixmap>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kNodeRole = Qt::UserRole;

}  // namespace

TIntegrationPage::TIntegrationPage(QWidget *parent) : QWidget(parent), m_settings(this) {
    setObjectName(QStringLiteral("IntegrationPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(this);
    ConfigTreeView = new QTreeWidget(splitter);
    ConfigTreeView->setObjectName(QStringLiteral("ConfigTreeView"));
    ConfigTreeView->setHeaderHidden(true);
    ConfigTreeView->setColumnCount(1);
    ConfigTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_panels = new QStackedWidget(splitter);
    m_panels->setObjectName(QStringLiteral("ConfigPanels"));
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({300, 700});  // the tree starts 300 pixels wide
    layout->addWidget(splitter);
}

ConfigNode *TIntegrationPage::nodeOf(const QTreeWidgetItem *item) const {
    return item ? static_cast<ConfigNode *>(item->data(0, kNodeRole).value<void *>()) : nullptr;
}

void TIntegrationPage::LoadPage(TCommonProc &proc) {
    ConfigTreeView->clear();
    m_settings.LoadPage(proc);
    rebuildView(proc);
}

bool TIntegrationPage::SavePage(TCommonProc &proc) {
    return m_settings.SavePage(proc);
}

void TIntegrationPage::FreePageData() {
    // The items stay until the next load rebuilds the view; they no longer point anywhere.
    for (QTreeWidgetItemIterator it(ConfigTreeView); *it; ++it) {
        (*it)->setData(0, kNodeRole, QVariant());
    }
    m_settings.FreePageData();
}

void TIntegrationPage::rebuildView(const TCommonProc &proc) {
    const auto iconAt = [&](int index) {
        return index >= 0 && index < proc.OrvantTypesImageList.size()
                   ? QIcon(QPixmap::fromImage(proc.OrvantTypesImageList[index]))
                   : QIcon();
    };
    const QIcon groupIcon = iconAt(kGroupImage);
    const std::function<void(const ConfigNode &, QTreeWidgetItem *)> addChildren =
        [&](const ConfigNode &node, QTreeWidgetItem *parent) {
            for (const auto &child : node.children()) {
                auto *item =
                    parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ConfigTreeView);
                item->setText(0, child->caption());
                item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void *>(child.get())));
                item->setIcon(0, child->isGroup()
                                     ? groupIcon
                                     : iconAt(GetTypeImageListIndexByName(proc, child->caption())));
                addChildren(*child, item);
            }
        };
    addChildren(m_settings.tree().root(), nullptr);
    if (ConfigTreeView->topLevelItemCount() > 0) {
        ConfigTreeView->setCurrentItem(ConfigTreeView->topLevelItem(0));
    }
}
