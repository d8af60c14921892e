#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "platform/outerror.h"

#include <optional>

// The host's data files are JSON objects that name their format and version. These helpers
// read and write such files and check their members, keeping the first problem found so that
// a message can say where a file is wrong. Files are written with mode 0600 (the reference data
// holds SQL logins; PrivateFile).
namespace JsonFile {

std::optional<QByteArray> read(const QString &fileName, QString *error = nullptr);
bool write(const QString &fileName, const QByteArray &bytes, QString *error = nullptr);

// Reads a file and parses it with T::parse(bytes, error); the reason names the file as
// `what` (e.g. "the model file").
template <typename T>
std::optional<T> load(const QString &fileName, const char *what, QString *error = nullptr) {
    const auto bytes = read(fileName, error);
    if (!bytes) {
        return std::nullopt;
    }
    QString reason;
    auto parsed = T::parse(*bytes, &reason);
    if (!parsed) {
        setOutError(
            error,
            QStringLiteral("%1 %2 is not usable: %3").arg(QLatin1String(what), fileName, reason));
    }
    return parsed;
}

// The root object when `json` is an object of that format and version.
std::optional<QJsonObject> parseRoot(const QByteArray &json, const char *format, int version,
                                     QString *error = nullptr);
// A root object with the format and version members, for writing.
QJsonObject newRoot(const char *format, int version);

// Members are checked as they are read; the first problem is kept, reading goes on with
// empty values.
class Reader {
public:
    QString text(const QJsonValue &value, const QString &where, bool required = false);
    bool flag(const QJsonValue &value, const QString &where);
    QJsonArray array(const QJsonValue &value, const QString &where, bool required = true);
    QJsonObject object(const QJsonValue &value, const QString &where, bool required = true);
    void fail(const QString &text);
    const QString &problem() const { return m_problem; }

private:
    QString m_problem;
};

}  // namespace JsonFile
