#include "filterload.h"

#include "control/connect/commonproc.h"
#include "control/connect/hostcontext.h"
#include "control/connect/metadata.h"
#include "control/frame/tablerows.h"
#include "platform/semicolonlist.h"
#include "platform/sharedtextmemo.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

const char *const kParentContext = "Дерево фильтров (Родительские объекты)";
const char *const kLinkContext = "Дерево фильтров (Связи)";
const char *const kChildContext = "Дерево фильтров (Дочерние объекты)";

std::unique_ptr<FilterNode> node(FilterNodeKind kind, const QString &name) {
    auto data = std::make_unique<TFilterNodeData>();
    data->Kind = kind;
    data->Name = name;
    return std::make_unique<FilterNode>(name, std::move(data));
}

// Numbers for names, equal for names that differ only in letter case. Each name string becomes a
// number once: folding is slow, and the same few type names recur all over the tables.
class NameKeys {
public:
    int of(const QString &name) {
        return m_names.answer(name, [this](const QString &text) {
            const QString folded = text.toCaseFolded();
            int key = m_folded.value(folded, -1);
            if (key < 0) {
                key = int(m_folded.size());
                m_folded.insert(folded, key);
            }
            return key;
        });
    }

private:
    SharedTextMemo<int> m_names;
    QHash<QString, int> m_folded;
};

// The children a node has got so far, by name number: what the tree's ChildNodeExists answers,
// without comparing a name with every sibling (a link can hold hundreds of types). The load fills
// one node per level at a time, so each level has one table, emptied for the next node.
class ChildrenByName {
public:
    // Emptied for `node`, then holding the children it has already.
    void fillFrom(const FilterNode &node, NameKeys &keys) {
        for (const int key : m_used) {
            m_slots[size_t(key)] = nullptr;
        }
        m_used.clear();
        for (FilterNode *child : node.children()) {
            add(keys.of(child->caption()), child);
        }
    }
    FilterNode *find(int key) const {
        return size_t(key) < m_slots.size() ? m_slots[size_t(key)] : nullptr;
    }
    // The first child of a name is the one found.
    FilterNode *add(int key, FilterNode *child) {
        if (size_t(key) >= m_slots.size()) {
            m_slots.resize(size_t(key) + 1, nullptr);
        }
        if (!m_slots[size_t(key)]) {
            m_slots[size_t(key)] = child;
            m_used.push_back(key);
        }
        return child;
    }

private:
    std::vector<FilterNode *> m_slots;  // by name number
    std::vector<int> m_used;
};

// A type named again under the same node is dropped; when the two spellings differ only in
// letter case the dropped one would be lost by the next save without a word: it is reported.
bool isRepeated(TCommonProc &proc, const ChildrenByName &siblings, const QString &name, int key,
                const char *context, const QString &filter) {
    const FilterNode *existing = siblings.find(key);
    if (!existing) {
        return false;
    }
    if (existing->caption() != name) {
        proc.addValidationError(QString::fromUtf8(context) + QStringLiteral(":  Тип \"") + name +
                                QStringLiteral("\" повторяет тип \"") + existing->caption() +
                                QStringLiteral("\" фильтра \"") + filter +
                                QStringLiteral("\" и исключён"));
    }
    return true;
}

}  // namespace

QStringList userGroupNames() {
    QString groups;
    GetUserGroupList(groups);
    return groups.isEmpty() ? QStringList() : SemicolonList::read(groups);
}

void LoadAndBuildFilterTree(TCommonProc &proc, FilterTree &tree) {
    tree.clear();
    TextPool pool;
    TableRows filters(pool);
    TableRows groups(pool);
    TableRows parents(pool);
    TableRows links(pool);
    TableRows children(pool);
    // Every table is read, so that each one that cannot be is listed.
    const bool read[] = {filters.read(proc, QStringLiteral("ORVANTF1"), "ID"),
                         groups.read(proc, QStringLiteral("ORVANTF5"), "FID"),
                         parents.read(proc, QStringLiteral("ORVANTF2"), "ID"),
                         links.read(proc, QStringLiteral("ORVANTF3"), "ID"),
                         children.read(proc, QStringLiteral("ORVANTF4"), "ID")};
    if (!std::all_of(std::begin(read), std::end(read), [](bool tableRead) { return tableRead; })) {
        return;  // read-only: what would be shown is incomplete
    }
    // Each level owns the rows of the next whose FID is its ID as an integer (a NULL ID is 0); a
    // row whose FID is NULL has no owner and is not shown.
    const auto groupsOf = groups.groupedByNumber("FID");
    const auto parentsOf = parents.groupedByNumber("FID");
    const auto linksOf = links.groupedByNumber("FID");
    const auto childrenOf = children.groupedByNumber("FID");
    const OrvantNameIndex names(proc);
    const QString parentContext = QString::fromUtf8(kParentContext);
    const QString linkContext = QString::fromUtf8(kLinkContext);
    const QString childContext = QString::fromUtf8(kChildContext);

    // The names below a parent type or link dropped for its missing name, which the checks
    // never reach: the list of missing names must hold them.
    const auto noteChildren = [&](int l, NamePlace place) {
        for (const int c : childrenOf.rows(links.cell(l, "ID"))) {
            names.noteHidden(proc, MissingName::Kind::Type, childContext,
                             children.text(c, "OBJNAME"), true, place);
        }
    };

    // The nodes made under a name the map replaced, with the name stored: a repeat of the same
    // stored name is the tables' own, a repeat of another one a merge the map made.
    QHash<const FilterNode *, QString> storedNames;
    const auto tellMerged = [&](const FilterNode *existing, const QString &context,
                                MissingName::Kind kind, const QString &stored,
                                const QString &name, const QString &place) {
        if (existing && storedNames.value(existing, existing->caption()) != stored) {
            reportMerged(proc, context, kind, stored, name, place);
        }
    };
    const auto made = [&](FilterNode *node, const QString &stored) {
        if (node->caption() != stored) {
            storedNames.insert(node, stored);
        }
        return node;
    };

    NameKeys keys;
    ChildrenByName parentsOfFilter;
    ChildrenByName linksOfParent;
    ChildrenByName childrenOfLink;
    for (int f = 0; f < filters.size(); ++f) {
        auto filterNode = node(FilterKind, filters.text(f, "NAMEFILTER"));
        TFilterNodeData &filter = *filterNode->data();
        const QByteArrayView id = filters.cell(f, "ID");
        for (const int g : groupsOf.rows(id)) {
            const QString group = groups.text(g, "GROUP_NAME");
            if (group == QLatin1String(kAllGroups)) {
                filter.AllGroups = true;
                filter.Groups.clear();
                break;
            }
            filter.Groups.append(group);
        }
        // No group stored: offered to all groups.
        filter.AllGroups = filter.AllGroups || filter.Groups.isEmpty();

        filterNode->reserveChildren(int(parentsOf.rows(id).size()));
        parentsOfFilter.fillFrom(*filterNode, keys);
        for (const int p : parentsOf.rows(id)) {
            const QString storedType = parents.text(p, "OBJNAME");
            QString type = storedType;
            if (!names.IsValidOrvantType(proc, parentContext, type, true, {filter.Name})) {
                for (const int l : linksOf.rows(parents.cell(p, "ID"))) {
                    const QString linkName = links.text(l, "LINKNAME");
                    names.noteHidden(proc, MissingName::Kind::Link, linkContext, linkName, true,
                                     {filter.Name, type});
                    noteChildren(l, {filter.Name, type, linkName});
                }
                continue;
            }
            const int typeKey = keys.of(type);
            if (isRepeated(proc, parentsOfFilter, type, typeKey, kParentContext, filter.Name)) {
                tellMerged(parentsOfFilter.find(typeKey), parentContext, MissingName::Kind::Type,
                           storedType, type, filter.Name);
                continue;
            }
            FilterNode *parent = parentsOfFilter.add(
                typeKey, made(filterNode->appendChild(node(ParentTypeKind, type)), storedType));
            const auto linkRows = linksOf.rows(parents.cell(p, "ID"));
            parent->reserveChildren(int(linkRows.size()));
            linksOfParent.fillFrom(*parent, keys);
            for (const int l : linkRows) {
                const QString storedLink = links.text(l, "LINKNAME");
                QString linkName = storedLink;
                if (!names.IsValidOrvantLink(proc, linkContext, linkName, true,
                                             {filter.Name, type})) {
                    noteChildren(l, {filter.Name, type, linkName});
                    continue;
                }
                const int linkKey = keys.of(linkName);
                FilterNode *link = linksOfParent.find(linkKey);
                if (link) {
                    tellMerged(link, linkContext, MissingName::Kind::Link, storedLink, linkName,
                               filter.Name + QStringLiteral(" / ") + type);
                } else {
                    link = linksOfParent.add(
                        linkKey, made(parent->appendChild(node(LinkKind, linkName)), storedLink));
                }
                const auto childRows = childrenOf.rows(links.cell(l, "ID"));
                if (link->childCount() == 0) {  // a repeated link grows as vectors do
                    link->reserveChildren(int(childRows.size()));
                }
                // A repeated link goes on with the types it has.
                childrenOfLink.fillFrom(*link, keys);
                for (const int c : childRows) {
                    const QString storedChild = children.text(c, "OBJNAME");
                    QString child = storedChild;
                    if (!names.IsValidOrvantType(proc, childContext, child, true,
                                                 {filter.Name, type, linkName})) {
                        continue;
                    }
                    const int childKey = keys.of(child);
                    if (!isRepeated(proc, childrenOfLink, child, childKey, kChildContext,
                                    filter.Name)) {
                        childrenOfLink.add(
                            childKey,
                            made(link->appendChild(node(ChildTypeKind, child)), storedChild));
                    } else {
                        tellMerged(childrenOfLink.find(childKey), childContext,
                                   MissingName::Kind::Type, storedChild, child,
                                   filter.Name + QStringLiteral(" / ") + type +
                                       QStringLiteral(" / ") + linkName);
                    }
                }
            }
        }
        tree.root().appendChild(std::move(filterNode));
    }
}
