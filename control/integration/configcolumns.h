#pragma once

// How the record of each object kind maps onto the columns of an ORVANTA2 row, and how the
// loader checks such a row. One table serves the loader and the saver, so that the two can
// never disagree. A null member: the kind leaves the column empty (texts) or 0 (the flag).

#include "control/integration/configtree.h"

#include <array>

namespace ConfigColumns {

struct RowColumns {
    TConfigNodeKind kind;
    const char *tag;
    const char *context;  // of the validation report lines
    QString TConfigNodeData::*objTypePer;
    QString TConfigNodeData::*objType;
    QString TConfigNodeData::*objProductId;
    QString TConfigNodeData::*defFields;
    qint32 TConfigNodeData::*itemChild;
    // The column checked strictly as a type, and those checked as links for the report only.
    const char *strictTypeColumn;
    std::array<const char *, 2> reportedLinkColumns;
};

using D = TConfigNodeData;

// In the order the saver writes the groups of a process.
inline constexpr std::array<RowColumns, 7> kObjectRows{{
    {Mar,
     "mar",
     "Настройка интеграции (Маршруты)",
     nullptr,
     &D::TypeName,
     &D::MarDseLinkName,
     nullptr,
     nullptr,
     "OBJTYPE",
     {"OBJPRODUCTID", nullptr}},
    {ElMar,
     "el_mar",
     "Настройка интеграции (Элементы маршрутов)",
     nullptr,
     &D::TypeName,
     &D::ElMarLinkName,
     &D::ElMarTpLinkName,
     nullptr,
     "OBJTYPE",
     {"OBJPRODUCTID", "DEFFIELDS"}},
    {Zagot,
     "zag",
     "Настройка интеграции (Заготовки)",
     &D::TypeName,
     &D::ZagotMarLinkName,
     nullptr,
     &D::ZagotMaterLinkName,
     &D::ZagotChangeable,
     "OBJ_TYPE_PER",
     {"OBJTYPE", "DEFFIELDS"}},
    {Oper,
     "op",
     "Настройка интеграции (Операции)",
     nullptr,
     &D::TypeName,
     &D::OperKeyAttribute,
     &D::OperDefFields,
     &D::OperNested,
     "OBJTYPE",
     {nullptr, nullptr}},
    {Per,
     "per",
     "Настройка интеграции (Переходы)",
     &D::PerGelvorClass,
     &D::TypeName,
     &D::PerKeyAttribute,
     &D::PerDefFields,
     &D::PerNested,
     "OBJTYPE",
     {nullptr, nullptr}},
    {Center,
     "rab_cen",
     "Настройка интеграции (Рабочие центры)",
     nullptr,
     &D::TypeName,
     &D::CenterOperLinkName,
     &D::CenterEquipLinkName,
     nullptr,
     "OBJTYPE",
     {"OBJPRODUCTID", "DEFFIELDS"}},
    {DSE,
     "dce",
     "Настройка интеграции (ДСЕ)",
     nullptr,
     &D::TypeName,
     &D::DseZagotLinkName,
     &D::DseTemplate,
     nullptr,
     "OBJTYPE",
     {"OBJPRODUCTID", nullptr}},
}};

// The fields of a process row (ORVANTA1, after ID and OBJTYPENAME) and of its archive row
// (ORVANTA6, after FID), column by column.
struct TextColumn {
    const char *column;
    QString TConfigNodeData::*field;
};
inline constexpr std::array<TextColumn, 6> kProcessColumns{{
    {"TYPESAPR", &D::Code},
    {"DOCLINKTYPENAME", &D::DocLinkTypeName},
    {"DOCTYPENAME", &D::DocTypeName},
    {"OPLINKTYPENAME", &D::OpLinkTypeName},
    {"MARSHLINKTYPENAME", &D::MarshLinkTypeName},
    {"DSELINKTYPENAME", &D::DseLinkTypeName},
}};
inline constexpr std::array<TextColumn, 7> kArchiveColumns{{
    {"TEMPLATE_NAME", &D::TemplateName},
    {"ETP2ARCHIVE_LINKNAME", &D::Etp2ArchiveLinkName},
    {"TTP2ETP_LINKNAME", &D::Ttp2EtpLinkName},
    {"TTP_TYPENAME", &D::TtpTypeName},
    {"TTP_PARENT_TYPENAME", &D::TtpParentTypeName},
    {"TTP_TREE_LINKNAME", &D::TtpTreeLinkName},
    {"TTP_DOC_TYPENAME", &D::TtpDocTypeName},
}};

}  // namespace ConfigColumns
