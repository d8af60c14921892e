#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class TextPool;
struct TCommonProc;

// Attribute mappings in the database: rows (ID, FID, ATTR_NAME, ATTR_FIELD) of ORVANTA3
// (object attributes) and ORVANTA5 (link attributes), kept in the records as lines
// "ATTR_NAME=ATTR_FIELD" of one owner, the owner key (FID) matched as a whole string.
//
// A name that is blank (isBlankName: empty or plain spaces) is no mapping, both when reading
// and when writing, so that a load followed by a save never loses a mapping.

// The lines of one owner, in stored order; rows with a blank name are left out. A table that
// cannot be read gives an empty list, and the failure is recorded.
void LoadAttributes(TCommonProc &proc, const QString &table, const QString &key, QStringList &list);

// The lines of every owner at once, with one query per table, for loaders of many owners.
class AttributeLines {
public:
    // False when the table cannot be read (the failure is recorded); every owner's list is
    // then empty. `owners` is the number of owners expected (room is made for them at once).
    // Only the rows that meet `condition` (SQL of the product's own), when given.
    bool read(TCommonProc &proc, const QString &table, TextPool &pool, qsizetype owners = 0,
              const QString &condition = {});
    QStringList of(const QString &key) const { return m_lines.value(key); }

private:
    enum class Read { Done, Failed, KeyNotNumber };
    // The lines of the rows `sql` reads (FID, ATTR_NAME, ATTR_FIELD, after the ID when
    // `withIds`), with each owner's lines in ID order when the IDs are read.
    Read readLines(TCommonProc &proc, const QString &sql, const QString &table, TextPool &pool,
                   qsizetype owners, bool withIds);

    QHash<QString, QStringList> m_lines;
};

// Writes the lines of one owner, numbering the rows from `rowNumber`: a line whose name is
// blank writes nothing but uses its number, a repeated name writes the value of its first
// line. Adds the number of lines to `rowNumber`. False with the database's text at the first
// insert that fails: the caller's save must stop and roll back, since a mapping left out
// would be lost without a word.
// How many rows SaveAttributes writes for `lines` (those with a name).
qsizetype attributeRowCount(const QStringList &lines);
bool SaveAttributes(TCommonProc &proc, qint32 &rowNumber, const QString &table, const QString &key,
                    const QStringList &lines, QString *error = nullptr);
