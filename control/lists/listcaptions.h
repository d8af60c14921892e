#pragma once

// The captions of the kit list's and the change list's fields: one table per list for the
// window's pages and for every other place that names a field of an entry to the user. A
// caption is given without the leading space and the colon the panels put around it.

#include "control/lists/changelist.h"

#include <QJsonObject>
#include <QString>

#include <iterator>

// What both list pages show: the caption over the list of types, and the column captions of
// the mapping grid (the PDM attribute or placeholder, and the CAPP class attribute).
struct TypeListCaptions {
    const char *list;
    const char *attribute;
    const char *classAttribute;
};

inline constexpr TypeListCaptions kKitListCaptions{
    "Объекты для комплектования", "Атрибут объекта/связи ОРВАНТ", "Атрибут класса ГЕЛЬВОР"};
inline constexpr auto kPackageClassCaption = "Класс комплектования Гельвор";

inline constexpr TypeListCaptions kChangeListCaptions{"Изменения", "Атрибут объекта ОРВАНТ",
                                                      "Атрибут класса ГЕЛЬВОР"};
// The captions of the change page's boxes, in the order of kChangeColumns.
inline constexpr const char *kChangeCaptions[] = {
    "Тип объекта изменения ОРВАНТ",  "Тип документа ИИ в ОРВАНТ",     "Класс изменения в Гельвор",
    "Связь Изменение - Техпроцесс",  "Связь Изменение - Документ ИИ", "Атрибут с PDM-Location",
    "Атрибут с файлом документа ИИ",
};
static_assert(std::size(kChangeCaptions) == std::size(kChangeColumns));

// The caption of the field `key` of an entry of the exported settings (KitListSettings::
// toJson(), ChangeListSettings::toJson()); empty for a key the entries do not have. The kit
// entry's type is named as the list over the types.
QString kitFieldCaption(const QJsonObject &entry, const QString &key);
QString changeFieldCaption(const QJsonObject &entry, const QString &key);
