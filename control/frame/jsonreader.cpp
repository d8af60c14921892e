#include "jsonreader.h"

#include <cmath>

namespace {

QString typeName(const QJsonValue &value) {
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
    return QStringLiteral("nothing");
}

QString field(const QString &path, const char *key) {
    return path + QStringLiteral(" / ") + QLatin1String(key);
}

}  // namespace

void JsonReader::problem(const QString &path, const QString &text) {
    m_problems.append(path + QStringLiteral(": ") + text);
}

QJsonObject JsonReader::object(const QJsonValue &value, const QString &path) {
    if (!value.isObject()) {
        problem(path, QStringLiteral("an object expected, found ") + typeName(value));
        return {};
    }
    return value.toObject();
}

QJsonArray JsonReader::array(const QJsonValue &value, const QString &path) {
    if (!value.isArray()) {
        problem(path, QStringLiteral("an array expected, found ") + typeName(value));
        return {};
    }
    return value.toArray();
}

void JsonReader::expectKeys(const QJsonObject &object, const QString &path,
                            std::initializer_list<const char *> required,
                            const QStringList &known) {
    for (const char *key : required) {
        if (!object.contains(QLatin1String(key))) {
            problem(path, QStringLiteral("the field \"%1\" is missing").arg(QLatin1String(key)));
        }
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key())) {
            problem(path, QStringLiteral("unknown field \"%1\"").arg(it.key()));
        }
    }
}

QString JsonReader::text(const QJsonObject &object, const char *key, const QString &path) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        return {};
    }
    if (!value.isString()) {
        problem(field(path, key), QStringLiteral("a text expected, found ") + typeName(value));
        return {};
    }
    return value.toString();
}

std::optional<qint32> JsonReader::integer(const QJsonObject &object, const char *key,
                                          const QString &path) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || number < -2147483648.0 ||
        number > 2147483647.0) {
        problem(field(path, key), QStringLiteral("a whole number expected, found ") +
                                      (value.isDouble() ? QString::number(number) : typeName(value)));
        return std::nullopt;
    }
    return qint32(number);
}

QStringList JsonReader::texts(const QJsonObject &object, const char *key, const QString &path) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        return {};
    }
    QStringList result;
    const QJsonArray items = array(value, field(path, key));
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items[i].isString()) {
            problem(itemPath(field(path, key), i),
                    QStringLiteral("a text expected, found ") + typeName(items[i]));
            continue;
        }
        result.append(items[i].toString());
    }
    return result;
}

QString JsonReader::itemPath(const QString &path, qsizetype index, const QString &caption) {
    QString item = path + u'[' + QString::number(index) + u']';
    if (!caption.isNull()) {
        item += QStringLiteral(" \"") + caption + u'"';
    }
    return item;
}

QString JsonReader::itemPath(const QJsonArray &list, const QString &path, qsizetype index,
                             const char *captionKey) {
    const QJsonValue caption = list[index].toObject().value(QLatin1String(captionKey));
    return itemPath(path, index, caption.isString() ? caption.toString() : QString());
}
