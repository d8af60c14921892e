#include "settingsdiff.h"

#include "control/frame/jsonreader.h"
#include "control/pages/pagelist.h"

#include <QJsonArray>
#include <QHash>
#include <QSet>

#include <vector>

namespace {

// The field that names a node: its caption, or the type of a list entry.
QString identityKey(const QJsonObject &node) {
    for (const char *key : {"caption", "type", "changingType"}) {
        if (node.contains(QLatin1String(key))) {
            return QLatin1String(key);
        }
    }
    return {};
}

QString nameOf(const QJsonValue &node) {
    const QJsonObject object = node.toObject();
    return object.value(identityKey(object)).toString();
}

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

bool isTextList(const QJsonValue &value) {
    if (!value.isArray()) {
        return false;
    }
    const QJsonArray items = value.toArray();
    return std::all_of(items.begin(), items.end(), [](const QJsonValue &v) { return v.isString(); });
}

// The keys of the nodes of a list, each made unique by its place among its namesakes.
QStringList matchKeys(const QJsonArray &nodes) {
    QStringList keys;
    keys.reserve(nodes.size());
    QHash<QString, int> seen;
    for (const QJsonValue &node : nodes) {
        const QString name = nameOf(node);
        keys.append(name + u'\x1f' + QString::number(seen[name]++));
    }
    return keys;
}

// The position of every key in `keys`.
QHash<QString, qsizetype> positions(const QStringList &keys) {
    QHash<QString, qsizetype> positions;
    positions.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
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
    Place(const Place &parent, const QString &name) : m_parent(&parent), m_name(name) {}
    Place(const Place &) = delete;
    Place &operator=(const Place &) = delete;

    const QString &text() const {
        if (m_text.isNull()) {
            std::vector<const Place *> chain;
            for (const Place *place = this; place; place = place->m_parent) {
                chain.push_back(place);
            }
            const qsizetype levels = qsizetype(chain.size());
            const bool elided = levels > kOuterLevels + kInnerLevels;
            for (qsizetype level = 0; level < levels; ++level) {
                const Place &place = *chain[size_t(levels - 1 - level)];
                if (elided && level >= kOuterLevels && level < levels - kInnerLevels) {
                    m_text += level == kOuterLevels ? QStringLiteral(" / …") : QString();
                    continue;
                }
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

class Differ {
public:
    explicit Differ(QStringList &lines) : m_lines(lines) {}

    void nodes(const Place &place, const QJsonArray &from, const QJsonArray &to) {
        const QStringList fromKeys = matchKeys(from);
        const QStringList toKeys = matchKeys(to);
        const QHash<QString, qsizetype> fromPositions = positions(fromKeys);
        const QHash<QString, qsizetype> toPositions = positions(toKeys);
        for (qsizetype i = 0; i < from.size(); ++i) {
            if (!toPositions.contains(fromKeys[i])) {
                m_lines.append(Place(place, nameOf(from[i])).text() + QStringLiteral(": удалено"));
            }
        }
        for (qsizetype i = 0; i < to.size(); ++i) {
            if (!fromPositions.contains(toKeys[i])) {
                m_lines.append(Place(place, nameOf(to[i])).text() + QStringLiteral(": добавлено"));
            }
        }
        // The nodes of both lists compared, in the old order; their positions in the new list
        // must then rise.
        bool reordered = false;
        qsizetype lastPosition = -1;
        for (qsizetype i = 0; i < from.size(); ++i) {
            const auto j = toPositions.constFind(fromKeys[i]);
            if (j != toPositions.constEnd()) {
                reordered = reordered || *j < lastPosition;
                lastPosition = *j;
                node(Place(place, nameOf(from[i])), from[i].toObject(), to[*j].toObject());
            }
        }
        if (reordered) {
            m_lines.append(place.text() + QStringLiteral(": изменён порядок"));
        }
    }

private:
    void node(const Place &place, const QJsonObject &from, const QJsonObject &to) {
        QStringList keys = from.keys() + to.keys();
        keys.removeDuplicates();
        keys.sort();
        for (const QString &key : std::as_const(keys)) {
            if (key == u"children" || key == identityKey(from)) {
                continue;
            }
            field(place, key, from.value(key), to.value(key));
        }
        nodes(place, from.value(QStringLiteral("children")).toArray(),
              to.value(QStringLiteral("children")).toArray());
    }

    void field(const Place &place, const QString &key, const QJsonValue &from,
               const QJsonValue &to) {
        if (from == to) {
            return;
        }
        if (isTextList(from) && isTextList(to)) {
            const QStringList before = from.toVariant().toStringList();
            const QStringList after = to.toVariant().toStringList();
            const QSet<QString> beforeSet(before.begin(), before.end());
            const QSet<QString> afterSet(after.begin(), after.end());
            for (const QString &item : before) {
                if (!afterSet.contains(item)) {
                    m_lines.append(
                        QStringLiteral("%1: %2: удалено \"%3\"").arg(place.text(), key, item));
                }
            }
            for (const QString &item : after) {
                if (!beforeSet.contains(item)) {
                    m_lines.append(
                        QStringLiteral("%1: %2: добавлено \"%3\"").arg(place.text(), key, item));
                }
            }
            if (beforeSet == afterSet) {
                m_lines.append(
                    QStringLiteral("%1: %2: изменён порядок или повторы").arg(place.text(), key));
            }
            return;
        }
        m_lines.append(QStringLiteral("%1: %2: было %3, стало %4")
                           .arg(place.text(), key, shown(from), shown(to)));
    }

    QStringList &m_lines;
};

}  // namespace

QStringList diffSettings(const QJsonObject &from, const QJsonObject &to) {
    QStringList lines;
    Differ differ(lines);
    for (const PageEntry &entry : pageList()) {
        const QString key = QLatin1String(entry.key);
        differ.nodes(Place(QString::fromUtf8(entry.caption)), from.value(key).toArray(),
                     to.value(key).toArray());
    }
    return lines;
}
