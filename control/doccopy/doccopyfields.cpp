/*
 * Holds the one static field table and looks fields up in it by key. Each entry sets either a text
 * member or a code member of TDocCopyNodeData, so callers read and write a record generically
 * through whichever pointer is non-null.
 */
#include "doccopyfields.h"

#include <algorithm>

namespace {

using D = TDocCopyNodeData;

// docCopyFields exposes this order unchanged, so the panels follow it: the four object type
// fields, then the fifteen document fields. Entries with nullptr for the text point at an optional
// integer code instead.
const DocCopyField kFields[] = {
    // Object types ("Параметры ДСЕ").
    {"OBJTYPE", "Тип объекта ОРВАНТ", &D::OBJTYPE},
    {"PARENTOBJ", "Тип объекта ГЕЛЬВОР", &D::PARENTOBJ},
    {"OBJPRODUCTID", "Связь с документами ОРВАНТ", &D::OBJPRODUCTID},
    {"DSELINKNAME", "Связь с подчинёнными ДСЕ", &D::DSELINKNAME},
    // Document types ("Параметры документа").
    {"OBJNAME", "Тип документа", &D::OBJNAME},
    {"EXTENSION", "Расширение имён файлов", &D::EXTENSION},
    {"VFILTER_NAME", "Фильтр класса", &D::VFILTER_NAME},
    {"VCLASS", "Класс", &D::VCLASS},
    {"VATTRIBUTE_FILE", "Атрибут с файлом", &D::VATTRIBUTE_FILE},
    {"VATTRIBUTE_FILENAME", "Атрибут с исх. именем файла", &D::VATTRIBUTE_FILENAME},
    {"VATTRIBUTE_DATE", "Атрибут с датой", &D::VATTRIBUTE_DATE},
    {"VATTRIBUTE_CAPTION", "Атрибут названия документа", &D::VATTRIBUTE_CAPTION},
    {"VATTRIBUTE_LOCATION", "Атрибут с PDM-Location", &D::VATTRIBUTE_LOCATION},
    {"VACTION_CREATE", "Действие при создании ТП", nullptr, &D::VACTION_CREATE},
    {"VACTION_EDIT", "Действие при изменении ТП", nullptr, &D::VACTION_EDIT},
    {"VACTION_ALLFILES", "Синхронизировать файлы", nullptr, &D::VACTION_ALLFILES},
    {"LINKEDOBJECTS", "Типы связанных объектов", &D::LINKEDOBJECTS},
    {"LINKEDDOCUMENTS", "Типы связанных документов", &D::LINKEDDOCUMENTS},
    {"PDMSTORAGE", "Место хранения файла", nullptr, &D::PDMSTORAGE},
};

}  // namespace

std::span<const DocCopyField> docCopyFields() {
    return kFields;
}

// This is a linear scan over 19 entries, with an exact, case-sensitive match against the Latin-1
// keys.
const DocCopyField *docCopyField(QAnyStringView key) {
    const auto found =
        std::find_if(std::begin(kFields), std::end(kFields), [&](const DocCopyField &field) {
            return QAnyStringView::equal(key, QLatin1String(field.key));
        });
    return found == std::end(kFields) ? nullptr : &*found;
}

// The node is not consulted; only the key matters. Keys outside the table, such as the node's
// caption, kind and children, give an empty string. Captions are UTF-8 literals, hence fromUtf8.
QString docCopyFieldCaption(const QJsonObject &, const QString &key) {
    const DocCopyField *field = docCopyField(key);
    return field ? QString::fromUtf8(field->caption) : QString();
}
