#pragma once

#include "control/frame/pagesettings.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <array>
#include <functional>

struct TCommonProc;

// Where the configuration stands, as the main toolbar shows it and the questions before a
// reload, a server change and closing ask it.
enum class ConfigState {
    Loading,    // a load runs, or the last one stopped early: nothing may be saved
    ReadOnly,   // loaded, but another administrator holds the lock (or the load was partial)
    Unchanged,  // loaded and editable, nothing changed since
    Modified,   // changed since the load (a save does not change that; undoing the changes does)
};

// A page's place in the load and save order, as the page list gives it: its index (the first
// page's is 0) and the text of its load step. Places compare by their index.
struct PageSlot {
    int index = 0;
    const char *loadStep = nullptr;

    constexpr explicit operator size_t() const { return size_t(index); }
    friend constexpr bool operator==(const PageSlot &a, const PageSlot &b) {
        return a.index == b.index;
    }
};

// The pages in the order of their slots, which is the order of their load steps (after the
// four steps of the PDM metadata and the CAPP class model) and of saving, and the state of the
// configuration they hold together. Only the slots given a page (set()) take part; a slot given
// no settings keeps its load step but is skipped otherwise.
class SettingsPages : public QObject {
    Q_OBJECT
public:
    using Slot = PageSlot;
    // The room for pages: slot indices run from 0 to SlotCount - 1.
    static constexpr int SlotCount = 8;

    // Puts a page (and its widgets, when it has them) into its slot; neither is owned.
    void set(Slot slot, PageSettings *settings, PageView *view = nullptr);
    PageSettings *settings(Slot slot) const { return m_pages[size_t(slot)].settings; }
    PageView *view(Slot slot) const { return m_pages[size_t(slot)].view; }

    ConfigState state() const { return m_state; }
    // Whether leaving, reloading or changing the server should offer to save.
    bool hasUnsavedChanges() const { return m_state == ConfigState::Modified; }

    // Tells the user of a problem at once (a box, a line on standard error).
    using Tell = std::function<void(const Problem &problem)>;

    // The load, step by step: the PDM types, links and attributes, the CAPP class model, then
    // the settings' change marker and every page (its data, then its widgets). `progress` is
    // called before each step with its number and text, `tell` with each problem of a step
    // when it ends. Tables that could not be read are listed in proc.LoadFailures afterwards.
    // The state is Loading from the start until finishLoad().
    void load(TCommonProc &proc, const std::function<void(int, const QString &)> &progress,
              const Tell &tell);
    // A load is starting (also one that may stop before its steps): nothing may be saved.
    void beginLoad();
    // The load ended: the configuration is editable (unchanged) or read-only, and so are the
    // pages' widgets.
    void finishLoad(bool editable);
    // A user's edit on a page: an editable configuration is modified now. Changes made by the
    // program (filling controls, a load) never call this.
    void markModified();
    // The pages hold again what the tables hold (the user's edits were undone back to the load
    // or the last save): a modified configuration is unchanged now.
    void markUnchanged();
    // The lock is gone: what is shown may no longer be saved.
    void makeReadOnly();

    // Saves every page in order; `between` runs before and after each page (the form lets
    // pending paint events run there), `tell` with each problem as soon as it is known (a
    // page's before the next page is begun). The run is one transaction of a writer of the
    // settings (settingswrite.h), each page's own transaction a step of it: a page whose save
    // failed is rolled back alone and does not stop the others; a refused writer, a stop asked
    // for by a signal, or a commit that fails leaves every table as it was.
    // With `emptyPages` Skip, a page without records is passed over instead of refused (its
    // tables keep their rows), and it does not count as a page that failed.
    using SkippedNodes = std::array<QList<SaveRun::SkippedNode>, SlotCount>;
    struct SaveOutcome {
        bool saved = true;                      // every page was saved
        int pagesWritten = 0;                   // of those that were, once the run committed
        std::optional<WriteRefusal> refusal;    // not among the problems: the caller tells it
        Problems problems;                      // every problem told, in the order met
        std::array<bool, SlotCount> written{};  // the pages written, once the run committed
        SkippedNodes skipped;  // of the pages written: the nodes their saves passed over
        explicit operator bool() const { return saved && !refusal; }
    };
    enum class EmptyPages { Refuse, Skip };
    SaveOutcome save(TCommonProc &proc, const std::function<void()> &between, const Tell &tell,
                     EmptyPages emptyPages = EmptyPages::Refuse);
    // Writes what every page's controls show into their records, as the first step of a save
    // does, so that the records hold the user's edits; nothing moves on the screen.
    void commitViews() const;

    // What a save of a page would do now, beside writing its records: a dry run of the page's
    // save, and the rows of its tables that the last load left out (names the PDM database
    // lacks, rows of no owner, repeats), which that save deletes.
    struct TableRowsDeleted {
        QString table;
        qint64 rows = 0;
    };
    struct PageForecast {
        QString refused;  // why the save would write nothing of the page; empty when it would
        QList<SaveRun::SkippedNode> skipped;
        QList<TableRowsDeleted> deleted;  // none when refused
        QStringList reasons;              // the validation report's lines of the page's last load
    };
    using Forecast = std::array<PageForecast, SlotCount>;
    // The forecast of every page, the shown entries' edits committed first (commitViews).
    Forecast forecast(TCommonProc &proc) const;
    // The rows each page's last load left out (and its report lines), whatever the page holds
    // now: what a write of other settings into the page's tables (an import) deletes of them.
    Forecast leftOutAtLoad() const;
    // Whether the page's last load read a name as the administrator's name map
    // (TCommonProc::NameReplacements) replaced or dropped it: the page then shows what its
    // tables do not hold, until a save writes it.
    bool nameMapApplied(Slot slot) const { return m_loaded[size_t(slot)].nameMapApplied; }
    // Whether that holds for any page.
    bool anyNameMapApplied() const {
        return std::any_of(m_loaded.begin(), m_loaded.end(),
                           [](const Loaded &loaded) { return loaded.nameMapApplied; });
    }

    // Frees every page's records; a failure on one page does not stop the others.
    void release() const;

Q_SIGNALS:
    void stateChanged(ConfigState state);

private:
    void setState(ConfigState state);
    static QList<TableRowsDeleted> leftOut(TCommonProc &proc, PageSettings &settings);
    void setViewsEditable(bool editable) const;

    struct Page {
        const char *loadStep = nullptr;  // null while the slot has no page
        PageSettings *settings = nullptr;
        PageView *view = nullptr;
    };
    std::array<Page, SlotCount> m_pages{};
    ConfigState m_state = ConfigState::Loading;

    // What each page's last load read and left out, until a save writes the page.
    struct Loaded {
        QList<TableRowsDeleted> leftOut;
        QStringList reasons;
        bool nameMapApplied = false;
    };
    std::array<Loaded, SlotCount> m_loaded;
};
