#pragma once

#include "control/doccopy/doccopysettings.h"
#include "control/frame/widgets/pagecommands.h"
#include "control/frame/widgets/pagewidget.h"
#include "control/frame/widgets/typeicons.h"

class NodeTreeModel;
class PropertyPanel;
class QMenu;
class QModelIndex;
class QStackedWidget;
class QToolBar;
class QTreeView;
class TAddDocTypeForm;

// The page "Копирование документов": the tree of object types and their document types
// (DocCopyTreeView, a view of the page's tree), the parameters of the selected node on the
// right ("Параметры ДСЕ" or "Параметры документа"), the page toolbar and popup menu. The tree's
// data and its load and save are DocCopySettings'; the commands on the tree are those of
// doccopyedit.h. Leaving a node writes what the user changed into its record; a stored value
// the lists do not offer is shown and kept. Every user edit emits settingsChanged().
class DocCopyPage : public PageWidget {
    Q_OBJECT
public:
    // `addDocTypeForm` is the form's Add-document-type dialog.
    DocCopyPage(DocCopySettings &settings, TAddDocTypeForm &addDocTypeForm,
                QWidget *parent = nullptr);
    ~DocCopyPage() override;

    DocCopySettings &settings() { return m_settings; }
    QTreeView *treeView() const { return DocCopyTreeView; }
    NodeTreeModel *model() const { return m_model; }
    PropertyPanel *objectPanel() const { return m_objectPanel; }
    PropertyPanel *documentPanel() const { return m_documentPanel; }
    DocCopyNode *nodeOf(const QModelIndex &index) const;
    DocCopyNode *selectedNode() const;
    // Selects the node (committing the node left and showing the new one).
    void selectNode(const DocCopyNode *node);

    void afterLoad(TCommonProc &proc) override;
    void commitEdits() override;
    void beforeSave() override;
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
    void DocCopyTreeViewChanging(DocCopyNode *left);
    void DocCopyTreeViewChange(const DocCopyNode *shown);
    void showNoSelection();
    void objectRowEdited(int row);
    void documentRowEdited(int row);
    // The type or document type chosen anew: the node's text follows, in sorted place.
    void renameShown(const QString &name);
    // False when nothing changed: the same type again, or a type another object type has (the
    // user is told, and the list shows the node's type again).
    bool CopyDocsCombo_01PropertiesChange();
    void CopyDocsCombo_06PropertiesChange();
    void CopyDocsCombo_07PropertiesChange();
    // The choices of the class and attribute rows for the filter and class shown.
    void fillClasses(const QString &filter);
    void fillAttributes(const QString &gelvorClass);
    bool pasteAllowed(const DocCopyNode *selected) const;
    // Tells the user that the type chosen for an object type is another's already.
    void refuseTakenType();
    void moveSelection(const DocCopyNode *node);
    void edited() { Q_EMIT settingsChanged(); }

    DocCopySettings &m_settings;
    TAddDocTypeForm &m_addDocTypeForm;
    TCommonProc *m_proc = nullptr;  // of the last load
    QToolBar *DocCopyToolBar = nullptr;
    QMenu *DocCopyPopupMenu = nullptr;
    std::unique_ptr<PageCommands> m_commands;
    PageCommands::Pair m_addObject;
    PageCommands::Pair m_addDocument;
    PageCommands::Pair m_copy;
    PageCommands::Pair m_paste;
    PageCommands::Pair m_delete;
    QTreeView *DocCopyTreeView = nullptr;
    NodeTreeModel *m_model = nullptr;
    QStackedWidget *m_panels = nullptr;
    QWidget *m_emptyPanel = nullptr;
    QWidget *DocCopy_ObjectGroupBox = nullptr;
    QWidget *DocCopy_DocumentGroupBox = nullptr;
    PropertyPanel *m_objectPanel = nullptr;
    PropertyPanel *m_documentPanel = nullptr;
    // The copied node; a delete or a reload empties it.
    const DocCopyNode *m_copyBuffer = nullptr;
    bool m_leavingUncommitted = false;
    TypeIcons m_typeIcons;
};
