#pragma once

#include "control/frame/tree.h"

#include <QString>
#include <QStringList>

#include <span>

// The integration configuration as a tree: technology processes at the root, under each the
// seven fixed groups with their objects, under each DSE a group of materials. Object nodes own
// a TConfigNodeData record; group nodes have none and are told apart by their caption. Every
// level is kept in the order of the captions as Russian users sort them.

// Node kinds; the code is stored in the record and decides table, panel and group.
enum ConfigNodeKind : qint32 {
    UnresolvedKind = -1,  // only while a row of ORVANTA2 is being read
    TechProc = 10,
    Mar = 11,
    ElMar = 12,
    Zagot = 13,
    Oper = 14,
    Per = 15,
    DSE = 16,
    Mater = 17,
    Center = 18,
};

// The texts of the kinds' own blocks of the record, each named as its field.
enum class ConfigField : quint8 {
    // Process (10) and its archive of standard processes (ORVANTA6).
    DocLinkTypeName,
    DocTypeName,
    OpLinkTypeName,
    MarshLinkTypeName,
    DseLinkTypeName,
    TemplateName,
    Etp2ArchiveLinkName,
    Ttp2EtpLinkName,
    TtpTypeName,
    TtpParentTypeName,
    TtpTreeLinkName,
    TtpDocTypeName,
    // Route (11), route element (12), blank (13).
    MarDseLinkName,
    ElMarLinkName,
    ElMarTpLinkName,
    ZagotMarLinkName,
    ZagotMaterLinkName,
    // Operation (14), step (15).
    OperKeyAttribute,
    OperDefFields,
    PerGelvorClass,
    PerKeyAttribute,
    PerDefFields,
    // DSE (16), material (17), work centre (18).
    DseZagotLinkName,
    DseTemplate,
    MaterLinkName,
    MaterKeyAttribute,
    MaterDefFields,
    CenterOperLinkName,
    CenterEquipLinkName,
};

// One configured object: the fields every kind has, and the texts and the one "Нет"/"Да" flag
// of its own kind. A kind keeps only its own texts (a tree of tens of thousands of records
// would otherwise hold the empty fields of every other kind); another kind's field reads as
// empty and cannot be set. Set Kind before the kind's own fields.
struct TConfigNodeData {
    qint32 Kind = UnresolvedKind;
    QString TypeName;              // the PDM type and the node's caption
    QString Code;                  // process: subsystem code; ORVANTA2 objects: the kind tag
    QStringList ObjectAttributes;  // "PDM attribute=CAPP attribute"
    QStringList LinkAttributes;
    // The kind's flag: ZagotChangeable (13), OperNested (14), PerNested (15) or MaterIsZagot
    // (17); 0 "Нет", 1 "Да", -1 when the flag list was left unchecked; 0 for other kinds.
    qint32 Flag = 0;

    QString text(ConfigField field) const;
    void setText(ConfigField field, const QString &value);

    bool operator==(const TConfigNodeData &other) const;

private:
    QStringList m_texts;  // the kind's own texts, in the order of its field list
};

// The fields of a kind's own block, in record order; empty for an unknown kind.
std::span<const ConfigField> kindFields(qint32 kind);
// The name of a field (as the record names it) and the name of a kind's flag (null for a kind
// without one).
const char *fieldName(ConfigField field);
const char *flagName(qint32 kind);

// The kind tags of ORVANTA2 rows (FILESTR), the group captions and what goes with each kind.
struct ConfigKindInfo {
    ConfigNodeKind kind;
    const char *tag;             // FILESTR; empty for processes and materials
    const char *group;           // caption of the group that holds such nodes
    const char *defaultCaption;  // caption of a new node
};
const ConfigKindInfo *configKindInfo(qint32 kind);
const ConfigKindInfo *configKindOfTag(const QString &tag);  // exact, with case

// The group captions under a process, in the order they are made.
inline constexpr const char *kProcessGroups[] = {"ДСЕ",           "Маршруты", "Элементы маршрута",
                                                 "Заготовки",     "Операции", "Переходы/оснастка",
                                                 "Рабочие центры"};
inline constexpr const char *kMaterialsGroup = "Материалы";

using ConfigNode = RecordNode<TConfigNodeData>;
using ConfigTree = RecordTree<TConfigNodeData>;
