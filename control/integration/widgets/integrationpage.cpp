#include "integrationpage.h"

#include "control/connect/classmodel.h"
#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/frame/attributemappings.h"
#include "control/frame/captions.h"
#include "control/frame/widgets/addattribform.h"
#include "control/frame/widgets/attributegrid.h"
#include "control/frame/widgets/nodetreemodel.h"
#include "control/frame/widgets/pagecommands.h"
#include "control/integration/configcaptions.h"
#include "control/integration/configedit.h"
#include "control/integration/widgets/configpanels.h"
#include "platform/messageservice.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <array>

namespace {

struct AddCommand {
    const char *caption;
    ConfigNodeKind kind;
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
bool addAllowed(ConfigNodeKind add, qint32 shown) {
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

IntegrationPage::IntegrationPage(IntegrationSettings &settings, TAddAttribForm &addAttribForm,
                                   QWidget *parent)
    : PageWidget(parent), m_settings(settings), m_addAttribForm(addAttribForm) {
    setObjectName(QStringLiteral("IntegrationPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *splitter = new QSplitter(this);
    splitter->setHandleWidth(6);
    ConfigTreeView = new QTreeView(splitter);
    ConfigTreeView->setObjectName(QStringLiteral("ConfigTreeView"));
    ConfigTreeView->setHeaderHidden(true);
    ConfigTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    ConfigTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ConfigTreeView->setUniformRowHeights(true);
    ConfigTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_model = new NodeTreeModel(this);
    m_model->setIconOf([this](const TreeNode &node) { return iconOf(node); });
    m_model->setRoot(&m_settings.tree().root());
    ConfigTreeView->setModel(m_model);
    createToolBar();
    layout->insertWidget(0, ConfigToolBar);

    auto *right = new QSplitter(Qt::Vertical, splitter);
    right->setObjectName(QStringLiteral("BottomSplitter"));
    right->setHandleWidth(6);
    m_panels = new ConfigPanels(right);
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

    connect(ConfigTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                if (!m_leavingUncommitted) {
                    ConfigTreeViewChanging(nodeOf(previous));
                }
                ConfigTreeViewChange(nodeOf(current));
            });
    connect(ConfigTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        ConfigPopupMenu->popup(ConfigTreeView->viewport()->mapToGlobal(at));
    });
    connect(m_panels, &ConfigPanels::typeChosen, this,
            &IntegrationPage::Config_ComboPropertiesChange);
    connect(m_panels, &ConfigPanels::edited, this, &IntegrationPage::edited);
    updateCommands(nullptr);
}

IntegrationPage::~IntegrationPage() = default;

void IntegrationPage::createAttributeGrids(QWidget *parent) {
    auto *grids = new QSplitter(parent);
    grids->setObjectName(QStringLiteral("AttribsPanel"));
    grids->setHandleWidth(6);
    AttribsPanel = grids;
    AttribsTreeList = new AttributeGrid(
        {QString::fromUtf8(kObjectAttributeCaption), QString::fromUtf8(kClassAttributeCaption)},
        grids);
    AttribsTreeList->setObjectName(QStringLiteral("AttribsTreeList"));
    LinkAttribsTreeList = new AttributeGrid(
        {QString::fromUtf8(kLinkAttributeCaption), QString::fromUtf8(kClassAttributeCaption)},
        grids);
    LinkAttribsTreeList->setObjectName(QStringLiteral("LinkAttribsTreeList"));
    grids->setSizes({290, 400});

    struct GridMenu {
        const char *name;
        AttributeGrid *grid;
        const char *add;
        const char *remove;
        QAction **addAction;
        QAction **deleteAction;
        void (IntegrationPage::*runAdd)();
    };
    const GridMenu menus[] = {
        {"AttribsPopupMenu", AttribsTreeList, "Добавить атрибут", "Удалить атрибут",
         &m_addAttribute, &m_deleteAttribute, &IntegrationPage::addObjectAttribute},
        {"LinkAttribsPopupMenu", LinkAttribsTreeList, "Добавить атрибут связи",
         "Удалить атрибут связи", &m_addLinkAttribute, &m_deleteLinkAttribute,
         &IntegrationPage::addLinkAttribute},
    };
    for (const GridMenu &menu : menus) {
        AttributeGrid *grid = menu.grid;
        connect(grid, &AttributeGrid::edited, this, &IntegrationPage::edited);
        auto *popup = new QMenu(grid);
        popup->setObjectName(QLatin1String(menu.name));
        QAction *addAction = popup->addAction(QString::fromUtf8(menu.add), this, menu.runAdd);
        QAction *deleteAction = popup->addAction(QString::fromUtf8(menu.remove), this,
                                                 [this, grid] { deleteAttribute(grid); });
        markEditing(this, addAction);
        markEditing(this, deleteAction);
        *menu.addAction = addAction;
        *menu.deleteAction = deleteAction;
        deleteAction->setEnabled(false);
        connect(grid, &QTableWidget::itemSelectionChanged, this, [grid, deleteAction] {
            deleteAction->setEnabled(!grid->selectedItems().isEmpty());
        });
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid, popup, addAction, deleteAction](const QPoint &at) {
                    addAction->setEnabled(ConfigTreeView->currentIndex().isValid());
                    deleteAction->setEnabled(grid->currentItem() != nullptr);
                    popup->popup(grid->viewport()->mapToGlobal(at));
                });
    }
}

void IntegrationPage::createToolBar() {
    ConfigToolBar = new QToolBar(this);
    ConfigToolBar->setObjectName(QStringLiteral("ConfigToolBar"));
    ConfigToolBar->setIconSize(QSize(24, 24));
    ConfigPopupMenu = new QMenu(this);
    ConfigPopupMenu->setObjectName(QStringLiteral("ConfigPopupMenu"));
    m_commands = std::make_unique<PageCommands>(this, ConfigToolBar, ConfigPopupMenu,
                                                ConfigTreeView);
    using P = PageCommands;
    for (const AddCommand &command : kAddCommands) {
        QAction *action = m_commands->add(
            {command.kind == TechProc ? "AddTP_ConfigButton" : "AddObject_ConfigButton",
             command.caption, CommandIcon::None, P::Both, [this, kind = command.kind] {
                 kind == TechProc ? addProcess() : addObject(kind);
             }});
        action->setProperty("kind", int(command.kind));
        action->setIcon(addIcon(command.mark));
        m_addActions.push_back(action);
    }
    m_commands->addSeparator();
    m_copy = m_commands->add({"Copy_ConfigButton", "Копировать", CommandIcon::Copy, P::Both,
                              [this] { copySelected(); }, QKeySequence::Copy});
    m_paste = m_commands->add({"Paste_ConfigButton", "Вставить", CommandIcon::Paste, P::Both,
                               [this] { pasteBuffered(); }, QKeySequence::Paste});
    m_delete = m_commands->add({"Delete_ConfigButton", "Удалить", CommandIcon::Delete, P::Both,
                                [this] { deleteSelected(); }, QKeySequence::Delete});
    m_commands->addSeparator(P::Toolbar);
    QAction *help = m_commands->add({"Help_ConfigButton", "Подсказка", CommandIcon::Help,
                                     P::Toolbar, [this] { showHelp(); },
                                     QKeySequence::HelpContents});
    help->setText(QString());
    help->setToolTip(QStringLiteral("Подсказка"));
}

ConfigNode *IntegrationPage::nodeOf(const QModelIndex &index) const {
    return static_cast<ConfigNode *>(m_model->nodeOf(index));
}

ConfigNode *IntegrationPage::selectedNode() const {
    return nodeOf(ConfigTreeView->currentIndex());
}

void IntegrationPage::selectNode(const ConfigNode *node) {
    ConfigTreeView->setCurrentIndex(m_model->indexOf(node));
}

QIcon IntegrationPage::iconOf(const TreeNode &treeNode) const {
    if (!m_proc) {
        return QIcon();
    }
    const auto &node = static_cast<const ConfigNode &>(treeNode);
    const bool group = node.isGroup();
    const QString key = group ? QString() : node.caption();
    if (const auto cached = m_typeIcons.constFind(key); cached != m_typeIcons.cend()) {
        return *cached;
    }
    const int index = group ? kGroupImage : GetTypeImageListIndexByName(*m_proc, key);
    const QIcon icon = index >= 0 && index < m_proc->OrvantTypesImageList.size()
                           ? QIcon(QPixmap::fromImage(m_proc->OrvantTypesImageList[index]))
                           : QIcon();
    m_typeIcons.insert(key, icon);
    return icon;
}

void IntegrationPage::afterLoad(TCommonProc &proc) {
    m_proc = &proc;
    m_copyBuffer = nullptr;
    m_typeIcons.clear();
    m_model->refreshIcons();
    m_panels->showEmpty();
    AttribsTreeList->fill({});
    LinkAttribsTreeList->fill({});
    if (!m_settings.tree().isEmpty()) {
        m_panels->showArchiveRows();
    }
    AttribsTreeList->setColours(proc.AttrColumnColor, proc.SystemAttrColor);
    LinkAttribsTreeList->setColours(proc.AttrColumnColor, proc.SystemAttrColor);
    updateCommands(nullptr);
    if (!m_settings.loadedCompletely()) {
        return;  // the choice lists stay as they were and nothing is selected
    }
    m_panels->fillChoices(proc);
    if (!m_settings.tree().isEmpty()) {
        selectNode(m_settings.tree().root().child(0));
    }
}

void IntegrationPage::commitEdits() {
    ConfigTreeViewChanging(selectedNode());
}

void IntegrationPage::beforeSave() {
    // What the panel shows belongs to the record before anything is written.
    commitEdits();
    if (!m_settings.tree().isEmpty()) {
        m_leavingUncommitted = true;  // committed just now
        selectNode(m_settings.tree().root().child(0));
        m_leavingUncommitted = false;
    }
}

void IntegrationPage::beforeRelease() {
    // Nothing shown may point into the records about to go; until the next load nothing is
    // edited.
    m_leavingUncommitted = true;
    ConfigTreeView->setCurrentIndex(QModelIndex());
    m_leavingUncommitted = false;
    m_copyBuffer = nullptr;
    m_proc = nullptr;
    updateCommands(nullptr);
}

void IntegrationPage::ConfigTreeViewChanging(ConfigNode *left) {
    if (left && left->data()) {
        m_panels->commitRecord(*left->data());
        left->data()->ObjectAttributes = AttribsTreeList->commit();
        left->data()->LinkAttributes = LinkAttribsTreeList->commit();
    }
}

void IntegrationPage::ConfigTreeViewChange(const ConfigNode *node) {
    // Each control is set once: switching panels or enabling a whole area costs more than
    // everything else a node's display does.
    const TConfigNodeData *record = node && m_proc ? node->data() : nullptr;
    if (AttribsPanel->isEnabled() != bool(record)) {
        AttribsPanel->setEnabled(record);
    }
    if (!record) {
        m_panels->showEmpty();
        AttribsTreeList->fill({});
        LinkAttribsTreeList->fill({});
        updateCommands(node);
        return;
    }
    m_panels->showRecord(*record, *m_proc);
    QStringList classAttributes;
    if (record->Kind == Per) {  // a step maps onto the attributes of its own class
        GetClassAttributesForClass(*m_proc, record->text(ConfigField::PerGelvorClass),
                                   classAttributes);
    }
    AttribsTreeList->setPickList(record->Kind == Per ? classAttributes
                                                     : m_proc->GelvorAttributeNames);
    LinkAttribsTreeList->setPickList(m_proc->GelvorAttributeNames);
    AttribsTreeList->fill(record->ObjectAttributes);
    LinkAttribsTreeList->fill(record->LinkAttributes);
    updateCommands(node);
}

void IntegrationPage::updateCommands(const ConfigNode *shown) {
    const bool treeEmpty = m_settings.tree().isEmpty();
    for (QAction *action : m_addActions) {
        const auto kind = ConfigNodeKind(action->property("kind").toInt());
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

void IntegrationPage::Config_ComboPropertiesChange(const QString &type) {
    ConfigNode *node = selectedNode();
    if (!node || !node->data() || node->caption() == type) {
        return;
    }
    // Keep what the panel shows, then rename and re-sort; the panel stays as it is, link
    // lists included, until the node is shown again. The view follows the node.
    m_panels->commitRecord(*node->data());
    node->data()->TypeName = type;
    node->setCaption(type);
    node->moveToSortedPlace();
    edited();
}

void IntegrationPage::addProcess() {
    if (!m_proc) {
        return;
    }
    selectNode(AddProcess(m_settings.tree()));
    edited();
}

void IntegrationPage::addObject(ConfigNodeKind kind) {
    if (!m_proc) {
        return;
    }
    ConfigTreeViewChanging(selectedNode());  // a DSE's materials are added to what it shows
    ConfigNode *node = AddObject(selectedNode(), kind);
    if (!node) {
        return;
    }
    m_leavingUncommitted = true;  // committed just now
    selectNode(node);
    m_leavingUncommitted = false;
    edited();
}

void IntegrationPage::copySelected() {
    const ConfigNode *node = selectedNode();
    if (node && node->data()) {
        m_copyBuffer = node;
        m_paste->setEnabled(true);
    }
}

void IntegrationPage::pasteBuffered() {
    if (!m_proc) {
        return;
    }
    // The copy takes the values shown, when the copied node is the one shown.
    ConfigTreeViewChanging(selectedNode());
    ConfigNode *copy = PasteNode(m_settings.tree(), m_copyBuffer, selectedNode());
    if (!copy) {
        return;
    }
    m_leavingUncommitted = true;
    selectNode(copy);
    m_leavingUncommitted = false;
    edited();
}

void IntegrationPage::deleteSelected() {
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
    // The selection leaves the node without committing it: it is about to go.
    m_leavingUncommitted = true;
    ConfigTreeView->setCurrentIndex(QModelIndex());
    DeleteNode(*node);
    m_copyBuffer = nullptr;
    if (!next && !m_settings.tree().isEmpty()) {
        next = m_settings.tree().root().child(0);
    }
    if (next) {
        selectNode(next);
    } else {
        ConfigTreeViewChange(nullptr);  // the empty panel and empty grids
    }
    m_leavingUncommitted = false;
    edited();
}

bool IntegrationPage::addAttribute(AttributeGrid *grid, const QStringList &names,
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
    if (m_addAttribForm.ExecuteDialog(prompt, candidates, grid->pickList()) != QDialog::Accepted) {
        return false;
    }
    grid->addRow(trimSpaces(m_addAttribForm.attribute()),
                 trimSpaces(m_addAttribForm.gelvorAttribute()));
    edited();
    return true;
}

void IntegrationPage::addObjectAttribute() {
    const ConfigNode *node = selectedNode();
    if (!node || !node->data() || !m_proc) {
        return;
    }
    const int type = GetTypeIndexFromTypesList(*m_proc, node->data()->TypeName);
    addAttribute(AttribsTreeList,
                 type < 0 ? QStringList() : m_proc->OrvantTypes[type].AttributeNames,
                 QStringLiteral("Новый атрибут объекта ОРВАНТ:"));
}

void IntegrationPage::addLinkAttribute() {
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

void IntegrationPage::deleteAttribute(AttributeGrid *grid) {
    if (grid->deleteSelected()) {
        edited();
    }
}

void IntegrationPage::showHelp() {
    MessageService::current().message(
        {.icon = MessageIcon::Information,
         .caption = QStringLiteral("Список зарезервированных атрибутов"),
         .text = kHelpText,
         .buttons = MessageButton::Ok,
         .owner = window()});
}
