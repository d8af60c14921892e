#pragma once

#include "platform/sqldatabase.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A fresh CAPP database for one test, on SQLite (a temporary file) or PostgreSQL (a schema of
// its own in the cluster that ORVANT_TEST_PG names, dropped afterwards). Database tests take
// the engine as a `_data()` column so that every case runs on both engines:
//
//     void MyTest::saves_data() { TestDatabase::addEngineColumn(); ... }
//     void MyTest::saves() { QFETCH(QString, engine); TestDatabase db(engine);
//     ORVANT_REQUIRE_DB(db); ... }
//
// Without ORVANT_TEST_PG the PostgreSQL rows are skipped; with it, a failure to connect fails.
class TestDatabase {
public:
    static constexpr auto kSqlite = "sqlite";
    static constexpr auto kPostgres = "postgresql";

    // Adds the "engine" column and one row per engine; `prefix` names the rows of a case.
    static void addEngineColumn();
    static void addEngineRows(const char *caseName);

    explicit TestDatabase(const QString &engine, bool withSchema = true);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // Non-empty when the engine is not available here and the test should be skipped.
    QString skipReason() const { return m_skipReason; }
    // Non-empty when setting up failed.
    QString error() const { return m_error; }
    bool isPostgres() const { return m_engine == QLatin1String(kPostgres); }

    QSqlDatabase db() const;
    // Closes and opens the test's own connection again (after the server went away and came
    // back); false with the reason in error().
    bool reconnect();
    // Another connection to the same database (and schema), as a second process would have.
    QSqlDatabase openAnother(const QString &suffix);
    CappDatabaseParams params() const { return m_params; }
    // Statement that points a PostgreSQL connection at this test's schema (empty on SQLite).
    QString searchPathStatement() const;

    // All rows of a table as text, sorted, for comparing whole table contents.
    QStringList dump(const QString &table) const;

private:
    QString m_engine;
    QString m_skipReason;
    QString m_error;
    QString m_connection;
    QString m_schema;
    QStringList m_others;
    CappDatabaseParams m_params;
    std::unique_ptr<QTemporaryDir> m_dir;
};

#define ORVANT_REQUIRE_DB(database)                                             \
    do {                                                                        \
        if (!(database).skipReason().isEmpty())                                 \
            QSKIP(qPrintable((database).skipReason()));                         \
        QVERIFY2((database).error().isEmpty(), qPrintable((database).error())); \
    } while (false)

// Runs a statement and fails the test with the driver's text when it fails.
#define ORVANT_EXEC(db, sql, ...)                                                       \
    do {                                                                                \
        QString sqlError_;                                                              \
        QVERIFY2(SqlDatabase::exec((db), (sql), QVariantList{__VA_ARGS__}, &sqlError_), \
                 qPrintable(sqlError_));                                                \
    } while (false)
