/*
 * Builds one property panel per node kind from a static table of rows and shows the panel of the
 * selected record. The panel's values are read from the record, and changed ones are written back.
 * Each table row ties a panel control to where its value lives in the record (Source), to the list
 * that fills its drop-down (Choices), and to whether it belongs to the archive of standard
 * processes. fillChoices fills the lists that depend only on the loaded metadata, while showRecord
 * refills the link lists from the record's own type each time. Edits of the type row are reported
 * as typeChosen, all others as edited, and commitRecord writes back only the rows that changed.
 */
#include "configpanels.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/integration/configcaptions.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace {

using namespace ConfigColumns;
using Row = ConfigPanels::Row;
using C = PropertyPanel::Control;
using S = ConfigPanels::Choices;

// A row's caption is that of its field on the data side (configcaptions.h); the panel is
// built with it.
Row typeRow(const char *name) {
    // Captions are left null here and filled in the constructor from configFieldCaption, by the
    // table's kind and the row's source.
    return {{nullptr, name, C::List}, S::NonDocumentTypes, kTypeName};
}
Row linkRow(const char *name, ConfigField f, bool archive = false) {
    return {{nullptr, name, C::List}, S::LinksOfType, field(f), archive};
}
Row listRow(const char *name, S choices, ConfigField f, bool archive = false) {
    return {{nullptr, name, C::List}, choices, field(f), archive};
}
Row editRow(const char *name, int maxLength, Source source, bool archive = false) {
    return {{nullptr, name, C::Edit, maxLength}, S::None, source, archive};
}
Row flagRow(const char *name) {
    return {{nullptr, name, C::NoYes}, S::None, kFlag};
}

// The static table below outlives every panel, so panels keep pointers into its rows.
struct PanelTable {
    ConfigNodeKind kind;
    const char *name;
    std::vector<Row> rows;
};

using F = ConfigField;

// Row order is control order: a row's index here is the index of its control in the panel, which
// fillChoices, showRecord and commitRecord rely on.
const std::vector<PanelTable> &panelTables() {
    static const std::vector<PanelTable> tables = {
        {TechProc,
         "TechProc_ScrollBox",
         {typeRow("TechProc_Combo1"),
          editRow("TechProc_Edit2", 3, kCode),
          linkRow("TechProc_Combo3", F::DocLinkTypeName),
          listRow("TechProc_Combo4", S::DocumentTypes, F::DocTypeName),
          linkRow("TechProc_Combo5", F::OpLinkTypeName),
          linkRow("TechProc_Combo6", F::MarshLinkTypeName),
          linkRow("TechProc_Combo7", F::DseLinkTypeName),
          editRow("TechProc_Edit10", 255, field(F::TemplateName), true),
          linkRow("TechProc_Combo11", F::Etp2ArchiveLinkName, true),
          linkRow("TechProc_Combo12", F::Ttp2EtpLinkName, true),
          listRow("TechProc_Combo13", S::NonDocumentTypes, F::TtpTypeName, true),
          listRow("TechProc_Combo14", S::NonDocumentTypes, F::TtpParentTypeName, true),
          linkRow("TechProc_Combo15", F::TtpTreeLinkName, true),
          listRow("TechProc_Combo16", S::DocumentTypes, F::TtpDocTypeName)}},
        {Mar, "Mar_ScrollBox", {typeRow("Mar_Combo2"), linkRow("Mar_Combo3", F::MarDseLinkName)}},
        {ElMar,
         "ElMar_ScrollBox",
         {typeRow("ElMar_Combo2"), linkRow("ElMar_Combo3", F::ElMarLinkName),
          linkRow("ElMar_Combo4", F::ElMarTpLinkName)}},
        {Zagot,
         "Zagot_ScrollBox",
         {typeRow("Zagot_Combo2"), linkRow("Zagot_Combo3", F::ZagotMarLinkName),
          linkRow("Zagot_Combo4", F::ZagotMaterLinkName), flagRow("Zagot_Combo5")}},
        {Oper,
         "Oper_ScrollBox",
         {typeRow("Oper_Combo2"), editRow("Oper_Edit3", 50, field(F::OperKeyAttribute)),
          editRow("Oper_Edit4", 100, field(F::OperDefFields)), flagRow("Oper_Combo5")}},
        {Per,
         "Per_ScrollBox",
         {typeRow("Per_Combo2"), editRow("Per_Edit3", 50, field(F::PerKeyAttribute)),
          editRow("Per_Edit4", 100, field(F::PerDefFields)), flagRow("Per_Combo5"),
          listRow("Per_Combo6", S::GelvorClasses, F::PerGelvorClass)}},
        {DSE,
         "DSE_ScrollBox",
         {typeRow("DSE_Combo2"), linkRow("DSE_Combo3", F::DseZagotLinkName),
          editRow("DSE_Edit4", 25, field(F::DseTemplate))}},
        {Mater,
         "Mater_ScrollBox",
         {typeRow("Mater_Combo1"), linkRow("Mater_Combo2", F::MaterLinkName),
          editRow("Mater_Edit3", 100, field(F::MaterKeyAttribute)),
          editRow("Mater_Edit4", 100, field(F::MaterDefFields)), flagRow("Mater_Combo5")}},
        {Center,
         "Center_ScrollBox",
         {typeRow("Center_Combo2"), linkRow("Center_Combo3", F::CenterOperLinkName),
          linkRow("Center_Combo4", F::CenterEquipLinkName)}},
    };
    return tables;
}

}  // namespace

ConfigPanels::ConfigPanels(QWidget *parent) : QStackedWidget(parent) {
    // The empty panel is shown when nothing is selected and for kinds without a table entry.
    m_empty = new PropertyPanel("EmptyConfigScrollBox", {}, this);
    addWidget(m_empty);
    int captionWidth = 0;
    for (const PanelTable &table : panelTables()) {
        std::vector<PropertyPanel::Row> rows;
        for (const Row &row : table.rows) {
            rows.push_back(row.widget);
            rows.back().caption = configFieldCaption(table.kind, row.source);
            // Every row's kind and source must have a data-side caption; a null caption is caught
            // only in debug builds.
            Q_ASSERT(rows.back().caption);
        }
        auto *panel = new PropertyPanel(table.name, rows, this);
        for (int i = 0; i < panel->rowCount(); ++i) {
            // Archive rows start hidden, and only showArchiveRows shows them.
            if (table.rows[size_t(i)].archiveRow) {
                panel->setRowVisible(i, false);
            }
        }
        // Example: hints of 120 and 150 give every panel a caption column of 150.
        captionWidth = std::max(captionWidth, panel->captionWidthHint());
        // table refers into the static table, so capturing it by reference stays valid for as long
        // as the panel exists.
        connect(panel, &PropertyPanel::edited, this, [this, panel, &table](int row) {
            // Choosing a type changes which link lists apply, so it is reported apart from the
            // other edits.
            if (table.rows[size_t(row)].source.kind == Source::TypeName) {
                Q_EMIT typeChosen(panel->value(row));
            } else {
                Q_EMIT edited();
            }
        });
        addWidget(panel);
        m_panels.push_back({table.kind, panel, &table.rows});
    }
    // One caption column for every panel, so that switching nodes does not shift the controls.
    for (const Panel &panel : m_panels) {
        panel.widget->setCaptionWidth(captionWidth);
    }
    setCurrentWidget(m_empty);
}

const ConfigPanels::Panel *ConfigPanels::panelOf(qint32 kind) const {
    for (const Panel &panel : m_panels) {
        if (panel.kind == kind) {
            return &panel;
        }
    }
    return nullptr;
}

QWidget *ConfigPanels::panel(qint32 kind) const {
    const Panel *found = panelOf(kind);
    return found ? static_cast<QWidget *>(found->widget) : m_empty;
}

void ConfigPanels::fillChoices(const TCommonProc &proc) {
    QStringList documents;
    QStringList others;
    for (const TOrvantElementType &type : proc.OrvantTypes) {
        (type.IsDocument ? documents : others).append(type.TypeName);
    }
    QStringList classes;
    for (const TGelvorClassElement &gelvorClass : proc.GelvorClasses) {
        classes.append(gelvorClass.ClassName);
    }
    for (const Panel &panel : m_panels) {
        for (int i = 0; i < panel.widget->rowCount(); ++i) {
            const Choices choices = (*panel.rows)[size_t(i)].choices;
            // LinksOfType and None rows get nothing here; link lists depend on the record's type
            // and are filled by showRecord.
            const QStringList *items = choices == Choices::NonDocumentTypes ? &others
                                       : choices == Choices::DocumentTypes  ? &documents
                                       : choices == Choices::GelvorClasses  ? &classes
                                                                            : nullptr;
            if (items) {
                panel.widget->setItems(i, *items);
            }
        }
    }
}

void ConfigPanels::showArchiveRows() {
    for (const Panel &panel : m_panels) {
        for (int i = 0; i < panel.widget->rowCount(); ++i) {
            if ((*panel.rows)[size_t(i)].archiveRow) {
                panel.widget->setRowVisible(i, true);
            }
        }
    }
}

void ConfigPanels::showEmpty() {
    setCurrentWidget(m_empty);
}

void ConfigPanels::showRecord(const TConfigNodeData &record, const TCommonProc &proc) {
    const Panel *panel = panelOf(record.Kind);
    if (!panel) {
        showEmpty();
        return;
    }
    // A type not found in the metadata gives a negative index and leaves every link drop-down
    // empty.
    const int typeIndex = GetTypeIndexFromTypesList(proc, record.TypeName);
    const QStringList links =
        typeIndex >= 0 ? proc.OrvantTypes[typeIndex].LinkNames : QStringList();
    QStringList values;
    for (int i = 0; i < panel->widget->rowCount(); ++i) {
        const Row &row = (*panel->rows)[size_t(i)];
        if (row.choices == Choices::LinksOfType) {
            panel->widget->setItems(i, links);
        }
        // values gets one entry per row, in row order, taken from the record through the row's
        // source.
        values.append(row.source.of(record));
    }
    panel->widget->showValues(values);
    setCurrentWidget(panel->widget);
}

void ConfigPanels::commitRecord(TConfigNodeData &record) const {
    const Panel *panel = panelOf(record.Kind);
    if (!panel) {
        // A record of an unknown kind is left as it is, tag included.
        return;
    }
    for (int i = 0; i < panel->widget->rowCount(); ++i) {
        // Only rows the user changed are written, so fields the panel did not touch keep their
        // stored text.
        if (panel->widget->isChanged(i)) {
            (*panel->rows)[size_t(i)].source.assign(record, panel->widget->value(i));
        }
    }
    // The kind's tag; a process's code comes from its edit above, a material has none.
    if (const ConfigKindInfo *info = configKindInfo(record.Kind);
        info && record.Kind != TechProc && record.Kind != Mater) {
        // Every kind other than process and material has its Code forced to its FILESTR tag, for
        // example "op" for an operation, whatever it held before.
        if (record.Code != QLatin1String(info->tag)) {
            record.Code = QString::fromUtf8(info->tag);
        }
    }
}
