#include "configpanels.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace {

using namespace ConfigColumns;
using Row = ConfigPanels::Row;
using C = PropertyPanel::Control;
using S = ConfigPanels::Choices;

Row typeRow(const char *caption, const char *name) {
    return {{caption, name, C::List}, S::NonDocumentTypes, kTypeName};
}
Row linkRow(const char *caption, const char *name, ConfigField f, bool archive = false) {
    return {{caption, name, C::List}, S::LinksOfType, field(f), archive};
}
Row listRow(const char *caption, const char *name, S choices, ConfigField f,
            bool archive = false) {
    return {{caption, name, C::List}, choices, field(f), archive};
}
Row editRow(const char *caption, const char *name, int maxLength, Source source,
            bool archive = false) {
    return {{caption, name, C::Edit, maxLength}, S::None, source, archive};
}
Row flagRow(const char *caption, const char *name) {
    return {{caption, name, C::NoYes}, S::None, kFlag};
}

struct PanelTable {
    ConfigNodeKind kind;
    const char *name;
    std::vector<Row> rows;
};

using F = ConfigField;

const std::vector<PanelTable> &panelTables() {
    static const std::vector<PanelTable> tables = {
        {TechProc,
         "TechProc_ScrollBox",
         {typeRow(" Тип техпроцесса:", "TechProc_Combo1"),
          editRow(" Шифр подсистемы:", "TechProc_Edit2", 3, kCode),
          linkRow(" Связь Техпроцесс - Документ:", "TechProc_Combo3", F::DocLinkTypeName),
          listRow(" Тип документа техпроцесса:", "TechProc_Combo4", S::DocumentTypes,
                  F::DocTypeName),
          linkRow(" Межоперационная связь:", "TechProc_Combo5", F::OpLinkTypeName),
          linkRow(" Связь Техпроцесс - Маршрут:", "TechProc_Combo6", F::MarshLinkTypeName),
          linkRow(" Связь Техпроцесс - ДСЕ:", "TechProc_Combo7", F::DseLinkTypeName),
          editRow(" Имя файла шаблона ТТП:", "TechProc_Edit10", 255, field(F::TemplateName),
                  true),
          linkRow(" Связь ЕТП - Архив ТТП:", "TechProc_Combo11", F::Etp2ArchiveLinkName, true),
          linkRow(" Связь ТТП - ЕТП:", "TechProc_Combo12", F::Ttp2EtpLinkName, true),
          listRow(" Тип объекта ТТП:", "TechProc_Combo13", S::NonDocumentTypes, F::TtpTypeName,
                  true),
          listRow(" Тип родительского объекта ТТП:", "TechProc_Combo14", S::NonDocumentTypes,
                  F::TtpParentTypeName, true),
          linkRow(" Связь объектов хранилища ТТП:", "TechProc_Combo15", F::TtpTreeLinkName, true),
          listRow(" Тип документа архива ТТП:", "TechProc_Combo16", S::DocumentTypes,
                  F::TtpDocTypeName)}},
        {Mar,
         "Mar_ScrollBox",
         {typeRow(" Тип объекта ОРВАНТ:", "Mar_Combo2"),
          linkRow(" Связь Маршрут - ДСЕ:", "Mar_Combo3", F::MarDseLinkName)}},
        {ElMar,
         "ElMar_ScrollBox",
         {typeRow(" Тип объекта ОРВАНТ:", "ElMar_Combo2"),
          linkRow(" Связь Маршрут - Элемент марш.:", "ElMar_Combo3", F::ElMarLinkName),
          linkRow(" Связь Элемент маршрута - ТП:", "ElMar_Combo4", F::ElMarTpLinkName)}},
        {Zagot,
         "Zagot_ScrollBox",
         {typeRow(" Тип объекта ОРВАНТ:", "Zagot_Combo2"),
          linkRow(" Связь Заготовка - Маршрут:", "Zagot_Combo3", F::ZagotMarLinkName),
          linkRow(" Связь Заготовка - Материал:", "Zagot_Combo4", F::ZagotMaterLinkName),
          flagRow(" Изменять:", "Zagot_Combo5")}},
        {Oper,
         "Oper_ScrollBox",
         {typeRow(" Тип объекта ОРВАНТ:", "Oper_Combo2"),
          editRow(" Ключевой атрибут:", "Oper_Edit3", 50, field(F::OperKeyAttribute)),
          editRow(" Определяющие поля:", "Oper_Edit4", 100, field(F::OperDefFields)),
          flagRow(" Вложенность:", "Oper_Combo5")}},
        {Per,
         "Per_ScrollBox",
         {typeRow(" Тип объекта ОРВАНТ:", "Per_Combo2"),
          editRow(" Ключевой атрибут:", "Per_Edit3", 50, field(F::PerKeyAttribute)),
          editRow(" Определяющие поля:", "Per_Edit4", 100, field(F::PerDefFields)),
          flagRow(" Вложенность:", "Per_Combo5"),
          listRow(" Класс объекта ГЕЛЬВОР:", "Per_Combo6", S::GelvorClasses, F::PerGelvorClass)}},
        {DSE,
         "DSE_ScrollBox",
         {typeRow(" Тип объекта ОРВАНТ:", "DSE_Combo2"),
          linkRow(" Связь Заготовка - ДСЕ:", "DSE_Combo3", F::DseZagotLinkName),
          editRow(" Шаблон техпроцесса (Template):", "DSE_Edit4", 25, field(F::DseTemplate))}},
        {Mater,
         "Mater_ScrollBox",
         {typeRow(" Тип объекта (ОРВАНТ):", "Mater_Combo1"),
          linkRow(" Связь ДСЕ - Материал:", "Mater_Combo2", F::MaterLinkName),
          editRow(" Ключевой атрибут:", "Mater_Edit3", 100, field(F::MaterKeyAttribute)),
          editRow(" Определяющие поля:", "Mater_Edit4", 100, field(F::MaterDefFields)),
          flagRow(" Материал заготовки:", "Mater_Combo5")}},
        {Center,
         "Center_ScrollBox",
         {typeRow(" Тип объекта ОРВАНТ:", "Center_Combo2"),
          linkRow(" Связь Техоперация - РЦ:", "Center_Combo3", F::CenterOperLinkName),
          linkRow(" Связь РЦ - Оборуд./Профессия:", "Center_Combo4", F::CenterEquipLinkName)}},
    };
    return tables;
}

}  // namespace

ConfigPanels::ConfigPanels(QWidget *parent) : QStackedWidget(parent) {
    m_empty = new PropertyPanel("EmptyConfigScrollBox", {}, this);
    addWidget(m_empty);
    int captionWidth = 0;
    for (const PanelTable &table : panelTables()) {
        std::vector<PropertyPanel::Row> rows;
        for (const Row &row : table.rows) {
            rows.push_back(row.widget);
        }
        auto *panel = new PropertyPanel(table.name, rows, this);
        for (int i = 0; i < panel->rowCount(); ++i) {
            if (table.rows[size_t(i)].archiveRow) {
                panel->setRowVisible(i, false);
            }
        }
        captionWidth = std::max(captionWidth, panel->captionWidthHint());
        connect(panel, &PropertyPanel::edited, this, [this, panel, &table](int row) {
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
    const int typeIndex = GetTypeIndexFromTypesList(proc, record.TypeName);
    const QStringList links =
        typeIndex >= 0 ? proc.OrvantTypes[typeIndex].LinkNames : QStringList();
    QStringList values;
    for (int i = 0; i < panel->widget->rowCount(); ++i) {
        const Row &row = (*panel->rows)[size_t(i)];
        if (row.choices == Choices::LinksOfType) {
            panel->widget->setItems(i, links);
        }
        values.append(row.source.of(record));
    }
    panel->widget->showValues(values);
    setCurrentWidget(panel->widget);
}

void ConfigPanels::commitRecord(TConfigNodeData &record) const {
    const Panel *panel = panelOf(record.Kind);
    if (!panel) {
        return;
    }
    for (int i = 0; i < panel->widget->rowCount(); ++i) {
        if (panel->widget->isChanged(i)) {
            (*panel->rows)[size_t(i)].source.assign(record, panel->widget->value(i));
        }
    }
    // The kind's tag; a process's code comes from its edit above, a material has none.
    if (const ConfigKindInfo *info = configKindInfo(record.Kind);
        info && record.Kind != TechProc && record.Kind != Mater) {
        if (record.Code != QLatin1String(info->tag)) {
            record.Code = QString::fromUtf8(info->tag);
        }
    }
}
