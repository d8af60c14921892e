#pragma once

#include "control/frame/widgets/propertypanel.h"
#include "control/integration/configcolumns.h"

#include <QStackedWidget>

#include <vector>

struct TCommonProc;

// The property panels of the integration page: one panel of labelled rows per node kind and
// an empty one, stacked, the one of the shown node's kind in front. Each panel is built from a
// table of row descriptors that also says which field of the record a row shows.
class ConfigPanels : public QStackedWidget {
    Q_OBJECT
public:
    enum class Choices { None, NonDocumentTypes, DocumentTypes, GelvorClasses, LinksOfType };
    struct Row {
        PropertyPanel::Row widget;
        Choices choices;
        ConfigColumns::Source source;
        bool archiveRow = false;  // shown once a load found a process
    };

    explicit ConfigPanels(QWidget *parent = nullptr);

    // Refills the choice lists from the PDM types and the CAPP classes.
    void fillChoices(const TCommonProc &proc);
    // Shows the rows of the archive of standard processes (they start hidden).
    void showArchiveRows();

    // The empty panel in front.
    void showEmpty();
    // The panel of the record's kind in front, filled from the record; link lists offer the
    // links of the record's type.
    void showRecord(const TConfigNodeData &record, const TCommonProc &proc);
    // Writes what the user changed on the record's panel into the record (the rows left alone
    // keep the record's values, also those the panel could not offer); a kind's code is its
    // tag.
    void commitRecord(TConfigNodeData &record) const;

    // The panel of `kind` (the empty one for none) and its control of a field, for the page
    // and tests.
    QWidget *panel(qint32 kind) const;

Q_SIGNALS:
    // The user chose another type in a type list.
    void typeChosen(const QString &type);
    // The user changed any other value.
    void edited();

private:
    struct Panel {
        ConfigNodeKind kind;
        PropertyPanel *widget;
        const std::vector<Row> *rows;
    };
    const Panel *panelOf(qint32 kind) const;

    QWidget *m_empty = nullptr;
    std::vector<Panel> m_panels;
};
