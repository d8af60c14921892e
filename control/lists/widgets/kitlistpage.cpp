/*
 * Builds the kitting page on top of TypeListPage. The constructor passes the widget names,
 * captions and delete question to the base, puts a one-row class panel above the mapping grid and
 * creates the toolbar and popup commands. afterLoad fills the class list and the pick lists from
 * the loaded metadata, then selects the first entry. As the selection moves, showEntry and
 * commitEntry move a KitNode's record (its class and mapping lines) into and out of the panel and
 * the grid. Copy first commits the shown entry and then keeps its record in m_clipboard; paste
 * replaces the selected record with that copy whole.
 */
#include "kitlistpage.h"

#include "control/connect/commonproc.h"
#include "control/frame/widgets/attributegrid.h"
#include "control/frame/widgets/propertypanel.h"
#include "control/lists/listcaptions.h"

#include <QToolBar>

namespace {

// Index of the panel's only row, used for setItems, isChanged and value alike.
constexpr int kClassRow = 0;
const PropertyPanel::Row kClassRows[] = {
    {kPackageClassCaption, "ComplectClassComboBox", PropertyPanel::Control::List},
};

}  // namespace

KitListPage::KitListPage(KitListSettings &settings, TAddFilterTypeForm &addTypeForm,
                         TAddAttribForm &addAttribForm, QWidget *parent)
    : TypeListPage({.page = "ComplectTabSheet",
                    .toolBar = "ComplectObjectToolBar",
                    .list = "ComplectObjectsListView",
                    .listCaption = kKitListCaptions.list,
                    .listMenu = "ComplectPopupMenu",
                    .rightPanel = "ComplectAttrPanel",
                    .grid = "ComplectTreeList",
                    .gridMenu = "ComplectAttribsPopupMenu",
                    .attributeCaption = kKitListCaptions.attribute,
                    .gelvorCaption = kKitListCaptions.classAttribute,
                    .addAttribute = "Add_ComplectAttributeButton",
                    .deleteAttribute = "Del_ComplectAttributeButton",
                    .deleteQuestion = {"Предупреждение",
                                       "Вы действительно хотите удалить выделенный(ые) "
                                       "объект(ы) комплектования?",
                                       MessageButton::Yes | MessageButton::No, MessageButton::No}},
                   settings.list().root(), addTypeForm, addAttribForm, parent),
      m_settings(settings) {
    // Created without a parent; setEditors puts it into the right panel's layout above the grid.
    ComplectClassPanel = new PropertyPanel("ComplectClassPanel", kClassRows);
    ComplectClassPanel->setFrameShape(QFrame::NoFrame);
    ComplectClassPanel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ComplectClassPanel->setFixedHeight(30);
    setEditors(ComplectClassPanel);
    // A class pick is written into the record at once, rather than waiting for the selection to
    // move.
    connect(ComplectClassPanel, &PropertyPanel::edited, this,
            &KitListPage::ComplectClassComboBoxChange);
    // With this on, the base's beforePopup keeps an entry selected, so the popup's commands have
    // an entry to act on.
    setSelectOnRightPress(true);
    createCommands();
    // Before any load nothing is shown: the panel and grid are empty, and delete, paste and copy
    // are disabled.
    showEntry(nullptr);
}

KitListPage::~KitListPage() = default;

void KitListPage::createCommands() {
    using P = PageCommands;
    // Wraps a member-function pointer into a lambda without arguments, bound to this page.
    const auto run = [this](void (KitListPage::*handler)()) {
        return [this, handler] { (this->*handler)(); };
    };
    // The Pair is kept so that showEntry can enable it and addMenuItem can mirror it in the popup
    // menu.
    m_add = commands().addPair({"AddObject_ComplectObjectsButton", "Добавить тип объектов",
                                CommandIcon::AddType, P::Toolbar,
                                run(&KitListPage::AddObject_ComplectObjectsButtonClick)},
                               nullptr);
    commands().addSeparator(P::Toolbar);
    m_copy = commands().addPair({"Copy_ComplectObjectsButton", "Копировать все атрибуты",
                                 CommandIcon::Copy, P::Toolbar,
                                 run(&KitListPage::ComplectCopyMenuItemClick), QKeySequence::Copy},
                                nullptr);
    m_paste = commands().addPair(
        {"Paste_ComplectObjectsButton", "Вставить/заменить атрибуты", CommandIcon::Paste,
         P::Toolbar, run(&KitListPage::ComplectPasteMenuItemClick), QKeySequence::Paste},
        nullptr);
    m_delete = commands().addPair(
        {"DelObject_ComplectObjectsButton", "Удалить тип объектов", CommandIcon::Delete,
         P::Toolbar, run(&KitListPage::DelObject_ComplectObjectsButtonClick), QKeySequence::Delete},
        nullptr);
    commands().addSeparator(P::Toolbar);
    // Added with add rather than addPair, so help gets no popup-menu item.
    commands().add({"Help_ComplectObjectsButton", "Подсказка", CommandIcon::Help, P::Toolbar,
                    run(&KitListPage::Help_ComplectObjectsButtonClick),
                    QKeySequence::HelpContents});
    // The popup menu lists the commands in an order of its own.
    addMenuItem(m_add, "ComplectAddMenuItem");
    addMenuItem(m_delete, "ComplectDeleteMenuItem");
    // Separates add and delete from copy and paste in the popup menu only.
    commands().addSeparator(P::Menu);
    addMenuItem(m_copy, "ComplectCopyMenuItem");
    addMenuItem(m_paste, "ComplectPasteMenuItem");
}

void KitListPage::afterLoad(TCommonProc &proc) {
    // When ORVANT_PACK could not be read, the class list and pick lists keep their old contents
    // and nothing is selected.
    if (!startLoad(proc, QStringLiteral("ORVANT_PACK"))) {
        return;
    }
    fillPickLists(kitPlaceholders());
    QStringList classes;
    // Classes are listed in the order of proc.GelvorClasses.
    for (const TGelvorClassElement &gelvorClass : std::as_const(proc.GelvorClasses)) {
        classes.append(gelvorClass.ClassName);
    }
    ComplectClassPanel->setItems(kClassRow, classes);
    // Opens on the list's first entry when there is one.
    if (!m_settings.list().isEmpty()) {
        selectNode(m_settings.list().root().child(0));
    }
}

void KitListPage::showEntry(const TreeNode *node) {
    // A null node and a node without data both give a null record, which clears the panel and the
    // grid.
    const TComplectNodeData *record = node ? static_cast<const KitNode *>(node)->data() : nullptr;
    ComplectClassPanel->showValues({record ? record->PackageClass : QString()});
    showMappings(record ? record->Attributes : QStringList());
    // Delete needs a record; paste needs a record and a held copy as well.
    m_delete.setEnabled(record);
    m_paste.setEnabled(record && m_clipboard);
    // Runs last because showMappings has just refilled the grid, and the copy command depends on
    // its row count.
    gridRowsChanged();
}

void KitListPage::gridRowsChanged() {
    const KitNode *entry = selectedEntry();
    // An entry whose mapping grid is empty cannot be copied, even though it has a class.
    m_copy.setEnabled(entry && entry->data() && grid()->rowCount() > 0);
}

void KitListPage::commitEntry(TreeNode &node) {
    TComplectNodeData *record = static_cast<KitNode &>(node).data();
    if (!record) {
        return;
    }
    // Writes the class only when the user changed it, so that merely showing an entry leaves its
    // stored PackageClass as it is.
    if (ComplectClassPanel->isChanged(kClassRow)) {
        record->PackageClass = ComplectClassPanel->value(kClassRow);
    }
    commitMappings(record->Attributes);
}

void KitListPage::ComplectClassComboBoxChange() {
    // Commits the shown entry and flags the page as edited; with no entry shown it does nothing.
    if (KitNode *entry = selectedEntry()) {
        commitEntry(*entry);
        edited();
    }
}

void KitListPage::AddObject_ComplectObjectsButtonClick() {
    // Every new entry starts with an empty record; the type name passed in is ignored.
    addTypes(m_settings.list(), [](const QString &) { return TComplectNodeData{}; });
}

void KitListPage::DelObject_ComplectObjectsButtonClick() {
    deleteShownNode();  // none is shown after
}

const TreeNode *KitListPage::removeNode(TreeNode &entry) {
    // Deletes only this one entry from the settings list.
    deleteTypeEntries(m_settings.list(), {static_cast<const KitNode *>(&entry)});
    return nullptr;
}

void KitListPage::ComplectCopyMenuItemClick() {
    KitNode *entry = selectedEntry();
    if (!entry || !entry->data()) {
        return;
    }
    commitEntry(*entry);  // the copy takes what the page shows
    // The copy is held by value in the optional, apart from the tree, so later edits to the entry
    // do not change it.
    m_clipboard = *entry->data();
    m_paste.setEnabled(true);
}

void KitListPage::ComplectPasteMenuItemClick() {
    KitNode *entry = selectedEntry();
    if (!entry || !entry->data() || !m_clipboard) {
        return;
    }
    *entry->data() = *m_clipboard;  // the class and the mappings together
    // Refills the panel and the grid from the pasted record; this also resets the grid's changed
    // flag, so a later commit keeps the pasted mappings.
    showEntry(entry);
    edited();
}

void KitListPage::Help_ComplectObjectsButtonClick() {
    // The help text comes from kitPlaceholderHelp.
    showHelp(kitPlaceholderHelp());
}
