/*
 * Drives the load and save of the settings pages held in fixed slots and tracks the
 * configuration's state, emitting stateChanged only on a real change. A load runs the metadata
 * steps, then each slot's page load, and notes per page the rows a save of the freshly loaded data
 * would drop, found by a dry run against the rows read. A save writes the pages inside one
 * SettingsWrite transaction, passing a single SaveRun from page to page so attribute row numbers
 * continue; a refusal or an interruption rolls the whole run back. Forecasts reuse the dry run to
 * show what a save would do.
 */
#include "settingspages.h"

#include "control/connect/classmodel.h"
#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/connect/settingswrite.h"
#include "control/frame/tablerewrite.h"
#include "platform/interruption.h"

#include <algorithm>

namespace {

// The steps before the pages': the PDM metadata and the CAPP class model.
struct MetadataStep {
    // The progress text of the step, read as UTF-8.
    const char *text;
    Outcome<> (*load)(TCommonProc &proc);
};
const MetadataStep kMetadataSteps[] = {
    {"Загрузка данных о типах из базы ...", LoadOrvantTypes},
    {"Загрузка данных о связях из базы ...", LoadOrvantLinks},
    {"Загрузка данных об атрибутах из базы ...", LoadOrvantAttributes},
    {"Загрузка данных о классах модели ...",
     [](TCommonProc &proc) -> Outcome<> {
         // The class model loader reports no outcome, so this step always succeeds.
         LoadGelvorClassesAndFilters(proc);
         return {};
     }},
};

// Tells each problem of `outcome`, unless it is a refusal (whoever saves tells that); the
// problems told are added to `told` when given.
void tellProblems(const Outcome<> &outcome, const SettingsPages::Tell &tell,
                  Problems *told = nullptr) {
    for (const Problem &problem : outcome.problems()) {
        if (problem.kind == Problem::Kind::Refused) {
            continue;
        }
        if (tell) {
            tell(problem);
        }
        if (told) {
            told->append(problem);
        }
    }
}

}  // namespace

void SettingsPages::set(Slot slot, PageSettings *settings, PageView *view) {
    // A slot must have a load step: load() passes over slots without one.
    Q_ASSERT(slot.index >= 0 && slot.index < SlotCount && slot.loadStep);
    m_pages[size_t(slot)] = {slot.loadStep, settings, view};
}

void SettingsPages::setState(ConfigState state) {
    if (m_state != state) {
        m_state = state;
        Q_EMIT stateChanged(state);
    }
}

void SettingsPages::beginLoad() {
    setState(ConfigState::Loading);
}

void SettingsPages::finishLoad(bool editable) {
    setViewsEditable(editable);
    // A load that may not be edited ends in ReadOnly instead of Unchanged.
    setState(editable ? ConfigState::Unchanged : ConfigState::ReadOnly);
}

void SettingsPages::setViewsEditable(bool editable) const {
    for (const Page &page : m_pages) {
        if (page.view) {
            page.view->setEditable(editable);
        }
    }
}

void SettingsPages::markModified() {
    // Only Unchanged becomes Modified, so an edit seen while loading or read-only leaves the state
    // alone.
    if (m_state == ConfigState::Unchanged) {
        setState(ConfigState::Modified);
    }
}

void SettingsPages::markUnchanged() {
    // Only Modified goes back, so Loading and ReadOnly are kept.
    if (m_state == ConfigState::Modified) {
        setState(ConfigState::Unchanged);
    }
}

void SettingsPages::makeReadOnly() {
    // During a load the state is left to finishLoad().
    if (m_state != ConfigState::Loading) {
        setViewsEditable(false);
        setState(ConfigState::ReadOnly);
    }
}

void SettingsPages::load(TCommonProc &proc,
                         const std::function<void(int, const QString &)> &progress,
                         const Tell &tell) {
    beginLoad();
    // Cleared so the failures listed are this load's only.
    proc.LoadFailures.clear();
    // Step numbers run on from the metadata steps: with four of them, the first page is step 5.
    int step = 0;
    for (const MetadataStep &metadataStep : kMetadataSteps) {
        ++step;
        progress(step, QString::fromUtf8(metadataStep.text));
        tellProblems(metadataStep.load(proc), tell);
    }
    rememberSettingsState(proc);
    for (size_t slot = 0; slot < m_pages.size(); ++slot) {
        const Page &page = m_pages[slot];
        if (!page.loadStep) {
            continue;
        }
        ++step;
        progress(step, QString::fromUtf8(page.loadStep));
        // Reset even for a slot without settings, so nothing of an earlier load stays there.
        m_loaded[slot] = {};
        if (page.settings) {
            // Counters taken before the page's load, so that what changes after it is put down to
            // this page alone.
            const qint64 namesMapped = proc.NameReplacements.applied;
            // Cleared so leftOut() compares only the tables this page reads.
            proc.RowsRead.clear();
            const qsizetype reportLines = proc.ValidationErrors.size();
            tellProblems(page.settings->load(proc), tell);
            m_loaded[slot].leftOut = leftOut(proc, *page.settings);
            // The validation lines this page's load added, after the reportLines taken before it.
            m_loaded[slot].reasons = proc.ValidationErrors.mid(reportLines);
            m_loaded[slot].nameMapApplied = proc.NameReplacements.applied > namesMapped;
            if (page.view) {
                page.view->afterLoad(proc);
            }
        }
    }
}

namespace {

SaveRun dryRun(TCommonProc &proc, PageSettings &settings) {
    SaveRun run;
    run.dryRun = true;
    // The outcome is ignored; only the row counts and notes left in the run are used.
    settings.save(proc, run);
    return run;
}

}  // namespace

QList<SettingsPages::TableRowsDeleted> SettingsPages::leftOut(TCommonProc &proc,
                                                              PageSettings &settings) {
    // The rows a save of what was loaded would write, against the rows read: a table read
    // whole gets every row back that the page kept.
    const SaveRun run = dryRun(proc, settings);
    QList<TableRowsDeleted> deleted;
    for (auto read = proc.RowsRead.cbegin(); read != proc.RowsRead.cend(); ++read) {
        // E.g. 120 rows read and 115 that a save would write give 5 rows deleted; tables written
        // but never read are not listed, as only RowsRead is walked.
        const qint64 rows = read.value() - run.rowsByTable.value(read.key());
        if (rows > 0) {
            deleted.append({read.key(), rows});
        }
    }
    // Sorted by table name, so the list comes out in the same order each time.
    std::sort(
        deleted.begin(), deleted.end(),
        [](const TableRowsDeleted &a, const TableRowsDeleted &b) { return a.table < b.table; });
    return deleted;
}

SettingsPages::Forecast SettingsPages::forecast(TCommonProc &proc) const {
    // Edits still in the controls go into the records first, so the dry run sees them.
    commitViews();
    Forecast forecast;
    for (size_t slot = 0; slot < m_pages.size(); ++slot) {
        if (PageSettings *settings = m_pages[slot].settings) {
            const SaveRun run = dryRun(proc, *settings);
            PageForecast &page = forecast[slot];
            page.refused = run.pageRefused;
            page.skipped = run.skipped;
            // A page whose save would be refused writes nothing, so it is given no deletions.
            if (page.refused.isEmpty()) {
                // The rows left out at load, not counted again from this dry run.
                page.deleted = m_loaded[slot].leftOut;
            }
            page.reasons = m_loaded[slot].reasons;
        }
    }
    return forecast;
}

SettingsPages::Forecast SettingsPages::leftOutAtLoad() const {
    Forecast forecast;
    for (size_t slot = 0; slot < m_pages.size(); ++slot) {
        forecast[slot].deleted = m_loaded[slot].leftOut;
        forecast[slot].reasons = m_loaded[slot].reasons;
    }
    return forecast;
}

SettingsPages::SaveOutcome SettingsPages::save(TCommonProc &proc,
                                               const std::function<void()> &between,
                                               const Tell &tell, EmptyPages emptyPages) {
    SaveRun run;
    SaveOutcome outcome;
    // A rollback also undoes pages already saved, so their counts and lists are reset too.
    const auto nothingWritten = [&outcome] {
        outcome.saved = false;
        outcome.pagesWritten = 0;
        outcome.written = {};
        outcome.skipped = {};
        return outcome;
    };
    // One transaction for the run, each page a step of it: a page that fails is rolled back
    // alone, and nobody can take the lock away or write between two pages.
    SettingsWrite transaction(proc);
    if (!transaction.begin(TADOExistConnection::Inserts::Bulk, true)) {
        outcome.saved = false;
        outcome.refusal = transaction.refusal();
        // A refusal is not told here; it is left in outcome.refusal for the caller.
        if (!outcome.refusal) {
            tellProblems(Problem{Problem::Kind::SaveFailed, transaction.error()}, tell,
                         &outcome.problems);
        }
        return outcome;
    }
    // between() runs after the transaction begins and after each page attempted, but not after an
    // empty page passed over or after a break.
    between();
    for (size_t slot = 0; slot < m_pages.size(); ++slot) {
        const Page &page = m_pages[slot];
        if (page.settings) {
            if (page.view) {
                // Called even for a page then passed over as empty.
                page.view->beforeSave();
            }
            if (emptyPages == EmptyPages::Skip && page.settings->isEmpty()) {
                continue;
            }
            // Cleared per page so outcome.skipped[slot] holds this page's nodes only.
            run.skipped.clear();
            const Outcome<> saved = page.settings->save(proc, run);
            // A failing page marks the outcome unsaved, but the loop goes on to the following
            // pages.
            if (saved) {
                ++outcome.pagesWritten;
                outcome.written[slot] = true;
                outcome.skipped[slot] = run.skipped;
            } else {
                outcome.saved = false;
                tellProblems(saved, tell, &outcome.problems);
            }
            // Checked whether or not the page saved: a refusal stops the run and causes the
            // rollback below.
            if (run.refusal) {
                outcome.refusal = run.refusal;
                break;
            }
            if (Interruption::requested() != 0) {
                // The program is to stop: no other page is begun (each would fail alike).
                outcome.saved = false;
                break;
            }
            between();
        }
    }
    if (outcome.refusal || Interruption::requested() != 0) {
        transaction.rollback();
        return nothingWritten();
    }
    // markWritten() runs only when some page was written; when it fails, commit() is not reached
    // and nothing counts as written.
    if ((outcome.pagesWritten > 0 && !transaction.markWritten()) || !transaction.commit()) {
        tellProblems(Problem{Problem::Kind::SaveFailed, transaction.error()}, tell,
                     &outcome.problems);
        return nothingWritten();
    }
    // Only the pages committed now drop the rows left out at their load.
    for (size_t slot = 0; slot < m_pages.size(); ++slot) {
        if (outcome.written[slot]) {
            m_loaded[slot] = {};  // the tables hold what the page holds now
        }
    }
    return outcome;
}

void SettingsPages::commitViews() const {
    for (const Page &page : m_pages) {
        if (page.view) {
            page.view->commitEdits();
        }
    }
}

void SettingsPages::release() const {
    for (const Page &page : m_pages) {
        // Each page has its own try, so a throw in one neither stops the loop nor leaves the rest
        // unreleased.
        try {
            if (page.view) {
                page.view->beforeRelease();
            }
            if (page.settings) {
                page.settings->release();
            }
        } catch (...) {
            // Releasing one page's records must not keep the others from being released.
        }
    }
}
