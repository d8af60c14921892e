#pragma once

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TCommonProc;

// A generated configuration in the CAPP tables, for benchmarks and long-running tests. The
// integration tree: `processes` processes, `perGroup` objects in every group (and materials of
// every DSE), `mappings` object-attribute mappings and `linkMappings` link-attribute mappings
// per process, object and material. The filter trees: `filters` filters of `filterTypes`
// parent types, each with `filterLinks` links of `filterChildren` child types; every second
// filter is offered to all groups, the others to two groups with quotes and ";" in one name.
// The document copy rules: `docObjects` object types of `docsPerObject` document types each,
// with codes of every kind (a NULL and one outside the lists among them) and linked types.
// Every name it stores is a valid PDM name of the metadata that attachGeneratedConfig() puts
// into the data module.
struct ConfigShape {
    int processes = 1;
    int perGroup = 1;
    int mappings = 1;
    int linkMappings = 0;
    int filters = 0;
    int filterTypes = 1;
    int filterLinks = 1;
    int filterChildren = 1;
    int docObjects = 0;
    int docsPerObject = 1;
    int kitEntries = 0;
    int changeEntries = 0;
    int listMappings = 1;  // per kit or change entry, placeholders among them
};

// Inserts the rows (into tables assumed empty); false with `error` when a statement fails.
bool generateConfig(const QSqlDatabase &db, const ConfigShape &shape, QString *error = nullptr);
// Sets the data module up to load the generated configuration: its connection to `db`, a
// current PDM database, and the PDM types and links the rows name as its metadata.
void attachGeneratedConfig(TCommonProc &proc, const QSqlDatabase &db, const ConfigShape &shape);
// A PDM database description (the application server's import form) named `name` that holds
// the PDM names of the generated configuration, for programs that load it from the server; it
// admits the demo's SQL logins and every account.
QJsonObject generatedPdmDescription(const ConfigShape &shape, const QString &name);
