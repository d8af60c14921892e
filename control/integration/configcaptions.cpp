/*
 * Gives each configuration field the caption its panel row shows, using a constant table searched
 * by kind and source. integrationFieldCaption maps a JSON node's key to a caption. It handles the
 * code, the two attribute lists, the kind's flag and the kind's named fields, and returns empty
 * for a group or an unknown key.
 */
#include "configcaptions.h"

#include <algorithm>

namespace {

using namespace ConfigColumns;
using F = ConfigField;

// One table entry: the caption of the source field of one node kind.
struct FieldCaption {
    ConfigNodeKind kind;
    Source source;
    const char *caption;
};

// Kind by kind, in the order of the panel's rows.
constexpr FieldCaption kCaptions[] = {
    {TechProc, kTypeName, "Тип техпроцесса"},
    {TechProc, kCode, "Шифр подсистемы"},
    {TechProc, field(F::DocLinkTypeName), "Связь Техпроцесс - Документ"},
    {TechProc, field(F::DocTypeName), "Тип документа техпроцесса"},
    {TechProc, field(F::OpLinkTypeName), "Межоперационная связь"},
    {TechProc, field(F::MarshLinkTypeName), "Связь Техпроцесс - Маршрут"},
    {TechProc, field(F::DseLinkTypeName), "Связь Техпроцесс - ДСЕ"},
    {TechProc, field(F::TemplateName), "Имя файла шаблона ТТП"},
    {TechProc, field(F::Etp2ArchiveLinkName), "Связь ЕТП - Архив ТТП"},
    {TechProc, field(F::Ttp2EtpLinkName), "Связь ТТП - ЕТП"},
    {TechProc, field(F::TtpTypeName), "Тип объекта ТТП"},
    {TechProc, field(F::TtpParentTypeName), "Тип родительского объекта ТТП"},
    {TechProc, field(F::TtpTreeLinkName), "Связь объектов хранилища ТТП"},
    {TechProc, field(F::TtpDocTypeName), "Тип документа архива ТТП"},

    {Mar, kTypeName, "Тип объекта ОРВАНТ"},
    {Mar, field(F::MarDseLinkName), "Связь Маршрут - ДСЕ"},

    {ElMar, kTypeName, "Тип объекта ОРВАНТ"},
    {ElMar, field(F::ElMarLinkName), "Связь Маршрут - Элемент марш."},
    {ElMar, field(F::ElMarTpLinkName), "Связь Элемент маршрута - ТП"},

    {Zagot, kTypeName, "Тип объекта ОРВАНТ"},
    {Zagot, field(F::ZagotMarLinkName), "Связь Заготовка - Маршрут"},
    {Zagot, field(F::ZagotMaterLinkName), "Связь Заготовка - Материал"},
    {Zagot, kFlag, "Изменять"},

    {Oper, kTypeName, "Тип объекта ОРВАНТ"},
    {Oper, field(F::OperKeyAttribute), "Ключевой атрибут"},
    {Oper, field(F::OperDefFields), "Определяющие поля"},
    {Oper, kFlag, "Вложенность"},

    {Per, kTypeName, "Тип объекта ОРВАНТ"},
    {Per, field(F::PerKeyAttribute), "Ключевой атрибут"},
    {Per, field(F::PerDefFields), "Определяющие поля"},
    {Per, kFlag, "Вложенность"},
    {Per, field(F::PerGelvorClass), "Класс объекта ГЕЛЬВОР"},

    {DSE, kTypeName, "Тип объекта ОРВАНТ"},
    {DSE, field(F::DseZagotLinkName), "Связь Заготовка - ДСЕ"},
    {DSE, field(F::DseTemplate), "Шаблон техпроцесса (Template)"},

    {Mater, kTypeName, "Тип объекта (ОРВАНТ)"},
    {Mater, field(F::MaterLinkName), "Связь ДСЕ - Материал"},
    {Mater, field(F::MaterKeyAttribute), "Ключевой атрибут"},
    {Mater, field(F::MaterDefFields), "Определяющие поля"},
    {Mater, kFlag, "Материал заготовки"},

    {Center, kTypeName, "Тип объекта ОРВАНТ"},
    {Center, field(F::CenterOperLinkName), "Связь Техоперация - РЦ"},
    {Center, field(F::CenterEquipLinkName), "Связь РЦ - Оборуд./Профессия"},
};

// The code of an object of ORVANTA2 is its kind's tag: the page writes it from the kind and
// shows it on no panel.
constexpr auto kKindTagCaption = "Код вида объекта";

}  // namespace

// A linear search that returns the first entry matching both kind and source, or null when the
// pair is not listed.
const char *configFieldCaption(qint32 kind, const Source &source) {
    const auto found =
        std::find_if(std::begin(kCaptions), std::end(kCaptions), [&](const FieldCaption &caption) {
            return caption.kind == kind && caption.source == source;
        });
    return found == std::end(kCaptions) ? nullptr : found->caption;
}

QString integrationFieldCaption(const QJsonObject &node, const QString &key) {
    const QJsonValue kindValue = node.value(QStringLiteral("kind"));
    // Only a node with a numeric "kind" is an object node.
    if (!kindValue.isDouble()) {
        return {};  // a group: its caption and children only
    }
    // A "kind" that is not a whole number becomes UnresolvedKind, which matches no table entry.
    const qint32 kind = kindValue.toInt(UnresolvedKind);
    const auto caption = [&](const Source &source) {
        // A pair missing from the table gives an empty caption, because the null pointer becomes
        // an empty string.
        return QString::fromUtf8(configFieldCaption(kind, source));
    };
    if (key == QLatin1String("Code")) {
        // Only a technical process's code has a caption in the table; every other kind's code gets
        // the kind-tag caption.
        return kind == TechProc ? caption(kCode) : QString::fromUtf8(kKindTagCaption);
    }
    if (key == QLatin1String("ObjectAttributes")) {
        return QString::fromUtf8(kObjectAttributeCaption);
    }
    if (key == QLatin1String("LinkAttributes")) {
        return QString::fromUtf8(kLinkAttributeCaption);
    }
    // flagName is checked for null first, so a kind without a flag never matches here.
    if (const char *flag = flagName(kind); flag && key == QLatin1String(flag)) {
        return caption(kFlag);
    }
    // The key is compared with each field name of the kind, and the first match supplies the
    // caption.
    for (const ConfigField f : kindFields(kind)) {
        if (key == QLatin1String(fieldName(f))) {
            return caption(field(f));
        }
    }
    // A key that none of the checks above recognises gets no caption.
    return {};
}
