/*
 * Sets up the CAPP database a test shares with the programs it starts. On SQLite it opens the data
 * directory's capp.sqlite. On PostgreSQL it creates a uniquely named database through an admin
 * connection, creates the schema and copies the SQLite file's rows into it; the destructor drops
 * that database. All connection names derive from one unique base name, so several instances can
 * coexist in one process, and openAnother records its names for the destructor to close.
 */
#include "shareddatabase.h"

#include "platform/sqldatabase.h"
#include "schema/cappschema.h"

#include <QDir>
#include <QUuid>

namespace {

// Twelve lowercase hex characters of a fresh UUID, used in connection and database names.
QString uniqueSuffix() {
    return QUuid::createUuid().toString(QUuid::Id128).left(12).toLower();
}

// Copies every row of the tables of `source` into the same tables of `target`.
bool copyTables(const QSqlDatabase &source, const QSqlDatabase &target, QString *error) {
    for (const QString &table : SqlDatabase::tableNames(source)) {
        // A failed read stops the whole copy and returns false.
        const auto rows =
            SqlDatabase::readTexts(source, QStringLiteral("select * from ") + table, error);
        if (!rows) {
            return false;
        }
        if (!SqlDatabase::tableExists(target, table)) {
            continue;  // the lock table, made by the first configurator
        }
        // The columns are named explicitly, so the two databases may order their columns
        // differently.
        const QString sql =
            QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(table, rows->columns.join(u','),
                     QStringList(rows->columns.size(), QStringLiteral("?")).join(u','));
        for (const QStringList &row : rows->rows) {
            QVariantList values;
            for (const QString &cell : row) {
                // Null cells stay NULL instead of becoming empty strings.
                values.append(cell.isNull() ? QVariant() : QVariant(cell));
            }
            if (!SqlDatabase::exec(target, sql, values, error)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

SharedCappDatabase::SharedCappDatabase(const QString &engine, const QString &dataDirectory)
    : m_dataDirectory(dataDirectory), m_connection(QStringLiteral("shared-") + uniqueSuffix()) {
    const QString file = QDir(dataDirectory).filePath(QStringLiteral("capp.sqlite"));
    if (engine != u"postgresql") {
        SqlDatabase::open(CappDatabaseParams::sqlite(file), m_connection, &m_error);
        return;
    }
    const QString connInfo = qEnvironmentVariable("ORVANT_TEST_PG");
    // Without a connection string the test is meant to skip, not fail, so this sets a skip reason
    // and no error.
    if (connInfo.isEmpty()) {
        m_skipReason = QStringLiteral("ORVANT_TEST_PG is not set: no PostgreSQL here");
        return;
    }
    auto params = CappDatabaseParams::fromConnInfo(connInfo, &m_error);
    if (!params) {
        return;
    }
    m_adminConnection = m_connection + QStringLiteral("-admin");
    const QSqlDatabase admin = SqlDatabase::open(*params, m_adminConnection, &m_error);
    const QString name = QStringLiteral("orvant_shared_") + uniqueSuffix();
    if (!admin.isValid() ||
        !SqlDatabase::exec(admin, QStringLiteral("create database ") + name, {}, &m_error)) {
        return;
    }
    // m_database is set only after the create succeeds, so isPostgres() and the destructor's drop
    // see only a database that exists.
    m_database = name;
    params->database = name;
    m_connInfo = params->connInfo();
    const QSqlDatabase db = SqlDatabase::open(*params, m_connection, &m_error);
    if (!db.isValid() || !CappSchema::create(db, &m_error)) {
        return;
    }
    const QString sourceName = m_connection + QStringLiteral("-source");
    {
        const QSqlDatabase source =
            SqlDatabase::open(CappDatabaseParams::sqlite(file), sourceName, &m_error);
        if (source.isValid()) {
            copyTables(source, db, &m_error);
        }
    }
    SqlDatabase::close(sourceName);
}

SharedCappDatabase::~SharedCappDatabase() {
    // All of this process's connections close before the drop, since PostgreSQL refuses to drop a
    // database that sessions still use.
    for (const QString &other : m_others) {
        SqlDatabase::close(other);
    }
    SqlDatabase::close(m_connection);
    if (!m_database.isEmpty()) {
        const QSqlDatabase admin = QSqlDatabase::database(m_adminConnection, false);
        // Programs that were killed may still be connected for a moment.
        SqlDatabase::exec(
            admin, QStringLiteral("drop database if exists %1 with (force)").arg(m_database));
    }
    if (!m_adminConnection.isEmpty()) {
        SqlDatabase::close(m_adminConnection);
    }
}

QSqlDatabase SharedCappDatabase::db() const {
    return QSqlDatabase::database(m_connection, false);
}

QSqlDatabase SharedCappDatabase::openAnother(const QString &suffix) {
    // The name is recorded before opening, so the destructor closes it even when the open fails.
    const QString name = m_connection + u'-' + suffix;
    m_others.append(name);
    const auto params =
        isPostgres() ? CappDatabaseParams::fromConnInfo(m_connInfo)
                     : std::optional(CappDatabaseParams::sqlite(
                           QDir(m_dataDirectory).filePath(QStringLiteral("capp.sqlite"))));
    return SqlDatabase::open(*params, name, &m_error);
}

QStringList SharedCappDatabase::programArguments() const {
    QStringList arguments{QStringLiteral("--data-dir"), m_dataDirectory};
    if (isPostgres()) {
        arguments << QStringLiteral("--pg") << m_connInfo;
    }
    return arguments;
}

// Each row becomes "TABLE: a|b|c". ORVANTD is left out regardless of case, and a table that cannot
// be read adds nothing. Sorting makes comparisons ignore row order.
QStringList SharedCappDatabase::settingsRows() const {
    QStringList rows;
    for (const QString &table : CappSchema::tableNames()) {
        if (table.compare(QLatin1String("ORVANTD"), Qt::CaseInsensitive) == 0) {
            continue;
        }
        const auto read = SqlDatabase::readTexts(db(), QStringLiteral("select * from ") + table);
        for (const QStringList &row : read ? read->rows : QList<QStringList>{}) {
            rows.append(table + QStringLiteral(": ") + row.join(u'|'));
        }
    }
    rows.sort();
    return rows;
}
