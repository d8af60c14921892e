#pragma once

// How the record of each object kind maps onto the columns of its table rows, and how the
// loader checks such a row. One table serves the loader and the saver, so that the two can
// never disagree.

#include "control/connect/commonproc.h"
#include "control/integration/configtree.h"

#include <array>
#include <optional>
#include <string_view>

namespace ConfigColumns {

// Where the text of a column lives in the record; None: the kind leaves the column empty. The
// kind's flag, as its number, serves the panels.
struct Source {
    enum Kind : quint8 { None, TypeName, Code, Field, Flag };
    Kind kind = None;
    ConfigField field{};

    QString of(const TConfigNodeData &data) const {
        switch (kind) {
            case TypeName: return data.TypeName;
            case Code: return data.Code;
            case Field: return data.text(field);
            case Flag: return QString::number(data.Flag);
            case None: break;
        }
        return QString();
    }
    void assign(TConfigNodeData &data, const QString &text) const {
        switch (kind) {
            case TypeName: data.TypeName = text; break;
            case Code: data.Code = text; break;
            case Field: data.setText(field, text); break;
            case Flag: data.Flag = text.toInt(); break;
            case None: break;
        }
    }
    // The same place in the record (the field counts only for a field's text).
    constexpr bool operator==(const Source &other) const {
        return kind == other.kind && (kind != Field || field == other.field);
    }
};
inline constexpr Source kNone{};
inline constexpr Source kTypeName{Source::TypeName};
inline constexpr Source kCode{Source::Code};
inline constexpr Source kFlag{Source::Flag};
constexpr Source field(ConfigField f) {
    return {Source::Field, f};
}

// An ORVANTA2 row of one kind.
struct RowColumns {
    ConfigNodeKind kind;
    const char *tag;
    const char *context;  // of the validation report lines
    Source objTypePer;
    Source objType;
    Source objProductId;
    Source defFields;
    bool itemChild;  // ITEM_CHILD holds the kind's flag (else 0)
    // The column checked strictly as a type, and those checked as links for the report only.
    const char *strictTypeColumn;
    std::array<const char *, 2> reportedLinkColumns;

    // Where the text of one of the kObjectTextColumns lives in the record.
    constexpr const Source &source(std::string_view column) const {
        return column == "OBJ_TYPE_PER" ? objTypePer
               : column == "OBJTYPE"    ? objType
               : column == "OBJPRODUCTID" ? objProductId
                                          : defFields;
    }
};

// The text columns of an ORVANTA2 row that the kinds share out among their fields.
inline constexpr std::array<const char *, 4> kObjectTextColumns{"OBJ_TYPE_PER", "OBJTYPE",
                                                                "OBJPRODUCTID", "DEFFIELDS"};

using F = ConfigField;

// In the order the saver writes the groups of a process.
inline constexpr std::array<RowColumns, 7> kObjectRows{{
    {Mar,
     "mar",
     "Настройка интеграции (Маршруты)",
     kNone,
     kTypeName,
     field(F::MarDseLinkName),
     kNone,
     false,
     "OBJTYPE",
     {"OBJPRODUCTID", nullptr}},
    {ElMar,
     "el_mar",
     "Настройка интеграции (Элементы маршрутов)",
     kNone,
     kTypeName,
     field(F::ElMarLinkName),
     field(F::ElMarTpLinkName),
     false,
     "OBJTYPE",
     {"OBJPRODUCTID", "DEFFIELDS"}},
    {Zagot,
     "zag",
     "Настройка интеграции (Заготовки)",
     kTypeName,
     field(F::ZagotMarLinkName),
     kNone,
     field(F::ZagotMaterLinkName),
     true,
     "OBJ_TYPE_PER",
     {"OBJTYPE", "DEFFIELDS"}},
    {Oper,
     "op",
     "Настройка интеграции (Операции)",
     kNone,
     kTypeName,
     field(F::OperKeyAttribute),
     field(F::OperDefFields),
     true,
     "OBJTYPE",
     {nullptr, nullptr}},
    {Per,
     "per",
     "Настройка интеграции (Переходы)",
     field(F::PerGelvorClass),
     kTypeName,
     field(F::PerKeyAttribute),
     field(F::PerDefFields),
     true,
     "OBJTYPE",
     {nullptr, nullptr}},
    {Center,
     "rab_cen",
     "Настройка интеграции (Рабочие центры)",
     kNone,
     kTypeName,
     field(F::CenterOperLinkName),
     field(F::CenterEquipLinkName),
     false,
     "OBJTYPE",
     {"OBJPRODUCTID", "DEFFIELDS"}},
    {DSE,
     "dce",
     "Настройка интеграции (ДСЕ)",
     kNone,
     kTypeName,
     field(F::DseZagotLinkName),
     field(F::DseTemplate),
     false,
     "OBJTYPE",
     {"OBJPRODUCTID", nullptr}},
}};

// The columns of a process row (ORVANTA1, after ID and OBJTYPENAME), of its archive row
// (ORVANTA6, after FID) and of a material row (ORVANTA4, after ID, ID_1 and FID; ISZAGOT holds
// the flag).
struct TextColumn {
    const char *column;
    Source source;
    // The kind of PDM name the column holds when the load keeps it unchecked (the archive's).
    std::optional<MissingName::Kind> pdmName = std::nullopt;
};
inline constexpr std::array<TextColumn, 6> kProcessColumns{{
    {"TYPESAPR", kCode},
    {"DOCLINKTYPENAME", field(F::DocLinkTypeName)},
    {"DOCTYPENAME", field(F::DocTypeName)},
    {"OPLINKTYPENAME", field(F::OpLinkTypeName)},
    {"MARSHLINKTYPENAME", field(F::MarshLinkTypeName)},
    {"DSELINKTYPENAME", field(F::DseLinkTypeName)},
}};
inline constexpr std::array<TextColumn, 7> kArchiveColumns{{
    {"TEMPLATE_NAME", field(F::TemplateName)},
    {"ETP2ARCHIVE_LINKNAME", field(F::Etp2ArchiveLinkName), MissingName::Kind::Link},
    {"TTP2ETP_LINKNAME", field(F::Ttp2EtpLinkName), MissingName::Kind::Link},
    {"TTP_TYPENAME", field(F::TtpTypeName), MissingName::Kind::Type},
    {"TTP_PARENT_TYPENAME", field(F::TtpParentTypeName), MissingName::Kind::Type},
    {"TTP_TREE_LINKNAME", field(F::TtpTreeLinkName), MissingName::Kind::Link},
    {"TTP_DOC_TYPENAME", field(F::TtpDocTypeName), MissingName::Kind::Type},
}};
inline constexpr std::array<TextColumn, 4> kMaterialColumns{{
    {"OBJTYPE", kTypeName},
    {"LINKTYPE", field(F::MaterLinkName)},
    {"OBJPRODUCTID", field(F::MaterKeyAttribute)},
    {"DEFFIELDS", field(F::MaterDefFields)},
}};

}  // namespace ConfigColumns
