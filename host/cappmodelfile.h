#pragma once

#include "platform/com.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The host's CAPP class model: classes with their attributes (each with a second text, the
// CAPP field it is stored in) and named filters with their items. Kept in the data directory
// as "structure.gtp", a JSON file (format in the README).
struct CappModelFile {
    static constexpr auto kFileName = "structure.gtp";

    struct Attribute {
        QString name;
        QString secondText;
    };
    struct Class {
        QString name;
        QList<Attribute> attributes;
    };
    struct Filter {
        QString name;
        QStringList items;
    };

    QList<Class> classes;
    QList<Filter> filters;

    // nullopt with a reason for a missing file or one that is not such a model.
    static std::optional<CappModelFile> load(const QString &fileName, QString *error = nullptr);
    static std::optional<CappModelFile> parse(const QByteArray &json, QString *error = nullptr);
    QByteArray toJson() const;
    bool save(const QString &fileName, QString *error = nullptr) const;
};

// Creates the model component (class CappModelIds::classId()); it opens model files of
// `dataDirectory`.
ComPtr<IUnknown> createCappModel(const QString &dataDirectory);
