#pragma once

#include "host/hostapplication.h"
#include "host/hostreferencesystem.h"
#include "platform/comclassregistry.h"
#include "platform/postgresoptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <memory>
#include <optional>

// What the host is started with.
struct HostOptions {
    QString dataDirectory;
    // The logged-on user by key or name; nullopt: the one reference.json names; empty: nobody.
    std::optional<QString> user;
    // The libpq connection string of a PostgreSQL CAPP database; empty: the SQLite file
    // kCappDatabaseFileName of the data directory.
    QString postgresConnInfo;
};

// The options by which the host program and the command-line tool choose their session:
// --data-dir, --user, and --pg or --pg-file.
struct HostSessionOptions {
    HostSessionOptions();
    QList<QCommandLineOption> all() const {
        return QList<QCommandLineOption>{dataDir, user} + postgres.all();
    }
    // nullopt with the reason when the PostgreSQL options cannot be used (PostgresOptions).
    std::optional<HostOptions> read(const QCommandLineParser &parser, QString *error) const;

    QCommandLineOption dataDir;
    QCommandLineOption user;
    PostgresOptions postgres;
};

// Everything the host holds while a control runs in it: the reference data with the logged-on
// user, the open CAPP database connection, its own classes (reference system and CAPP model)
// registered in the class registry, and the application object.
class HostSession {
public:
    // Null with a reason when the data directory, its reference data or model file, or the
    // CAPP database cannot be used, or when another session holds the host's classes.
    static std::unique_ptr<HostSession> open(const HostOptions &options, QString *error = nullptr);
    ~HostSession();
    HostSession(const HostSession &) = delete;
    HostSession &operator=(const HostSession &) = delete;

    const ComPtr<HostApplication> &application() const { return m_application; }
    const ReferenceContext &context() const { return *m_context; }
    QString dataDirectory() const { return m_dataDirectory; }

private:
    HostSession() = default;

    QString m_dataDirectory;
    QString m_connectionName;
    std::shared_ptr<ReferenceContext> m_context;
    std::unique_ptr<ClassRegistration> m_referenceSystem;
    std::unique_ptr<ClassRegistration> m_cappModel;
    ComPtr<HostApplication> m_application;
};
