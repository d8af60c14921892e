/*
 * Edits a tree of filter nodes, with a tree view on the left and, beside it, a group box holding
 * an "all groups" box and a checklist of user groups. EditorPage runs selection, copy, paste and
 * delete, and calls back into this page through nodeIcon, nodeNoun, commitNode, showNode, mayCopy,
 * mayPaste, pasteNode and removeNode. When the selection moves, commitNode writes the group choice
 * into the node being left, and showNode then rebuilds the group list and command states for the
 * new node. m_groupsChanged is shared by these steps, and every user change ends in edited().
 */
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

// Picture indices for typeIcons().picture: filters use the first, and every kind other than a
// filter or a type uses the second.
constexpr int kFilterImage = 0;
constexpr int kLinkImage = 1;
// Longest name kept on rename in place; longer text is cut to this many characters, not refused,
// while a new filter's name is cut at 255 instead.
constexpr int kMaxFilterName = 100;
// The stored name behind a group entry (the entry of a group the reference system does not
// list shows more than the name).
constexpr int kGroupNameRole = Qt::UserRole;

// Text colour that showGroups gives entries for stored groups missing from the user-group list.
const QColor kUnknownGroup(150, 60, 60);
// A filter's name is edited in place.
constexpr QAbstractItemView::EditTriggers kRenameTriggers = QAbstractItemView::DoubleClicked |
                                                            QAbstractItemView::EditKeyPressed |
                                                            QAbstractItemView::SelectedClicked;

// A deletion keeps the copy unless it takes the copied node along.
const EditorPage::Protocol kProtocol{
    .deleteQuestion = EditorPage::kDeleteNodeQuestion,
    .copyAfterDelete = EditorPage::CopyAfterDelete::KeptUnlessDeleted};

}  // namespace

FilterPage::FilterPage(FilterSettings &settings, TAddFilterTypeForm &addTypeForm, QWidget *parent)
    : EditorPage(kProtocol, parent), m_settings(settings), m_addTypeForm(addTypeForm) {
    setObjectName(QStringLiteral("FilterPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *splitter = new QSplitter(this);
    splitter->setHandleWidth(6);
    // The view shows m_settings' tree from its root; the page keeps a raw pointer to it, and the
    // splitter owns it.
    FilterTreeView = createView("FilterTreeView", m_settings.tree().root(), splitter);
    FilterTreeView->setHeaderHidden(true);
    FilterTreeView->setEditTriggers(kRenameTriggers);
    // The first callback decides whether a node may be renamed at all; the second gets the edited
    // text and decides whether it is kept.
    model()->setRename(
        [](const TreeNode &node) { return renameAllowed(static_cast<const FilterNode &>(node)); },
        [this](TreeNode &node, const QString &text) { FilterTreeViewEdited(node, text); });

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
    // Stretch factor 1 on the group box makes it take the extra width when the page is resized.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({400, 600});  // the tree starts 400 pixels wide

    // The commands fill the toolbar and popup menu before the toolbar is put into the layout.
    createCommands();
    layout->addWidget(toolBar());
    layout->addWidget(splitter, 1);

    // clicked, not toggled: setChecked in showGroups and clearGroups does not emit clicked, so
    // only a user click counts as an edit.
    connect(FilterAllCheckBox, &QCheckBox::clicked, this, &FilterPage::FilterAllCheckBoxClick);
    // itemChanged also fires on a programmatic check change, which is why each fill of the list
    // blocks its signals; only a user tick reaches here.
    connect(FiltersCheckListBox, &QListWidget::itemChanged, this, [this] {
        m_groupsChanged = true;
        edited();
    });
    showNoSelection();
}

FilterPage::~FilterPage() = default;

// A read-only page also turns off the group choice and renaming in place, not just the commands
// EditorPage handles.
void FilterPage::setEditable(bool editable) {
    EditorPage::setEditable(editable);
    // The group choice and the filter names edited in place.
    m_groups->setEnabled(editable);
    FilterTreeView->setEditTriggers(editable ? kRenameTriggers
                                             : QAbstractItemView::NoEditTriggers);
}

// Each row becomes a toolbar button plus, when menuItem is set, a popup menu item. The pair is
// stored through the row's member pointer so that showNode can enable or disable it. Expand and
// collapse keep no member and are never disabled here.
void FilterPage::createCommands() {
    createCommandBars("FilterToolBar", "FilterPopupMenu");
    const QMenu *FilterPopupMenu = popupMenu();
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
        // Trace of the menu separators: the first separator row follows AddType and AddSubType, so
        // the menu gets one. The second follows Delete, so it gets one too. At the third, the move
        // rows have added no menu items, so the menu already ends with a separator and gets none.
        if (!row.button) {
            commands().addSeparator(P::Toolbar);
            if (FilterPopupMenu->actions().size() > 0 &&
                !FilterPopupMenu->actions().last()->isSeparator()) {
                commands().addSeparator(P::Menu);
            }
            continue;
        }
        // The handler is a member-function pointer captured by value and run on this page.
        const Command command =
            commands().addPair({row.button, row.caption, row.icon, P::Toolbar,
                                [this, handler = row.run] { (this->*handler)(); }, row.key},
                               row.menuItem);
        if (row.command) {
            *row.command = command;
        }
    }
    setPasteCommand(m_paste);
}

FilterNode *FilterPage::nodeOf(const QModelIndex &index) const {
    return static_cast<FilterNode *>(nodeAt(index));
}

FilterNode *FilterPage::selectedNode() const {
    return static_cast<FilterNode *>(currentNode());
}

// Type nodes take the icon registered for their type name. A node without data has no icon.
QIcon FilterPage::nodeIcon(const TreeNode &treeNode) const {
    const TFilterNodeData *record = static_cast<const FilterNode &>(treeNode).data();
    if (!record) {
        return QIcon();
    }
    switch (record->Kind) {
        case ParentTypeKind:
        case ChildTypeKind:
            return typeIcons().of(record->Name);
        case FilterKind:
            return typeIcons().picture(kFilterImage);
        default:
            return typeIcons().picture(kLinkImage);
    }
}

// clearGroups runs first so that the check boxes are disabled and unticked and m_groupsChanged is
// reset before the list is rebuilt from the settings' user groups.
void FilterPage::afterLoad(TCommonProc &proc) {
    beginLoad(proc);
    clearGroups();
    {
        // Blocked so that building the list does not mark the page as edited.
        const QSignalBlocker blocker(FiltersCheckListBox);
        FiltersCheckListBox->clear();
        QStringList names = m_settings.userGroups();
        sortCaptions(names);
        for (const QString &name : std::as_const(names)) {
            auto *item = new QListWidgetItem(name, FiltersCheckListBox);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // For listed groups the role holds the same text as the entry; clearGroups tells these
            // apart from unknown-group entries by that equality.
            item->setData(kGroupNameRole, name);
            item->setCheckState(Qt::Unchecked);
        }
    }
    showNoSelection();
    // An empty tree leaves the page in its no-selection state.
    if (!m_settings.tree().isEmpty()) {
        selectNode(m_settings.tree().root().child(0));
    }
}

// Nodes are released first; showNoSelection then disables the commands that need a node.
void FilterPage::beforeRelease() {
    releaseNodes();
    showNoSelection();
}

void FilterPage::commitNode(TreeNode *left) {
    FilterTreeViewChanging(static_cast<FilterNode *>(left));
}

void FilterPage::showNode(const TreeNode *shown) {
    FilterTreeViewChange(static_cast<const FilterNode *>(shown));
}

// Example: 120 characters of typed text keep the first 100. If these equal the current caption,
// nothing happens. A blank or duplicate name brings a warning and leaves both the data and the
// caption unchanged.
void FilterPage::FilterTreeViewEdited(TreeNode &treeNode, const QString &text) {
    auto &node = static_cast<FilterNode &>(treeNode);
    if (!renameAllowed(node)) {
        return;  // only filters are FilterTreeViewEdited; anything else keeps its text
    }
    const QString name = text.left(kMaxFilterName);
    if (name == node.caption()) {
        return;
    }
    // Other programs pick filters by name: a blank or a second equal name would leave them one
    // they cannot tell apart, so the filter keeps its name.
    if (isBlankName(name) || filterNameTaken(m_settings.tree(), name, &node)) {
        refuseName(isBlankName(name)
                       ? QStringLiteral("Необходимо указать наименование фильтра!")
                       : QStringLiteral("Фильтр с указанным наименованием уже существует!"));
        return;
    }
    // The stored name and the shown caption are set together, so the tree and the saved data
    // agree.
    node.data()->Name = name;
    node.setCaption(name);
    edited();
}

// A modal warning with a single OK button, owned by the page's window.
void FilterPage::refuseName(const QString &text) {
    MessageService::current().message({.icon = MessageIcon::Warning,
                                       .caption = QStringLiteral("Ошибка"),
                                       .text = text,
                                       .buttons = MessageButton::Ok,
                                       .owner = window()});
}

// Walks backwards because takeItem shifts the entries after the removed one. Entries whose text
// differs from their stored name were added by showGroups for unknown groups and are deleted;
// listed groups are only unticked. Resetting m_groupsChanged means leaving an untouched node
// writes nothing.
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

// With AllGroups set, only the all box is ticked and the list stays disabled and unticked.
// Otherwise each stored group ticks every entry that matches it ignoring case. Example: stored
// "Admins" ticks the entry "admins". A stored "Guests" with no match gets a new coloured, ticked
// entry whose role holds "Guests", so a commit writes back the plain name without the suffix.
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
    m_addFilter.setEnabled(addFilterAllowed(nullptr));
    m_addType.setEnabled(false);
    m_addType.menuItem->setEnabled(true);
    for (const Command *command : {&m_addSubType, &m_copy, &m_delete, &m_moveUp, &m_moveDown}) {
        command->setEnabled(false);
    }
    // With nothing selected, paste depends only on whether a node has been copied.
    m_paste.setEnabled(copiedNode() != nullptr);
}

// Starts from clearGroups so the previous filter's unknown-group entries are gone. Move and delete
// are on for every node with data; the other commands follow the filteredit rules for the shown
// node, and only a filter shows its groups.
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
    m_addFilter.setEnabled(addFilterAllowed(shown));
    m_addType.setEnabled(addParentTypesAllowed(shown));
    m_addSubType.setEnabled(addChildTypesAllowed(shown));
    m_copy.setEnabled(copyAllowed(shown));
    m_paste.setEnabled(pasteAllowed(copiedFilterNode(), shown));
    if (filter) {
        showGroups(record);
    }
}

// Writes only filter nodes and only after a user change. Groups is rebuilt from the ticked
// entries' stored names, so it stays empty when the all box is ticked. Ticks left in the disabled
// list are dropped.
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

// Ticking the box disables the list without unticking it; commitNode then ignores those ticks.
void FilterPage::FilterAllCheckBoxClick() {
    FiltersCheckListBox->setEnabled(!FilterAllCheckBox->isChecked());
    m_groupsChanged = true;
    edited();
}

// Does nothing until a load has set proc(). A cancelled prompt changes nothing; a blank or
// duplicate name is refused with a warning before any node is added.
void FilterPage::AddFilter_FilterButtonClick() {
    if (!proc()) {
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
    if (filterNameTaken(m_settings.tree(), name)) {
        refuseName(QStringLiteral("Фильтр с указанным наименованием уже существует!"));
        return;
    }
    selectNode(addFilter(m_settings.tree(), name));
    edited();
}

// The captions of the filter's existing types are passed to the dialog as its present list.
// Abstract types among those chosen are skipped, and the filter is expanded to show what was
// added.
void FilterPage::AddType_FilterButtonClick() {
    FilterNode *filter = selectedNode();
    if (!proc() || !addParentTypesAllowed(filter)) {
        return;
    }
    QStringList present;
    for (const FilterNode *type : filter->children()) {
        present.append(type->caption());
    }
    if (m_addTypeForm.ExecuteDialog(*proc(), QString(), false, present) != QDialog::Accepted) {
        return;
    }
    QStringList types;
    for (const TAddFilterTypeForm::Chosen &chosen : m_addTypeForm.chosenTypes()) {
        if (!chosen.info.IsAbstract) {
            types.append(chosen.name);
        }
    }
    addParentTypes(*filter, types);
    FilterTreeView->expand(viewIndexOf(filter));
    edited();
}

// Unlike AddType, abstract types are kept here. The node returned by addChildTypes is selected and
// expanded.
void FilterPage::AddSubType_FilterButtonClick() {
    FilterNode *parentType = selectedNode();
    if (!proc() || !addChildTypesAllowed(parentType)) {
        return;
    }
    if (m_addTypeForm.ExecuteDialog(*proc(), parentType->caption(), true, {}) !=
        QDialog::Accepted) {
        return;
    }
    QStringList types;
    for (const TAddFilterTypeForm::Chosen &chosen : m_addTypeForm.chosenTypes()) {
        types.append(chosen.name);
    }
    FilterNode *shown = addChildTypes(*parentType, m_addTypeForm.chosenLink(), types);
    selectNode(shown);
    FilterTreeView->expand(viewIndexOf(shown));
    edited();
}

void FilterPage::Copy_FilterButtonClick() {
    m_paste.setEnabled(false);  // until a node is copied, or another one is shown
    copyShownNode();
}

void FilterPage::Paste_FilterButtonClick() {
    pasteCopiedNode();
}

void FilterPage::Del_FilterButtonClick() {
    deleteShownNode();
}

// These EditorPage hooks cast to FilterNode and apply the filteredit rules.
bool FilterPage::mayCopy(const TreeNode *node) const {
    return copyAllowed(static_cast<const FilterNode *>(node));
}

bool FilterPage::mayPaste(const TreeNode *selected) const {
    return pasteAllowed(copiedFilterNode(), static_cast<const FilterNode *>(selected));
}

TreeNode *FilterPage::pasteNode(const TreeNode &copied, TreeNode &selected) {
    return pasteFilterNode(static_cast<const FilterNode &>(copied),
                           static_cast<FilterNode &>(selected));
}

const TreeNode *FilterPage::removeNode(TreeNode &node) {
    return deleteFilterNode(static_cast<FilterNode &>(node));
}

// edited() is called only when moveUp reports that the node moved.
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

// After collapsing, the first top node is selected, so the current node is one that stays visible.
void FilterPage::CollapseAll_FilterButtonClick() {
    FilterTreeView->collapseAll();
    if (!m_settings.tree().isEmpty()) {
        selectNode(m_settings.tree().root().child(0));
    }
}

// A noun for the node's kind, for EditorPage's messages. A node without data maps to -1 and, like
// any unknown kind, yields an empty string.
QString FilterPage::nodeNoun(const TreeNode &node) const {
    const TFilterNodeData *record = static_cast<const FilterNode &>(node).data();
    switch (record ? record->Kind : -1) {
        case FilterKind:
            return QStringLiteral("фильтра");
        case ParentTypeKind:
            return QStringLiteral("типа");
        case LinkKind:
            return QStringLiteral("связи");
        case ChildTypeKind:
            return QStringLiteral("подчинённого типа");
        default:
            return {};
    }
}
