#pragma once

#include "control/integration/configtree.h"

#include <QHash>
#include <QString>
#include <QStringList>

struct TCommonProc;

// The attribute mappings of one owner of ORVANTA3 or ORVANTA5 (owner key matched as a whole
// string): "ATTR_NAME=ATTR_FIELD" for every row whose name is not blank, values as stored. A
// table that cannot be read gives an empty list.
void LoadAttributes(TCommonProc &proc, const QString &table, const QString &key, QStringList &list);

// The same for every owner at once, with one query per table, for loaders of many owners.
class AttributeLines {
public:
    // False when the table cannot be read; every owner's list is then empty. `owners` is the
    // number of owners expected (room is made for them at once).
    bool read(TCommonProc &proc, const QString &table, qsizetype owners = 0);
    QStringList of(const QString &key) const { return m_lines.value(key); }

private:
    QHash<QString, QStringList> m_lines;
};

// Builds the integration tree from ORVANTA1 to ORVANTA6, checking the stored names against
// the PDM metadata: a type that a strict check does not find drops its row (and what hangs
// under it), report-only checks keep the row; both add their lines to the validation report.
// False when the load stopped early (the objects of a process could not be read): the nodes
// made so far stay.
bool LoadAndBuildConfigTree(TCommonProc &proc, ConfigTree &tree);
