#pragma once

#include "control/filters/typehierarchy.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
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
    // metadata cache.
    int ExecuteDialog(TCommonProc &proc, const QString &TypeName, bool WithLinks,
                      const QStringList &List);

    // One ticked node, in tree order; `info` is set in type mode only.
    struct Chosen {
        QString name;
        TFilterTypeNodeInfo info;
    };
    QList<Chosen> chosenTypes() const;
    // The link chosen in link mode.
    QString chosenLink() const;

    // Fills the tree in type mode; false when the server's answer cannot be used.
    bool BuildTypeTreeList(const QStringList &List);
    // Refills the tree with the types the chosen link reaches from the parent type.
    void LinksComboBoxPropertiesChange();

private:
    void clearTree();
    void SetChecks(QTreeWidgetItem *item, bool ticked);
    void ticked(QTreeWidgetItem *item);
    void CheckOKButton();

    TCommonProc *m_proc = nullptr;
    QString ParentTypeName;
    QGroupBox *LinkComboPanel = nullptr;
    QComboBox *LinksComboBox = nullptr;
    QTreeWidget *TypesTreeView = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
    bool m_spreading = false;  // while ticks spread, item changes are the dialog's own
    std::vector<std::unique_ptr<TypeTreeNode>> m_types;  // type mode: the nodes shown
};
