/*
 * Reads the embedded SQL script from the Qt resource and splits it into statements, which every
 * other function here starts from. tableNames and textColumns match each statement's head and its
 * varchar columns. create runs the statements in file order and stops at the first failure. Each
 * call parses the resource again; nothing is cached.
 */
#include "cappschema.h"

#include "platform/sqldatabase.h"

#include <QFile>
#include <QRegularExpression>

// Q_INIT_RESOURCE must not be used inside a namespace, so it is wrapped here at file scope; it
// registers the resource named schema so the ":/schema" path resolves.
static void initCappSchemaResource() {
    Q_INIT_RESOURCE(schema);
}

namespace CappSchema {

QStringList statements() {
    initCappSchemaResource();
    QFile file(QStringLiteral(":/schema/capp-tables.sql"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // Only lines whose first non-blank characters are "--" are dropped; a "--" after code on
        // the same line is kept.
        if (!line.trimmed().startsWith(QStringLiteral("--"))) {
            lines.append(line);
        }
    }
    QStringList result;
    for (const QString &statement : lines.join(u'\n').split(u';')) {
        if (!statement.trimmed().isEmpty()) {
            result.append(statement.trimmed());
        }
    }
    return result;
}

QStringList tableNames() {
    static const QRegularExpression table(QStringLiteral("^create table if not exists (\\w+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (const QString &statement : statements()) {
        const auto match = table.match(statement);
        if (match.hasMatch()) {
            names.append(match.captured(1));
        }
    }
    return names;
}

QList<TextColumn> textColumns(const QString &table) {
    static const QRegularExpression head(QStringLiteral("^create table if not exists (\\w+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(QStringLiteral("(\\w+)\\s+varchar\\((\\d+)\\)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QList<TextColumn> columns;
    for (const QString &statement : statements()) {
        const auto match = head.match(statement);
        // Table names compare without letter case, and every varchar(N) in the matched statement
        // is taken in the order it appears.
        if (!match.hasMatch() || match.captured(1).compare(table, Qt::CaseInsensitive) != 0) {
            continue;
        }
        for (auto it = column.globalMatch(statement); it.hasNext();) {
            const auto found = it.next();
            columns.append({found.captured(1), found.captured(2).toInt()});
        }
    }
    return columns;
}

bool create(const QSqlDatabase &db, QString *error) {
    const QStringList all = statements();
    // An empty list means the resource could not be opened or held no statements, and this is
    // reported before anything runs.
    if (all.isEmpty()) {
        if (error) {
            *error = QStringLiteral("the schema resource is missing");
        }
        return false;
    }
    for (const QString &statement : all) {
        if (!SqlDatabase::exec(db, statement, {}, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace CappSchema
