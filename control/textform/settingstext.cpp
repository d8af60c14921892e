#include "settingstext.h"

#include "control/pages/pagelist.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace SettingsText {

QJsonObject document(const PageSet &pages, const QString &database) {
    QJsonObject document = pages.toJson();
    document.insert(QStringLiteral("format"), QLatin1String(kFormat));
    document.insert(QStringLiteral("version"), kVersion);
    document.insert(QStringLiteral("database"), database);
    return document;
}

QByteArray text(const QJsonObject &document) {
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

std::optional<QJsonObject> parse(const QByteArray &text, QString &error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const QByteArray before = text.left(parseError.offset);
        const qsizetype line = before.count('\n') + 1;
        const qsizetype column =
            QString::fromUtf8(before.mid(before.lastIndexOf('\n') + 1)).size() + 1;
        error = QStringLiteral("not JSON: %1 at line %2, column %3")
                    .arg(parseError.errorString())
                    .arg(line)
                    .arg(column);
        return std::nullopt;
    }
    if (!document.isObject()) {
        error = QStringLiteral("not settings: the document is not a JSON object");
        return std::nullopt;
    }
    return document.object();
}

bool read(const QJsonObject &document, PageSet &pages, QStringList &problems) {
    const qsizetype before = problems.size();
    const QString format = document.value(QStringLiteral("format")).toString();
    if (format != QLatin1String(kFormat)) {
        problems.append(
            format.isEmpty()
                ? QStringLiteral("not settings of this form: the field \"format\" is missing")
                : QStringLiteral("another format: \"%1\" (expected \"%2\")")
                      .arg(format, QLatin1String(kFormat)));
        return false;
    }
    const QJsonValue version = document.value(QStringLiteral("version"));
    if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble()) ||
        version.toDouble() < 1) {
        problems.append(QStringLiteral("the field \"version\" must be a whole number from 1"));
        return false;
    }
    if (version.toInt() > kVersion) {
        problems.append(QStringLiteral("written by a newer version (%1; this one reads %2)")
                            .arg(version.toInt())
                            .arg(kVersion));
        return false;
    }
    QStringList known = {QStringLiteral("format"), QStringLiteral("version"),
                         QStringLiteral("database")};
    for (const PageEntry &entry : pageList()) {
        const QString key = QLatin1String(entry.key);
        known.append(key);
        if (!document.contains(key)) {
            problems.append(QStringLiteral("the page \"%1\" (%2) is missing")
                                .arg(QString::fromUtf8(entry.caption), key));
            continue;
        }
        pages.settings(entry.slot)->fromJson(document.value(key), key, problems);
    }
    if (!document.value(QStringLiteral("database")).isString() &&
        document.contains(QStringLiteral("database"))) {
        problems.append(QStringLiteral("database: a text expected"));
    }
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (!known.contains(it.key())) {
            problems.append(QStringLiteral("unknown field \"%1\"").arg(it.key()));
        }
    }
    if (problems.size() == before) {
        return true;
    }
    for (const PageEntry &entry : pageList()) {
        pages.settings(entry.slot)->release();
    }
    return false;
}

}  // namespace SettingsText
