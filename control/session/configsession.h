#pragma once

#include "control/connect/commonproc.h"
#include "control/connect/configlock.h"
#include "control/frame/settingspages.h"
#include "control/pages/pagelist.h"
#include "control/textform/settingsdiff.h"
#include "control/textform/settingsimport.h"

#include <QJsonObject>

#include <functional>
#include <memory>

// One configuration session: the shared data module, every page of the page list and the
// sequence over them, from the logon through the load, the lock, Save-all, import and export to
// the unlock. The configurator's form, orvant-config and the tests all run their sessions
// through it; they present what it reports and ask their users what it asks.
class ConfigSession {
public:
    ConfigSession();
    // Removes the lock row when the session still holds the lock, and ends the session.
    ~ConfigSession();
    ConfigSession(const ConfigSession &) = delete;
    ConfigSession &operator=(const ConfigSession &) = delete;

    // Makes the shared data, without a host: the caller gives it its connections.
    TCommonProc &start();
    // Makes the shared data for a host: its application object, the CAPP database connection
    // the host lends and the logged-on user.
    TCommonProc &start(const ComPtr<IApplication_> &host);
    // Whether the shared data exists (between start() and end()).
    bool isStarted() const { return bool(m_proc); }
    // The shared data; only while the session is started.
    TCommonProc &proc() const { return *m_proc; }
    TCommonProc *procOrNull() const { return m_proc.get(); }
    PageSet &pageSet() { return m_pageSet; }
    const PageSet &pageSet() const { return m_pageSet; }
    SettingsPages &pages() { return m_pages; }
    const SettingsPages &pages() const { return m_pages; }

    // Logs on to the application server and opens the PDM database the server's list and the
    // user's default choose; an error saying why not.
    Outcome<> logOn();
    // Opens the CAPP database connection; an error with the database's reason.
    Outcome<> openCappDatabase();
    // Opens the PDM database `name` of the server's list for the load that follows; an error
    // with the reason, whose text is empty when the user gave up restoring a lost connection
    // (the retry question said why).
    Outcome<> openPdmDatabase(const QString &name);

    // A load is starting: nothing may be saved, and the last load's report is forgotten.
    void beginLoad();
    // Loads the PDM metadata, the settings' change marker and every page, step by step
    // (SettingsPages::load); the problems of a step are told (TCommonProc::tellProblem) when it
    // ends.
    void load(const std::function<void(int, const QString &)> &progress);
    // Loads every page alone, on metadata already there (tests), telling the problems.
    void loadPages();
    // Whether the loaded settings may be edited: the lock taken (lockDecision), unless some tables
    // could not be read, which makes them read-only without asking for the lock.
    LockDecision decideLock();
    // The load is over: what the pages hold is the stored state the review compares with, and
    // the configuration is editable or read-only as `lock` says. What a name map changed is
    // unsaved from the start.
    void finishLoad(const LockDecision &lock);
    // Adds `map` to the session's name map and loads every page again with it.
    void loadWithNameMap(const NameMap &map,
                         const std::function<void(int, const QString &)> &progress);

    // Saves every page (SettingsPages::save), telling each problem as soon as it is known
    // (TCommonProc::tellProblem), and remembers what was written as the stored state; with
    // `notify`, the host is told when a page was written.
    enum class Notify { No, Yes };
    SettingsPages::SaveOutcome save(
        const std::function<void()> &between = {},
        SettingsPages::EmptyPages emptyPages = SettingsPages::EmptyPages::Refuse,
        Notify notify = Notify::Yes);
    // Removes this configurator's lock row when it holds the lock; false when that failed (the
    // lock is then still held).
    bool unlock();
    // unlock() that never raises, for the ways out.
    void unlockQuietly() noexcept;

    // Every page's settings as the last load read them (with their stored names where a name
    // map replaced some) or the last save wrote them.
    const QJsonObject &storedSettings();
    // What a Save-all would change now against the stored settings, the nodes it would pass over
    // and the rows it would delete; the shown entries' edits are committed first.
    QList<SettingsChange> pendingChanges();
    // The rows a Save-all would delete that the load left out.
    QList<SettingsChange> pendingDeletions();
    // The rows that a write of the pages marked in `written` (by slot) would delete although the
    // last load left them out, whatever the pages hold now.
    QList<SettingsChange> deletionsOfWrite(
        const std::array<bool, SettingsPages::SlotCount> &written) const;
    // The settings of every page in the text form's document, as the pages hold them.
    QJsonObject document() const;
    // The settings of `pages` tried as a Save-all would save them: in a scratch database
    // (tryImport), or written into the CAPP database under the lock the caller holds and read
    // back before the commit (writeImported; the host is told when they were written).
    ImportTrial tryImport(const PageSet &pages);
    ImportTrial writeImported(const PageSet &pages);

    // Frees every page's records (their widgets first); a failure on one page does not stop
    // the others.
    void releasePages() noexcept;
    // Releases the pages and the shared data, after its connections; a lock row held stays
    // (unlock() first). Safe to call again.
    void end() noexcept;

private:
    void rememberWritten(const SettingsPages::SaveOutcome &outcome);

    std::unique_ptr<TCommonProc> m_proc;
    PageSet m_pageSet;
    SettingsPages m_pages;
    // What the tables hold, page by page: the JSON of what the last save wrote or of what the
    // review asked for, else a copy of what the last load read (made into JSON when the review
    // first asks: a copy costs a fraction of the JSON), or, for a page whose load applied the
    // name map, nothing until the review reads its stored names.
    QJsonObject m_storedSettings;
    struct StoredPage {
        std::unique_ptr<PageSettings> loaded;
        bool storedNamesPending = false;
    };
    std::array<StoredPage, SettingsPages::SlotCount> m_stored;
};
