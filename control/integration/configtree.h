#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The integration configuration as a tree: technology processes at the root, under each the
// seven fixed groups with their objects, under each DSE a group of materials. Object nodes own
// a TConfigNodeData record; group nodes have none and are told apart by their caption. Every
// level is kept in the order of the captions as Russian users sort them.

// Node kinds; the code is stored in the record and decides table, panel and group.
enum TConfigNodeKind : qint32 {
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

// One configured object. One flat record serves every kind; a kind uses the common fields and
// its own block, the other blocks stay empty. Flags are 0 ("Нет") or 1 ("Да"); -1 when the
// flag list was left unchecked.
struct TConfigNodeData {
    qint32 Kind = UnresolvedKind;
    QString TypeName;              // the PDM type and the node's caption
    QString Code;                  // process: subsystem code; ORVANTA2 objects: the kind tag
    QStringList ObjectAttributes;  // "PDM attribute=CAPP attribute"
    QStringList LinkAttributes;

    // Process (10) and its archive of standard processes (ORVANTA6).
    QString DocLinkTypeName;
    QString DocTypeName;
    QString OpLinkTypeName;
    QString MarshLinkTypeName;
    QString DseLinkTypeName;
    QString TemplateName;
    QString Etp2ArchiveLinkName;
    QString Ttp2EtpLinkName;
    QString TtpTypeName;
    QString TtpParentTypeName;
    QString TtpTreeLinkName;
    QString TtpDocTypeName;
    // Route (11), route element (12), blank (13).
    QString MarDseLinkName;
    QString ElMarLinkName;
    QString ElMarTpLinkName;
    QString ZagotMarLinkName;
    QString ZagotMaterLinkName;
    qint32 ZagotChangeable = 0;
    // Operation (14), step (15).
    QString OperKeyAttribute;
    QString OperDefFields;
    qint32 OperNested = 0;
    QString PerGelvorClass;
    QString PerKeyAttribute;
    QString PerDefFields;
    qint32 PerNested = 0;
    // DSE (16), material (17), work centre (18).
    QString DseZagotLinkName;
    QString DseTemplate;
    QString MaterLinkName;
    QString MaterKeyAttribute;
    QString MaterDefFields;
    qint32 MaterIsZagot = 0;
    QString CenterOperLinkName;
    QString CenterEquipLinkName;

    bool operator==(const TConfigNodeData &) const = default;
};

// The kind tags of ORVANTA2 rows (FILESTR), the group captions and what goes with each kind.
struct ConfigKindInfo {
    TConfigNodeKind kind;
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

class ConfigNode {
public:
    // A group node (no record) or an object node owning `data`.
    explicit ConfigNode(QString caption, std::unique_ptr<TConfigNodeData> data = nullptr);

    const QString &caption() const { return m_caption; }
    // Changes the caption and moves the node to its sorted place among its siblings.
    void setCaption(const QString &caption);
    bool isGroup() const { return !m_data; }
    TConfigNodeData *data() const { return m_data.get(); }
    std::unique_ptr<TConfigNodeData> takeData() { return std::move(m_data); }
    void setData(std::unique_ptr<TConfigNodeData> data) { m_data = std::move(data); }

    ConfigNode *parent() const { return m_parent; }
    const std::vector<std::unique_ptr<ConfigNode>> &children() const { return m_children; }
    int childCount() const { return int(m_children.size()); }
    ConfigNode *child(int i) const { return m_children[size_t(i)].get(); }
    int indexInParent() const;

    // Adds a child in its sorted place; returns it.
    ConfigNode *addChild(std::unique_ptr<ConfigNode> child);
    std::unique_ptr<ConfigNode> takeChild(int i);
    // The first child whose caption equals `caption` without regard to case; null when none.
    ConfigNode *ChildNodeExists(const QString &caption) const;

private:
    friend class ConfigTree;
    void sortChildren();

    QString m_caption;
    std::unique_ptr<TConfigNodeData> m_data;
    ConfigNode *m_parent = nullptr;
    std::vector<std::unique_ptr<ConfigNode>> m_children;
};

// The root level: the processes.
class ConfigTree {
public:
    ConfigTree();
    const ConfigNode &root() const { return m_root; }
    ConfigNode &root() { return m_root; }
    bool isEmpty() const { return m_root.childCount() == 0; }
    void clear();

private:
    ConfigNode m_root;
};

// Caption order: Russian collation (Ё with Е, letter case only breaking ties), the same on
// every machine whatever the process locale.
int compareCaptions(const QString &a, const QString &b);
