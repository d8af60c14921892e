#include "filterload.h"

#include "control/connect/commonproc.h"
#include "control/connect/hostcontext.h"
#include "control/connect/metadata.h"
#include "control/frame/tablerows.h"
#include "platform/semicolonlist.h"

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

// A type named again under the same node is dropped; when the two spellings differ only in
// letter case the dropped one would be lost by the next save without a word: it is reported.
bool isRepeated(TCommonProc &proc, const FilterNode &parent, const QString &name,
                const char *context, const QString &filter) {
    const FilterNode *existing = parent.ChildNodeExists(name);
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
    const bool read = filters.read(proc, QStringLiteral("ORVANTF1"), "ID") &
                      groups.read(proc, QStringLiteral("ORVANTF5"), "FID") &
                      parents.read(proc, QStringLiteral("ORVANTF2"), "ID") &
                      links.read(proc, QStringLiteral("ORVANTF3"), "ID") &
                      children.read(proc, QStringLiteral("ORVANTF4"), "ID");
    if (!read) {
        return;  // read-only: what would be shown is incomplete
    }
    const auto groupsOf = groups.groupedBy("FID");
    const auto parentsOf = parents.groupedBy("FID");
    const auto linksOf = links.groupedBy("FID");
    const auto childrenOf = children.groupedBy("FID");
    const OrvantNameIndex names(proc);
    const QString parentContext = QString::fromUtf8(kParentContext);
    const QString linkContext = QString::fromUtf8(kLinkContext);
    const QString childContext = QString::fromUtf8(kChildContext);

    for (int f = 0; f < filters.size(); ++f) {
        auto filterNode = node(FilterKind, filters.text(f, "NAMEFILTER"));
        TFilterNodeData &filter = *filterNode->data();
        const QString id = filters.key(f, "ID");
        for (const int g : groupsOf.value(id)) {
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

        for (const int p : parentsOf.value(id)) {
            const QString type = parents.text(p, "OBJNAME");
            if (!names.IsValidOrvantType(proc, parentContext, type, true) ||
                isRepeated(proc, *filterNode, type, kParentContext, filter.Name)) {
                continue;
            }
            FilterNode *parent = filterNode->appendChild(node(ParentTypeKind, type));
            for (const int l : linksOf.value(parents.key(p, "ID"))) {
                const QString linkName = links.text(l, "LINKNAME");
                if (!names.IsValidOrvantLink(proc, linkContext, linkName, true)) {
                    continue;
                }
                FilterNode *link = parent->ChildNodeExists(linkName);
                if (!link) {
                    link = parent->appendChild(node(LinkKind, linkName));
                }
                for (const int c : childrenOf.value(links.key(l, "ID"))) {
                    const QString child = children.text(c, "OBJNAME");
                    if (names.IsValidOrvantType(proc, childContext, child, true) &&
                        !isRepeated(proc, *link, child, kChildContext, filter.Name)) {
                        link->appendChild(node(ChildTypeKind, child));
                    }
                }
            }
        }
        tree.root().appendChild(std::move(filterNode));
    }
}
