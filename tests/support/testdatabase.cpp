/*
 * Gives each test a database of its own and removes it afterwards: on SQLite a file in a temporary
 * directory, on PostgreSQL a schema with a random name, made current through search_path on every
 * connection opened here and dropped with cascade in the destructor. The constructor never throws;
 * it leaves either a skip reason or an error text, so a test has to check both before using db().
 * Extra connections from openAnother are remembered by name and closed before the main one. dump
 * turns a table into sorted text lines for whole-table comparisons.
 */
#include "testdatabase.h"

#include "schema/cappschema.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace {

// Twelve hex digits of a random UUID in its undecorated 32-digit form, so connection names and
// schema names of different tests or runs do not clash.
QString uniqueSuffix() {
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

}  // namespace

void TestDatabase::addEngineColumn() {
    QTest::addColumn<QString>("engine");
    addEngineRows("");
}

// Each row carries only the engine value, SQLite first. An empty case name gives rows named
// "sqlite" and "postgresql"; "saves" gives "saves@sqlite" and "saves@postgresql".
void TestDatabase::addEngineRows(const char *caseName) {
    for (const char *engine : {kSqlite, kPostgres}) {
        const QByteArray name = QByteArray(caseName).isEmpty()
                                    ? QByteArray(engine)
                                    : QByteArray(caseName) + '@' + engine;
        QTest::newRow(name.constData()) << QString::fromLatin1(engine);
    }
}

TestDatabase::TestDatabase(const QString &engine, bool withSchema)
    : m_engine(engine), m_connection(QStringLiteral("test-") + uniqueSuffix()) {
    if (engine == QLatin1String(kSqlite)) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_params = CappDatabaseParams::sqlite(m_dir->filePath(QStringLiteral("capp.sqlite")));
    } else {
        // With the variable unset only m_skipReason is filled and m_error stays empty, so the
        // require macro skips the row instead of failing it.
        const QString connInfo = qEnvironmentVariable("ORVANT_TEST_PG");
        if (connInfo.isEmpty()) {
            m_skipReason = QStringLiteral("ORVANT_TEST_PG is not set: no PostgreSQL here");
            return;
        }
        const auto params = CappDatabaseParams::fromConnInfo(connInfo, &m_error);
        if (!params) {
            return;
        }
        m_params = *params;
        // Lowercased because PostgreSQL folds unquoted identifiers, and the same unquoted name is
        // used in create schema, search_path and drop schema; the letter prefix keeps the name
        // from starting with a digit.
        m_schema = QStringLiteral("t_") + uniqueSuffix().toLower();
    }
    QSqlDatabase database = SqlDatabase::open(m_params, m_connection, &m_error);
    if (!database.isValid()) {
        return;
    }
    // The schema must exist before search_path names it, and it must be current before the tables
    // are created so they land in this test's schema.
    if (isPostgres()) {
        if (!SqlDatabase::exec(database, QStringLiteral("create schema ") + m_schema, {},
                               &m_error) ||
            !SqlDatabase::exec(database, searchPathStatement(), {}, &m_error)) {
            return;
        }
    }
    if (withSchema) {
        CappSchema::create(database, &m_error);
    }
}

TestDatabase::~TestDatabase() {
    for (const QString &other : m_others) {
        SqlDatabase::close(other);
    }
    // Drops only when a schema name was chosen and the main connection was registered; "if exists"
    // covers a constructor that stopped before the create.
    if (isPostgres() && !m_schema.isEmpty() && QSqlDatabase::contains(m_connection)) {
        // Lowers the message level so the notices the cascade raises for each dropped object stay
        // out of the test output.
        SqlDatabase::exec(db(), QStringLiteral("set client_min_messages to warning"));
        SqlDatabase::exec(db(), QStringLiteral("drop schema if exists %1 cascade").arg(m_schema));
    }
    SqlDatabase::close(m_connection);
}

QSqlDatabase TestDatabase::db() const {
    return QSqlDatabase::database(m_connection, false);
}

// search_path is state of the session, lost when the connection closes, so it is set again after
// reopening.
bool TestDatabase::reconnect() {
    QSqlDatabase database = db();
    database.close();
    if (!database.open()) {
        m_error = SqlDatabase::errorText(database.lastError());
        return false;
    }
    return !isPostgres() || SqlDatabase::exec(database, searchPathStatement(), {}, &m_error);
}

QSqlDatabase TestDatabase::openAnother(const QString &suffix) {
    const QString name = m_connection + u'-' + suffix;
    QString error;
    QSqlDatabase other = SqlDatabase::open(m_params, name, &error);
    if (!other.isValid()) {
        qWarning("cannot open a second connection: %s", qPrintable(error));
        return {};
    }
    if (isPostgres()) {
        SqlDatabase::exec(other, searchPathStatement());
    }
    // Registered so that the destructor closes it before the main connection; a failed open is
    // only warned about and never reaches m_error.
    m_others.append(name);
    return other;
}

QString TestDatabase::searchPathStatement() const {
    return isPostgres() ? QStringLiteral("set search_path to ") + m_schema : QString();
}

// A row (1, NULL, "a") becomes "1|NULL|a". Sorting makes the result independent of the order the
// engine returns rows in, and an unreadable table gives one marker line, so a comparison shows
// which table failed.
QStringList TestDatabase::dump(const QString &table) const {
    QStringList rows;
    QSqlQuery query(db());
    if (!query.exec(QStringLiteral("select * from ") + table)) {
        return {QStringLiteral("<cannot read %1>").arg(table)};
    }
    while (query.next()) {
        QStringList cells;
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i) {
            const QVariant v = record.value(i);
            cells.append(v.isNull() ? QStringLiteral("NULL") : v.toString());
        }
        rows.append(cells.join(u'|'));
    }
    rows.sort();
    return rows;
}
