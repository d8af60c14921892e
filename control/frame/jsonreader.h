#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// Reads settings given as JSON (the text form of the settings) strictly: every value must
// have the type its field has, an object may hold only the fields its kind knows and must hold
// the ones it needs. Each problem becomes a line naming where it was found, e.g.
// `integration[0] "Техпроцесс" / children[2]: unknown field "Kod"`; reading goes on, so that
// one run lists them all.
class JsonReader {
public:
    explicit JsonReader(QStringList &problems) : m_problems(problems) {}

    bool ok() const { return m_problems.isEmpty(); }
    void problem(const QString &path, const QString &text);

    // The value as an object or an array; empty (with a problem) when it is something else.
    QJsonObject object(const QJsonValue &value, const QString &path);
    QJsonArray array(const QJsonValue &value, const QString &path);
    // Problems for keys of `object` not among `known` and for `required` keys it lacks.
    void expectKeys(const QJsonObject &object, const QString &path,
                    std::initializer_list<const char *> required, const QStringList &known);

    // A text field; empty when absent.
    QString text(const QJsonObject &object, const char *key, const QString &path);
    // A whole number; nullopt when absent or null.
    std::optional<qint32> integer(const QJsonObject &object, const char *key,
                                  const QString &path);
    // An array of texts; empty when absent.
    QStringList texts(const QJsonObject &object, const char *key, const QString &path);

    // Calls `read(item, itemPath)` for every item of the array `value`; an item's path names it
    // by its `captionKey` text when it has one.
    template <typename Read>
    void items(const QJsonValue &value, const QString &path, Read read,
               const char *captionKey = "caption") {
        const QJsonArray list = array(value, path);
        for (qsizetype i = 0; i < list.size(); ++i) {
            read(list[i], itemPath(list, path, i, captionKey));
        }
    }

    // The path of an array item, with its caption when it has one.
    static QString itemPath(const QString &path, qsizetype index, const QString &caption = {});
    // The path of item `index` of `list`, named by its `captionKey` text when it has one.
    static QString itemPath(const QJsonArray &list, const QString &path, qsizetype index,
                            const char *captionKey = "caption");

private:
    QStringList &m_problems;
};
