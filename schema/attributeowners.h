#pragma once

#include <QString>

// ORVANTA3 holds the object attribute mappings of three writers, told apart by the owner key
// (FID) each gives its rows: the kit list's keys end in "pack", the change list's in "chg",
// every other key (and NULL) is the integration tree's. These are the conditions that select
// each writer's rows; they compare with letter case and give the same split on every engine
// (LIKE ignores case on SQLite but not on PostgreSQL).
namespace AttributeOwners {
QString kitRows();
QString changeListRows();
QString integrationRows();

// The writers in the order a Save-all runs them; each deletes and writes only its own rows,
// numbering them on from the writers before it.
enum Writer { Integration, Kit, ChangeList };
QString rowsOf(Writer writer);
// The rows of the writers before / after `writer`; empty when there are none.
QString rowsBefore(Writer writer);
QString rowsAfter(Writer writer);
}  // namespace AttributeOwners
