/*
 * Shows the document copy tree in a view on the left. On the right, a stacked widget shows an
 * empty panel, the object-type panel or the document-type panel for the selected node. The
 * FieldRow tables describe the panel rows; their keys look up DocCopyField entries for captions
 * and for member pointers that read and write the record. The EditorPage base drives selection:
 * commitNode writes the changed rows of the node being left, and showNode fills the panels for the
 * new one. Edits cascade: a type change renames and re-sorts the node, and a filter or class
 * change refills and clears the lists that depend on it.
 */
#include "doccopypage.h"

#include "control/connect/classmodel.h"
#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/doccopy/doccopyedit.h"
#include "control/doccopy/doccopyfields.h"
#include "control/doccopy/widgets/adddoctypeform.h"
#include "control/frame/widgets/nodetreemodel.h"
#include "control/frame/widgets/propertypanel.h"
#include "platform/messageservice.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

using C = PropertyPanel::Control;
using D = TDocCopyNodeData;

// A panel row: the field of the record it shows (doccopyfields.h, which gives its caption) and
// its control.
struct FieldRow {
    // The key must name an entry in docCopyFields; fieldOf asserts that it does.
    const char *key;
    PropertyPanel::Row widget;
};

// A stored code is the position of its caption in these lists: "Копировать" is 1 and "Запрос
// пользователю" is 2.
constexpr const char *kActions[] = {"Не копировать", "Копировать", "Запрос пользователю"};
constexpr const char *kFiles[] = {"Первый", "Все"};
constexpr const char *kStorage[] = {"Файл хранится в ТП", "Файл хранится в PDM"};

// Object types ("Параметры ДСЕ").
enum ObjectRow { ObjectTypeRow, GelvorTypeRow, DocumentLinkRow, UnitLinkRow };
// Rows are addressed by index, so the order here must follow the ObjectRow enum: row 0 is OBJTYPE
// and row 3 is DSELINKNAME.
const FieldRow kObjectRows[] = {
    {"OBJTYPE", {nullptr, "CopyDocsCombo_01", C::List}},
    {"PARENTOBJ", {nullptr, "CopyDocsCombo_02", C::List}},
    {"OBJPRODUCTID", {nullptr, "CopyDocsCombo_03", C::List}},
    {"DSELINKNAME", {nullptr, "CopyDocsCombo_15", C::List}},
};

// Document types ("Параметры документа").
enum DocumentRow {
    // The enum names only the rows whose index the code uses; its values must match the positions
    // in kDocumentRows.
    DocumentTypeRow,
    ExtensionRow,
    ClassFilterRow,
    ClassRow,
    FirstAttributeRow,
    // The five attribute rows are indices 4 to 8. The three action codes take 9 to 11, so
    // LinkedObjectsRow is 8 + 4 = 12.
    LastAttributeRow = FirstAttributeRow + 4,
    LinkedObjectsRow = LastAttributeRow + 4,
    LinkedDocumentsRow,
};
const FieldRow kDocumentRows[] = {
    {"OBJNAME", {nullptr, "CopyDocsCombo_04", C::List}},
    {"EXTENSION", {nullptr, "CopyDocsEdit_05", C::Edit, 100}},
    {"VFILTER_NAME", {nullptr, "CopyDocsCombo_06", C::EditableList, 100}},
    {"VCLASS", {nullptr, "CopyDocsCombo_07", C::EditableList, 100}},
    {"VATTRIBUTE_FILE", {nullptr, "CopyDocsCombo_08", C::EditableList, 100}},
    {"VATTRIBUTE_FILENAME", {nullptr, "CopyDocsCombo_09", C::EditableList, 100}},
    {"VATTRIBUTE_DATE", {nullptr, "CopyDocsCombo_10", C::EditableList, 100}},
    {"VATTRIBUTE_CAPTION", {nullptr, "CopyDocsCombo_11", C::EditableList, 100}},
    {"VATTRIBUTE_LOCATION", {nullptr, "CopyDocsCombo_19", C::EditableList, 100}},
    {"VACTION_CREATE", {nullptr, "CopyDocsCombo_12", C::Choice, 0, kActions}},
    {"VACTION_EDIT", {nullptr, "CopyDocsCombo_13", C::Choice, 0, kActions}},
    {"VACTION_ALLFILES", {nullptr, "CopyDocsCombo_14", C::Choice, 0, kFiles}},
    {"LINKEDOBJECTS",
     {nullptr, "CopyDocsListBox_16", C::NameList, 0, {}, "CopyDocsCombo_16",
      "CopyDocsButton_16add", "CopyDocsButton_16del"}},
    {"LINKEDDOCUMENTS",
     {nullptr, "CopyDocsListBox_17", C::NameList, 0, {}, "CopyDocsCombo_17",
      "CopyDocsButton_17add", "CopyDocsButton_17del"}},
    {"PDMSTORAGE", {nullptr, "CopyDocsCombo_18", C::Choice, 0, kStorage}},
};
// The check ties the table to the enum: LinkedDocumentsRow is 13, and the PDMSTORAGE row after it
// makes 15 rows.
static_assert(std::size(kDocumentRows) == LinkedDocumentsRow + 2);

// The key is looked up on every use. A key missing from docCopyFields fails the assert.
const DocCopyField &fieldOf(const FieldRow &row) {
    const DocCopyField *field = docCopyField(QLatin1String(row.key));
    Q_ASSERT(field);
    return *field;
}

template <size_t N>
std::vector<PropertyPanel::Row> widgetRows(const FieldRow (&rows)[N]) {
    std::vector<PropertyPanel::Row> widgets;
    for (const FieldRow &row : rows) {
        widgets.push_back(row.widget);
        // The caption comes from the field, which fills the null caption left in the tables.
        widgets.back().caption = fieldOf(row).caption;
    }
    return widgets;
}

template <size_t N>
QStringList valuesOf(const D &record, const FieldRow (&rows)[N]) {
    QStringList values;
    for (const FieldRow &row : rows) {
        const DocCopyField &field = fieldOf(row);
        if (field.text) {
            values.append(record.*field.text);
        } else {
            const std::optional<qint32> &code = record.*field.code;
            // A code is shown as its number, for example 1, and a missing code as an empty string.
            values.append(code ? QString::number(*code) : QString());
        }
    }
    return values;
}

// Writes the rows the user changed into the record (the others keep what it holds).
template <size_t N>
void commitChanged(const PropertyPanel &panel, D &record, const FieldRow (&rows)[N]) {
    for (int i = 0; i < int(N); ++i) {
        // Unchanged rows are skipped, so the loaded values keep their form: an object's missing
        // code stays missing, and a stored -1 stays -1.
        if (!panel.isChanged(i)) {
            continue;
        }
        const DocCopyField &field = fieldOf(rows[i]);
        if (field.text) {
            record.*field.text = panel.value(i);
        } else {
            // QString::toInt returns 0 for an empty or non-numeric text, so a cleared code row is
            // stored as 0.
            record.*field.code = panel.value(i).toInt();
        }
    }
}

QWidget *groupBox(const char *name, const QString &title, QWidget *content, QWidget *parent) {
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    // The content is reparented into the box so the box's layout owns it.
    content->setParent(box);
    layout->addWidget(content);
    return box;
}

// Puts the choices into a row, keeping the row's value when they still offer it; otherwise the
// row is emptied, as a consequence of the user's change.
void refill(PropertyPanel &panel, int row, const QStringList &choices) {
    const QString value = panel.value(row);
    panel.setItems(row, choices);
    // The value is kept if the new choices still contain it, compared without case. Otherwise the
    // row is cleared and marked changed, so the empty value is written when the node is left.
    if (choices.contains(value, Qt::CaseInsensitive)) {
        panel.setValue(row, value);
    } else {
        panel.setChangedValue(row, QString());
    }
}

const EditorPage::Protocol kProtocol{.deleteQuestion = EditorPage::kDeleteNodeQuestion,
                                     .copyAfterDelete = EditorPage::CopyAfterDelete::Forgotten};

}  // namespace

DocCopyPage::DocCopyPage(DocCopySettings &settings, TAddDocTypeForm &addDocTypeForm,
                         QWidget *parent)
    : EditorPage(kProtocol, parent), m_settings(settings), m_addDocTypeForm(addDocTypeForm) {
    setObjectName(QStringLiteral("DocCopyPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *splitter = new QSplitter(this);
    splitter->setHandleWidth(6);
    // The view is built on the settings tree's root, so the page edits the same tree that load and
    // save use.
    DocCopyTreeView = createView("DocCopyTreeView", m_settings.tree().root(), splitter);
    DocCopyTreeView->setHeaderHidden(true);
    createPanels(splitter);
    // Only the panel side grows when the page is resized.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({300, 700});  // the tree starts 300 pixels wide
    createCommands();
    layout->addWidget(toolBar());
    layout->addWidget(splitter, 1);

    showNoSelection();
}

DocCopyPage::~DocCopyPage() = default;

QWidget *DocCopyPage::createPanels(QWidget *parent) {
    m_panels = new QStackedWidget(parent);
    m_panels->setObjectName(QStringLiteral("DocCopyScrollBox"));
    m_emptyPanel = new QWidget(m_panels);
    m_panels->addWidget(m_emptyPanel);
    m_objectPanel =
        new PropertyPanel("DocCopy_ObjectScrollBox", widgetRows(kObjectRows), m_panels);
    m_documentPanel =
        new PropertyPanel("DocCopy_DocumentScrollBox", widgetRows(kDocumentRows), m_panels);
    // Both panels use the wider caption width, so the labels line up when the stack switches
    // between them.
    const int captionWidth =
        std::max(m_objectPanel->captionWidthHint(), m_documentPanel->captionWidthHint());
    m_objectPanel->setCaptionWidth(captionWidth);
    m_documentPanel->setCaptionWidth(captionWidth);
    DocCopy_ObjectGroupBox = groupBox("DocCopy_ObjectGroupBox", QStringLiteral("Параметры ДСЕ"),
                                      m_objectPanel, m_panels);
    DocCopy_DocumentGroupBox = groupBox(
        "DocCopy_DocumentGroupBox", QStringLiteral("Параметры документа"), m_documentPanel,
        m_panels);
    m_panels->addWidget(DocCopy_ObjectGroupBox);
    m_panels->addWidget(DocCopy_DocumentGroupBox);
    connect(m_objectPanel, &PropertyPanel::edited, this, &DocCopyPage::objectRowEdited);
    connect(m_documentPanel, &PropertyPanel::edited, this, &DocCopyPage::documentRowEdited);
    return m_panels;
}

void DocCopyPage::createCommands() {
    createCommandBars("DocCopyToolBar", "DocCopyPopupMenu");
    using P = PageCommands;
    // run wraps a handler member function in a callable that the command table can store.
    const auto run = [this](void (DocCopyPage::*handler)()) {
        return [this, handler] { (this->*handler)(); };
    };
    m_addObject =
        commands().addPair({"AddObject_DocCopyButton", "Добавить тип", CommandIcon::AddType,
                            P::Toolbar, run(&DocCopyPage::AddObject_DocCopyButtonClick)},
                           "AddObject_DocCopyButtonMenu");
    m_addDocument =
        commands().addPair({"AddDocument_DocCopyButton", "Добавить документ", CommandIcon::Add,
                            P::Toolbar, run(&DocCopyPage::AddDocument_DocCopyButtonClick)},
                           "AddDocument_DocCopyButtonMenu");
    commands().addSeparator();
    m_copy = commands().addPair({"Copy_DocCopyButton", "Копировать", CommandIcon::Copy, P::Toolbar,
                                 run(&DocCopyPage::Copy_DocCopyButtonClick), QKeySequence::Copy},
                                "Copy_DocCopyButtonMenu");
    m_paste = commands().addPair({"Paste_DocCopyButton", "Вставить", CommandIcon::Paste, P::Toolbar,
                                  run(&DocCopyPage::Paste_DocCopyButtonClick), QKeySequence::Paste},
                                 "Paste_DocCopyButtonMenu");
    setPasteCommand(m_paste);
    m_delete =
        commands().addPair({"Delete_DocCopyButton", "Удалить", CommandIcon::Delete, P::Toolbar,
                            run(&DocCopyPage::Delete_DocCopyButtonClick), QKeySequence::Delete},
                           "Delete_DocCopyButtonMenu");
}

DocCopyNode *DocCopyPage::nodeOf(const QModelIndex &index) const {
    return static_cast<DocCopyNode *>(nodeAt(index));
}

DocCopyNode *DocCopyPage::selectedNode() const {
    return static_cast<DocCopyNode *>(currentNode());
}

// Called after each load. It shows the empty panel, then refills the metadata lists and selects
// the first object type. When the load stopped early, it stops before the refill.
void DocCopyPage::afterLoad(TCommonProc &proc) {
    beginLoad(proc);
    showNoSelection();
    if (!m_settings.loadedCompletely()) {
        return;  // the choice lists stay as they were and nothing is selected
    }
    QStringList types;
    QStringList documents;
    // One pass splits the PDM types into object types and document types, the same split the add
    // dialog makes.
    for (const TOrvantElementType &type : proc.OrvantTypes) {
        (type.IsDocument ? documents : types).append(type.TypeName);
    }
    QStringList classes;
    for (const TGelvorClassElement &gelvorClass : proc.GelvorClasses) {
        classes.append(gelvorClass.ClassName);
    }
    QStringList filters;
    for (const TGelvorFilterElement &filter : proc.GelvorFilters) {
        filters.append(filter.FilterName);
    }
    m_objectPanel->setItems(ObjectTypeRow, types);
    m_objectPanel->setItems(GelvorTypeRow, classes);
    m_documentPanel->setItems(DocumentTypeRow, documents);
    m_documentPanel->setItems(ClassFilterRow, filters);
    // The linked-objects and linked-documents lists offer the same names as the type rows.
    m_documentPanel->setItems(LinkedObjectsRow, types);
    m_documentPanel->setItems(LinkedDocumentsRow, documents);
    // Selecting the first object type fills its panel through showNode.
    if (!m_settings.tree().isEmpty()) {
        selectNode(m_settings.tree().root().child(0));
    }
}

void DocCopyPage::beforeRelease() {
    // The nodes are released before the empty panel is shown, so no panel is left showing a
    // released record.
    releaseNodes();
    showNoSelection();
}

void DocCopyPage::commitNode(TreeNode *left) {
    DocCopyTreeViewChanging(static_cast<DocCopyNode *>(left));
}

void DocCopyPage::showNode(const TreeNode *shown) {
    DocCopyTreeViewChange(static_cast<const DocCopyNode *>(shown));
}

void DocCopyPage::showNoSelection() {
    m_panels->setCurrentWidget(m_emptyPanel);
    // Without a selection, only adding an object type can be allowed; every other command is
    // disabled.
    m_addObject.setEnabled(addObjectTypeAllowed(nullptr));
    for (const PageCommands::Pair *command : {&m_addDocument, &m_copy, &m_paste, &m_delete}) {
        command->setEnabled(false);
    }
}

void DocCopyPage::DocCopyTreeViewChange(const DocCopyNode *shown) {
    // No metadata means no choice lists, so the node is treated as if nothing were selected.
    if (!shown || !shown->data() || !proc()) {
        showNoSelection();
        return;
    }
    const TDocCopyNodeData &record = *shown->data();
    const bool object = record.Kind == ObjectKind;
    m_addObject.setEnabled(addObjectTypeAllowed(shown));
    m_addDocument.setEnabled(addDocumentTypesAllowed(shown));
    m_copy.setEnabled(true);
    m_delete.setEnabled(true);
    m_paste.setEnabled(pasteAllowed(copiedDocCopyNode(), shown));
    if (object) {
        // The document link row gets the links of the type entry GetTypeIndexFromTypesList
        // returns. The unit link row joins the links of every entry with that exact name: two
        // entries named X, with links [a] and [b], give [a, b].
        const int type = GetTypeIndexFromTypesList(*proc(), record.OBJTYPE);
        m_objectPanel->setItems(DocumentLinkRow,
                                type >= 0 ? proc()->OrvantTypes[type].LinkNames : QStringList());
        QStringList unitLinks;  // of every type of that name
        for (const TOrvantElementType &cached : proc()->OrvantTypes) {
            if (cached.TypeName == record.OBJTYPE) {
                unitLinks += cached.LinkNames;
            }
        }
        m_objectPanel->setItems(UnitLinkRow, unitLinks);
        m_objectPanel->showValues(valuesOf(record, kObjectRows));
        m_panels->setCurrentWidget(DocCopy_ObjectGroupBox);
        return;
    }
    // The class and attribute lists are filled from the record's own filter and class before the
    // values are shown, so the shown values are found among the choices.
    fillClasses(record.VFILTER_NAME);
    fillAttributes(record.VCLASS);
    m_documentPanel->showValues(valuesOf(record, kDocumentRows));
    m_panels->setCurrentWidget(DocCopy_DocumentGroupBox);
}

void DocCopyPage::DocCopyTreeViewChanging(DocCopyNode *left) {
    // A missing node or record leaves nothing to commit.
    if (!left || !left->data()) {
        return;
    }
    TDocCopyNodeData &record = *left->data();
    if (record.Kind == ObjectKind) {
        // Each kind commits only its own panel's rows; the other kind's fields in the record stay
        // empty.
        commitChanged(*m_objectPanel, record, kObjectRows);
    } else {
        commitChanged(*m_documentPanel, record, kDocumentRows);
    }
}

void DocCopyPage::fillClasses(const QString &filter) {
    QStringList classes;
    if (proc() && !filter.isEmpty()) {
        for (const TGelvorFilterElement &gelvorFilter : proc()->GelvorFilters) {
            // Every filter with this name adds its items; an empty filter gives an empty class
            // list.
            if (gelvorFilter.FilterName == filter) {
                classes += gelvorFilter.Items;
            }
        }
    }
    m_documentPanel->setItems(ClassRow, classes);
}

void DocCopyPage::fillAttributes(const QString &gelvorClass) {
    QStringList attributes;
    if (proc() && !gelvorClass.isEmpty()) {
        GetClassAttributesForClass(*proc(), gelvorClass, attributes);
    }
    // All five attribute rows share the same attribute list.
    for (int row = FirstAttributeRow; row <= LastAttributeRow; ++row) {
        m_documentPanel->setItems(row, attributes);
    }
}

// Renames the selected node. The record field chosen by kind gets the new name, the caption
// follows it, and the node moves to keep its level sorted. The same name changes nothing.
void DocCopyPage::CopyDocsCombo_04PropertiesChange(const QString &name) {
    DocCopyNode *node = selectedNode();
    if (!node || !node->data() || node->caption() == name) {
        return;
    }
    TDocCopyNodeData &record = *node->data();
    (record.Kind == ObjectKind ? record.OBJTYPE : record.OBJNAME) = name;
    node->setCaption(name);
    node->moveToSortedPlace();
}

void DocCopyPage::objectRowEdited(int row) {
    // Rows other than the type row always mark the page edited; the type row does so only when the
    // new type was accepted.
    if (row != ObjectTypeRow || CopyDocsCombo_01PropertiesChange()) {
        edited();
    }
}

void DocCopyPage::documentRowEdited(int row) {
    // The type, filter and class rows update the tree or the dependent lists first; every row then
    // marks the page edited.
    if (row == DocumentTypeRow) {
        CopyDocsCombo_04PropertiesChange(m_documentPanel->value(DocumentTypeRow));
    } else if (row == ClassFilterRow) {
        CopyDocsCombo_06PropertiesChange();
    } else if (row == ClassRow) {
        CopyDocsCombo_07PropertiesChange();
    }
    edited();
}

// Returns false when there is no metadata or node, or when the type is unchanged. When
// setObjectType refuses the type, the panel goes back to the node's caption and a warning is
// shown.
bool DocCopyPage::CopyDocsCombo_01PropertiesChange() {
    DocCopyNode *node = selectedNode();
    const QString type = m_objectPanel->value(ObjectTypeRow);
    if (!proc() || !node || node->caption() == type) {
        return false;  // the same type again changes nothing
    }
    if (!setObjectType(m_settings.tree(), *node, type)) {
        m_objectPanel->setValue(ObjectTypeRow, node->caption());
        refuseTakenType();
        return false;
    }
    // Both link lists follow the new type; a choice it still offers stays.
    const int index = GetTypeIndexFromTypesList(*proc(), type);
    // Both link lists follow the new type; refill keeps a chosen link only if the new type still
    // offers it.
    refill(*m_objectPanel, DocumentLinkRow,
           index >= 0 ? proc()->OrvantTypes[index].LinkNames : QStringList());
    QStringList unitLinks;
    for (const TOrvantElementType &cached : proc()->OrvantTypes) {
        if (cached.TypeName == type) {
            unitLinks += cached.LinkNames;
        }
    }
    refill(*m_objectPanel, UnitLinkRow, unitLinks);
    return true;
}

// A filter change refills the classes and clears the class row, and that clear then cascades to
// the attribute rows.
void DocCopyPage::CopyDocsCombo_06PropertiesChange() {
    fillClasses(m_documentPanel->value(ClassFilterRow));
    m_documentPanel->setChangedValue(ClassRow, QString());
    CopyDocsCombo_07PropertiesChange();
}

// A class change refills the attribute lists and clears all five attribute rows, marking them
// changed so the empty values are committed.
void DocCopyPage::CopyDocsCombo_07PropertiesChange() {
    fillAttributes(m_documentPanel->value(ClassRow));
    for (int row = FirstAttributeRow; row <= LastAttributeRow; ++row) {
        m_documentPanel->setChangedValue(row, QString());
    }
}

// Runs the dialog in object mode with no preset type and no existing documents. addObjectType
// returns null when the type is already in the tree; the user is then warned.
void DocCopyPage::AddObject_DocCopyButtonClick() {
    if (!proc() ||
        m_addDocTypeForm.ExecuteDialog(*proc(), false, QString(), {}) != QDialog::Accepted) {
        return;
    }
    DocCopyNode *added = addObjectType(m_settings.tree(), m_addDocTypeForm.chosenType());
    if (!added) {
        refuseTakenType();
        return;
    }
    selectNode(added);
    edited();
}

void DocCopyPage::refuseTakenType() {
    MessageService::current().message({.icon = MessageIcon::Warning,
                                       .caption = QStringLiteral("Информация"),
                                       .text = QStringLiteral("Указанный тип уже существует."),
                                       .buttons = MessageButton::Ok,
                                       .owner = window()});
}

void DocCopyPage::AddDocument_DocCopyButtonClick() {
    DocCopyNode *object = selectedNode();
    if (!proc() || !addDocumentTypesAllowed(object)) {
        return;
    }
    QStringList present;
    // The captions of the present documents go to the dialog so it leaves those types out of its
    // list.
    for (const DocCopyNode *document : object->children()) {
        present.append(document->caption());
    }
    if (m_addDocTypeForm.ExecuteDialog(*proc(), true, object->caption(), present) !=
        QDialog::Accepted) {
        return;
    }
    addDocumentTypes(*object, m_addDocTypeForm.chosenDocuments());
    // The object is expanded so the newly added documents are visible.
    DocCopyTreeView->expand(viewIndexOf(object));
    edited();
}

void DocCopyPage::Copy_DocCopyButtonClick() {
    copyShownNode();
}

void DocCopyPage::Paste_DocCopyButtonClick() {
    // The copy takes the values shown; a document the copy replaces is not written back.
    pasteCopiedNode();
}

void DocCopyPage::Delete_DocCopyButtonClick() {
    deleteShownNode();
}

bool DocCopyPage::mayCopy(const TreeNode *node) const {
    return copyAllowed(static_cast<const DocCopyNode *>(node));
}

bool DocCopyPage::mayPaste(const TreeNode *selected) const {
    return pasteAllowed(copiedDocCopyNode(), static_cast<const DocCopyNode *>(selected));
}

TreeNode *DocCopyPage::pasteNode(const TreeNode &copied, TreeNode &selected) {
    // Pasting is done by pasteDocCopyNode on the settings tree; the base class uses the node it
    // returns.
    return pasteDocCopyNode(m_settings.tree(), static_cast<const DocCopyNode &>(copied),
                            static_cast<DocCopyNode &>(selected));
}

const TreeNode *DocCopyPage::removeNode(TreeNode &node) {
    // Deleting is done by deleteDocCopyNode; the base class uses the node it returns.
    return deleteDocCopyNode(m_settings.tree(), static_cast<DocCopyNode &>(node));
}

// Gives the noun used in this page's messages about a node; a node without a record gets an empty
// noun.
QString DocCopyPage::nodeNoun(const TreeNode &node) const {
    const TDocCopyNodeData *record = static_cast<const DocCopyNode &>(node).data();
    if (!record) {
        return {};
    }
    return record->Kind == ObjectKind ? QStringLiteral("типа объекта")
                                      : QStringLiteral("типа документа");
}
