#include "filterpage.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/filters/filtercaptions.h"
#include "control/filters/filteredit.h"
#include "control/frame/captions.h"
#include "control/frame/widgets/addfiltertypeform.h"
#include "control/frame/widgets/nodetreemodel.h"
#include "control/frame/widgets/pagecommands.h"
#include "platform/messageservice.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int kFilterImage = 0;
constexpr int kLinkImage = 1;
constexpr int kMaxFilterName = 100;
// The stored name behind a group entry (the entry of a group the reference system does not
// list shows more than the name).
constexpr int kGroupNameRole = Qt::UserRole;

const QColor kUnknownGroup(150, 60, 60);
// A filter's name is edited in place.
constexpr QAbstractItemView::EditTriggers kRenameTriggers = QAbstractItemView::DoubleClicked |
                                                            QAbstractItemView::EditKeyPressed |
                                                            QAbstractItemView::SelectedClicked;

bool isBelow(const FilterNode *node, const FilterNode &ancestor) {
    for (; node; node = node->parent()) {
        if (node == &ancestor) {
            return true;
        }
    }
    return false;
}

}  // namespace

FilterPage::FilterPage(FilterSettings &settings, TAddFilterTypeForm &addTypeForm, QWidget *parent)
    : PageWidget(parent), m_settings(settings), m_addTypeForm(addTypeForm) {
    setObjectName(QStringLiteral("FilterPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *splitter = new QSplitter(this);
    splitter->setHandleWidth(6);
    FilterTreeView = new QTreeView(splitter);
    FilterTreeView->setObjectName(QStringLiteral("FilterTreeView"));
    FilterTreeView->setHeaderHidden(true);
    FilterTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    FilterTreeView->setEditTriggers(kRenameTriggers);
    FilterTreeView->setUniformRowHeights(true);
    FilterTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_model = new NodeTreeModel(this);
    m_model->setIconOf([this](const TreeNode &node) { return iconOf(node); });
    m_model->setRename(
        [](const TreeNode &node) {
            const auto *record = static_cast<const FilterNode &>(node).data();
            return record && record->Kind == FilterKind;
        },
        [this](TreeNode &node, const QString &text) { renamed(node, text); });
    m_model->setRoot(&m_settings.tree().root());
    FilterTreeView->setModel(m_model);

    auto *groups = new QGroupBox(QString::fromUtf8(kFilterGroupsCaption), splitter);
    groups->setObjectName(QStringLiteral("FilterGroupsBox"));
    m_groups = groups;
    auto *groupsLayout = new QVBoxLayout(groups);
    groupsLayout->setContentsMargins(4, 4, 4, 4);
    FilterAllCheckBox = new QCheckBox(QString::fromUtf8(kAllGroupsCaption), groups);
    FilterAllCheckBox->setObjectName(QStringLiteral("FilterAllCheckBox"));
    FiltersCheckListBox = new QListWidget(groups);
    FiltersCheckListBox->setObjectName(QStringLiteral("FiltersCheckListBox"));
    groupsLayout->addWidget(FilterAllCheckBox);
    groupsLayout->addWidget(FiltersCheckListBox, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({400, 600});  // the tree starts 400 pixels wide

    createCommands();
    layout->addWidget(FilterToolBar);
    layout->addWidget(splitter, 1);

    connect(FilterTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                if (!m_leavingUncommitted) {
                    FilterTreeViewChanging(nodeOf(previous));
                }
                FilterTreeViewChange(nodeOf(current));
            });
    connect(FilterTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        FilterPopupMenu->popup(FilterTreeView->viewport()->mapToGlobal(at));
    });
    connect(FilterAllCheckBox, &QCheckBox::clicked, this, &FilterPage::FilterAllCheckBoxClick);
    connect(FiltersCheckListBox, &QListWidget::itemChanged, this, [this] {
        m_groupsChanged = true;
        edited();
    });
    showNoSelection();
}

FilterPage::~FilterPage() = default;

void FilterPage::setEditable(bool editable) {
    PageWidget::setEditable(editable);
    // The group choice and the filter names edited in place.
    m_groups->setEnabled(editable);
    FilterTreeView->setEditTriggers(editable ? kRenameTriggers
                                             : QAbstractItemView::NoEditTriggers);
}

void FilterPage::createCommands() {
    FilterToolBar = new QToolBar(this);
    FilterToolBar->setObjectName(QStringLiteral("FilterToolBar"));
    FilterToolBar->setIconSize(QSize(24, 24));
    FilterPopupMenu = new QMenu(this);
    FilterPopupMenu->setObjectName(QStringLiteral("FilterPopupMenu"));
    m_commands =
        std::make_unique<PageCommands>(this, FilterToolBar, FilterPopupMenu, FilterTreeView);
    using P = PageCommands;
    struct Row {
        const char *button;  // null: a separator
        const char *menuItem;
        const char *caption;
        CommandIcon icon;
        void (FilterPage::*run)();
        Command *command;
        QKeySequence key;
    };
    const Row rows[] = {
        {"AddFilter_FilterButton", nullptr, "Добавить фильтр", CommandIcon::Add,
         &FilterPage::AddFilter_FilterButtonClick, &m_addFilter, {}},
        {"AddType_FilterButton", "AddType_FilterButtonMenu", "Добавить тип объектов",
         CommandIcon::AddType, &FilterPage::AddType_FilterButtonClick, &m_addType, {}},
        {"AddSubType_FilterButton", "AddSubType_FilterButtonMenu",
         "Добавить подчиненный тип объектов", CommandIcon::AddSubType,
         &FilterPage::AddSubType_FilterButtonClick, &m_addSubType, {}},
        {nullptr, nullptr, nullptr, CommandIcon::None, nullptr, nullptr, {}},
        {"Copy_FilterButton", "Copy_FilterButtonMenu", "Копировать", CommandIcon::Copy,
         &FilterPage::Copy_FilterButtonClick, &m_copy, QKeySequence::Copy},
        {"Paste_FilterButton", "Paste_FilterButtonMenu", "Вставить", CommandIcon::Paste,
         &FilterPage::Paste_FilterButtonClick, &m_paste, QKeySequence::Paste},
        {"Del_FilterButton", "Del_FilterButtonMenu", "Удалить", CommandIcon::Delete,
         &FilterPage::Del_FilterButtonClick, &m_delete, QKeySequence::Delete},
        {nullptr, nullptr, nullptr, CommandIcon::None, nullptr, nullptr, {}},
        {"MoveUp_FilterButton", nullptr, "Порядок выше", CommandIcon::MoveUp,
         &FilterPage::MoveUp_FilterButtonClick, &m_moveUp, {}},
        {"MoveDown_FilterButton", nullptr, "Порядок ниже", CommandIcon::MoveDown,
         &FilterPage::MoveDown_FilterButtonClick, &m_moveDown, {}},
        {nullptr, nullptr, nullptr, CommandIcon::None, nullptr, nullptr, {}},
        {"ExpandAll_FilterButton", "ExpandAll_FilterButtonMenu", "Развернуть все",
         CommandIcon::ExpandAll, &FilterPage::ExpandAll_FilterButtonClick, nullptr, {}},
        {"CollapseAll_FilterButton", "CollapseAll_FilterButtonMenu", "Свернуть все",
         CommandIcon::CollapseAll, &FilterPage::CollapseAll_FilterButtonClick, nullptr, {}},
    };
    // The menu has no "Добавить фильтр" and no moves; its separators are those of the toolbar
    // that fall between its items.
    for (const Row &row : rows) {
        if (!row.button) {
            m_commands->addSeparator(P::Toolbar);
            if (FilterPopupMenu->actions().size() > 0 &&
                !FilterPopupMenu->actions().last()->isSeparator()) {
                m_commands->addSeparator(P::Menu);
            }
            continue;
        }
        const Command command = m_commands->addPair(
            {row.button, row.caption, row.icon, P::Toolbar,
             [this, handler = row.run] { (this->*handler)(); }, row.key},
            row.menuItem);
        if (row.command) {
            *row.command = command;
        }
    }
}

FilterNode *FilterPage::nodeOf(const QModelIndex &index) const {
    return static_cast<FilterNode *>(m_model->nodeOf(index));
}

FilterNode *FilterPage::selectedNode() const {
    return nodeOf(FilterTreeView->currentIndex());
}

void FilterPage::selectNode(const FilterNode *node) {
    FilterTreeView->setCurrentIndex(m_model->indexOf(node));
}

void FilterPage::moveSelection(const FilterNode *node) {
    m_leavingUncommitted = true;
    selectNode(node);
    m_leavingUncommitted = false;
}

QIcon FilterPage::iconOf(const TreeNode &treeNode) const {
    const TFilterNodeData *record = static_cast<const FilterNode &>(treeNode).data();
    if (!m_proc || !record) {
        return QIcon();
    }
    const bool typeNode = record->Kind == ParentTypeKind || record->Kind == ChildTypeKind;
    const QString key = typeNode ? record->Name : QString::number(record->Kind);
    if (const auto cached = m_typeIcons.constFind(key); cached != m_typeIcons.cend()) {
        return *cached;
    }
    const int index = typeNode                   ? GetTypeImageListIndexByName(*m_proc, key)
                      : record->Kind == FilterKind ? kFilterImage
                                                 : kLinkImage;
    const QIcon icon = index >= 0 && index < m_proc->OrvantTypesImageList.size()
                           ? QIcon(QPixmap::fromImage(m_proc->OrvantTypesImageList[index]))
                           : QIcon();
    m_typeIcons.insert(key, icon);
    return icon;
}

void FilterPage::afterLoad(TCommonProc &proc) {
    m_proc = &proc;
    m_copyBuffer = nullptr;
    m_typeIcons.clear();
    m_model->refreshIcons();
    clearGroups();
    {
        const QSignalBlocker blocker(FiltersCheckListBox);
        FiltersCheckListBox->clear();
        QStringList names = m_settings.userGroups();
        sortCaptions(names);
        for (const QString &name : std::as_const(names)) {
            auto *item = new QListWidgetItem(name, FiltersCheckListBox);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setData(kGroupNameRole, name);
            item->setCheckState(Qt::Unchecked);
        }
    }
    showNoSelection();
    if (!m_settings.tree().isEmpty()) {
        selectNode(m_settings.tree().root().child(0));
    }
}

void FilterPage::commitEdits() {
    FilterTreeViewChanging(selectedNode());
}

void FilterPage::beforeSave() {
    // The group choice shown belongs to its filter before anything is written.
    commitEdits();
    if (!m_settings.tree().isEmpty()) {
        moveSelection(m_settings.tree().root().child(0));
    }
}

void FilterPage::beforeRelease() {
    moveSelection(nullptr);
    m_copyBuffer = nullptr;
    m_proc = nullptr;
    showNoSelection();
}

void FilterPage::renamed(TreeNode &treeNode, const QString &text) {
    auto &node = static_cast<FilterNode &>(treeNode);
    if (!node.data() || node.data()->Kind != FilterKind) {
        return;  // only filters are renamed; anything else keeps its text
    }
    const QString name = text.left(kMaxFilterName);
    if (name == node.caption()) {
        return;
    }
    // Other programs pick filters by name: a blank or a second equal name would leave them one
    // they cannot tell apart, so the filter keeps its name.
    if (isBlankName(name) || FilterNameTaken(m_settings.tree(), name, &node)) {
        refuseName(isBlankName(name)
                       ? QStringLiteral("Необходимо указать наименование фильтра!")
                       : QStringLiteral("Фильтр с указанным наименованием уже существует!"));
        return;
    }
    node.data()->Name = name;
    node.setCaption(name);
    edited();
}

void FilterPage::refuseName(const QString &text) {
    MessageService::current().message({.icon = MessageIcon::Warning,
                                       .caption = QStringLiteral("Ошибка"),
                                       .text = text,
                                       .buttons = MessageButton::Ok,
                                       .owner = window()});
}

void FilterPage::clearGroups() {
    const QSignalBlocker listBlocker(FiltersCheckListBox);
    const QSignalBlocker boxBlocker(FilterAllCheckBox);
    // Entries of groups the reference system does not list belong to the filter shown.
    for (int i = FiltersCheckListBox->count() - 1; i >= 0; --i) {
        QListWidgetItem *item = FiltersCheckListBox->item(i);
        if (item->text() != item->data(kGroupNameRole).toString()) {
            delete FiltersCheckListBox->takeItem(i);
        } else {
            item->setCheckState(Qt::Unchecked);
        }
    }
    FiltersCheckListBox->setEnabled(false);
    FilterAllCheckBox->setChecked(false);
    FilterAllCheckBox->setEnabled(false);
    m_groupsChanged = false;
}

void FilterPage::showGroups(const TFilterNodeData &filter) {
    const QSignalBlocker listBlocker(FiltersCheckListBox);
    const QSignalBlocker boxBlocker(FilterAllCheckBox);
    FilterAllCheckBox->setEnabled(true);
    if (filter.AllGroups) {
        FilterAllCheckBox->setChecked(true);
        return;
    }
    // A choice left empty is shown empty: as all groups it would widen once stored.
    FiltersCheckListBox->setEnabled(true);
    for (const QString &group : filter.Groups) {
        bool listed = false;
        for (int i = 0; i < FiltersCheckListBox->count(); ++i) {
            QListWidgetItem *item = FiltersCheckListBox->item(i);
            if (item->data(kGroupNameRole).toString().compare(group, Qt::CaseInsensitive) == 0) {
                item->setCheckState(Qt::Checked);
                listed = true;
            }
        }
        if (!listed) {
            // Kept as stored, so that the filter's restriction never widens by itself.
            auto *item = new QListWidgetItem(
                group + QStringLiteral(" (нет в списке групп пользователей)"), FiltersCheckListBox);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setData(kGroupNameRole, group);
            item->setForeground(kUnknownGroup);
            item->setCheckState(Qt::Checked);
        }
    }
}

void FilterPage::showNoSelection() {
    m_addFilter.setEnabled(true);
    m_addType.setEnabled(false);
    m_addType.menuItem->setEnabled(true);
    for (const Command *command : {&m_addSubType, &m_copy, &m_delete, &m_moveUp, &m_moveDown}) {
        command->setEnabled(false);
    }
    m_paste.setEnabled(m_copyBuffer != nullptr);
}

bool FilterPage::pasteAllowed(const FilterNode *selected) const {
    if (!m_copyBuffer || !selected || !selected->data() || !m_copyBuffer->data()) {
        return false;
    }
    const qint32 buffered = m_copyBuffer->data()->Kind;
    const qint32 shown = selected->data()->Kind;
    return (shown == FilterKind && (buffered == FilterKind || buffered == ParentTypeKind)) ||
           (shown == ParentTypeKind && buffered == ParentTypeKind);
}

void FilterPage::FilterTreeViewChange(const FilterNode *shown) {
    clearGroups();
    if (!shown || !shown->data()) {
        showNoSelection();
        return;
    }
    for (const Command *command : {&m_moveUp, &m_moveDown, &m_delete}) {
        command->setEnabled(true);
    }
    const TFilterNodeData &record = *shown->data();
    const bool filter = record.Kind == FilterKind;
    const bool parentType = record.Kind == ParentTypeKind;
    m_addFilter.setEnabled(filter);
    m_addType.setEnabled(filter);
    m_addSubType.setEnabled(parentType);
    m_copy.setEnabled(filter || parentType);
    m_paste.setEnabled(pasteAllowed(shown));
    if (filter) {
        showGroups(record);
    }
}

void FilterPage::FilterTreeViewChanging(FilterNode *left) {
    if (!left || !left->data() || left->data()->Kind != FilterKind) {
        return;
    }
    TFilterNodeData &record = *left->data();
    if (!m_groupsChanged) {
        return;
    }
    record.AllGroups = FilterAllCheckBox->isChecked();
    record.Groups.clear();
    if (!record.AllGroups) {
        for (int i = 0; i < FiltersCheckListBox->count(); ++i) {
            const QListWidgetItem *item = FiltersCheckListBox->item(i);
            if (item->checkState() == Qt::Checked) {
                record.Groups.append(item->data(kGroupNameRole).toString());
            }
        }
    }
    m_groupsChanged = false;
}

void FilterPage::FilterAllCheckBoxClick() {
    FiltersCheckListBox->setEnabled(!FilterAllCheckBox->isChecked());
    m_groupsChanged = true;
    edited();
}

void FilterPage::AddFilter_FilterButtonClick() {
    if (!m_proc) {
        return;
    }
    const std::optional<QString> answer = MessageService::current().inputText(
        {.caption = QStringLiteral("Создание фильтра"),
         .prompt = QStringLiteral("Укажите наименование создаваемого фильтра ОРВАНТ-Технолог"),
         .text = QString(),
         .owner = window()});
    if (!answer) {
        return;
    }
    const QString name = answer->left(255);
    if (isBlankName(name)) {
        refuseName(QStringLiteral("Необходимо указать наименование создаваемого фильтра!"));
        return;
    }
    if (FilterNameTaken(m_settings.tree(), name)) {
        refuseName(QStringLiteral("Фильтр с указанным наименованием уже существует!"));
        return;
    }
    selectNode(AddFilter(m_settings.tree(), name));
    edited();
}

void FilterPage::AddType_FilterButtonClick() {
    FilterNode *filter = selectedNode();
    if (!m_proc || !filter || !filter->data() || filter->data()->Kind != FilterKind) {
        return;
    }
    QStringList present;
    for (const FilterNode *type : filter->children()) {
        present.append(type->caption());
    }
    if (m_addTypeForm.ExecuteDialog(*m_proc, QString(), false, present) != QDialog::Accepted) {
        return;
    }
    QStringList types;
    for (const TAddFilterTypeForm::Chosen &chosen : m_addTypeForm.chosenTypes()) {
        if (!chosen.info.IsAbstract) {
            types.append(chosen.name);
        }
    }
    AddParentTypes(*filter, types);
    FilterTreeView->expand(m_model->indexOf(filter));
    edited();
}

void FilterPage::AddSubType_FilterButtonClick() {
    FilterNode *parentType = selectedNode();
    if (!m_proc || !parentType || !parentType->data() ||
        parentType->data()->Kind != ParentTypeKind) {
        return;
    }
    if (m_addTypeForm.ExecuteDialog(*m_proc, parentType->caption(), true, {}) !=
        QDialog::Accepted) {
        return;
    }
    QStringList types;
    for (const TAddFilterTypeForm::Chosen &chosen : m_addTypeForm.chosenTypes()) {
        types.append(chosen.name);
    }
    FilterNode *shown = AddChildTypes(*parentType, m_addTypeForm.chosenLink(), types);
    selectNode(shown);
    FilterTreeView->expand(m_model->indexOf(shown));
    edited();
}

void FilterPage::Copy_FilterButtonClick() {
    m_paste.setEnabled(false);
    const FilterNode *node = selectedNode();
    if (node && node->data() &&
        (node->data()->Kind == FilterKind || node->data()->Kind == ParentTypeKind)) {
        m_copyBuffer = node;
        m_paste.setEnabled(true);
    }
}

void FilterPage::Paste_FilterButtonClick() {
    FilterNode *selected = selectedNode();
    if (!pasteAllowed(selected)) {
        return;
    }
    // The copy takes the group choice shown, when the copied filter is the one shown.
    FilterTreeViewChanging(selected);
    FilterNode *copy = PasteFilterNode(*m_copyBuffer, *selected);
    moveSelection(copy);
    edited();
}

void FilterPage::Del_FilterButtonClick() {
    FilterNode *node = selectedNode();
    if (!node) {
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
    if (m_copyBuffer && isBelow(m_copyBuffer, *node)) {
        m_copyBuffer = nullptr;  // Paste never reaches a node that is gone
    }
    moveSelection(nullptr);  // the node goes without being committed
    moveSelection(DeleteFilterNode(*node));
    edited();
}

void FilterPage::MoveUp_FilterButtonClick() {
    if (FilterNode *node = selectedNode(); node && moveUp(*node)) {
        edited();
    }
}

void FilterPage::MoveDown_FilterButtonClick() {
    if (FilterNode *node = selectedNode(); node && moveDown(*node)) {
        edited();
    }
}

void FilterPage::ExpandAll_FilterButtonClick() {
    FilterTreeView->expandAll();
}

void FilterPage::CollapseAll_FilterButtonClick() {
    FilterTreeView->collapseAll();
    if (!m_settings.tree().isEmpty()) {
        selectNode(m_settings.tree().root().child(0));
    }
}
