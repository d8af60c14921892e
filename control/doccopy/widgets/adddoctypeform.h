#pragma once

#include "control/frame/widgets/typeicons.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QPushButton;
class QTreeWidget;
struct TCommonProc;

// The Add-document-type dialog: one PDM object type to choose (object mode), or the PDM
// document types to tick for an object type, without those it has (document mode). A click on
// a column header inverts every tick. One instance, made with the form, serves the document
// copy page.
class TAddDocTypeForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddDocTypeForm(QWidget *owner = nullptr);

    // Runs the dialog. `Existing` holds the documents the object type has (document mode).
    int ExecuteDialog(TCommonProc &proc, bool DocumentMode, const QString &ObjectType,
                      const QStringList &Existing);

    // The object type chosen (object mode).
    QString chosenType() const;
    // The document types ticked, in list order (document mode).
    QStringList chosenDocuments() const;

private:
    void TypesComboBoxChange();
    void DocsListViewChange();
    void DocsListViewColumnClick();

    QGroupBox *TypesComboPanel = nullptr;
    QComboBox *TypesComboBox = nullptr;
    QGroupBox *DocsListPanel = nullptr;
    QTreeWidget *DocsListView = nullptr;
    QWidget *ButtonPanel = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
    bool m_documentMode = false;
    TypeIcons m_typeIcons;  // of the metadata of the last run
};
