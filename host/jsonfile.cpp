/*
 * Reads and writes the host's JSON data files, checks that a root object carries the expected
 * format and version, and builds such roots for writing. Reader's typed accessors record only the
 * first problem and keep returning empty values, so a parser can read a whole file and report one
 * message.
 */
#include "jsonfile.h"

#include "platform/outerror.h"
#include "platform/privatefile.h"

#include <QFile>
#include <QJsonDocument>

std::optional<QByteArray> JsonFile::read(const QString &fileName, QString *error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // The message names the file and the reason Qt gives for the failed open.
        setOutError(error, QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
        return std::nullopt;
    }
    return file.readAll();
}

bool JsonFile::write(const QString &fileName, const QByteArray &bytes, QString *error) {
    QString reason;
    // Writing goes through PrivateFile, and its reason is wrapped with the file name.
    if (!PrivateFile::write(fileName, bytes, &reason)) {
        setOutError(error, QStringLiteral("cannot write %1: %2").arg(fileName, reason));
        return false;
    }
    return true;
}

std::optional<QJsonObject> JsonFile::parseRoot(const QByteArray &json, const char *format,
                                               int version, QString *error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // A syntax error and a valid document whose root is not an object, such as an array, are both
    // rejected.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        setOutError(error, QStringLiteral("not a JSON object (%1)").arg(parseError.errorString()));
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    // Both members must match exactly: a file of version 2 read with version 1 fails, and so does
    // a version given as text.
    if (root.value(u"format").toString() != QLatin1String(format) ||
        root.value(u"version").toInt() != version) {
        setOutError(error, QStringLiteral("not of format \"%1\" version %2")
                               .arg(QLatin1String(format))
                               .arg(version));
        return std::nullopt;
    }
    return root;
}

QJsonObject JsonFile::newRoot(const char *format, int version) {
    return {{QStringLiteral("format"), QLatin1String(format)},
            {QStringLiteral("version"), version}};
}

QString JsonFile::Reader::text(const QJsonValue &value, const QString &where, bool required) {
    // An absent optional value gives an empty text with no problem. A null or a number counts as
    // present and not a text.
    if (value.isUndefined() && !required) {
        return {};
    }
    // A required text must also be non-empty.
    if (!value.isString() || (required && value.toString().isEmpty())) {
        fail(where + (required ? QStringLiteral(" must be a non-empty text")
                               : QStringLiteral(" must be a text")));
        return {};
    }
    return value.toString();
}

bool JsonFile::Reader::flag(const QJsonValue &value, const QString &where) {
    // An absent flag reads as false without a problem. A wrong type records a problem and also
    // reads as false.
    if (!value.isUndefined() && !value.isBool()) {
        fail(where + QStringLiteral(" must be true or false"));
    }
    return value.toBool();
}

QJsonArray JsonFile::Reader::array(const QJsonValue &value, const QString &where, bool required) {
    // An absent optional member gives an empty array with no problem. A wrong type records a
    // problem and still returns an empty array.
    if (!value.isArray() && (required || !value.isUndefined())) {
        fail(where + QStringLiteral(" must be an array"));
    }
    return value.toArray();
}

QJsonObject JsonFile::Reader::object(const QJsonValue &value, const QString &where, bool required) {
    // Same rule as array: an absent optional member is empty with no problem, and a wrong type
    // records a problem and returns an empty object.
    if (!value.isObject() && (required || !value.isUndefined())) {
        fail(where + QStringLiteral(" must be an object"));
    }
    return value.toObject();
}

void JsonFile::Reader::fail(const QString &text) {
    // Only the first problem is kept; later ones are dropped.
    if (m_problem.isEmpty()) {
        m_problem = text;
    }
}
