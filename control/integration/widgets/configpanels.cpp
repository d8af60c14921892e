#include "configpanels.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using D = TConfigNodeData;
using Row = TConfigPanels::Row;
using C = TConfigPanels::Control;
using S = TConfigPanels::Choices;

constexpr int kRowHeight = 30;
constexpr int kControlLeft = 176;
const QColor kShadedRow(220, 217, 209);

Row typeRow(const char *caption, const char *name) {
    return {caption, name, C::TypeList, S::NonDocumentTypes, 0, &D::TypeName};
}
Row linkRow(const char *caption, const char *name, QString D::*field, bool archive = false) {
    return {caption, name, C::LinkList, S::LinksOfType, 0, field, nullptr, archive};
}
Row listRow(const char *caption, const char *name, S choices, QString D::*field,
            bool archive = false) {
    return {caption, name, C::List, choices, 0, field, nullptr, archive};
}
Row editRow(const char *caption, const char *name, int maxLength, QString D::*field,
            bool archive = false) {
    return {caption, name, C::Edit, S::None, maxLength, field, nullptr, archive};
}
Row flagRow(const char *caption, const char *name, qint32 D::*field) {
    return {caption, name, C::NoYes, S::None, 0, nullptr, field};
}

struct PanelTable {
    TConfigNodeKind kind;
    const char *name;
    std::vector<Row> rows;
};

const std::vector<PanelTable> &panelTables() {
    static const std::vector<PanelTable> tables = {
        {TechProc,
         "TechProc_ScrollBox",
         {typeRow(" Тип техпроцесса:", "TechProc_Combo1"),
          editRow(" Шифр подсистемы:", "TechProc_Edit2", 3, &D::Code),
          linkRow(" Связь Техпроцесс - Документ:", "TechProc_Combo3", &D::DocLinkTypeName),
          listRow(" Тип документа техпроцесса:", "TechProc_Combo4", S::DocumentTypes,
                  &D::DocTypeName),
          linkRow(" Межоперационная связь:", "TechProc_Combo5", &D::OpLinkTypeName),
          linkRow(" Связь Техпроцесс - Маршрут:", "TechProc_Combo6", &D::MarshLinkTypeName),
          linkRow(" Связь Техпроцесс - ДСЕ:", "TechProc_Combo7", &D::DseLinkTypeName),
          editRow(" Имя файла шаблона ТТП:", "TechProc_Edit10", 255, &D::TemplateName, true),
          linkRow(" Связь ЕТП - Архив ТТП:", "TechProc_Combo11", &D::Etp2ArchiveLinkName, true),
          linkRow(" Связь ТТП - ЕТП:", "TechProc_Combo12", &D::Ttp2EtpLinkName, true),
          listRow(" Тип объекта ТТП:", "TechProc_Combo13", S::NonDocumentTypes, &D::TtpTypeName,
                  true),
          listRow(" Тип родительского объекта ТТП:", "TechProc_Combo14", S::NonDocumentTypes,
                  &D::TtpParentTypeName, true),
          linkRow(" Связь объектов хранилища ТТП:", "TechProc_Combo15", &D::TtpTreeLinkName, true),
          listRow(" Тип документа архива ТТП:", "TechProc_Combo16", S::DocumentTypes,
                  &D::TtpDocTypeName)}},
        {Mar,
         "Mar_ScrollBox",
         {typeRow(" Тип объекта ОРВАНТ:", "Mar_Combo2"),
          linkRow(" Связь Маршрут - ДСЕ:", "Mar_Combo3", &D::MarDseLinkName)}},
        {ElMar,
         "ElMar_ScrollBox",
         {typeRow(" Тип объекта ОРВАНТ:", "ElMar_Combo2"),
          linkRow(" Связь Маршрут - Элемент марш.:", "ElMar_Combo3", &D::ElMarLinkName),
          linkRow(" Связь Элемент маршрута - ТП:", "ElMar_Combo4", &D::ElMarTpLinkName)}},
        {Zagot,
         "Zagot_ScrollBox",
         {typeRow(" Тип объекта ОРВАНТ:", "Zagot_Combo2"),
          linkRow(" Связь Заготовка - Маршрут:", "Zagot_Combo3", &D::ZagotMarLinkName),
          linkRow(" Связь Заготовка - Материал:", "Zagot_Combo4", &D::ZagotMaterLinkName),
          flagRow(" Изменять:", "Zagot_Combo5", &D::ZagotChangeable)}},
        {Oper,
         "Oper_ScrollBox",
         {typeRow(" Тип объекта ОРВАНТ:", "Oper_Combo2"),
          editRow(" Ключевой атрибут:", "Oper_Edit3", 50, &D::OperKeyAttribute),
          editRow(" Определяющие поля:", "Oper_Edit4", 100, &D::OperDefFields),
          flagRow(" Вложенность:", "Oper_Combo5", &D::OperNested)}},
        {Per,
         "Per_ScrollBox",
         {typeRow(" Тип объекта ОРВАНТ:", "Per_Combo2"),
          editRow(" Ключевой атрибут:", "Per_Edit3", 50, &D::PerKeyAttribute),
          editRow(" Определяющие поля:", "Per_Edit4", 100, &D::PerDefFields),
          flagRow(" Вложенность:", "Per_Combo5", &D::PerNested),
          listRow(" Класс объекта ГЕЛЬВОР:", "Per_Combo6", S::GelvorClasses, &D::PerGelvorClass)}},
        {DSE,
         "DSE_ScrollBox",
         {typeRow(" Тип объекта ОРВАНТ:", "DSE_Combo2"),
          linkRow(" Связь Заготовка - ДСЕ:", "DSE_Combo3", &D::DseZagotLinkName),
          editRow(" Шаблон техпроцесса (Template):", "DSE_Edit4", 25, &D::DseTemplate)}},
        {Mater,
         "Mater_ScrollBox",
         {typeRow(" Тип объекта (ОРВАНТ):", "Mater_Combo1"),
          linkRow(" Связь ДСЕ - Материал:", "Mater_Combo2", &D::MaterLinkName),
          editRow(" Ключевой атрибут:", "Mater_Edit3", 100, &D::MaterKeyAttribute),
          editRow(" Определяющие поля:", "Mater_Edit4", 100, &D::MaterDefFields),
          flagRow(" Материал заготовки:", "Mater_Combo5", &D::MaterIsZagot)}},
        {Center,
         "Center_ScrollBox",
         {typeRow(" Тип объекта ОРВАНТ:", "Center_Combo2"),
          linkRow(" Связь Техоперация - РЦ:", "Center_Combo3", &D::CenterOperLinkName),
          linkRow(" Связь РЦ - Оборуд./Профессия:", "Center_Combo4", &D::CenterEquipLinkName)}},
    };
    return tables;
}

QWidget *scrollingPanel(const char *name, QWidget *parent, QVBoxLayout *&rows) {
    auto *area = new QScrollArea(parent);
    area->setObjectName(QLatin1String(name));
    area->setWidgetResizable(true);
    auto *content = new QWidget(area);
    rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    area->setWidget(content);
    return area;
}

// Selects the item equal to `text` without regard to case; none when there is none.
void selectText(QComboBox *list, const QString &text) {
    int found = -1;
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    list->setCurrentIndex(found);
}

}  // namespace

TConfigPanels::TConfigPanels(QWidget *parent) : QStackedWidget(parent) {
    QVBoxLayout *rows = nullptr;
    m_empty = scrollingPanel("EmptyConfigScrollBox", this, rows);
    rows->addStretch();
    addWidget(m_empty);
    for (const PanelTable &table : panelTables()) {
        Panel panel{table.kind, scrollingPanel(table.name, this, rows), {}, {}};
        for (size_t i = 0; i < table.rows.size(); ++i) {
            const Row &row = table.rows[i];
            auto *strip = new QWidget;
            strip->setFixedHeight(kRowHeight);
            if (i % 2 == 1) {
                strip->setAutoFillBackground(true);
                QPalette shaded = strip->palette();
                shaded.setColor(QPalette::Window, kShadedRow);
                strip->setPalette(shaded);
            }
            auto *layout = new QHBoxLayout(strip);
            layout->setContentsMargins(0, 2, 4, 2);
            auto *caption = new QLabel(QString::fromUtf8(row.caption), strip);
            caption->setFixedWidth(kControlLeft);
            layout->addWidget(caption);
            QWidget *control = nullptr;
            if (row.control == Control::Edit) {
                auto *edit = new QLineEdit(strip);
                edit->setMaxLength(row.maxLength);
                connect(edit, &QLineEdit::textEdited, this, &TConfigPanels::edited);
                control = edit;
            } else {
                auto *list = new QComboBox(strip);
                if (row.control == Control::NoYes) {
                    list->addItems({QStringLiteral("Нет"), QStringLiteral("Да")});
                }
                if (row.control == Control::TypeList) {
                    connect(list, &QComboBox::activated, this,
                            [this, list] { Q_EMIT typeChosen(list->currentText()); });
                } else {
                    connect(list, &QComboBox::activated, this, &TConfigPanels::edited);
                }
                control = list;
            }
            control->setObjectName(QLatin1String(row.name));
            layout->addWidget(control, 1);
            rows->addWidget(strip);
            if (row.archiveRow) {
                strip->setVisible(false);
                panel.archiveRows.push_back(strip);
            }
            panel.controls.emplace_back(&row, control);
        }
        rows->addStretch();
        addWidget(panel.widget);
        m_panels.push_back(std::move(panel));
    }
    setCurrentWidget(m_empty);
}

const TConfigPanels::Panel *TConfigPanels::panelOf(qint32 kind) const {
    for (const Panel &panel : m_panels) {
        if (panel.kind == kind) {
            return &panel;
        }
    }
    return nullptr;
}

QWidget *TConfigPanels::panel(qint32 kind) const {
    const Panel *found = panelOf(kind);
    return found ? found->widget : m_empty;
}

void TConfigPanels::fillChoices(const TCommonProc &proc) {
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
        for (const auto &[row, control] : panel.controls) {
            const QStringList *items = row->choices == Choices::NonDocumentTypes ? &others
                                       : row->choices == Choices::DocumentTypes  ? &documents
                                       : row->choices == Choices::GelvorClasses  ? &classes
                                                                                 : nullptr;
            if (items) {
                auto *list = static_cast<QComboBox *>(control);
                list->clear();
                list->addItems(*items);
            }
        }
    }
}

void TConfigPanels::showArchiveRows() {
    for (const Panel &panel : m_panels) {
        for (QWidget *row : panel.archiveRows) {
            row->setVisible(true);
        }
    }
}

void TConfigPanels::showEmpty() {
    setCurrentWidget(m_empty);
}

void TConfigPanels::showRecord(const TConfigNodeData &record, const TCommonProc &proc) {
    const Panel *panel = panelOf(record.Kind);
    if (!panel) {
        showEmpty();
        return;
    }
    setCurrentWidget(panel->widget);
    const int typeIndex = GetTypeIndexFromTypesList(proc, record.TypeName);
    for (const auto &[row, control] : panel->controls) {
        const QSignalBlocker blocker(control);
        switch (row->control) {
            case Control::Edit:
                static_cast<QLineEdit *>(control)->setText(record.*row->text);
                break;
            case Control::NoYes: {
                const qint32 flag = record.*row->flag;
                static_cast<QComboBox *>(control)->setCurrentIndex(flag == 0 || flag == 1 ? flag
                                                                                          : -1);
                break;
            }
            case Control::LinkList: {
                auto *list = static_cast<QComboBox *>(control);
                list->clear();
                if (typeIndex >= 0) {
                    list->addItems(proc.OrvantTypes[typeIndex].LinkNames);
                }
                selectText(list, record.*row->text);
                break;
            }
            case Control::TypeList:
            case Control::List:
                selectText(static_cast<QComboBox *>(control), record.*row->text);
                break;
        }
    }
}

void TConfigPanels::commitRecord(TConfigNodeData &record) const {
    const Panel *panel = panelOf(record.Kind);
    if (!panel) {
        return;
    }
    for (const auto &[row, control] : panel->controls) {
        if (row->control == Control::NoYes) {
            const qint32 value = static_cast<QComboBox *>(control)->currentIndex();
            if (record.*row->flag != value) {
                record.*row->flag = value;
            }
            continue;
        }
        const QString value = row->control == Control::Edit
                                  ? static_cast<QLineEdit *>(control)->text()
                                  : static_cast<QComboBox *>(control)->currentText();
        if (record.*row->text != value) {
            record.*row->text = value;
        }
    }
    // The kind's tag; a process's code comes from its edit above, a material has none.
    if (const ConfigKindInfo *info = configKindInfo(record.Kind);
        info && record.Kind != TechProc && record.Kind != Mater) {
        record.Code = QString::fromUtf8(info->tag);
    }
}
