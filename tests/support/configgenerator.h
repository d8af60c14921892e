#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TCommonProc;

// A generated integration configuration in the CAPP tables, for benchmarks and long-running
// tests: `processes` processes, `perGroup` objects in every group (and materials of every
// DSE), `mappings` object-attribute mappings and `linkMappings` link-attribute mappings per
// process, object and material. Every name it stores is a valid PDM name of the metadata
// that addGeneratedMetadata() puts into the data module.
struct ConfigShape {
    int processes = 1;
    int perGroup = 1;
    int mappings = 1;
    int linkMappings = 0;
};

// Inserts the rows (into tables assumed empty); false with `error` when a statement fails.
bool generateConfig(const QSqlDatabase &db, const ConfigShape &shape, QString *error = nullptr);
// The PDM types and links the generated rows name, as the data module's metadata.
void addGeneratedMetadata(TCommonProc &proc, const ConfigShape &shape);
