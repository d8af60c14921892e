#pragma once

#include "control/frame/problemlist.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// A text as a message shows it: at most kShownLength characters, then "…". Names in a file can
// be of any length; a line that names one stays readable.
QString shortened(const QString &text);
inline constexpr qsizetype kShownLength = 40;
// What a value is, as a message names it: "a text", "an array", "null", ...
QString jsonTypeName(const QJsonValue &value);

// How many levels of a place a message shows: a deeper place is shown by its kOuterLevels
// outermost and kInnerLevels innermost levels around "…".
inline constexpr qsizetype kOuterLevels = 3;
inline constexpr qsizetype kInnerLevels = 6;

// Where a value lies in a document, for the lines that name a problem there: the place of its
// parent and what this one adds, a field's key or an item's index (and the item, whose caption
// names it). Places are made on the stack as a reader descends, each pointing to its parent's,
// so that a deep tree of long captions costs nothing until a problem there is worded.
class JsonPlace {
public:
    explicit JsonPlace(const QString &root) : m_root(root) {}
    JsonPlace(const JsonPlace &parent, const char *key) : m_parent(&parent), m_key(key) {}
    // Item `index` of the array at `parent`, named by the text of its field `captionKey`.
    JsonPlace(const JsonPlace &parent, qsizetype index, const QJsonValue &item,
              const char *captionKey = "caption")
        : m_parent(&parent), m_index(index), m_item(item), m_captionKey(captionKey) {}
    JsonPlace(const JsonPlace &) = delete;
    JsonPlace &operator=(const JsonPlace &) = delete;

    // E.g. `integration[0] "Техпроцесс" / children[2] "Операция"`: the captions shortened, a
    // deep place shown by its outer and inner levels.
    QString text() const;

private:
    const JsonPlace *m_parent = nullptr;
    QString m_root;
    const char *m_key = nullptr;
    qsizetype m_index = -1;
    QJsonValue m_item;
    const char *m_captionKey = nullptr;
};

// Reads settings given as JSON (the text form of the settings) strictly: every value must
// have the type its field has, an object may hold only the fields its kind knows and must hold
// the ones it needs. Each problem becomes a line naming where it was found, e.g.
// `integration[0] "Техпроцесс" / children[2]: unknown field "Kod"`; reading goes on, so that
// one run counts them all (the list keeps the first lines).
class JsonReader {
public:
    explicit JsonReader(ProblemList &problems) : m_problems(problems) {}

    void problem(const JsonPlace &place, const QString &text);

    // The value as an object or an array; empty (with a problem) when it is something else.
    QJsonObject object(const QJsonValue &value, const JsonPlace &place);
    QJsonArray array(const QJsonValue &value, const JsonPlace &place);
    // Problems for keys of `object` not among `known` and for `required` keys it lacks.
    void expectKeys(const QJsonObject &object, const JsonPlace &place,
                    std::initializer_list<const char *> required, const QStringList &known);

    // A text field; empty when absent.
    QString text(const QJsonObject &object, const char *key, const JsonPlace &place);
    // A whole number; nullopt when absent or null.
    std::optional<qint32> integer(const QJsonObject &object, const char *key,
                                  const JsonPlace &place);
    // An array of texts; empty when absent.
    QStringList texts(const QJsonObject &object, const char *key, const JsonPlace &place);

    // Calls `read(item, itemPlace)` for every item of the array `value`; an item's place names
    // it by its `captionKey` text when it has one.
    template <typename Read>
    void items(const QJsonValue &value, const JsonPlace &place, Read read,
               const char *captionKey = "caption") {
        const QJsonArray list = array(value, place);
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QJsonValue item = list[i];
            read(item, JsonPlace(place, i, item, captionKey));
        }
    }

private:
    ProblemList &m_problems;
};
