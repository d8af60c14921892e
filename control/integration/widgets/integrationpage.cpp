/*
 * Builds and runs the integration settings page: a toolbar of Add, Copy, Paste, Delete and Help
 * commands, a tree view of the settings' configuration nodes, and on the right the kind-specific
 * property panels above two attribute grids for object and link attributes. EditorPage drives node
 * changes through the overrides here: commitNode writes the panels and grids back into the record
 * of the node left, and showNode fills them from the node now shown. The copy, paste and delete
 * hooks hand the tree rules to the configuration edit functions on the settings' tree.
 * updateCommands recomputes the command states whenever a node is shown, a load finishes or nodes
 * are released. User edits from panels, grids and commands end in edited().
 */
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

// One Add command: its caption, the node kind it adds and the short mark drawn on its icon.
struct AddCommand {
    const char *caption;
    ConfigNodeKind kind;
    const char *mark;  // the letters of its button
};
// Sets the order of the Add buttons and of m_addActions; only the TechProc entry runs
// AddTP_ConfigButtonClick, and the other eight go through addObject with their kind.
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
    // Filled transparent first, so only the drawn box, the letters and the plus show on the
    // toolbar.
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
    // The letters are centred in the rounded box, which starts 5 pixels down; this leaves the
    // top-right corner free for the plus.
    painter.drawText(QRect(1, 6, 22, 16), Qt::AlignCenter, QString::fromUtf8(mark));
    painter.setPen(QPen(QColor(30, 130, 40), 2));
    // The plus is centred at (19, 4) with arms 3 pixels long, drawn in green over the box's
    // corner.
    painter.drawLine(QPointF(19, 1), QPointF(19, 7));
    painter.drawLine(QPointF(16, 4), QPointF(22, 4));
    return QIcon(pixmap);
}

// The message text of the Help command: the reserved attribute names, each followed by tab-aligned
// text.
const QString kHelpText = QStringLiteral(
    "Зарезервированные имена атрибутов (свойства объектов и связей ОРВАНТ):\r\n\n"
    "%PRODUCT%\t\t- Ключевой атрибут объекта ОРВАНТ\r\n"
    "%TYPE%\t\t\t- Название типа объекта ОРВАНТ\r\n"
    "%VERSION%\t\t- Номер версии объекта ОРВАНТ\r\n"
    "%MinQuantity%\t\t- Нижняя граница количества (свойство количественных связей)\r\n"
    "%MaxQuantity%\t\t- Верхняя граница количества (свойство количественных связей)\r\n"
    "PRODUCT\t\t- Location внешнего справочника");

// EditorPage's settings for this page: it uses the base page's delete question and
// CopyAfterDelete::Forgotten.
const EditorPage::Protocol kProtocol{.deleteQuestion = EditorPage::kDeleteNodeQuestion,
                                     .copyAfterDelete = EditorPage::CopyAfterDelete::Forgotten};

}  // namespace

// The page is a horizontal splitter with the tree on the left and, on the right, a vertical
// splitter with the panels above the grids; the toolbar sits above both. The view is created on
// the settings tree's root, so it shows the same nodes the settings load and save. updateCommands
// comes last because it reads the actions made by both createToolBar and createAttributeGrids.
IntegrationPage::IntegrationPage(IntegrationSettings &settings, TAddAttribForm &addAttribForm,
                                 QWidget *parent)
    : EditorPage(kProtocol, parent), m_settings(settings), m_addAttribForm(addAttribForm) {
    setObjectName(QStringLiteral("IntegrationPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *splitter = new QSplitter(this);
    splitter->setHandleWidth(6);
    ConfigTreeView = createView("ConfigTreeView", m_settings.tree().root(), splitter);
    ConfigTreeView->setHeaderHidden(true);
    // createToolBar sets ConfigToolBar, which the next line uses; inserting at index 0 keeps the
    // toolbar above the splitter that is added later.
    createToolBar();
    layout->insertWidget(0, ConfigToolBar);

    auto *right = new QSplitter(Qt::Vertical, splitter);
    right->setObjectName(QStringLiteral("BottomSplitter"));
    right->setHandleWidth(6);
    m_panels = new ConfigPanels(right);
    m_panels->setObjectName(QStringLiteral("ScrollBoxPanel"));
    // The grids become the second child of `right`, below the panels.
    createAttributeGrids(right);
    // Only the panel area takes extra height when the page grows; the grids keep theirs.
    right->setStretchFactor(0, 1);
    right->setSizes({441, 200});
    // The panel area never grows taller than the page less 150 pixels for the grids.
    connect(right, &QSplitter::splitterMoved, this, [this, right] {
        // Example: with a page height of 600 the limit is 450, so a drag to {500, 100} becomes
        // {450, 150} and the total is kept. std::max keeps the limit at 0 on pages shorter than
        // 150.
        const QList<int> sizes = right->sizes();
        const int limit = std::max(0, height() - 150);
        if (sizes.size() == 2 && sizes[0] > limit) {
            right->setSizes({limit, sizes[0] + sizes[1] - limit});
        }
    });
    // Only the right side takes extra width when the page widens.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({300, 700});  // the tree starts 300 pixels wide
    layout->addWidget(splitter, 1);

    // Choosing a type renames and re-sorts the selected node, which is more than marking an edit.
    connect(m_panels, &ConfigPanels::typeChosen, this,
            &IntegrationPage::Config_ComboPropertiesChange);
    connect(m_panels, &ConfigPanels::edited, this, &IntegrationPage::edited);
    updateCommands(nullptr);
}

IntegrationPage::~IntegrationPage() = default;

// The two grids share one splitter, AttribsPanel, so ConfigTreeViewChange can enable or disable
// both with one call. The GridMenu table lets one loop wire both grids. Each grid's Add and Delete
// actions are stored through the pointers in the table into the page's fields, which
// updateCommands reads later.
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
         &m_addAttribute, &m_deleteAttribute, &IntegrationPage::Add_AttributeButtonClick},
        {"LinkAttribsPopupMenu", LinkAttribsTreeList, "Добавить атрибут связи",
         "Удалить атрибут связи", &m_addLinkAttribute, &m_deleteLinkAttribute,
         &IntegrationPage::Add_LinkAttributeButtonClick},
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
        // Delete starts disabled and then follows whether the grid has selected items.
        deleteAction->setEnabled(false);
        connect(grid, &QTableWidget::itemSelectionChanged, this, [grid, deleteAction] {
            deleteAction->setEnabled(!grid->selectedItems().isEmpty());
        });
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid, popup, addAction, deleteAction](const QPoint &at) {
                    // On right-click, Add needs a current index in the tree and Delete needs a
                    // current item in the grid, which may differ from the selection. The menu then
                    // opens at the click point, mapped from the grid's viewport to the screen.
                    addAction->setEnabled(ConfigTreeView->currentIndex().isValid());
                    deleteAction->setEnabled(grid->currentItem() != nullptr);
                    popup->popup(grid->viewport()->mapToGlobal(at));
                });
    }
}

void IntegrationPage::createToolBar() {
    createCommandBars("ConfigToolBar", "ConfigPopupMenu");
    ConfigToolBar = toolBar();
    using P = PageCommands;
    // Only TechProc gets its own object name. Each action keeps its kind in the "kind" property,
    // so updateCommands can ask addAllowed about each action separately.
    for (const AddCommand &command : kAddCommands) {
        QAction *action = commands().add(
            {command.kind == TechProc ? "AddTP_ConfigButton" : "AddObject_ConfigButton",
             command.caption, CommandIcon::None, P::Both, [this, kind = command.kind] {
                 kind == TechProc ? AddTP_ConfigButtonClick() : addObject(kind);
             }});
        action->setProperty("kind", int(command.kind));
        action->setIcon(addIcon(command.mark));
        m_addActions.push_back(action);
    }
    // After the Add commands come Copy, Paste and Delete with their standard shortcuts, then Help
    // on the toolbar only.
    commands().addSeparator();
    m_copy = commands().add({"Copy_ConfigButton", "Копировать", CommandIcon::Copy, P::Both,
                             [this] { Copy_ConfigButtonClick(); }, QKeySequence::Copy});
    m_paste = commands().add({"Paste_ConfigButton", "Вставить", CommandIcon::Paste, P::Both,
                              [this] { Paste_ConfigButtonClick(); }, QKeySequence::Paste});
    // Paste is passed to EditorPage as the page's paste command.
    setPasteCommand({m_paste, nullptr});
    m_delete = commands().add({"Delete_ConfigButton", "Удалить", CommandIcon::Delete, P::Both,
                               [this] { Delete_ConfigButtonClick(); }, QKeySequence::Delete});
    commands().addSeparator(P::Toolbar);
    QAction *help =
        commands().add({"Help_ConfigButton", "Подсказка", CommandIcon::Help, P::Toolbar,
                        [this] { Help_ConfigButtonClick(); }, QKeySequence::HelpContents});
    // On the toolbar, Help shows only its icon; its caption moves to the tooltip.
    help->setText(QString());
    help->setToolTip(QStringLiteral("Подсказка"));
}

ConfigNode *IntegrationPage::nodeOf(const QModelIndex &index) const {
    return static_cast<ConfigNode *>(nodeAt(index));
}

ConfigNode *IntegrationPage::selectedNode() const {
    return static_cast<ConfigNode *>(currentNode());
}

QIcon IntegrationPage::nodeIcon(const TreeNode &treeNode) const {
    const auto &node = static_cast<const ConfigNode &>(treeNode);
    // Groups get the fixed image kGroupImage. Other nodes are looked up by caption, which holds
    // their type name, because Config_ComboPropertiesChange sets both together.
    return node.isGroup() ? typeIcons().picture(kGroupImage) : typeIcons().of(node.caption());
}

void IntegrationPage::afterLoad(TCommonProc &proc) {
    // The panels and grids are cleared and the commands recomputed for no shown node before the
    // early return, so a partial load shows nothing left over from earlier. The archive rows are
    // revealed as soon as the tree has nodes. The choice lists are refilled, and the root's first
    // child selected and shown, only when the load completed.
    beginLoad(proc);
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

void IntegrationPage::beforeRelease() {
    // Until the next load nothing is edited.
    releaseNodes();
    updateCommands(nullptr);
}

void IntegrationPage::commitNode(TreeNode *left) {
    ConfigTreeViewChanging(static_cast<ConfigNode *>(left));
}

void IntegrationPage::showNode(const TreeNode *shown) {
    ConfigTreeViewChange(static_cast<const ConfigNode *>(shown));
}

void IntegrationPage::ConfigTreeViewChanging(ConfigNode *left) {
    // Nodes without a record are skipped. The panels write only the fields the user changed, and
    // each grid's commit() replaces its attribute list in the record as a whole.
    if (left && left->data()) {
        m_panels->commitRecord(*left->data());
        left->data()->ObjectAttributes = AttribsTreeList->commit();
        left->data()->LinkAttributes = LinkAttribsTreeList->commit();
    }
}

// There is no record to show when there is no node, the node has no data, or no process is loaded;
// the page then clears the panels and grids and returns after updating the commands.
void IntegrationPage::ConfigTreeViewChange(const ConfigNode *node) {
    // Each control is set once: switching panels or enabling a whole area costs more than
    // everything else a node's display does.
    const TConfigNodeData *record = node && proc() ? node->data() : nullptr;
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
    m_panels->showRecord(*record, *proc());
    QStringList classAttributes;
    if (record->Kind == Per) {  // a step maps onto the attributes of its own class
        GetClassAttributesForClass(*proc(), record->text(ConfigField::PerGelvorClass),
                                   classAttributes);
    }
    // For a Per node, the object grid offers the attributes of the class named in its
    // PerGelvorClass field; for every other kind it offers all of the process's
    // GelvorAttributeNames. The link grid always offers all of them.
    AttribsTreeList->setPickList(record->Kind == Per ? classAttributes
                                                     : proc()->GelvorAttributeNames);
    LinkAttribsTreeList->setPickList(proc()->GelvorAttributeNames);
    AttribsTreeList->fill(record->ObjectAttributes);
    LinkAttribsTreeList->fill(record->LinkAttributes);
    updateCommands(node);
}

void IntegrationPage::updateCommands(const ConfigNode *shown) {
    // Each Add action asks addAllowed with its stored kind. Attribute Add needs only a non-empty
    // tree, Copy and Delete share copyAllowed, and Paste depends on both the copied node and the
    // shown one.
    for (QAction *action : m_addActions) {
        action->setEnabled(
            addAllowed(m_settings.tree(), shown, ConfigNodeKind(action->property("kind").toInt())));
    }
    const bool treeEmpty = m_settings.tree().isEmpty();
    m_addAttribute->setEnabled(!treeEmpty);
    m_addLinkAttribute->setEnabled(!treeEmpty);
    m_copy->setEnabled(copyAllowed(shown));
    m_delete->setEnabled(copyAllowed(shown));
    m_paste->setEnabled(pasteAllowed(copiedConfigNode(), shown));
}

void IntegrationPage::Config_ComboPropertiesChange(const QString &type) {
    ConfigNode *node = selectedNode();
    // Nothing happens with no selection, with no record, or when the chosen type already is the
    // caption.
    if (!node || !node->data() || node->caption() == type) {
        return;
    }
    // Keep what the panel shows, then rename and re-sort; the panel stays as it is, link
    // lists included, until the node is shown again. The view follows the node.
    m_panels->commitRecord(*node->data());
    // The commit comes before the rename so that other changes on the panel are kept. TypeName and
    // the caption stay equal, and the node moves to its sorted place among its siblings.
    node->data()->TypeName = type;
    node->setCaption(type);
    node->moveToSortedPlace();
    edited();
}

void IntegrationPage::AddTP_ConfigButtonClick() {
    // Needs a loaded process; the new process node is selected and shown.
    if (!proc()) {
        return;
    }
    selectNode(addProcess(m_settings.tree()));
    edited();
}

void IntegrationPage::addObject(ConfigNodeKind kind) {
    if (!proc()) {
        return;
    }
    ConfigTreeViewChanging(selectedNode());  // a DSE's materials are added to what it shows
    ConfigNode *node = addObjectNode(selectedNode(), kind);
    // When addObjectNode refuses the kind here, it returns null and nothing is marked edited.
    if (!node) {
        return;
    }
    moveSelection(node);  // committed just now
    edited();
}

void IntegrationPage::Copy_ConfigButtonClick() {
    copyShownNode();
}

void IntegrationPage::Paste_ConfigButtonClick() {
    pasteCopiedNode();
}

void IntegrationPage::Delete_ConfigButtonClick() {
    deleteShownNode();
}

bool IntegrationPage::mayCopy(const TreeNode *node) const {
    return copyAllowed(static_cast<const ConfigNode *>(node));
}

bool IntegrationPage::mayPaste(const TreeNode *) const {
    // Which node goes where is pasteConfigNode's; the page's command only needs a load.
    return proc();
}

TreeNode *IntegrationPage::pasteNode(const TreeNode &copied, TreeNode &selected) {
    return pasteConfigNode(m_settings.tree(), static_cast<const ConfigNode *>(&copied),
                           static_cast<ConfigNode *>(&selected));
}

bool IntegrationPage::mayDelete(const TreeNode &) const {
    return proc();
}

const TreeNode *IntegrationPage::removeNode(TreeNode &node) {
    return deleteConfigNode(m_settings.tree(), static_cast<ConfigNode &>(node));
}

// The candidates are built from `names` and the attributes already mapped in the grid. With none
// left, an information box is shown and false is returned. Otherwise the dialog offers the
// candidates and the grid's pick list, and only an accepted dialog adds a row of the two trimmed
// names, emits edited() and returns true.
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

void IntegrationPage::Add_AttributeButtonClick() {
    const ConfigNode *node = selectedNode();
    if (!node || !node->data() || !proc()) {
        return;
    }
    // The names come from the process type that matches the node's TypeName. An index below 0
    // (type not found) gives an empty list, so addAttribute reports that no attributes are left.
    const int type = GetTypeIndexFromTypesList(*proc(), node->data()->TypeName);
    addAttribute(AttribsTreeList,
                 type < 0 ? QStringList() : proc()->OrvantTypes[type].AttributeNames,
                 QStringLiteral("Новый атрибут объекта ОРВАНТ:"));
}

void IntegrationPage::Add_LinkAttributeButtonClick() {
    const ConfigNode *node = selectedNode();
    if (!node || !node->data() || !proc()) {
        return;
    }
    // Link attributes do not depend on the node's type: every attribute name of the process is
    // offered.
    QStringList names;
    for (const TOrvantAttrElement &attribute : std::as_const(proc()->OrvantAttributes)) {
        names.append(attribute.Name);
    }
    addAttribute(LinkAttribsTreeList, names, QStringLiteral("Новый атрибут связи ОРВАНТ:"));
}

void IntegrationPage::deleteAttribute(AttributeGrid *grid) {
    // edited() is emitted only when deleteSelected removed something.
    if (grid->deleteSelected()) {
        edited();
    }
}

void IntegrationPage::Help_ConfigButtonClick() {
    MessageService::current().message(
        {.icon = MessageIcon::Information,
         .caption = QStringLiteral("Список зарезервированных атрибутов"),
         .text = kHelpText,
         .buttons = MessageButton::Ok,
         .owner = window()});
}

// Gives the genitive noun of the node's kind for EditorPage's messages; a node without a record,
// or of UnresolvedKind, gives an empty string.
QString IntegrationPage::nodeNoun(const TreeNode &node) const {
    const TConfigNodeData *record = static_cast<const ConfigNode &>(node).data();
    switch (record ? record->Kind : UnresolvedKind) {
        case TechProc:
            return QStringLiteral("техпроцесса");
        case Mar:
            return QStringLiteral("маршрута");
        case ElMar:
            return QStringLiteral("элемента маршрута");
        case Zagot:
            return QStringLiteral("заготовки");
        case Oper:
            return QStringLiteral("операции");
        case Per:
            return QStringLiteral("перехода");
        case DSE:
            return QStringLiteral("ДСЕ");
        case Mater:
            return QStringLiteral("материала");
        case Center:
            return QStringLiteral("рабочего центра");
        case UnresolvedKind:
            break;
    }
    return {};
}
