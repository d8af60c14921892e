/*
 * Builds the change list page: the common type-list page plus a panel of seven drop-down boxes
 * above the mapping grid, one box for each field of kChangeColumns. showEntry fills the boxes and
 * the grid from the selected record. Edits reach boxEdited: the type box renames the entry and
 * refills the link boxes, the class box refills the attribute boxes, and both clear the values
 * that depend on them. commitEntry later writes only the changed boxes back into the record.
 * afterLoad fills the choices from the PDM types and CAPP classes held by the proc and selects the
 * first entry.
 */
#include "changelistpage.h"

#include "control/connect/classmodel.h"
#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/frame/widgets/propertypanel.h"
#include "control/lists/listcaptions.h"

#include <QLayout>

namespace {

using C = PropertyPanel::Control;

// The boxes from top to bottom, each in a strip of its own; they show the fields of
// kChangeColumns in the same order, under the captions of kChangeCaptions.
enum BoxRow { TypeRow, DocumentTypeRow, ClassRow, TpLinkRow, DocLinkRow, LocationRow, FileRow };
// The object names of each box and its strip. Array order follows BoxRow, not the numbers in the
// names; for example, DocumentTypeRow uses "_07".
struct Box {
    const char *name;
    const char *strip;
};
const Box kBoxes[] = {
    {"ChangingsComboBox_01", "ChangingsPanel_01"}, {"ChangingsComboBox_07", "ChangingsPanel_07"},
    {"ChangingsComboBox_02", "ChangingsPanel_02"}, {"ChangingsComboBox_03", "ChangingsPanel_03"},
    {"ChangingsComboBox_06", "ChangingsPanel_06"}, {"ChangingsComboBox_04", "ChangingsPanel_04"},
    {"ChangingsComboBox_05", "ChangingsPanel_05"},
};
// Rows index kChangeColumns and kChangeCaptions directly, so the three tables must have the same
// length.
static_assert(std::size(kBoxes) == std::size(kChangeColumns));

constexpr int kRowHeight = 30;
constexpr int kBoxLeft = 192;  // where the boxes begin

std::vector<PropertyPanel::Row> boxRows() {
    std::vector<PropertyPanel::Row> rows;
    for (size_t i = 0; i < std::size(kBoxes); ++i) {
        rows.push_back({kChangeCaptions[i], kBoxes[i].name, C::List});
    }
    return rows;
}

}  // namespace

ChangeListPage::ChangeListPage(ChangeListSettings &settings, TAddFilterTypeForm &addTypeForm,
                               TAddAttribForm &addAttribForm, QWidget *parent)
    : TypeListPage({.page = "ChangingTabSheet",
                    .toolBar = "ChangingsToolBar",
                    .list = "ChangingsListView",
                    .listCaption = kChangeListCaptions.list,
                    .listMenu = "ChangingsPopupMenu",
                    .rightPanel = "ChangingsPanel",
                    .grid = "ChangingsTreeList",
                    .gridMenu = "ChangingAttribsPopupMenu",
                    .attributeCaption = kChangeListCaptions.attribute,
                    .gelvorCaption = kChangeListCaptions.classAttribute,
                    .addAttribute = "Add_ChangingsAttributeButton",
                    .deleteAttribute = "Del_ChangingsAttributeButton",
                    .deleteQuestion = {"Предупреждение",
                                       "Вы действительно хотите удалить выделенный(ые) "
                                       "объект(ы) изменения?",
                                       MessageButton::Yes | MessageButton::No, MessageButton::No}},
                   settings.list().root(), addTypeForm, addAttribForm, parent),
      m_settings(settings) {
    m_boxes = new PropertyPanel("ChangingsBoxes", boxRows());
    m_boxes->setFrameShape(QFrame::NoFrame);
    m_boxes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Seven rows at 30 pixels give a fixed height of 210, with no scroll bar, so every box stays
    // visible.
    m_boxes->setFixedHeight(int(std::size(kBoxes)) * kRowHeight);
    m_boxes->setShadedRows(0);
    const int spacing = m_boxes->strip(0)->layout()->spacing();
    // The caption width is at least 192 minus the strip spacing, so the boxes begin at about x=192
    // even with short captions; a longer caption hint pushes them right.
    m_boxes->setCaptionWidth(std::max(m_boxes->captionWidthHint(), kBoxLeft - spacing));
    for (int row = 0; row < int(std::size(kBoxes)); ++row) {
        m_boxes->strip(row)->setObjectName(QLatin1String(kBoxes[row].strip));
    }
    setEditors(m_boxes);
    // The panel reports the edited row, which is a BoxRow value.
    connect(m_boxes, &PropertyPanel::edited, this, &ChangeListPage::boxEdited);
    createCommands();
    // Starts with empty boxes and the delete command disabled until an entry is shown.
    showEntry(nullptr);
}

ChangeListPage::~ChangeListPage() = default;

void ChangeListPage::createCommands() {
    using P = PageCommands;
    // Wraps a member handler in a callable bound to this page for the command table.
    const auto run = [this](void (ChangeListPage::*handler)()) {
        return [this, handler] { (this->*handler)(); };
    };
    // m_add and m_delete are kept so the same commands can be placed in the popup menu below and,
    // for delete, enabled per entry.
    m_add = commands().addPair(
        {"AddObject_ChangingButton", "Добавить тип объектов", CommandIcon::AddType, P::Toolbar,
         run(&ChangeListPage::AddObject_ChangingButtonClick)},
        nullptr);
    m_delete = commands().addPair(
        {"DelObject_ChangingButton", "Удалить тип объектов", CommandIcon::Delete, P::Toolbar,
         run(&ChangeListPage::DelObject_ChangingButtonClick), QKeySequence::Delete},
        nullptr);
    commands().addSeparator(P::Toolbar);
    commands().add({"Help_ChangingsButton", "Подсказка", CommandIcon::Help, P::Toolbar,
                    run(&ChangeListPage::Help_ChangingsButtonClick), QKeySequence::HelpContents});
    addMenuItem(m_add, "ChangingsAddMenuItem");
    addMenuItem(m_delete, "ChangingsDeleteMenuItem");
}

void ChangeListPage::afterLoad(TCommonProc &proc) {
    // When the load did not start, the page's choices stay as they were.
    if (!startLoad(proc, QStringLiteral("ORVANT_CHANGINGS"))) {
        return;
    }
    fillPickLists({changePlaceholder()});
    QStringList types;
    // std::as_const keeps the range-for from detaching the proc's Qt containers.
    for (const TOrvantElementType &type : std::as_const(proc.OrvantTypes)) {
        types.append(type.TypeName);
    }
    QStringList classes;
    for (const TGelvorClassElement &gelvorClass : std::as_const(proc.GelvorClasses)) {
        classes.append(gelvorClass.ClassName);
    }
    m_boxes->setItems(TypeRow, types);
    // The document type box offers the same PDM types as the change type box.
    m_boxes->setItems(DocumentTypeRow, types);
    m_boxes->setItems(ClassRow, classes);
    if (!m_settings.list().isEmpty()) {
        // The first child is the first change type in sort order.
        selectNode(m_settings.list().root().child(0));
    }
}

void ChangeListPage::fillLinks(const QString &type) {
    // Without a proc or for an unknown type the index is -1, so the link boxes offer nothing; this
    // is the case in the constructor's showEntry(nullptr).
    const int index = proc() ? GetTypeIndexFromTypesList(*proc(), type) : -1;
    const QStringList links = index >= 0 ? proc()->OrvantTypes[index].LinkNames : QStringList();
    m_boxes->setItems(TpLinkRow, links);
    m_boxes->setItems(DocLinkRow, links);
}

void ChangeListPage::fillAttributes(const QString &gelvorClass) {
    QStringList attributes;
    if (proc()) {
        GetClassAttributesForClass(*proc(), gelvorClass, attributes);
    }
    m_boxes->setItems(LocationRow, attributes);
    m_boxes->setItems(FileRow, attributes);
    // Remembered so ChangingsComboBox_02Change can tell whether the class really changed.
    m_attributesClass = gelvorClass;
}

void ChangeListPage::showEntry(const TreeNode *node) {
    const TChangingNodeData *record =
        node ? static_cast<const ChangeNode *>(node)->data() : nullptr;
    m_delete.setEnabled(record);
    QStringList values;
    if (record) {
        for (const ChangeColumn &column : kChangeColumns) {
            // Values are collected in column order, which is also the box order.
            values.append((*record).*column.field);
        }
    }
    // The choices are filled before showValues, so the boxes compare the stored values with the
    // current type's links and the current class's attributes.
    fillLinks(record ? record->ChangingTypeName : QString());
    fillAttributes(record ? record->GelvorClassName : QString());
    m_boxes->showValues(values);
    showMappings(record ? record->Attributes : QStringList());
}

void ChangeListPage::commitEntry(TreeNode &node) {
    TChangingNodeData *record = static_cast<ChangeNode &>(node).data();
    if (!record) {
        return;
    }
    // The type row has renamed the entry already.
    for (int row = DocumentTypeRow; row < int(std::size(kBoxes)); ++row) {
        // Only boxes the user changed are written, so a stored value that is not on offer survives
        // an untouched box.
        if (m_boxes->isChanged(row)) {
            (*record).*kChangeColumns[row].field = m_boxes->value(row);
        }
    }
    commitMappings(record->Attributes);
}

void ChangeListPage::boxEdited(int row) {
    const TreeNode *node = selectedEntry();
    if (!node) {
        return;
    }
    // Picking the value a box shows again changes nothing.
    bool changed = true;
    if (row == TypeRow) {
        changed = ChangingsComboBox_01Change();
    } else if (row == ClassRow) {
        changed = ChangingsComboBox_02Change();
    } else if (const TChangingNodeData *record = static_cast<const ChangeNode *>(node)->data()) {
        // For other rows, "changed" means the box now differs from the record's field, so picking
        // the stored value again does not mark the page edited.
        changed = m_boxes->value(row) != (*record).*kChangeColumns[row].field;
    }
    if (changed) {
        edited();
    }
}

bool ChangeListPage::ChangingsComboBox_01Change() {
    ChangeNode *entry = selectedEntry();
    const QString type = m_boxes->value(TypeRow);
    if (!entry || !entry->data() || type == entry->caption()) {
        return false;
    }
    // The link boxes are then set to empty as changed values, so commitEntry stores empty links
    // instead of the previous type's links.
    setChangingType(*entry, type);  // the list re-sorts; the entry stays selected
    fillLinks(type);
    m_boxes->setChangedValue(TpLinkRow, QString());
    m_boxes->setChangedValue(DocLinkRow, QString());
    return true;
}

bool ChangeListPage::ChangingsComboBox_02Change() {
    const QString gelvorClass = m_boxes->value(ClassRow);
    // The same class keeps the attribute boxes and their chosen values untouched.
    if (gelvorClass == m_attributesClass) {
        return false;
    }
    fillAttributes(gelvorClass);
    m_boxes->setChangedValue(LocationRow, QString());
    m_boxes->setChangedValue(FileRow, QString());
    return true;
}

void ChangeListPage::AddObject_ChangingButtonClick() {
    // A new record carries only its change type; every other field starts empty.
    addTypes(m_settings.list(), [](const QString &type) {
        TChangingNodeData record;
        record.ChangingTypeName = type;
        return record;
    });
}

void ChangeListPage::DelObject_ChangingButtonClick() {
    deleteShownNode();  // the first entry is shown after
}

const TreeNode *ChangeListPage::removeNode(TreeNode &entry) {
    deleteTypeEntries(m_settings.list(), {static_cast<const ChangeNode *>(&entry)});
    // After the deletion, the first remaining entry is shown, or nothing when the list is now
    // empty.
    return m_settings.list().isEmpty() ? nullptr : m_settings.list().root().child(0);
}

void ChangeListPage::Help_ChangingsButtonClick() {
    showHelp(changePlaceholderHelp());
}
