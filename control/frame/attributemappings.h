#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// Attribute mappings as the grids show them: a line "PDM attribute=CAPP attribute" is a row of
// two cells, split at the first "=".
namespace AttributeMappings {

using Row = std::pair<QString, QString>;

// The rows of mapping lines; a line without "=" is all PDM attribute with an empty CAPP side.
QList<Row> rowsOf(const QStringList &lines);
// The lines of rows, dropping rows whose PDM attribute is blank (isBlankName).
QStringList linesOf(const QList<Row> &rows);

// The attributes that may still be added: `names` in their order, less each name with which
// the PDM attribute of some row begins (exactly, with case).
QStringList candidates(const QStringList &names, const QStringList &mappedAttributes);

// Whether a PDM attribute cell holds a reserved name (a property of the object or link).
bool isReservedName(const QString &attribute);

}  // namespace AttributeMappings
