/*
 * Builds and runs the layout shared by the type list pages: the toolbar over a splitter, with the
 * type list on the left and, on the right, an optional editors widget above the attribute grid.
 * The derived page supplies the editors through setEditors, and commitEntry and showEntry for a
 * single entry. commitNode and showNode, which override EditorPage, route to those two methods;
 * showNode also keeps the list's selection, the editors and the grid's add action in step with the
 * entry shown. m_gridChanged records whether the grid was touched since showMappings, so that
 * commitMappings writes back only real edits. A load runs startLoad, then fillPickLists.
 */
#include "typelistpage.h"

#include "control/connect/commonproc.h"
#include "control/frame/captions.h"
#include "control/frame/widgets/addattribform.h"
#include "control/frame/widgets/addfiltertypeform.h"
#include "control/frame/widgets/attributegrid.h"
#include "control/frame/widgets/nodetreemodel.h"
#include "platform/messageservice.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Whether the last load read `table` (the load records a table it could not read).
bool tableRead(const TCommonProc &proc, const QString &table) {
    // Load failures start with a table name and ": "; for example, with a table named T, any
    // failure beginning with "T: " means T was not read.
    const QString prefix = table + QStringLiteral(": ");
    return std::none_of(proc.LoadFailures.cbegin(), proc.LoadFailures.cend(),
                        [&](const QString &failure) { return failure.startsWith(prefix); });
}

}  // namespace

TypeListPage::TypeListPage(const Names &names, TreeNode &list, TAddFilterTypeForm &addTypeForm,
                           TAddAttribForm &addAttribForm, QWidget *parent)
    : EditorPage(
          {.deleteQuestion = names.deleteQuestion, .copyAfterDelete = CopyAfterDelete::Forgotten},
          parent),
      m_list(list),
      m_addTypeForm(addTypeForm),
      m_addAttribForm(addAttribForm) {
    // Every widget gets its object name from Names, so each page's widgets can be found by those
    // names.
    setObjectName(QLatin1String(names.page));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *splitter = new QSplitter(this);
    splitter->setHandleWidth(6);
    createList(names, splitter);
    auto *right = new QWidget(splitter);
    right->setObjectName(QLatin1String(names.rightPanel));
    m_rightLayout = new QVBoxLayout(right);
    m_rightLayout->setContentsMargins(0, 0, 0, 0);
    m_rightLayout->setSpacing(0);
    createGrid(names, right);
    m_rightLayout->addWidget(m_grid, 1);
    // Extra width goes to the right pane with the grid; the list keeps its width.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({300, 700});  // the list starts 300 pixels wide

    // The toolbar exists only after createCommandBars, so it can be added to the layout only after
    // this call.
    createCommandBars(names.toolBar, names.listMenu);
    layout->addWidget(toolBar());
    layout->addWidget(splitter, 1);
}

TypeListPage::~TypeListPage() = default;

void TypeListPage::createList(const Names &names, QWidget *parent) {
    m_listView = createView(names.list, m_list, parent);
    // With no root decoration and no expanding, the type list shows as flat rows.
    m_listView->setRootIsDecorated(false);
    m_listView->setItemsExpandable(false);
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setAllColumnsShowFocus(true);
    m_listView->header()->setSectionsClickable(false);
    m_listView->header()->setSectionsMovable(false);
    m_listView->header()->setStretchLastSection(true);
    model()->setHeaderCaption(QString::fromUtf8(names.listCaption));
    // Mouse releases in the list's viewport reach eventFilter, which keeps an entry selected.
    m_listView->viewport()->installEventFilter(this);
}

void TypeListPage::beforePopup() {
    // Only pages that called setSelectOnRightPress(true) force a selection before the popup opens.
    if (m_selectOnRightPress) {
        keepAnEntrySelected();
    }
}

void TypeListPage::createGrid(const Names &names, QWidget *parent) {
    m_grid = new AttributeGrid({QString::fromUtf8(names.attributeCaption),
                                QString::fromUtf8(names.gelvorCaption), true, true,
                                AttributeGrid::Options::Shading::Placeholders},
                               parent);
    m_grid->setObjectName(QLatin1String(names.grid));
    // Checks a row's new attribute against the other rows only. For example, with rows A, B and C,
    // an edit of row 1 is checked against A and C, so a row keeping its own name is not a
    // duplicate.
    m_grid->setAttributeCheck([this](int row, const QString &attribute) {
        QStringList others = m_grid->mappedAttributes();
        others.removeAt(row);
        return mappedAttributeProblem(attribute, others);
    });
    connect(m_grid, &AttributeGrid::attributeRefused, this, &TypeListPage::refuse);
    // Marks the grid as changed so that commitMappings writes the edit into the record.
    connect(m_grid, &AttributeGrid::edited, this, [this] {
        m_gridChanged = true;
        edited();
    });
    auto *menu = new QMenu(m_grid);
    menu->setObjectName(QLatin1String(names.gridMenu));
    m_addAttribute =
        menu->addAction(QStringLiteral("Добавить атрибут"), this, &TypeListPage::addAttribute);
    m_addAttribute->setObjectName(QLatin1String(names.addAttribute));
    m_deleteAttribute =
        menu->addAction(QStringLiteral("Удалить атрибут"), this, &TypeListPage::deleteAttributes);
    m_deleteAttribute->setObjectName(QLatin1String(names.deleteAttribute));
    markEditing(this, m_addAttribute);
    markEditing(this, m_deleteAttribute);
    // Both actions start disabled: showNode enables add when an entry is shown, and the grid's
    // selection enables delete.
    m_addAttribute->setEnabled(false);
    m_deleteAttribute->setEnabled(false);
    connect(m_grid, &QTableWidget::itemSelectionChanged, this, [this] {
        m_deleteAttribute->setEnabled(m_grid->selectionModel()->hasSelection());
    });
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint &at) {
        menu->popup(m_grid->viewport()->mapToGlobal(at));
    });
}

void TypeListPage::setEditors(QWidget *editors) {
    m_editors = editors;
    m_rightLayout->insertWidget(0, editors);
}

void TypeListPage::addMenuItem(PageCommands::Pair &command, const char *name) {
    // The menu item copies the button's icon and text, and its enabled state as it is now.
    // Triggering the item triggers the button, so both run one handler.
    auto *item = new QAction(command.button->icon(), command.button->text(), this);
    item->setObjectName(QLatin1String(name));
    if (isEditing(command.button)) {
        markEditing(this, item);
    }
    item->setEnabled(command.button->isEnabled());
    connect(item, &QAction::triggered, command.button, &QAction::trigger);
    popupMenu()->addAction(item);
    // Stored in the Pair so the Pair can reach its menu item.
    command.menuItem = item;
}

void TypeListPage::commitNode(TreeNode *left) {
    if (left) {
        commitEntry(*left);
    }
}

void TypeListPage::showNode(const TreeNode *shown) {
    // The entry shown is the one selected, also when the list made it current on its own.
    QItemSelectionModel *selection = m_listView->selectionModel();
    if (const QModelIndex current = viewIndexOf(shown);
        current.isValid() && !selection->isSelected(current)) {
        // Selects the shown entry when it is current but not selected.
        selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Without an entry there is nothing to edit.
    if (m_editors) {
        // m_editors stays null on pages that never called setEditors.
        m_editors->setEnabled(shown);
    }
    m_grid->setEnabled(shown);
    m_addAttribute->setEnabled(shown);
    showEntry(shown);
}

bool TypeListPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_listView->viewport() && event->type() == QEvent::MouseButtonRelease) {
        keepAnEntrySelected();
    }
    // Passes every event on, so the list still handles the mouse release itself.
    return PageWidget::eventFilter(watched, event);
}

void TypeListPage::keepAnEntrySelected() {
    // Nothing to do when the list is empty or a row is already selected.
    if (m_list.childCount() == 0 || m_listView->selectionModel()->hasSelection()) {
        return;
    }
    const QModelIndex current = m_listView->currentIndex();
    if (current.isValid()) {
        m_listView->selectionModel()->select(
            current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (const TreeNode *first = nodeAt(m_listView->model()->index(0, 0))) {
        selectNode(first);  // the first entry the search box leaves
    }
}

bool TypeListPage::startLoad(TCommonProc &proc, const QString &table) {
    beginLoad(proc);
    // Placeholders on the reserved colour, the other names as any cell.
    m_grid->setColours(QColor(), proc.SystemAttrColor);
    // Clears the selection and the shown entry, so nothing from before the load stays on screen.
    moveSelection(nullptr);
    showNode(nullptr);
    // Checked last, so the metadata and the cleared view apply even when the table failed to load.
    return tableRead(proc, table);
}

void TypeListPage::fillPickLists(const QStringList &placeholders) {
    QStringList names = placeholders;
    // Without proc only the placeholders are offered, and the CAPP pick list stays as it was.
    if (proc()) {
        for (const TOrvantAttrElement &attribute : std::as_const(proc()->OrvantAttributes)) {
            names.append(attribute.Name);
        }
        m_grid->setPickList(proc()->GelvorAttributeNames);
    }
    m_grid->setAttributePickList(names);
}

void TypeListPage::beforeRelease() {
    // Releases the nodes first; showing null then empties the editors and disables the grid.
    releaseNodes();
    showNode(nullptr);
}

void TypeListPage::showMappings(const QStringList &lines) {
    m_grid->fill(lines);
    // Reset after filling, so that the fill does not count as a user change.
    m_gridChanged = false;
}

void TypeListPage::commitMappings(QStringList &lines) {
    if (m_gridChanged) {
        lines = m_grid->commit();
    }
}

void TypeListPage::addAttribute() {
    // Needs loaded metadata for the pick lists and an entry to add to.
    if (!proc() || !shownNode()) {
        return;
    }
    if (m_addAttribForm.ExecuteDialog(QStringLiteral("Новый атрибут объекта/связи ОРВАНТ:"),
                                      m_grid->attributePickList(),
                                      m_grid->pickList()) != QDialog::Accepted) {
        return;
    }
    // Trimmed before the check, so names that differ only by outer spaces are caught as
    // duplicates.
    const QString attribute = trimSpaces(m_addAttribForm.attribute());
    if (const QString problem = mappedAttributeProblem(attribute, m_grid->mappedAttributes());
        !problem.isEmpty()) {
        refuse(problem);
        return;
    }
    m_grid->addRow(attribute, trimSpaces(m_addAttribForm.gelvorAttribute()));
    m_gridChanged = true;
    // Lets the page update commands that depend on rows, such as the kit page's copy.
    gridRowsChanged();
    edited();
}

void TypeListPage::deleteAttributes() {
    TreeNode *shown = shownNode();
    // deleteSelected returns false when it removed nothing; then nothing is flagged.
    if (!shown || !m_grid->deleteSelected()) {
        return;
    }
    m_gridChanged = true;
    // Commits at once, so the deletion reaches the record without a selection move.
    commitEntry(*shown);
    gridRowsChanged();
    edited();
}

QStringList TypeListPage::chooseTypes() {
    if (!proc()) {
        return {};
    }
    QStringList present;
    // The captions of the entries already in the list go to the dialog as the present types.
    for (int row = 0; row < m_list.childCount(); ++row) {
        present.append(m_list.childNode(row)->caption());
    }
    if (m_addTypeForm.ExecuteDialog(*proc(), QString(), false, present) != QDialog::Accepted) {
        return {};
    }
    QStringList types;
    for (const TAddFilterTypeForm::Chosen &chosen : m_addTypeForm.chosenTypes()) {
        // Abstract types are dropped: with three types ticked, one of them abstract, two are
        // returned.
        if (!chosen.info.IsAbstract) {
            types.append(chosen.name);
        }
    }
    return types;
}

void TypeListPage::showHelp(const QString &text) {
    MessageService::current().message(
        {.icon = MessageIcon::Information,
         .caption = QStringLiteral("Список зарезервированных атрибутов"),
         .text = text,
         .buttons = MessageButton::Ok,
         .owner = window()});
}

void TypeListPage::refuse(const QString &problem) {
    MessageService::current().message({.icon = MessageIcon::Warning,
                                       .caption = QStringLiteral("Ошибка"),
                                       .text = problem,
                                       .buttons = MessageButton::Ok,
                                       .owner = window()});
}
