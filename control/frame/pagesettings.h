#pragma once

#include "control/connect/settingswrite.h"
#include "platform/outcome.h"

#include <QHash>
#include <QJsonValue>
#include <QStringList>

#include <memory>
#include <optional>

class ProblemList;
class TreeNode;
struct TCommonProc;

// What one Save-all run carries from page to page: the running row numbers of the attribute
// tables, which the first of their writers starts and the others continue, in the order of the
// writers (schema/attributeowners.h). A page's save advances them only when its transaction
// commits.
struct SaveRun {
    qint32 NextA3Id = 1;
    qint32 NextA5Id = 1;
    // How many of the ORVANTA3 writers, in their order, have rewritten their rows in this run:
    // the next one then knows where their rows end without asking the table.
    int a3WritersSaved = 0;
    // Set when a page was refused its write (its lock was taken away, or somebody wrote the
    // settings since they were loaded): nothing more of the run is written.
    std::optional<WriteRefusal> refusal;

    // A dry run writes nothing: the pages' saves walk their records as they would for a save,
    // the rows each table would receive are counted, and a check that would stop a page's save
    // is also noted in pageRefused.
    bool dryRun = false;
    QHash<QString, qint64> rowsByTable;
    QString pageRefused;  // of the page last saved; empty when it would be written

    // A node of a page that the save passes over, with the reason in the user's words: what a
    // save writes of a node depends on its children (a filter's parent type without links is
    // not stored, for one). Noted by real and dry runs alike, in the order met.
    struct SkippedNode {
        const TreeNode *node;
        QString reason;
    };
    QList<SkippedNode> skipped;
    void skip(const TreeNode &node, const QString &reason) { skipped.append({&node, reason}); }
};

// The data side of one settings page: its records, and their load from and save to the page's
// tables. No widgets: the command-line tool and the tests use it as it is.
class PageSettings {
public:
    virtual ~PageSettings() = default;
    // Builds the page from its tables, after the PDM metadata and the CAPP class model are
    // loaded. Entries that no longer match the PDM database go to proc.ValidationErrors, tables
    // that could not be read to proc.LoadFailures; the problems are what the user is to be told
    // of a table that could not be read.
    virtual Outcome<> load(TCommonProc &proc) = 0;
    // Rewrites the page's tables in one transaction; on a problem nothing was written. A
    // refusal of the writer is also left in `run`.
    virtual Outcome<> save(TCommonProc &proc, SaveRun &run) = 0;
    // Frees the records; the page is empty until the next load.
    virtual void release() = 0;
    // Whether the page holds no records at all (what a save would leave its tables with).
    virtual bool isEmpty() const = 0;
    // Whether `other` (a page of the same kind) holds the same settings: what toJson() would
    // tell, without making the JSON.
    virtual bool sameSettings(const PageSettings &other) const = 0;
    // The settings as JSON, in display order, for export and comparisons.
    virtual QJsonValue toJson() const = 0;
    // An independent copy of the settings, which keeps what they hold now at a fraction of the
    // cost of their JSON (the records' texts are shared).
    virtual std::unique_ptr<PageSettings> clone() const = 0;
    // Replaces the records by those of `value` (the form toJson() writes). False, with lines
    // naming each problem under `path`, when `value` is not such settings; the page is then
    // empty.
    virtual bool fromJson(const QJsonValue &value, const QString &path, ProblemList &problems) = 0;
};

// The widget side of a page, as the load and save sequence sees it.
class PageView {
public:
    virtual ~PageView() = default;
    // The page's data has just been loaded: fill the choice lists and show the first entry.
    virtual void afterLoad(TCommonProc &proc) = 0;
    // The shown entry's controls go into its record; nothing on the screen moves (no
    // selection, scrolling or focus changes), so that a look at the pending changes leaves the
    // page as it was.
    virtual void commitEdits() = 0;
    // A save is about to start: commitEdits(), then the first entry is shown.
    virtual void beforeSave() = 0;
    // The page's data is about to be freed: nothing may point into it any more.
    virtual void beforeRelease() = 0;
    // Read-only or not: a read-only page shows its settings and lets the user move around
    // them (select, expand, copy, help) but offers nothing that changes them.
    virtual void setEditable(bool editable) { Q_UNUSED(editable); }
};
