#include "integrationpage.h"

#include "control/connect/classmodel.h"
#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/integration/attributemappings.h"
#include "control/integration/configedit.h"
#include "control/integration/widgets/addattribform.h"
#include "control/integration/widgets/attributegrid.h"
#include "control/integration/widgets/configpanels.h"
#include "platform/messageservice.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int kNodeRole = Qt::UserRole;

struct AddCommand {
    const char *caption;
    TConfigNodeKind kind;
    const char *mark;  // the letters of its button
};
constexpr std::array<AddCommand, 9> kAddCommands{{
    {"Техпроцесс", TechProc, "ТП"},
    {"ДСЕ", DSE, "Д"},
    {"Материал", Mater, "Мт"},
    {"Маршрут", Mar, "Мр"},
    {"Элемент маршрута", ElMar, "Эл"},
    {"Заготовка", Zagot, "З"},
    {"Операция", Oper, "Оп"},
    {"Переход/оснастка", Per, "Пр"},
    {"Рабочий центр", Center, "РЦ"},
}};

// A button image of a plus and the letters of the kind it adds, so that the nine Add buttons
// can be told apart.
QIcon addIcon(const char *mark) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(60, 90, 140));
    painter.setBrush(QColor(225, 235, 250));
    painter.drawRoundedRect(QRectF(1.5, 5.5, 21, 17), 3, 3);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(1, 6, 22, 16), Qt::AlignCenter, QString::fromUtf8(mark));
    painter.setPen(QPen(QColor(30, 130, 40), 2));
    painter.drawLine(QPointF(19, 1), QPointF(19, 7));
    painter.drawLine(QPointF(16, 4), QPointF(22, 4));
    return QIcon(pixmap);
}

// The Add commands available while a node of `shown` is shown.
bool addAllowed(TConfigNodeKind add, qint32 shown) {
    if (shown == TechProc) {
        return add != Mater;
    }
    if (shown == DSE) {
        return add == DSE || add == Mater;
    }
    return add == shown;
}

const QString kHelpText = QStringLiteral(
    "Зарезервированные имена атрибутов (свойства объектов и связей ОРВАНТ):\r\n\n"
    "%PRODUCT%\t\t- Ключевой атрибут объекта ОРВАНТ\r\n"
    "%TYPE%\t\t\t- Название типа объекта ОРВАНТ\r\n"
    "%VERSION%\t\t- Номер версии объекта ОРВАНТ\r\n"
    "%MinQuantity%\t\t- Нижняя граница количества (свойство количественных связей)\r\n"
    "%MaxQuantity%\t\t- Верхняя граница количества (свойство количественных связей)\r\n"
    "PRODUCT\t\t- Location внешнего справочника");

}  // namespace

TIntegrationPage::TIntegrationPage(QWidget *parent) : QWidget(parent), m_settings(this) {
    setObjectName(QStringLiteral("IntegrationPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    createToolBar();
    layout->addWidget(ConfigToolBar);

    auto *splitter = new QSplitter(this);
    splitter->setHandleWidth(6);
    ConfigTreeView = new QTreeWidget(splitter);
    ConfigTreeView->setObjectName(QStringLiteral("ConfigTreeView"));
    ConfigTreeView->setHeaderHidden(true);
    ConfigTreeView->setColumnCount(1);
    ConfigTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    ConfigTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *right = new QSplitter(Qt::Vertical, splitter);
    right->setObjectName(QStringLiteral("BottomSplitter"));
    right->setHandleWidth(6);
    m_panels = new TConfigPanels(right);
    m_panels->setObjectName(QStringLiteral("ScrollBoxPanel"));
    createAttributeGrids(right);
    right->setStretchFactor(0, 1);
    right->setSizes({441, 200});
    // The panel area never grows taller than the page less 150 pixels for the grids.
    connect(right, &QSplitter::splitterMoved, this, [this, right] {
        const QList<int> sizes = right->sizes();
        const int limit = std::max(0, height() - 150);
        if (sizes.size() == 2 && sizes[0] > limit) {
            right->setSizes({limit, sizes[0] + sizes[1] - limit});
        }
    });
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({300, 700});  // the tree starts 300 pixels wide
    layout->addWidget(splitter, 1);

    connect(ConfigTreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *previous) {
                ConfigTreeViewChanging(previous);
                ConfigTreeViewChange(current);
            });
    connect(ConfigTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        ConfigPopupMenu->popup(ConfigTreeView->viewport()->mapToGlobal(at));
    });
    connect(m_panels, &TConfigPanels::typeChosen, this,
            &TIntegrationPage::Config_ComboPropertiesChange);
    connect(m_panels, &TConfigPanels::edited, this, &TIntegrationPage::settingsChanged);
    updateCommands(nullptr);
}

void TIntegrationPage::createAttributeGrids(QWidget *parent) {
    AttribsPanel = new QSplitter(parent);
    AttribsPanel->setObjectName(QStringLiteral("AttribsPanel"));
    auto *grids = static_cast<QSplitter *>(AttribsPanel);
    grids->setHandleWidth(6);
    AttribsTreeList = new TAttributeGrid(QStringLiteral("Атрибут объекта (ОРВАНТ)"), grids);
    AttribsTreeList->setObjectName(QStringLiteral("AttribsTreeList"));
    LinkAttribsTreeList = new TAttributeGrid(QStringLiteral("Атрибут связи (ОРВАНТ)"), grids);
    LinkAttribsTreeList->setObjectName(QStringLiteral("LinkAttribsTreeList"));
    grids->setSizes({290, 400});
    AddAttribForm = new TAddAttribForm(this);

    struct GridMenu {
        const char *name;
        TAttributeGrid *grid;
        const char *add;
        const char *remove;
        QAction **addAction;
        QAction **deleteAction;
        std::function<void()> runAdd;
    };
    const GridMenu menus[] = {
        {"AttribsPopupMenu", AttribsTreeList, "Добавить атрибут", "Удалить атрибут",
         &m_addAttribute, &m_deleteAttribute, [this] { addObjectAttribute(); }},
        {"LinkAttribsPopupMenu", LinkAttribsTreeList, "Добавить атрибут связи",
         "Удалить атрибут связи", &m_addLinkAttribute, &m_deleteLinkAttribute,
         [this] { addLinkAttribute(); }},
    };
    for (const GridMenu &menu : menus) {
        auto *popup = new QMenu(menu.grid);
        popup->setObjectName(QLatin1String(menu.name));
        *menu.addAction = popup->addAction(QString::fromUtf8(menu.add), this, menu.runAdd);
        TAttributeGrid *grid = menu.grid;
        *menu.deleteAction = popup->addAction(QString::fromUtf8(menu.remove), this,
                                              [this, grid] { deleteAttribute(grid); });
        QAction *addAction = *menu.addAction;
        QAction *deleteAction = *menu.deleteAction;
        deleteAction->setEnabled(false);
        connect(grid, &QTreeWidget::itemSelectionChanged, this, [grid, deleteAction] {
            deleteAction->setEnabled(!grid->selectedItems().isEmpty());
        });
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid, popup, addAction, deleteAction](const QPoint &at) {
                    addAction->setEnabled(ConfigTreeView->currentItem() != nullptr);
                    deleteAction->setEnabled(grid->currentItem() != nullptr);
                    popup->popup(grid->viewport()->mapToGlobal(at));
                });
    }
}

void TIntegrationPage::createToolBar() {
    ConfigToolBar = new QToolBar(this);
    ConfigToolBar->setObjectName(QStringLiteral("ConfigToolBar"));
    ConfigToolBar->setIconSize(QSize(24, 24));
    ConfigPopupMenu = new QMenu(this);
    ConfigPopupMenu->setObjectName(QStringLiteral("ConfigPopupMenu"));
    const auto addAction = [this](const QString &caption, QStyle::StandardPixmap icon,
                                  const char *name, std::function<void()> run) {
        QAction *action = ConfigToolBar->addAction(style()->standardIcon(icon), caption);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(caption);
        connect(action, &QAction::triggered, this, std::move(run));
        return action;
    };
    for (size_t i = 0; i < kAddCommands.size(); ++i) {
        const AddCommand command = kAddCommands[i];
        m_addActions[i] = addAction(
            QString::fromUtf8(command.caption), QStyle::SP_FileIcon,
            command.kind == TechProc ? "AddTP_ConfigButton" : "AddObject_ConfigButton",
            [this, command] { command.kind == TechProc ? addProcess() : addObject(command.kind); });
        m_addActions[i]->setProperty("kind", int(command.kind));
        m_addActions[i]->setIcon(addIcon(command.mark));
        ConfigPopupMenu->addAction(m_addActions[i]);
    }
    ConfigToolBar->addSeparator();
    ConfigPopupMenu->addSeparator();
    m_copy = addAction(QStringLiteral("Копировать"), QStyle::SP_DialogSaveButton,
                       "Copy_ConfigButton", [this] { copySelected(); });
    m_paste = addAction(QStringLiteral("Вставить"), QStyle::SP_DialogOpenButton,
                        "Paste_ConfigButton", [this] { pasteBuffered(); });
    m_delete = addAction(QStringLiteral("Удалить"), QStyle::SP_TrashIcon, "Delete_ConfigButton",
                         [this] { deleteSelected(); });
    ConfigPopupMenu->addActions({m_copy, m_paste, m_delete});
    ConfigToolBar->addSeparator();
    QAction *help = addAction(QString(), QStyle::SP_MessageBoxQuestion, "Help_ConfigButton",
                              [this] { showHelp(); });
    help->setToolTip(QStringLiteral("Подсказка"));
}

ConfigNode *TIntegrationPage::nodeOf(const QTreeWidgetItem *item) const {
    return item ? static_cast<ConfigNode *>(item->data(0, kNodeRole).value<void *>()) : nullptr;
}

ConfigNode *TIntegrationPage::selectedNode() const {
    return nodeOf(ConfigTreeView->currentItem());
}

QTreeWidgetItem *TIntegrationPage::itemOf(const ConfigNode *node) const {
    return m_items.value(node);
}

void TIntegrationPage::selectNode(const ConfigNode *node) {
    ConfigTreeView->setCurrentItem(node ? itemOf(node) : nullptr);
}

void TIntegrationPage::LoadPage(TCommonProc &proc) {
    m_proc = &proc;
    m_copyBuffer = nullptr;
    {
        const QSignalBlocker blocker(ConfigTreeView);
        ConfigTreeView->clear();
    }
    m_panels->showEmpty();
    m_settings.LoadPage(proc);
    if (!m_settings.tree().isEmpty()) {
        m_panels->showArchiveRows();
    }
    AttribsTreeList->setColours(proc.AttrColumnColor, proc.SystemAttrColor);
    LinkAttribsTreeList->setColours(proc.AttrColumnColor, proc.SystemAttrColor);
    rebuildView();
    updateCommands(nullptr);
    if (!m_settings.loadedCompletely()) {
        return;  // the choice lists stay as they were and nothing is selected
    }
    m_panels->fillChoices(proc);
    if (ConfigTreeView->topLevelItemCount() > 0) {
        ConfigTreeView->setCurrentItem(ConfigTreeView->topLevelItem(0));
    }
}

bool TIntegrationPage::SavePage(TCommonProc &proc) {
    // What the panel shows belongs to the record before anything is written.
    ConfigTreeViewChanging(ConfigTreeView->currentItem());
    if (ConfigTreeView->topLevelItemCount() > 0) {
        ConfigTreeView->setCurrentItem(ConfigTreeView->topLevelItem(0));
    }
    return m_settings.SavePage(proc);
}

void TIntegrationPage::FreePageData() {
    // The items stay until the next load rebuilds the view; they no longer point anywhere.
    const QSignalBlocker blocker(ConfigTreeView);
    for (QTreeWidgetItemIterator it(ConfigTreeView); *it; ++it) {
        (*it)->setData(0, kNodeRole, QVariant());
    }
    m_copyBuffer = nullptr;
    m_items.clear();
    m_proc = nullptr;  // the data module may go next; until the next load nothing is edited
    m_settings.FreePageData();
    updateCommands(nullptr);
}

QIcon TIntegrationPage::iconOf(const ConfigNode &node) const {
    const int index =
        node.isGroup() ? kGroupImage : GetTypeImageListIndexByName(*m_proc, node.caption());
    return index >= 0 && index < m_proc->OrvantTypesImageList.size()
               ? QIcon(QPixmap::fromImage(m_proc->OrvantTypesImageList[index]))
               : QIcon();
}

QTreeWidgetItem *TIntegrationPage::makeItem(const ConfigNode &node) {
    auto *item = new QTreeWidgetItem(QStringList{node.caption()});
    item->setData(0, kNodeRole,
                  QVariant::fromValue(static_cast<void *>(const_cast<ConfigNode *>(&node))));
    item->setIcon(0, iconOf(node));
    m_items.insert(&node, item);
    for (const auto &child : node.children()) {
        item->addChild(makeItem(*child));
    }
    return item;
}

void TIntegrationPage::forgetItems(QTreeWidgetItem *item) {
    m_items.remove(nodeOf(item));
    for (int i = 0; i < item->childCount(); ++i) {
        forgetItems(item->child(i));
    }
}

void TIntegrationPage::rebuildView() {
    const QSignalBlocker blocker(ConfigTreeView);
    ConfigTreeView->clear();
    m_items.clear();
    if (!m_proc) {
        return;
    }
    QList<QTreeWidgetItem *> processes;
    for (const auto &process : m_settings.tree().root().children()) {
        processes.append(makeItem(*process));
    }
    ConfigTreeView->addTopLevelItems(processes);
}

void TIntegrationPage::refreshLevel(const ConfigNode &parent) {
    const QSignalBlocker blocker(ConfigTreeView);
    QTreeWidgetItem *parentItem = parent.parent() ? itemOf(&parent) : nullptr;
    // Items taken out of the view lose their unfolded state: note it first.
    QSet<const ConfigNode *> expanded;
    const std::function<void(QTreeWidgetItem *)> noteExpanded = [&](QTreeWidgetItem *item) {
        if (item->isExpanded()) {
            expanded.insert(nodeOf(item));
        }
        for (int i = 0; i < item->childCount(); ++i) {
            noteExpanded(item->child(i));
        }
    };
    QList<QTreeWidgetItem *> taken;
    if (parentItem) {
        for (int i = 0; i < parentItem->childCount(); ++i) {
            noteExpanded(parentItem->child(i));
        }
        taken = parentItem->takeChildren();
    } else {
        for (int i = 0; i < ConfigTreeView->topLevelItemCount(); ++i) {
            noteExpanded(ConfigTreeView->topLevelItem(i));
        }
        while (ConfigTreeView->topLevelItemCount() > 0) {
            taken.append(ConfigTreeView->takeTopLevelItem(0));
        }
    }
    QHash<const ConfigNode *, QTreeWidgetItem *> reusable;
    for (QTreeWidgetItem *item : std::as_const(taken)) {
        reusable.insert(nodeOf(item), item);
    }
    QList<QTreeWidgetItem *> ordered;
    for (const auto &child : parent.children()) {
        QTreeWidgetItem *item = reusable.take(child.get());
        if (!item) {
            item = makeItem(*child);
        }
        if (item->text(0) != child->caption()) {
            item->setText(0, child->caption());
            item->setIcon(0, iconOf(*child));
        }
        ordered.append(item);
    }
    for (QTreeWidgetItem *gone : std::as_const(reusable)) {
        forgetItems(gone);
        delete gone;
    }
    if (parentItem) {
        parentItem->addChildren(ordered);
    } else {
        ConfigTreeView->addTopLevelItems(ordered);
    }
    const std::function<void(QTreeWidgetItem *)> unfold = [&](QTreeWidgetItem *item) {
        if (expanded.contains(nodeOf(item))) {
            item->setExpanded(true);
        }
        for (int i = 0; i < item->childCount(); ++i) {
            unfold(item->child(i));
        }
    };
    for (QTreeWidgetItem *item : std::as_const(ordered)) {
        unfold(item);
    }
}

void TIntegrationPage::ConfigTreeViewChanging(QTreeWidgetItem *left) {
    ConfigNode *node = nodeOf(left);
    if (node && node->data()) {
        m_panels->commitRecord(*node->data());
        node->data()->ObjectAttributes = AttribsTreeList->commit();
        node->data()->LinkAttributes = LinkAttribsTreeList->commit();
    }
}

void TIntegrationPage::ConfigTreeViewChange(QTreeWidgetItem *shown) {
    m_panels->showEmpty();
    AttribsTreeList->clear();
    LinkAttribsTreeList->clear();
    AttribsPanel->setEnabled(false);
    const ConfigNode *node = nodeOf(shown);
    if (node && node->data() && m_proc) {
        const TConfigNodeData &record = *node->data();
        AttribsPanel->setEnabled(true);
        m_panels->showRecord(record, *m_proc);
        AttribsTreeList->setPickList(m_proc->GelvorAttributeNames);
        LinkAttribsTreeList->setPickList(m_proc->GelvorAttributeNames);
        if (record.Kind == Per) {  // a step maps onto the attributes of its own class
            QStringList classAttributes;
            GetClassAttributesForClass(*m_proc, record.PerGelvorClass, classAttributes);
            AttribsTreeList->setPickList(classAttributes);
        }
        AttribsTreeList->fill(record.ObjectAttributes);
        LinkAttribsTreeList->fill(record.LinkAttributes);
    }
    updateCommands(node);
}

void TIntegrationPage::updateCommands(const ConfigNode *shown) {
    const bool treeEmpty = m_settings.tree().isEmpty();
    for (QAction *action : m_addActions) {
        const auto kind = TConfigNodeKind(action->property("kind").toInt());
        bool enabled = false;
        if (shown && shown->data()) {
            enabled = addAllowed(kind, shown->data()->Kind);
        } else if (!shown) {
            enabled = kind == TechProc;  // with nothing selected only a process can be added
        }
        action->setEnabled(enabled || (treeEmpty && kind == TechProc));
    }
    m_addAttribute->setEnabled(!treeEmpty);
    m_addLinkAttribute->setEnabled(!treeEmpty);
    const bool object = shown && shown->data();
    m_copy->setEnabled(object);
    m_delete->setEnabled(object);
    bool paste = false;
    if (m_copyBuffer && m_copyBuffer->data() && shown) {
        const qint32 buffered = m_copyBuffer->data()->Kind;
        if (object) {
            paste = buffered == shown->data()->Kind;
        } else if (const ConfigKindInfo *info = configKindInfo(buffered);
                   info && buffered != TechProc) {
            paste = shown->caption() == QString::fromUtf8(info->group);
        }
    }
    m_paste->setEnabled(paste);
}

void TIntegrationPage::Config_ComboPropertiesChange(const QString &type) {
    ConfigNode *node = selectedNode();
    if (!node || !node->data() || node->caption() == type) {
        return;
    }
    // Keep what the panel shows, then rename and re-sort; the panel stays as it is, link
    // lists included, until the node is shown again.
    m_panels->commitRecord(*node->data());
    node->data()->TypeName = type;
    node->setCaption(type);
    refreshLevel(*node->parent());
    const QSignalBlocker blocker(ConfigTreeView);
    ConfigTreeView->setCurrentItem(itemOf(node));
    Q_EMIT settingsChanged();
}

void TIntegrationPage::addProcess() {
    if (!m_proc) {
        return;
    }
    ConfigTreeViewChanging(ConfigTreeView->currentItem());
    ConfigNode *process = AddProcess(m_settings.tree());
    refreshLevel(m_settings.tree().root());
    selectNode(process);
    Q_EMIT settingsChanged();
}

void TIntegrationPage::addObject(TConfigNodeKind kind) {
    if (!m_proc) {
        return;
    }
    ConfigTreeViewChanging(ConfigTreeView->currentItem());
    ConfigNode *node = AddObject(selectedNode(), kind);
    if (!node) {
        return;
    }
    refreshLevel(*node->parent());
    selectNode(node);
    Q_EMIT settingsChanged();
}

void TIntegrationPage::copySelected() {
    const ConfigNode *node = selectedNode();
    if (node && node->data()) {
        m_copyBuffer = node;
        m_paste->setEnabled(true);
    }
}

void TIntegrationPage::pasteBuffered() {
    if (!m_proc) {
        return;
    }
    ConfigTreeViewChanging(ConfigTreeView->currentItem());
    ConfigNode *copy = PasteNode(m_settings.tree(), m_copyBuffer, selectedNode());
    if (!copy) {
        return;
    }
    refreshLevel(*copy->parent());
    selectNode(copy);
    Q_EMIT settingsChanged();
}

void TIntegrationPage::deleteSelected() {
    ConfigNode *node = selectedNode();
    if (!node || !m_proc) {
        return;
    }
    const MessageButton answer = MessageService::current().message(
        {.icon = MessageIcon::Question,
         .caption = QStringLiteral("Предупреждение"),
         .text = QStringLiteral("Вы действительно хотите удалить \"") + node->caption() +
                 QStringLiteral("\"?"),
         .buttons = MessageButton::Yes | MessageButton::No,
         .defaultButton = MessageButton::No,
         .owner = window()});
    if (answer == MessageButton::No) {
        return;
    }
    const ConfigNode *next = nodeToSelectAfterDeleting(*node);
    const ConfigNode *parent = node->parent();
    {
        // The selection leaves the node without committing it: it is about to go.
        const QSignalBlocker blocker(ConfigTreeView);
        ConfigTreeView->setCurrentItem(nullptr);
    }
    DeleteNode(*node);
    m_copyBuffer = nullptr;
    refreshLevel(*parent);
    if (!next && !m_settings.tree().isEmpty()) {
        next = m_settings.tree().root().child(0);
    }
    if (next) {
        selectNode(next);
    } else {
        ConfigTreeViewChange(nullptr);  // the empty panel and empty grids
    }
    Q_EMIT settingsChanged();
}

bool TIntegrationPage::addAttribute(TAttributeGrid *grid, const QStringList &names,
                                    const QString &prompt) {
    const QStringList candidates = AttributeMappings::candidates(names, grid->mappedAttributes());
    if (candidates.isEmpty()) {
        MessageService::current().message(
            {.icon = MessageIcon::Information,
             .caption = QStringLiteral("Добавление атрибута"),
             .text = QStringLiteral("Больше нет доступных атрибутов."),
             .buttons = MessageButton::Ok,
             .owner = window()});
        return false;
    }
    if (AddAttribForm->ExecuteDialog(prompt, candidates, grid->pickList()) != QDialog::Accepted) {
        return false;
    }
    grid->addRow(AddAttribForm->attribute().trimmed(), AddAttribForm->gelvorAttribute().trimmed());
    Q_EMIT settingsChanged();
    return true;
}

void TIntegrationPage::addObjectAttribute() {
    const ConfigNode *node = selectedNode();
    if (!node || !node->data() || !m_proc) {
        return;
    }
    const int type = GetTypeIndexFromTypesList(*m_proc, node->data()->TypeName);
    addAttribute(AttribsTreeList,
                 type < 0 ? QStringList() : m_proc->OrvantTypes[type].AttributeNames,
                 QStringLiteral("Новый атрибут объекта ОРВАНТ:"));
}

void TIntegrationPage::addLinkAttribute() {
    const ConfigNode *node = selectedNode();
    if (!node || !node->data() || !m_proc) {
        return;
    }
    QStringList names;
    for (const TOrvantAttrElement &attribute : std::as_const(m_proc->OrvantAttributes)) {
        names.append(attribute.Name);
    }
    addAttribute(LinkAttribsTreeList, names, QStringLiteral("Новый атрибут связи ОРВАНТ:"));
}

void TIntegrationPage::deleteAttribute(TAttributeGrid *grid) {
    if (grid->deleteSelected()) {
        Q_EMIT settingsChanged();
    }
}

void TIntegrationPage::showHelp() {
    MessageService::current().message(
        {.icon = MessageIcon::Information,
         .caption = QStringLiteral("Список зарезервированных атрибутов"),
         .text = kHelpText,
         .buttons = MessageButton::Ok,
         .owner = window()});
}
