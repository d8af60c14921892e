#include "settingsdiff.h"

#include "control/pages/pagelist.h"

#include <QJsonArray>
#include <QSet>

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
    QHash<QString, int> seen;
    for (const QJsonValue &node : nodes) {
        const QString name = nameOf(node);
        keys.append(name + u'\x1f' + QString::number(seen[name]++));
    }
    return keys;
}

class Differ {
public:
    explicit Differ(QStringList &lines) : m_lines(lines) {}

    void nodes(const QString &path, const QJsonArray &from, const QJsonArray &to) {
        const QStringList fromKeys = matchKeys(from);
        const QStringList toKeys = matchKeys(to);
        const auto place = [](const QString &parent, const QJsonValue &node) {
            return parent + QStringLiteral(" / ") + nameOf(node);
        };
        for (qsizetype i = 0; i < from.size(); ++i) {
            if (!toKeys.contains(fromKeys[i])) {
                m_lines.append(place(path, from[i]) + QStringLiteral(": удалено"));
            }
        }
        for (qsizetype i = 0; i < to.size(); ++i) {
            if (!fromKeys.contains(toKeys[i])) {
                m_lines.append(place(path, to[i]) + QStringLiteral(": добавлено"));
            }
        }
        QStringList kept;
        for (qsizetype i = 0; i < from.size(); ++i) {
            const qsizetype j = toKeys.indexOf(fromKeys[i]);
            if (j >= 0) {
                kept.append(fromKeys[i]);
                node(place(path, from[i]), from[i].toObject(), to[j].toObject());
            }
        }
        QStringList keptInNewOrder;
        for (const QString &key : toKeys) {
            if (kept.contains(key)) {
                keptInNewOrder.append(key);
            }
        }
        if (kept != keptInNewOrder) {
            m_lines.append(path + QStringLiteral(": изменён порядок"));
        }
    }

private:
    void node(const QString &path, const QJsonObject &from, const QJsonObject &to) {
        QStringList keys = from.keys() + to.keys();
        keys.removeDuplicates();
        keys.sort();
        for (const QString &key : std::as_const(keys)) {
            if (key == u"children" || key == identityKey(from)) {
                continue;
            }
            field(path, key, from.value(key), to.value(key));
        }
        nodes(path, from.value(QStringLiteral("children")).toArray(),
              to.value(QStringLiteral("children")).toArray());
    }

    void field(const QString &path, const QString &key, const QJsonValue &from,
               const QJsonValue &to) {
        if (from == to) {
            return;
        }
        if (isTextList(from) && isTextList(to)) {
            const QStringList before = from.toVariant().toStringList();
            const QStringList after = to.toVariant().toStringList();
            for (const QString &item : before) {
                if (!after.contains(item)) {
                    m_lines.append(QStringLiteral("%1: %2: удалено \"%3\"").arg(path, key, item));
                }
            }
            for (const QString &item : after) {
                if (!before.contains(item)) {
                    m_lines.append(QStringLiteral("%1: %2: добавлено \"%3\"").arg(path, key, item));
                }
            }
            if (QSet<QString>(before.begin(), before.end()) ==
                QSet<QString>(after.begin(), after.end())) {
                m_lines.append(
                    QStringLiteral("%1: %2: изменён порядок или повторы").arg(path, key));
            }
            return;
        }
        m_lines.append(QStringLiteral("%1: %2: было %3, стало %4")
                           .arg(path, key, shown(from), shown(to)));
    }

    QStringList &m_lines;
};

}  // namespace

QStringList diffSettings(const QJsonObject &from, const QJsonObject &to) {
    QStringList lines;
    Differ differ(lines);
    for (const PageEntry &entry : pageList()) {
        const QString key = QLatin1String(entry.key);
        differ.nodes(QString::fromUtf8(entry.caption), from.value(key).toArray(),
                     to.value(key).toArray());
    }
    return lines;
}
