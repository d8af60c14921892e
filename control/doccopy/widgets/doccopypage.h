#pragma once

#include "control/doccopy/doccopysettings.h"
#include "control/frame/widgets/editorpage.h"

class PropertyPanel;
class QModelIndex;
class QStackedWidget;
class QTreeView;
class TAddDocTypeForm;

// The page "Копирование документов": the tree of object types and their document types
// (DocCopyTreeView, a view of the page's tree), the parameters of the selected node on the
// right ("Параметры ДСЕ" or "Параметры документа"), the page toolbar and popup menu. The tree's
// data and its load and save are DocCopySettings'; the commands on the tree are those of
// doccopyedit.h, with their rules. Leaving a node writes what the user changed into its record
// (EditorPage); a stored value the lists do not offer is shown and kept. Every user edit emits
// settingsChanged().
class DocCopyPage : public EditorPage {
    Q_OBJECT
public:
    // `addDocTypeForm` is the form's Add-document-type dialog.
    DocCopyPage(DocCopySettings &settings, TAddDocTypeForm &addDocTypeForm,
                QWidget *parent = nullptr);
    ~DocCopyPage() override;

    DocCopySettings &settings() { return m_settings; }
    QTreeView *treeView() const { return DocCopyTreeView; }
    PropertyPanel *objectPanel() const { return m_objectPanel; }
    PropertyPanel *documentPanel() const { return m_documentPanel; }
    // The node an index of the view stands for.
    DocCopyNode *nodeOf(const QModelIndex &index) const;
    DocCopyNode *selectedNode() const;

    void afterLoad(TCommonProc &proc) override;
    void beforeRelease() override;

    // The page commands, as the toolbar and the popup menu run them.
    void AddObject_DocCopyButtonClick();
    void AddDocument_DocCopyButtonClick();
    void Copy_DocCopyButtonClick();
    void Paste_DocCopyButtonClick();
    void Delete_DocCopyButtonClick();

private:
    void createCommands();
    QWidget *createPanels(QWidget *parent);
    void commitNode(TreeNode *left) override;
    QString nodeNoun(const TreeNode &node) const override;
    void showNode(const TreeNode *shown) override;
    bool mayCopy(const TreeNode *node) const override;
    bool mayPaste(const TreeNode *selected) const override;
    TreeNode *pasteNode(const TreeNode &copied, TreeNode &selected) override;
    const TreeNode *removeNode(TreeNode &node) override;
    const DocCopyNode *copiedDocCopyNode() const {
        return static_cast<const DocCopyNode *>(copiedNode());
    }
    void DocCopyTreeViewChanging(DocCopyNode *left);
    void DocCopyTreeViewChange(const DocCopyNode *shown);
    void showNoSelection();
    void objectRowEdited(int row);
    void documentRowEdited(int row);
    // The type or document type chosen anew: the node's text follows, in sorted place.
    void CopyDocsCombo_04PropertiesChange(const QString &name);
    // False when nothing changed: the same type again, or a type another object type has (the
    // user is told, and the list shows the node's type again).
    bool CopyDocsCombo_01PropertiesChange();
    void CopyDocsCombo_06PropertiesChange();
    void CopyDocsCombo_07PropertiesChange();
    // The choices of the class and attribute rows for the filter and class shown.
    void fillClasses(const QString &filter);
    void fillAttributes(const QString &gelvorClass);
    // Tells the user that the type chosen for an object type is another's already.
    void refuseTakenType();

    DocCopySettings &m_settings;
    TAddDocTypeForm &m_addDocTypeForm;
    PageCommands::Pair m_addObject;
    PageCommands::Pair m_addDocument;
    PageCommands::Pair m_copy;
    PageCommands::Pair m_paste;
    PageCommands::Pair m_delete;
    QTreeView *DocCopyTreeView = nullptr;
    QStackedWidget *m_panels = nullptr;
    QWidget *m_emptyPanel = nullptr;
    QWidget *DocCopy_ObjectGroupBox = nullptr;
    QWidget *DocCopy_DocumentGroupBox = nullptr;
    PropertyPanel *m_objectPanel = nullptr;
    PropertyPanel *m_documentPanel = nullptr;
};
