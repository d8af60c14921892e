#pragma once

#include "control/frame/typehierarchy.h"

#include <QDialog>
#include <QIcon>

class QComboBox;
class QGroupBox;
class QPushButton;
class QTreeView;
class TypeTreeModel;
struct TCommonProc;

// The Add-type dialog: PDM object types to tick, either from the type hierarchy of the open PDM
// database without the types a filter has (type mode), or the types one link of a parent type
// reaches (link mode). Ticking a type ticks the types below it; unticking unticks them and the
// types above. One instance, made with the form, serves the filter page and the kit and change
// lists.
class TAddFilterTypeForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddFilterTypeForm(QWidget *owner = nullptr);
    ~TAddFilterTypeForm() override;

    // Runs the dialog: `TypeName` is the parent type (link mode; empty in type mode), `List` the
    // parent types the filter has (type mode). `proc` gives the application server and the
    // metadata cache. A failure of the server before the dialog opens raises to the caller
    // (the dialog does not open); one while it is open (another link chosen) is told in a box
    // and leaves the tree empty.
    int ExecuteDialog(TCommonProc &proc, const QString &TypeName, bool WithLinks,
                      const QStringList &List);

    // One ticked node, in tree order; `info` is set in type mode only.
    struct Chosen {
        QString name;
        TFilterTypeNodeInfo info;
    };
    // The nodes ticked when the dialog last closed.
    QList<Chosen> chosenTypes() const { return m_chosen; }
    // The link chosen in link mode.
    QString chosenLink() const;

    // Fills the tree in type mode; false when the server's answer cannot be used.
    bool BuildTypeTreeList(const QStringList &List);
    // Refills the tree with the types the chosen link reaches from the parent type.
    void LinksComboBoxPropertiesChange();

private:
    void clearTree();
    void CheckOKButton();

    TCommonProc *m_proc = nullptr;
    QString ParentTypeName;
    QGroupBox *LinkComboPanel = nullptr;
    QComboBox *LinksComboBox = nullptr;
    QTreeView *TypesTreeView = nullptr;
    TypeTreeModel *m_model = nullptr;  // the nodes shown, while the dialog is open
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QIcon m_defaultTypeIcon;  // the picture of a type without one of its own
    TypeTreeCache m_typeTrees;
    QList<Chosen> m_chosen;
};
