#pragma once

#include "control/frame/attributestore.h"
#include "platform/outcome.h"
#include "platform/sharedtextmemo.h"
#include "schema/attributeowners.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

struct SaveRun;
struct TCommonProc;

// A check that keeps a page from being saved at all (nothing of the page is written, its tables
// keep their rows): the problem (a check) with `text`, for the save to answer; a dry run also
// notes the text in the run.
Outcome<> refusePageSave(SaveRun &run, const QString &text);

// Empties one table for a save routine, within whatever transaction the routine has opened;
// with a `condition` (SQL of the product's own), only the rows that meet it. A failure is an
// error naming the table ("#CLR") with the database's text.
Outcome<> ClearTable(TCommonProc &proc, const QString &table, const QString &condition = {});

// A table a save empties before it writes, and which of its rows (all without a condition).
struct TableToClear {
    TableToClear(const char *name, QString where = {})
        : table(QLatin1String(name)), condition(std::move(where)) {}
    QString table;
    QString condition;
};

// What a page's save writes its rows with. A statement that fails ends the rewrite: nothing
// after it runs.
class TableWriter {
public:
    TableWriter(TCommonProc &proc, SaveRun &run) : m_proc(proc), m_run(run) {}

    // Inserts one row. On failure the problem names `failureLine` (when given) before the
    // database's text.
    void insert(const QString &sql, const QVariantList &values, const QString &failureLine = {});
    // The mapping lines of one owner into ORVANTA3 (object attributes) or ORVANTA5 (link
    // attributes), numbered by the run's running row numbers (SaveAttributes).
    void objectAttributes(const QString &key, const QStringList &lines);
    void linkAttributes(const QString &key, const QStringList &lines);
    // Makes the ORVANTA3 rows of `owner` follow those of the writers before it: numbered from
    // the run's number or after the highest number those writers' rows keep, whichever is
    // higher (a writer before may have failed and kept its rows). When the rewrite ends and
    // the new rows took numbers of later writers' rows, those rows from the first new number
    // on move above every number in the table, in their order (nothing else of them changes),
    // so that no number is ever used twice, whichever later save fails. Call before the first
    // objectAttributes().
    void ownObjectAttributes(AttributeOwners::Writer owner);
    // The rewrite's last step before the commit (rewriteTables calls it).
    void finish();

    // The reason of a failure with the line of the table it names: rows that go in bulk fail
    // when their table is written, which may be later, in another statement or at the commit.
    QString reasonOf(const QString &error, const QString &failureLine = {}) const;

private:
    // The table of an insert statement.
    QString tableOf(const QString &sql);

    TCommonProc &m_proc;
    SaveRun &m_run;
    QHash<QString, QString> m_failureLines;  // by table, as the statements name it
    SharedTextMemo<bool> m_knownStatements;  // whose table's failure line is in m_failureLines
    SharedTextMemo<QString> m_tables;        // the table of each statement
    std::optional<AttributeOwners::Writer> m_a3Owner;
    qint32 m_a3Start = 1;
};

// In a dry run (SaveRun::dryRun) nothing is begun, emptied or written: `write` runs with a
// writer that counts the rows into the run; done.
// Rewrites one page's tables in one transaction of a writer of the settings (settingswrite.h):
// begins it, confirms the writer, empties `tables` in the order given (all are tried; each
// failure is one of ClearTable's errors), lets `write` insert the rows, leaves the change marker
// and commits. On any failure everything is rolled back: the tables keep what they held and the
// run's row numbers stay where they were; a failed statement, begin or commit is a failed save
// with the database's text. A refused writer is a refusal, also noted in the run. After a
// refusal earlier in the run nothing is tried.
Outcome<> rewriteTables(TCommonProc &proc, SaveRun &run, const QList<TableToClear> &tables,
                        const std::function<void(TableWriter &writer)> &write);
