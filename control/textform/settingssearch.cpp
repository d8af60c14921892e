/*
 * Searches the text form of the settings for a text, page by page in pageList() order, walking
 * each page's tree of nodes depth first. Each node's name and each field the page's panels caption
 * are matched, a list or object value text by text. Each match becomes a hit with the page's
 * index, the rows down to the node, its path of names and the field.
 */
#include "settingssearch.h"

#include "control/frame/nodesearch.h"
#include "control/pages/pagelist.h"
#include "control/textform/settingsdiff.h"

#include <QJsonArray>

namespace {


// The texts of a field's value a search looks at: a text, a number as written, each text of a
// list (of a list of objects, each text in them).
void textsOf(const QJsonValue &value, QStringList &texts) {
    // A number is matched as QString::number writes it (3.0 as "3", 2.5 as "2.5"); booleans and
    // nulls give no text, so they never match.
    switch (value.type()) {
        case QJsonValue::String:
            texts.append(value.toString());
            break;
        case QJsonValue::Double:
            texts.append(QString::number(value.toDouble()));
            break;
        case QJsonValue::Array:
            for (const QJsonValue &item : value.toArray()) {
                textsOf(item, texts);
            }
            break;
        case QJsonValue::Object:
            for (const QJsonValue &item : value.toObject()) {
                textsOf(item, texts);
            }
            break;
        case QJsonValue::Bool:
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            break;
    }
}

class Search {
public:
    Search(QList<SettingsHit> &hits, int page, const PageEntry &entry, const TextMatch &match)
        : m_hits(hits), m_page(page), m_entry(entry), m_match(match) {}

    // Each row is appended before its node is searched and removed after, so `rows` comes back as
    // it was given.
    void nodes(const QJsonArray &nodes, QList<int> &rows, const QString &path) {
        for (qsizetype row = 0; row < nodes.size(); ++row) {
            rows.append(int(row));
            node(nodes[row].toObject(), rows, path);
            rows.removeLast();
        }
    }

private:
    void node(const QJsonObject &node, QList<int> &rows, const QString &above) {
        const QString identity = identityKey(node);
        const QString name = node.value(identity).toString();
        const QString path = above.isEmpty() ? name : above + QStringLiteral(" / ") + name;
        if (m_match.matches(name)) {
            // A hit on the name carries no key and the fixed caption "Название".
            m_hits.append({m_page, rows, path, {}, QStringLiteral("Название"), name});
        }
        for (auto field = node.begin(); field != node.end(); ++field) {
            const QString key = field.key();
            if (key == identity || key == u"children") {
                continue;
            }
            const QString caption = m_entry.fieldCaption(node, key);
            // A field with no caption from fieldCaption() is not searched.
            if (caption.isEmpty()) {
                continue;
            }
            QStringList texts;
            textsOf(field.value(), texts);
            for (const QString &text : std::as_const(texts)) {
                if (m_match.matches(text)) {
                    m_hits.append({m_page, rows, path, key, caption, text});
                }
            }
        }
        // Children come after the node's own fields, so a node's hits precede its descendants'.
        nodes(node.value(QStringLiteral("children")).toArray(), rows, path);
    }

    QList<SettingsHit> &m_hits;
    int m_page;
    const PageEntry &m_entry;
    const TextMatch &m_match;
};

}  // namespace

QList<SettingsHit> findInSettings(const QJsonObject &settings, const QString &text) {
    QList<SettingsHit> hits;
    const TextMatch match(text);
    if (match.isEmpty()) {
        return hits;
    }
    // Counted for every entry, even one whose key the settings lack (an empty array), so `page`
    // stays the entry's place in pageList().
    int page = 0;
    for (const PageEntry &entry : pageList()) {
        QList<int> rows;
        Search(hits, page, entry, match)
            .nodes(settings.value(QLatin1String(entry.key)).toArray(), rows, {});
        ++page;
    }
    return hits;
}
