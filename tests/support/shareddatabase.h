#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// A CAPP database that a test shares with the programs it starts (orvant-config, orvant-host):
// the SQLite file of a data directory, or on PostgreSQL a database of its own in the cluster
// that ORVANT_TEST_PG names, made from the data directory's tables and dropped afterwards (the
// programs take a connection string, which cannot name the schema of a TestDatabase). The
// engine comes from TestDatabase::addEngineColumn().
class SharedCappDatabase {
public:
    SharedCappDatabase(const QString &engine, const QString &dataDirectory);
    ~SharedCappDatabase();
    SharedCappDatabase(const SharedCappDatabase &) = delete;
    SharedCappDatabase &operator=(const SharedCappDatabase &) = delete;

    // Non-empty when the engine is not available here; error() when setting up failed.
    QString skipReason() const { return m_skipReason; }
    QString error() const { return m_error; }
    bool isPostgres() const { return !m_database.isEmpty(); }

    // The test's own connection.
    QSqlDatabase db() const;
    // Another connection of the test process, as a configurator on another workstation has.
    QSqlDatabase openAnother(const QString &suffix);
    // What the programs are started with to use this database: --data-dir DIR [--pg CONNINFO].
    QStringList programArguments() const;
    // The libpq connection string of the PostgreSQL database; empty on SQLite.
    QString connInfo() const { return m_connInfo; }

    // The rows of the settings tables (not ORVANTD), sorted, for comparing whole contents.
    QStringList settingsRows() const;

private:
    QString m_dataDirectory;
    QString m_connection;
    QStringList m_others;
    QString m_database;  // PostgreSQL: the database made for the test
    QString m_connInfo;
    QString m_adminConnection;
    QString m_skipReason;
    QString m_error;
};
