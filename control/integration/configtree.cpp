/*
 * Describes, as fixed tables, what each node kind of the configuration tree carries: its row tag,
 * group and default caption, the texts of its own block with their names, and its flag name. A
 * TConfigNodeData record finds a field's slot by its position in its kind's field list, so the
 * order of kProcessFields and the other lists is the order of m_texts. kFieldNames is indexed by
 * the enum value, so it must follow the ConfigField order. Every lookup is a linear search over at
 * most nine kinds or a dozen fields.
 */
#include "configtree.h"

#include <algorithm>
#include <array>

namespace {

using F = ConfigField;

// Ordered as the enum values. The two kinds with an empty tag can be found by kind through
// configKindInfo but never by tag.
constexpr std::array<ConfigKindInfo, 9> kKinds{{
    {TechProc, "", "", "Сквозной ТП"},
    {Mar, "mar", "Маршруты", "Маршрут"},
    {ElMar, "el_mar", "Элементы маршрута", "Элемент маршрута"},
    {Zagot, "zag", "Заготовки", "Заготовка"},
    {Oper, "op", "Операции", "Техоперация"},
    {Per, "per", "Переходы/оснастка", "Техпереход"},
    {DSE, "dce", "ДСЕ", "Деталь"},
    {Mater, "", "Материалы", "Материал основной"},
    {Center, "rab_cen", "Рабочие центры", "Рабочий центр"},
}};

constexpr F kProcessFields[] = {
    F::DocLinkTypeName,   F::DocTypeName,         F::OpLinkTypeName,  F::MarshLinkTypeName,
    F::DseLinkTypeName,   F::TemplateName,        F::Etp2ArchiveLinkName,
    F::Ttp2EtpLinkName,   F::TtpTypeName,         F::TtpParentTypeName, F::TtpTreeLinkName,
    F::TtpDocTypeName};
constexpr F kRouteFields[] = {F::MarDseLinkName};
constexpr F kRouteElementFields[] = {F::ElMarLinkName, F::ElMarTpLinkName};
constexpr F kBlankFields[] = {F::ZagotMarLinkName, F::ZagotMaterLinkName};
constexpr F kOperationFields[] = {F::OperKeyAttribute, F::OperDefFields};
constexpr F kStepFields[] = {F::PerGelvorClass, F::PerKeyAttribute, F::PerDefFields};
constexpr F kDseFields[] = {F::DseZagotLinkName, F::DseTemplate};
constexpr F kMaterialFields[] = {F::MaterLinkName, F::MaterKeyAttribute, F::MaterDefFields};
constexpr F kCentreFields[] = {F::CenterOperLinkName, F::CenterEquipLinkName};

constexpr const char *kFieldNames[] = {
    "DocLinkTypeName",   "DocTypeName",     "OpLinkTypeName",      "MarshLinkTypeName",
    "DseLinkTypeName",   "TemplateName",    "Etp2ArchiveLinkName", "Ttp2EtpLinkName",
    "TtpTypeName",       "TtpParentTypeName", "TtpTreeLinkName",   "TtpDocTypeName",
    "MarDseLinkName",    "ElMarLinkName",   "ElMarTpLinkName",     "ZagotMarLinkName",
    "ZagotMaterLinkName", "OperKeyAttribute", "OperDefFields",     "PerGelvorClass",
    "PerKeyAttribute",   "PerDefFields",    "DseZagotLinkName",    "DseTemplate",
    "MaterLinkName",     "MaterKeyAttribute", "MaterDefFields",    "CenterOperLinkName",
    "CenterEquipLinkName"};
// Checks that the last enum value has a name, so a field appended to the enum without a name here
// stops the build.
static_assert(std::size(kFieldNames) == size_t(F::CenterEquipLinkName) + 1);

// The position of a field in its kind's block; -1 when the kind has no such field.
int slotOf(qint32 kind, ConfigField field) {
    const std::span<const ConfigField> fields = kindFields(kind);
    const auto found = std::find(fields.begin(), fields.end(), field);
    return found == fields.end() ? -1 : int(found - fields.begin());
}

}  // namespace

std::span<const ConfigField> kindFields(qint32 kind) {
    switch (kind) {
        case TechProc: return kProcessFields;
        case Mar: return kRouteFields;
        case ElMar: return kRouteElementFields;
        case Zagot: return kBlankFields;
        case Oper: return kOperationFields;
        case Per: return kStepFields;
        case DSE: return kDseFields;
        case Mater: return kMaterialFields;
        case Center: return kCentreFields;
        default: return {};
    }
}

const char *fieldName(ConfigField field) {
    return kFieldNames[size_t(field)];
}

const char *flagName(qint32 kind) {
    switch (kind) {
        case Zagot: return "ZagotChangeable";
        case Oper: return "OperNested";
        case Per: return "PerNested";
        case Mater: return "MaterIsZagot";
        default: return nullptr;
    }
}

QString TConfigNodeData::text(ConfigField field) const {
    // m_texts stays empty until a non-empty text is set, so a slot past its end reads as empty. A
    // field of another kind (slot -1) also reads as empty.
    const int slot = slotOf(Kind, field);
    return slot >= 0 && slot < m_texts.size() ? m_texts[slot] : QString();
}

void TConfigNodeData::setText(ConfigField field, const QString &value) {
    const int slot = slotOf(Kind, field);
    // Nothing is allocated for an empty value, so a record whose texts are all empty keeps no
    // list. Example: an Oper record with no texts gets setText(OperDefFields, "x"); it finds slot
    // 1, resizes m_texts to the kind's 2 fields and stores "x" at 1, and text(OperKeyAttribute)
    // then reads slot 0 as empty.
    if (slot < 0 || (slot >= m_texts.size() && value.isEmpty())) {
        return;
    }
    if (slot >= m_texts.size()) {
        m_texts.resize(kindFields(Kind).size());
    }
    m_texts[slot] = value;
}

bool TConfigNodeData::operator==(const TConfigNodeData &other) const {
    if (Kind != other.Kind || TypeName != other.TypeName || Code != other.Code ||
        ObjectAttributes != other.ObjectAttributes || LinkAttributes != other.LinkAttributes ||
        Flag != other.Flag) {
        return false;
    }
    // Texts are compared through text(), so a record that never allocated its texts equals one
    // whose texts were all set empty.
    const std::span<const ConfigField> fields = kindFields(Kind);
    return std::all_of(fields.begin(), fields.end(),
                       [&](ConfigField field) { return text(field) == other.text(field); });
}

const ConfigKindInfo *configKindInfo(qint32 kind) {
    const auto found = std::find_if(kKinds.begin(), kKinds.end(),
                                    [&](const ConfigKindInfo &info) { return info.kind == kind; });
    return found == kKinds.end() ? nullptr : &*found;
}

const ConfigKindInfo *configKindOfTag(const QString &tag) {
    // Processes and materials have an empty tag, so without this test an empty FILESTR would
    // resolve to the process kind, the first of them.
    if (tag.isEmpty()) {
        return nullptr;
    }
    const auto found = std::find_if(kKinds.begin(), kKinds.end(), [&](const ConfigKindInfo &info) {
        return tag == QLatin1String(info.tag);
    });
    return found == kKinds.end() ? nullptr : &*found;
}
