#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The settings tables of the CAPP database (capp-tables.sql, embedded). The control itself
// never creates them; installations, the demo and the tests do, through this.
namespace CappSchema {

// The tables in the order the file creates them.
QStringList tableNames();
// The file's statements, comments removed, one per entry.
QStringList statements();
// The text columns of a table with their widths in characters (varchar(N)), in table order.
struct TextColumn {
    QString name;
    int width = 0;
};
QList<TextColumn> textColumns(const QString &table);
// Creates the tables that are missing; existing tables and their rows are left alone.
bool create(const QSqlDatabase &db, QString *error = nullptr);

}  // namespace CappSchema
