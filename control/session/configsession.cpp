/*
 * Drives one configuration session through the shared TCommonProc, the PageSet and the
 * SettingsPages attached to it. start() makes the shared data, and logOn and the two open calls
 * connect it. Then beginLoad, load, decideLock and finishLoad read the pages and settle whether
 * they may be edited. finishLoad and rememberWritten keep a stored state for each page slot, which
 * storedSettings turns into JSON on demand for pendingChanges. save writes the pages and records
 * what it wrote. unlock comes before end when shutting down, and the destructor runs both in that
 * order.
 */
#include "configsession.h"

#include "control/connect/hostcontext.h"
#include "control/connect/remoteconnection.h"
#include "control/textform/pendingchanges.h"
#include "control/textform/settingstext.h"

#include <algorithm>
#include <utility>

ConfigSession::ConfigSession() {
    m_pageSet.attach(m_pages);
}

ConfigSession::~ConfigSession() {
    // The unlock must come before end(): end() resets m_proc and its DBConnection, and
    // unlockQuietly needs both, so the other order would leave the lock row in place.
    unlockQuietly();
    end();
}

TCommonProc &ConfigSession::start() {
    // Calling start() again replaces the earlier shared data without unlocking or releasing pages;
    // end() is the ordered way down.
    m_proc = std::make_unique<TCommonProc>();
    return *m_proc;
}

TCommonProc &ConfigSession::start(const ComPtr<IApplication_> &host) {
    TCommonProc &proc = start();
    proc.HostApp = host;
    // The host's connection is only wrapped here; openCappDatabase opens it later.
    proc.DBConnection = std::make_unique<TADOExistConnection>(GetServerConnection());
    TLogonData logon;
    GetLogonData(logon);
    proc.UserName = logon.UserName;
    return proc;
}

Outcome<> ConfigSession::logOn() {
    QString error;
    // Requires a started session: m_proc is dereferenced unchecked, as in both open calls below.
    if (!m_proc->ConnectToOrvant(error)) {
        return Problem{Problem::Kind::Error, error};
    }
    return {};
}

Outcome<> ConfigSession::openCappDatabase() {
    QString error;
    // DBConnection must exist: start(host) makes it, but plain start() leaves it to the caller.
    if (!m_proc->DBConnection->open(&error)) {
        return Problem{Problem::Kind::Error, error};
    }
    return {};
}

Outcome<> ConfigSession::openPdmDatabase(const QString &name) {
    // CurrentDB is set before the attempt and stays set even when the connection fails.
    m_proc->CurrentDB = name;
    QString unreachable;
    if (!m_proc->ConnectToOrvantCurrentDB(&unreachable)) {
        // The error is returned even when its text is empty, so callers can tell a refusal from a
        // reported failure by that text.
        return Problem{Problem::Kind::Error, unreachable};
    }
    return {};
}

void ConfigSession::beginLoad() {
    m_pages.beginLoad();
    // Only these two lists are cleared; LoadFailures, which decideLock reads, is not touched here.
    m_proc->ValidationErrors.clear();
    m_proc->MissingNames.clear();
}

void ConfigSession::load(const std::function<void(int, const QString &)> &progress) {
    m_pages.load(*m_proc, progress, m_proc->tellProblem);
}

void ConfigSession::loadPages() {
    for (const PageEntry &entry : pageList()) {
        // Problems are told page by page, in page-list order; nothing here calls beginLoad or
        // finishLoad.
        m_proc->tell(m_pageSet.settings(entry.slot)->load(*m_proc).problems());
    }
}

LockDecision ConfigSession::decideLock() {
    TCommonProc &proc = *m_proc;
    // Settings read only in part must not be saved over the rows that were not read.
    if (!proc.LoadFailures.isEmpty()) {
        // A refusal is built here instead of asking lockDecision, with each failure on its own
        // line of the message.
        return {false,
                QStringLiteral("Не удалось прочитать настройки из базы данных:\r\n") +
                    proc.LoadFailures.join(QStringLiteral("\r\n")) +
                    QStringLiteral("\r\nСтруктура открывается только для чтения."),
                QStringLiteral("Ошибка"),
                std::nullopt,
                {}};
    }
    return lockDecision(proc);
}

void ConfigSession::finishLoad(const LockDecision &lock) {
    // A page the name map changed is read with its stored names only when the review asks.
    m_storedSettings = {};
    bool nameMapApplied = false;
    for (const PageEntry &entry : pageList()) {
        StoredPage &stored = m_stored[size_t(entry.slot)];
        stored.storedNamesPending = m_pages.nameMapApplied(entry.slot);
        stored.loaded =
            stored.storedNamesPending ? nullptr : m_pageSet.settings(entry.slot)->clone();
        nameMapApplied = nameMapApplied || stored.storedNamesPending;
    }
    m_pages.finishLoad(lock.editable);
    // Only an editable configuration is marked modified; a read-only one leaves the name map's
    // changes unmarked.
    if (lock.editable && nameMapApplied) {
        m_pages.markModified();
    }
}

void ConfigSession::loadWithNameMap(const NameMap &map,
                                    const std::function<void(int, const QString &)> &progress) {
    // The map joins the replacements before the reload, so the reload and later pendingChanges
    // both see it; the caller still runs decideLock and finishLoad.
    m_proc->NameReplacements.merge(map);
    releasePages();
    beginLoad();
    load(progress);
}

SettingsPages::SaveOutcome ConfigSession::save(const std::function<void()> &between,
                                               SettingsPages::EmptyPages emptyPages,
                                               Notify notify) {
    const SettingsPages::SaveOutcome outcome = m_pages.save(
        *m_proc, between ? between : [] {}, m_proc->tellProblem, emptyPages);
    rememberWritten(outcome);
    // With zero pages written, the host gets no event.
    if (notify == Notify::Yes && outcome.pagesWritten > 0) {
        SendSettingChangeEvent(*m_proc, 1);
    }
    return outcome;
}

void ConfigSession::rememberWritten(const SettingsPages::SaveOutcome &outcome) {
    const QHash<QString, SkippedPlaces> skipped = skippedPlaces(outcome.skipped);
    qsizetype passedOver = 0;
    for (const PageEntry &entry : pageList()) {
        // Unwritten pages keep their loaded copy or pending flag unchanged.
        if (!outcome.written[size_t(entry.slot)]) {
            continue;
        }
        m_stored[size_t(entry.slot)] = {};  // the tables hold what was written now
        const QString key = QLatin1String(entry.key);
        const QJsonObject written =
            withoutSkipped(QJsonObject{{key, m_pageSet.settings(entry.slot)->toJson()}}, skipped);
        m_storedSettings.insert(key, written.value(key));
        // Only written pages count; for example, two written pages with 3 and 1 skipped nodes give
        // 4 in the diagnostic.
        passedOver += outcome.skipped[size_t(entry.slot)].size();
    }
    if (passedOver > 0) {
        m_proc->hostDiagnostic(
            QStringLiteral("сохранение пропустило узлы без дочерних узлов: %1; они остались на "
                           "страницах и названы в окне «Несохранённые изменения»")
                .arg(passedOver));
    }
}

bool ConfigSession::unlock() {
    if (!m_proc->TablesLocked) {
        // Not holding the lock counts as success, so repeated calls are harmless.
        return true;
    }
    const bool unlocked = UnLockTables(*m_proc);
    // TablesLocked stays true on failure, so a later unlock or unlockQuietly tries again.
    m_proc->TablesLocked = !unlocked;
    return unlocked;
}

void ConfigSession::unlockQuietly() noexcept {
    // Each pointer is checked, so this can run after end() or after a start() with no connection;
    // TablesLocked is left as it was.
    if (m_proc && m_proc->TablesLocked && m_proc->DBConnection) {
        try {
            UnLockTables(*m_proc);
        } catch (...) {
        }
    }
}

const QJsonObject &ConfigSession::storedSettings() {
    for (const PageEntry &entry : pageList()) {
        StoredPage &stored = m_stored[size_t(entry.slot)];
        if (stored.loaded) {
            // The loaded copy becomes JSON only the first time the review asks.
            m_storedSettings.insert(QLatin1String(entry.key), stored.loaded->toJson());
        } else if (stored.storedNamesPending) {
            m_storedSettings.insert(QLatin1String(entry.key),
                                    m_pageSet.loadAsStored(*m_proc, entry.slot));
        }
        // The slot is cleared after one use, so later calls return the cached entry.
        stored = {};
    }
    return m_storedSettings;
}

QList<SettingsChange> ConfigSession::pendingChanges() {
    // Computed in its own statement so it runs first, since C++ leaves the order of argument
    // evaluation unspecified.
    const SettingsPages::Forecast forecast = m_pages.forecast(*m_proc);
    return ::pendingChanges(storedSettings(), m_pageSet.toJson(), forecast,
                            m_proc->NameReplacements.renames());
}

QList<SettingsChange> ConfigSession::pendingDeletions() {
    return ::pendingDeletions(m_pages.forecast(*m_proc));
}

QList<SettingsChange> ConfigSession::deletionsOfWrite(
    const std::array<bool, SettingsPages::SlotCount> &written) const {
    SettingsPages::Forecast forecast = m_pages.leftOutAtLoad();
    for (size_t slot = 0; slot < forecast.size(); ++slot) {
        if (!written[slot]) {
            // Only written slots keep their left-out rows; with only slot 0 marked, only slot 0's
            // rows count.
            forecast[slot].deleted.clear();
        }
    }
    return ::pendingDeletions(forecast);
}

QJsonObject ConfigSession::document() const {
    // Dereferences m_proc, so it is valid only while the session is started.
    return SettingsText::document(m_pageSet, m_proc->CurrentDB);
}

ImportTrial ConfigSession::tryImport(const PageSet &pages) {
    return ::tryImport(*m_proc, pages);
}

ImportTrial ConfigSession::writeImported(const PageSet &pages) {
    ImportTrial trial = ::writeImported(*m_proc, pages);
    if (trial.written) {
        SendSettingChangeEvent(*m_proc, 1);
    }
    return trial;
}

void ConfigSession::releasePages() noexcept {
    try {
        // A throwing release is swallowed so the stored state below is still cleared.
        m_pages.release();
    } catch (...) {
    }
    m_stored = {};
    m_storedSettings = {};
}

void ConfigSession::end() noexcept {
    if (!m_proc) {
        return;
    }
    // The pages are released while the connections still exist.
    releasePages();
    // The borrowed connection first (it only rolls back, it never closes the host's
    // connection), then the server connection, then the shared data itself.
    m_proc->DBConnection.reset();
    m_proc->RemoteConnection.reset();
    m_proc.reset();
}
