/*
 * Compares two settings objects page by page, reports what changed as SettingsChange records, then
 * words them as lines. For each page, Differ walks the old and new node lists side by side,
 * matching nodes by name and occurrence. It reports added, removed, reordered, renamed and changed
 * nodes and fields, and reports nodes a SkippedPlaces tree marks as not saved. Place builds each
 * record's path text; changeLines gives flat lines, readableChangeLines groups them under
 * headings. withoutSkipped drops the skipped nodes from a settings object.
 */
#include "settingsdiff.h"

#include "control/frame/jsonreader.h"
#include "control/pages/pagelist.h"

#include <QJsonArray>
#include <QHash>
#include <QSet>

#include <vector>

namespace {


// A node goes by the value of its identity key; a node with none of those keys goes by an empty
// name, and such nodes are matched among themselves by position.
QString nameOf(const QJsonValue &node) {
    const QJsonObject object = node.toObject();
    return object.value(identityKey(object)).toString();
}

// Renders a value for a change line: strings quoted, numbers through QString::number (so 3.0 shows
// as 3), arrays recursively, null and missing as a fixed "none" text, and objects as a
// placeholder.
QString shown(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String:
        return u'"' + value.toString() + u'"';
    case QJsonValue::Double:
        return QString::number(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue &item : value.toArray()) {
            items.append(shown(item));
        }
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("(нет)");
    case QJsonValue::Object:
        break;
    }
    return QStringLiteral("(объект)");
}

// An empty array counts as a text list, so a list that is emptied or filled in is diffed item by
// item.
bool isTextList(const QJsonValue &value) {
    if (!value.isArray()) {
        return false;
    }
    const QJsonArray items = value.toArray();
    return std::all_of(items.begin(), items.end(), [](const QJsonValue &v) { return v.isString(); });
}

// The keys of the nodes of a list, each made unique by its place among its namesakes.
// `renamed` gives the name a node of the old settings goes by in the new ones.
QStringList matchKeys(const QJsonArray &nodes, const QHash<QString, QString> &renamed = {}) {
    QStringList keys;
    keys.reserve(nodes.size());
    QHash<QString, int> seen;
    for (const QJsonValue &node : nodes) {
        const QString name = renamed.value(nameOf(node), nameOf(node));
        // The separator control character keeps the name and the count apart. Names A, B, A give
        // A·0, B·0, A·1 (· standing for the separator), so the second A matches the other list's
        // second A even if other nodes move.
        keys.append(name + u'\x1f' + QString::number(seen[name]++));
    }
    return keys;
}

// The position of every key in `keys`.
QHash<QString, qsizetype> positions(const QStringList &keys) {
    QHash<QString, qsizetype> positions;
    positions.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // Keys are unique by construction, so no position is overwritten.
        positions.insert(keys[i], i);
    }
    return positions;
}

// Where a node lies: the page, then the names of the nodes down to it. Each place points to its
// parent's instead of holding the whole path, so that a deep tree of long captions costs its own
// size; the path is worded once for the lines of a node, its names shortened and a deep one
// shown by its outer and inner levels.
class Place {
public:
    explicit Place(const QString &page) : m_name(page) {}
    // A child keeps its parent's address. Places live on the stack of the recursive walk, so each
    // parent outlives its children; copying is deleted so that no copy can leave children pointing
    // at a temporary.
    Place(const Place &parent, const QString &name) : m_parent(&parent), m_name(name) {}
    Place(const Place &) = delete;
    Place &operator=(const Place &) = delete;

    // Worded on the first call and cached in m_text, where a null string means not yet worded. The
    // chain is gathered from this node up to the page and read back from the page down.
    const QString &text() const {
        if (m_text.isNull()) {
            std::vector<const Place *> chain;
            for (const Place *place = this; place; place = place->m_parent) {
                chain.push_back(place);
            }
            const qsizetype levels = qsizetype(chain.size());
            // With more than kOuterLevels + kInnerLevels levels, the first kOuterLevels and the
            // last kInnerLevels are kept, and the levels between are replaced by a single " / …".
            const bool elided = levels > kOuterLevels + kInnerLevels;
            for (qsizetype level = 0; level < levels; ++level) {
                const Place &place = *chain[size_t(levels - 1 - level)];
                if (elided && level >= kOuterLevels && level < levels - kInnerLevels) {
                    m_text += level == kOuterLevels ? QStringLiteral(" / …") : QString();
                    continue;
                }
                // The page name, at level 0, is used in full; the names below it are shortened and
                // joined by " / ".
                m_text += level == 0 ? place.m_name
                                     : QStringLiteral(" / ") + shortened(place.m_name);
            }
        }
        return m_text;
    }

private:
    const Place *m_parent = nullptr;
    QString m_name;
    mutable QString m_text;
};

// Collects one page's changes into a shared list. It holds references to the list, the page entry
// and the rename map, so all three must outlive it.
class Differ {
public:
    Differ(QList<SettingsChange> &changes, int page, const PageEntry &entry,
           const QHash<QString, QString> &renamed)
        : m_changes(changes), m_page(page), m_entry(entry),
          m_pageCaption(QString::fromUtf8(entry.caption)), m_renamed(renamed) {}

    // The nodes of one level in the order `to` shows them, each removed one where it stood.
    void nodes(const Place &place, const QJsonArray &from, const QJsonArray &to,
               const SkippedPlaces *skipped) {
        // Only the old list goes through the rename map, so an old node whose name the map
        // replaced is looked up under its new name.
        const QStringList fromKeys = matchKeys(from, m_renamed);
        const QStringList toKeys = matchKeys(to);
        const QHash<QString, qsizetype> fromPositions = positions(fromKeys);
        const QHash<QString, qsizetype> toPositions = positions(toKeys);
        qsizetype nextRemoved = 0;
        // Reports the old nodes before position end that the new list lacks, so each removal
        // appears just before the first matched node that followed it in the old order.
        const auto tellRemovedBefore = [&](qsizetype end) {
            for (; nextRemoved < end; ++nextRemoved) {
                if (!toPositions.contains(fromKeys[nextRemoved])) {
                    tell(SettingsChange::Kind::NodeRemoved,
                         Place(place, nameOf(from[nextRemoved])));
                }
            }
        };
        // The nodes of both lists in the new order; their positions in the old list must then
        // rise.
        bool reordered = false;
        qsizetype lastPosition = -1;
        // Trace: old [A, B, C], new [C, A]. C matches position 2, so B is reported removed first.
        // A then matches position 0, which is below the last position 2 and sets reordered. The
        // final call reaches C, which the new list has, so nothing more is removed and the level
        // is reported as reordered.
        for (qsizetype j = 0; j < to.size(); ++j) {
            const Place child(place, nameOf(to[j]));
            // Skipped trees are indexed by row in the new list, since they come from the trees the
            // page shows.
            const SkippedPlaces *skippedHere = skipped ? skipped->child(int(j)) : nullptr;
            const auto i = fromPositions.constFind(toKeys[j]);
            const bool matched = i != fromPositions.constEnd();
            if (matched) {
                tellRemovedBefore(*i);
                reordered = reordered || *i < lastPosition;
                lastPosition = *i;
            }
            if (skippedHere && !skippedHere->reason().isEmpty()) {
                // What the tables hold of it goes; what the page shows is not written.
                if (matched) {
                    tell(SettingsChange::Kind::NodeRemoved, child);
                }
                tell(SettingsChange::Kind::NotSaved, child, {}, {}, {}, {}, skippedHere->reason());
                continue;
            }
            // A new node has nothing to compare with, but its descendants may still be ones the
            // save passes over.
            if (!matched) {
                tell(SettingsChange::Kind::NodeAdded, child);
                notSavedWithin(child, to[j].toObject(), skippedHere);
                continue;
            }
            node(child, from[*i].toObject(), to[j].toObject(), skippedHere);
        }
        tellRemovedBefore(from.size());
        if (reordered) {
            tell(SettingsChange::Kind::NodesReordered, place);
        }
    }

private:
    void node(const Place &place, const QJsonObject &from, const QJsonObject &to,
              const SkippedPlaces *skipped) {
        // The union of both key sets, sorted, fixes the order in which field changes are reported.
        QStringList keys = from.keys() + to.keys();
        keys.removeDuplicates();
        keys.sort();
        const QString identity = identityKey(from);
        if (from.value(identity) != to.value(identity)) {  // a node renamed by a name map
            tell(SettingsChange::Kind::FieldChanged, place, {}, identity, shown(from.value(identity)),
                 shown(to.value(identity)), {}, QStringLiteral("Имя"));
        }
        for (const QString &key : std::as_const(keys)) {
            // children are compared as the level below, and the identity was compared above.
            if (key == u"children" || key == identity) {
                continue;
            }
            // A field the new node lacks takes its caption from the old node.
            field(place, to.contains(key) ? to : from, key, from.value(key), to.value(key));
        }
        nodes(place, from.value(QStringLiteral("children")).toArray(),
              to.value(QStringLiteral("children")).toArray(), skipped);
    }

    // The nodes under an added one that the save passes over.
    void notSavedWithin(const Place &place, const QJsonObject &node,
                        const SkippedPlaces *skipped) {
        // Descends only along the skipped tree. A level with a reason is reported and not entered,
        // since everything under it is skipped with it.
        if (!skipped) {
            return;
        }
        const QJsonArray children = node.value(QStringLiteral("children")).toArray();
        for (qsizetype j = 0; j < children.size(); ++j) {
            if (const SkippedPlaces *below = skipped->child(int(j))) {
                const Place child(place, nameOf(children[j]));
                if (!below->reason().isEmpty()) {
                    tell(SettingsChange::Kind::NotSaved, child, {}, {}, {}, {}, below->reason());
                } else {
                    notSavedWithin(child, children[j].toObject(), below);
                }
            }
        }
    }

    void field(const Place &place, const QJsonObject &node, const QString &key,
               const QJsonValue &from, const QJsonValue &to) {
        if (from == to) {
            return;
        }
        using Kind = SettingsChange::Kind;
        // Lists of strings are diffed as sets, and each removed or added item is its own change.
        if (isTextList(from) && isTextList(to)) {
            const QStringList before = from.toVariant().toStringList();
            const QStringList after = to.toVariant().toStringList();
            const QSet<QString> beforeSet(before.begin(), before.end());
            const QSet<QString> afterSet(after.begin(), after.end());
            for (const QString &item : before) {
                if (!afterSet.contains(item)) {
                    tell(Kind::ItemRemoved, place, node, key, item);
                }
            }
            for (const QString &item : after) {
                if (!beforeSet.contains(item)) {
                    tell(Kind::ItemAdded, place, node, key, {}, item);
                }
            }
            // Reached only when from != to, so equal sets mean that the order or the repeats
            // differ, as with ["a", "b"] to ["b", "a"]. A list with items both moved and added
            // reports only the addition.
            if (beforeSet == afterSet) {
                tell(Kind::ItemsReordered, place, node, key);
            }
            return;
        }
        tell(Kind::FieldChanged, place, node, key, shown(from), shown(to));
    }

    void tell(SettingsChange::Kind kind, const Place &place, const QJsonObject &node = {},
              const QString &key = {}, const QString &before = {}, const QString &after = {},
              const QString &reason = {}, QString caption = {}) {
        const QString &where = place.text();
        // An explicit caption, such as the one for a name change, is kept; otherwise the page
        // entry names the field, falling back to the key.
        if (!key.isEmpty() && caption.isEmpty()) {
            caption = m_entry.fieldCaption(node, key);
            if (caption.isEmpty()) {
                caption = key;
            }
        }
        // The node part is the place without the page caption and its " / " separator. For "Page /
        // X / Y" it starts three characters past the caption's length and reads "X / Y"; a change
        // at page level leaves it empty.
        m_changes.append({kind, m_page, where,
                          where.size() > m_pageCaption.size()
                              ? where.mid(m_pageCaption.size() + 3)  // after "page / "
                              : QString(),
                          key, caption, before, after, reason});
    }

    QList<SettingsChange> &m_changes;
    int m_page;
    const PageEntry &m_entry;
    QString m_pageCaption;
    const QHash<QString, QString> &m_renamed;
};

// Drops nodes marked with a reason, rebuilds nodes that only have skipped descendants, and keeps
// the rest unchanged.
QJsonArray pruned(const QJsonArray &nodes, const SkippedPlaces &skipped) {
    QJsonArray kept;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const SkippedPlaces *below = skipped.child(int(i));
        if (!below) {
            kept.append(nodes[i]);
        } else if (below->reason().isEmpty()) {
            QJsonObject node = nodes[i].toObject();
            const QJsonArray children =
                pruned(node.value(QStringLiteral("children")).toArray(), *below);
            if (children.isEmpty()) {
                node.remove(QStringLiteral("children"));  // as a page writes a childless node
            } else {
                node.insert(QStringLiteral("children"), children);
            }
            kept.append(node);
        }
    }
    return kept;
}

}  // namespace

// Creates the path of rows as needed and sets the reason at its end. The levels above keep an
// empty reason, marking them as holding skipped nodes rather than being skipped. Adding the same
// path again replaces the reason.
void SkippedPlaces::add(const QList<int> &rows, const QString &reason) {
    SkippedPlaces *level = this;
    for (const int row : rows) {
        std::shared_ptr<SkippedPlaces> &child = level->m_children[row];
        if (!child) {
            child = std::make_shared<SkippedPlaces>();
        }
        level = child.get();
    }
    level->m_reason = reason;
}

// Null when nothing at or below that row is recorded.
const SkippedPlaces *SkippedPlaces::child(int row) const {
    const auto found = m_children.constFind(row);
    return found == m_children.constEnd() ? nullptr : found->get();
}

QList<SettingsChange> settingsChanges(const QJsonObject &from, const QJsonObject &to,
                                      const QHash<QString, SkippedPlaces> &skipped,
                                      const QHash<QString, QString> &renamed) {
    QList<SettingsChange> changes;
    int page = 0;
    for (const PageEntry &entry : pageList()) {
        const QString key = QLatin1String(entry.key);
        const auto skippedHere = skipped.constFind(key);
        // A page absent from either object compares as an empty list, so all its nodes come out as
        // added or removed.
        Differ(changes, page, entry, renamed)
            .nodes(Place(QString::fromUtf8(entry.caption)), from.value(key).toArray(),
                   to.value(key).toArray(),
                   skippedHere == skipped.constEnd() ? nullptr : &*skippedHere);
        ++page;
    }
    return changes;
}

namespace {

QString oneLine(QString text) {
    // CRLF is replaced before a lone LF, so "a\r\nb" becomes "a b" rather than getting two
    // separators.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    return text;
}

QString rowsText(const QString &count) {
    return QStringLiteral("строк: ") + count;
}

}  // namespace

QStringList changeLines(const QList<SettingsChange> &changes) {
    using Kind = SettingsChange::Kind;
    QStringList lines;
    lines.reserve(changes.size());
    for (const SettingsChange &change : changes) {
        switch (change.kind) {
        case Kind::NodeAdded:
            lines.append(change.place + QStringLiteral(": добавлено"));
            break;
        case Kind::NodeRemoved:
            lines.append(change.place + QStringLiteral(": удалено"));
            break;
        case Kind::NodesReordered:
            lines.append(change.place + QStringLiteral(": изменён порядок"));
            break;
        case Kind::FieldChanged:
            lines.append(QStringLiteral("%1: %2: было %3, стало %4")
                             .arg(change.place, change.field, change.before, change.after));
            break;
        case Kind::ItemAdded:
            lines.append(QStringLiteral("%1: %2: добавлено \"%3\"")
                             .arg(change.place, change.field, change.after));
            break;
        case Kind::ItemRemoved:
            lines.append(QStringLiteral("%1: %2: удалено \"%3\"")
                             .arg(change.place, change.field, change.before));
            break;
        case Kind::ItemsReordered:
            lines.append(
                QStringLiteral("%1: %2: изменён порядок или повторы").arg(change.place, change.field));
            break;
        case Kind::NotSaved:
            lines.append(QStringLiteral("%1: не будет сохранено (%2)")
                             .arg(change.place, oneLine(change.reason)));
            break;
        case Kind::RowsDeleted:
            lines.append(QStringLiteral("%1: будет удалено из таблицы %2: %3 (%4)")
                             .arg(change.place, change.before, rowsText(change.after),
                                  oneLine(change.reason)));
            break;
        case Kind::PageNotSaved:
            lines.append(QStringLiteral("%1: не будет сохранено: %2")
                             .arg(change.place, oneLine(change.reason)));
            break;
        }
    }
    return lines;
}

QStringList readableChangeLines(const QList<SettingsChange> &changes) {
    using Kind = SettingsChange::Kind;
    static const QString nodeIndent = QStringLiteral("    ");
    static const QString fieldIndent = QStringLiteral("        ");
    QStringList lines;
    // page starts at -1 so the first change always prints its page caption; a blank line goes
    // before every caption but the first.
    int page = -1;
    const QString *node = nullptr;  // whose fields are being listed
    for (const SettingsChange &change : changes) {
        if (change.page != page) {
            page = change.page;
            node = nullptr;
            if (!lines.isEmpty()) {
                lines.append(QString());
            }
            lines.append(QString::fromUtf8(pageList()[size_t(page)].caption));
        }
        const QString where = change.node.isEmpty() ? QString() : change.node + QStringLiteral(": ");
        QString nodeLine;
        QString fieldLine;
        switch (change.kind) {
        case Kind::NodeAdded:
            nodeLine = where + QStringLiteral("добавлено");
            break;
        case Kind::NodeRemoved:
            nodeLine = where + QStringLiteral("удалено");
            break;
        case Kind::NodesReordered:
            nodeLine = where + QStringLiteral("изменён порядок");
            break;
        case Kind::NotSaved:
            nodeLine = where + QStringLiteral("не будет сохранено — ") + oneLine(change.reason);
            break;
        case Kind::RowsDeleted:
            nodeLine = QStringLiteral("будет удалено из таблицы %1 (%2) — %3")
                           .arg(change.before, rowsText(change.after), oneLine(change.reason));
            break;
        case Kind::PageNotSaved:
            nodeLine = QStringLiteral("страница не будет сохранена — ") + oneLine(change.reason);
            break;
        case Kind::FieldChanged:
            fieldLine = QStringLiteral("%1: было %2, стало %3")
                            .arg(change.caption, change.before, change.after);
            break;
        case Kind::ItemAdded:
            fieldLine = QStringLiteral("%1: добавлено \"%2\"").arg(change.caption, change.after);
            break;
        case Kind::ItemRemoved:
            fieldLine = QStringLiteral("%1: удалено \"%2\"").arg(change.caption, change.before);
            break;
        case Kind::ItemsReordered:
            fieldLine = QStringLiteral("%1: изменён порядок или повторы").arg(change.caption);
            break;
        }
        // Node-level changes stand alone on the node indent and end any run of field lines, so a
        // following field change repeats its node's heading.
        if (!nodeLine.isEmpty()) {
            lines.append(nodeIndent + nodeLine);
            node = nullptr;
            continue;
        }
        // Consecutive field changes of the same node share one heading: two changed fields of X
        // print X once, then each field on the deeper indent. node points into changes, which
        // stays alive for the whole loop.
        if (!node || *node != change.node) {
            lines.append(nodeIndent + change.node);
            node = &change.node;
        }
        lines.append(fieldIndent + fieldLine);
    }
    return lines;
}

// No skipped nodes or renames: a plain comparison of two settings objects.
QStringList diffSettings(const QJsonObject &from, const QJsonObject &to) {
    return changeLines(settingsChanges(from, to));
}

QJsonObject withoutSkipped(const QJsonObject &settings,
                           const QHash<QString, SkippedPlaces> &skipped) {
    QJsonObject kept = settings;
    // Only pages with skipped nodes are rebuilt; the other pages are kept as they are.
    for (auto page = skipped.cbegin(); page != skipped.cend(); ++page) {
        if (!page->isEmpty()) {
            kept.insert(page.key(), pruned(settings.value(page.key()).toArray(), *page));
        }
    }
    return kept;
}

QString identityKey(const QJsonObject &node) {
    // The first of these keys that the node has is its identity, so a node with both a caption and
    // a type is named by its caption.
    for (const char *key : {"caption", "type", "changingType"}) {
        if (node.contains(QLatin1String(key))) {
            return QLatin1String(key);
        }
    }
    return {};
}
