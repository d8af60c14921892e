#pragma once

#include "control/integration/configtree.h"

#include <QStackedWidget>

#include <vector>

class QComboBox;
class QLineEdit;
class QWidget;
struct TCommonProc;

// The property panels of the integration page: one panel of labelled rows per node kind and
// an empty one, stacked, the one of the shown node's kind in front. Each panel is built from a
// table of row descriptors.
class TConfigPanels : public QStackedWidget {
    Q_OBJECT
public:
    enum class Control { TypeList, List, LinkList, NoYes, Edit };
    enum class Choices { None, NonDocumentTypes, DocumentTypes, GelvorClasses, LinksOfType };
    struct Row {
        const char *caption;
        const char *name;  // the control's object name
        Control control;
        Choices choices;
        int maxLength;  // edits
        QString TConfigNodeData::*text = nullptr;
        qint32 TConfigNodeData::*flag = nullptr;
        bool archiveRow = false;  // shown once a load found a process
    };

    explicit TConfigPanels(QWidget *parent = nullptr);

    // Refills the choice lists from the PDM types and the CAPP classes.
    void fillChoices(const TCommonProc &proc);
    // Shows the rows of the archive of standard processes (they start hidden).
    void showArchiveRows();

    // The empty panel in front.
    void showEmpty();
    // The panel of the record's kind in front, filled from the record; link lists offer the
    // links of the record's type.
    void showRecord(const TConfigNodeData &record, const TCommonProc &proc);
    // Writes the panel of the record's kind into the record: a list without a selection gives
    // the empty text, a "Нет"/"Да" list without one -1. Fields change only where they differ.
    void commitRecord(TConfigNodeData &record) const;

    // The panel of `kind` (null for none) and its control of a field, for the page and tests.
    QWidget *panel(qint32 kind) const;

Q_SIGNALS:
    // The user chose another type in a type list.
    void typeChosen(const QString &type);
    // The user changed any other value.
    void edited();

private:
    struct Panel {
        TConfigNodeKind kind;
        QWidget *widget;
        std::vector<std::pair<const Row *, QWidget *>> controls;
        std::vector<QWidget *> archiveRows;
    };
    const Panel *panelOf(qint32 kind) const;

    QWidget *m_empty = nullptr;
    std::vector<Panel> m_panels;
};
