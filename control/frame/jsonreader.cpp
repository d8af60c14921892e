/*
 * Turns JSON values into typed settings fields and records each mismatch as a worded line in a
 * ProblemList instead of stopping. The type readers return an empty or absent value on a mismatch,
 * so a caller reads on and one run collects every problem. A JsonPlace chain, built on the stack
 * as a caller descends, becomes text only when the list keeps the line, because problem() hands
 * the list a lambda rather than a finished string. JsonPlace::text() walks that chain from the
 * root and elides the middle levels of a deep place.
 */
#include "jsonreader.h"

#include <cmath>
#include <vector>

QString jsonTypeName(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    // Undefined, which is what a missing key reads as, falls out of the switch and is worded
    // "nothing".
    return QStringLiteral("nothing");
}

QString shortened(const QString &text) {
    if (text.size() <= kShownLength) {
        return text;
    }
    // Not between the two halves of a surrogate pair.
    const qsizetype cut = text[kShownLength - 1].isHighSurrogate() ? kShownLength - 1
                                                                    : kShownLength;
    // With kShownLength 40, a high surrogate at index 39 makes the cut 39, so the pair is dropped
    // whole; otherwise 40 characters are kept.
    return text.left(cut) + u'…';
}

QString JsonPlace::text() const {
    // A level starts at the root and at every field; an item's index belongs to the level of
    // its array.
    std::vector<const JsonPlace *> chain;
    // Counts the root and every field place (index below zero); an item place adds no level.
    qsizetype levels = 0;
    for (const JsonPlace *place = this; place; place = place->m_parent) {
        chain.push_back(place);
        levels += place->m_index < 0 ? 1 : 0;
    }
    // With 3 outer and 6 inner levels, eliding starts above 9 levels; at 12 levels, levels 3 to 5
    // are hidden and 0 to 2 and 6 to 11 are shown.
    const bool elided = levels > kOuterLevels + kInnerLevels;
    QString text;
    // Starts at -1 so the root, the first place read, becomes level 0.
    qsizetype level = -1;
    // The chain was gathered from this place up to the root, so it is walked backwards to write
    // the root first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const JsonPlace &place = **it;
        if (place.m_index < 0) {
            ++level;
        }
        if (elided && level >= kOuterLevels && level < levels - kInnerLevels) {
            // Only the field that opens the first hidden level writes the ellipsis, so the gap
            // shows one " / …" however many places it covers.
            if (level == kOuterLevels && place.m_index < 0) {
                text += QStringLiteral(" / …");
            }
            continue;
        }
        if (!place.m_parent) {
            text += place.m_root;
        } else if (place.m_key) {
            text += QStringLiteral(" / ") + QLatin1String(place.m_key);
        } else {
            text += u'[' + QString::number(place.m_index) + u']';
            // An item that is not an object gives an empty object here, so it gets no caption
            // instead of an error.
            const QJsonValue caption = place.m_item.toObject().value(
                QLatin1String(place.m_captionKey));
            if (caption.isString()) {
                text += QStringLiteral(" \"") + shortened(caption.toString()) + u'"';
            }
        }
    }
    return text;
}

void JsonReader::problem(const JsonPlace &place, const QString &text) {
    // The lambda holds `place` and `text` by reference; add() calls it before returning, while
    // both are still alive.
    m_problems.add([&] { return place.text() + QStringLiteral(": ") + text; });
}

QJsonObject JsonReader::object(const QJsonValue &value, const JsonPlace &place) {
    if (!value.isObject()) {
        problem(place, QStringLiteral("an object expected, found ") + jsonTypeName(value));
        // The empty object lets the caller go on, finding no fields in it.
        return {};
    }
    return value.toObject();
}

QJsonArray JsonReader::array(const QJsonValue &value, const JsonPlace &place) {
    if (!value.isArray()) {
        problem(place, QStringLiteral("an array expected, found ") + jsonTypeName(value));
        return {};
    }
    return value.toArray();
}

void JsonReader::expectKeys(const QJsonObject &object, const JsonPlace &place,
                            std::initializer_list<const char *> required,
                            const QStringList &known) {
    // A missing required field is reported at the object's place, since it has no place of its
    // own.
    for (const char *key : required) {
        if (!object.contains(QLatin1String(key))) {
            problem(place, QStringLiteral("the field \"%1\" is missing").arg(QLatin1String(key)));
        }
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key())) {
            // Keys can be of any length, so the message shows a shortened one.
            problem(place, QStringLiteral("unknown field \"%1\"").arg(shortened(it.key())));
        }
    }
}

QString JsonReader::text(const QJsonObject &object, const char *key, const JsonPlace &place) {
    const QJsonValue value = object.value(QLatin1String(key));
    // Only absence is quiet: a null here is reported as not being a text.
    if (value.isUndefined()) {
        return {};
    }
    if (!value.isString()) {
        problem(JsonPlace(place, key),
                QStringLiteral("a text expected, found ") + jsonTypeName(value));
        return {};
    }
    return value.toString();
}

std::optional<qint32> JsonReader::integer(const QJsonObject &object, const char *key,
                                          const JsonPlace &place) {
    const QJsonValue value = object.value(QLatin1String(key));
    // Unlike text(), null counts as absent.
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || number < -2147483648.0 ||
        number > 2147483647.0) {
        problem(JsonPlace(place, key),
                QStringLiteral("a whole number expected, found ") +
                    (value.isDouble() ? QString::number(number) : jsonTypeName(value)));
        return std::nullopt;
    }
    // The conversion is exact: the value is whole and within qint32's range.
    return qint32(number);
}

QStringList JsonReader::texts(const QJsonObject &object, const char *key,
                              const JsonPlace &place) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        return {};
    }
    QStringList result;
    // One field place serves as the parent of every item place below it.
    const JsonPlace field(place, key);
    // A value that is not an array is reported once and gives no items, so the result is empty.
    const QJsonArray items = array(value, field);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // A non-text item is reported at its index and left out, so the result can be shorter than
        // the array.
        if (!items[i].isString()) {
            problem(JsonPlace(field, i, items[i]),
                    QStringLiteral("a text expected, found ") + jsonTypeName(items[i]));
            continue;
        }
        result.append(items[i].toString());
    }
    return result;
}
