#pragma once

#include "control/connect/adoexistconnection.h"
#include "control/connect/lockholder.h"

#include <QString>

#include <optional>

struct TCommonProc;

// Writers of the settings tables (a Save-all, the tool's resave and import) never overlap and
// never write over what they did not load.
//
// A writer's transaction begins with the writers' lock: on SQLite the database's write lock,
// taken at the start; on PostgreSQL a transaction-scoped advisory lock (excludeOtherWriters).
// Inside it, before anything is deleted, the writer confirms
//  - that it holds the lock, when it loaded the settings as a configurator does (the marker
//    below is known): its own lock row must still be there, as another administrator may have
//    removed it with the unlock command and taken the lock since. On PostgreSQL the writer
//    holds ORVANTD's row-exclusive lock from here to its end, so that such an unlock (which
//    locks the whole table) waits until the write has ended;
//  - that nobody has written the settings since it loaded them. Every writer leaves a change
//    marker in its transaction, a row of ORVANTD with PARAMNAME "Changed", the writer's user
//    name and the moment with a random tag; the marker read before the load must be the one
//    there now.
// Otherwise nothing is written, and the refusal says why.

// Why a writer did not write.
struct WriteRefusal {
    enum class Reason {
        LockLost,          // its lock row is gone; `holder` holds the lock now, when anybody does
        ChangedMeanwhile,  // the settings were written after they were loaded, last by `writer`
    };
    Reason reason = Reason::LockLost;
    std::optional<LockRow> holder;
    LockRow writer;  // user and moment; empty when the marker was removed by hand
    QString lockedAt;  // LockLost: when this writer had taken the lock

    // What happened, for the user: one or two sentences, without advice.
    QString text() const;
};

// Reads the change marker into CommonProc.SettingsMarker: called before the settings are read,
// so that a write that comes while they are read is seen as one that came after. Unknown when
// it cannot be read, and then writers do not compare it.
void rememberSettingsState(TCommonProc &proc);

// One transaction of a writer of the settings tables on CommonProc.DBConnection.
class SettingsWrite {
public:
    explicit SettingsWrite(TCommonProc &proc) : m_proc(proc) {}
    // A transaction begun and neither committed nor rolled back is rolled back here, whatever
    // ended its writer.
    ~SettingsWrite();
    SettingsWrite(const SettingsWrite &) = delete;
    SettingsWrite &operator=(const SettingsWrite &) = delete;

    // Begins the transaction (one that encloses steps when `enclosing`) with the writers' lock,
    // and confirms the writer as above. Inside an enclosing transaction it begins a step of it,
    // which the enclosing writer has confirmed already. False when it did not begin (error())
    // or the writer was refused (refusal()); nothing is open then.
    bool begin(TADOExistConnection::Inserts inserts, bool enclosing = false);
    // Leaves the change marker: the last statement before the commit. False with error(). A
    // step leaves none: its enclosing writer marks what the whole transaction wrote.
    bool markWritten();
    // Commits; false with error(), and the transaction is rolled back then. Afterwards
    // CommonProc.SettingsMarker is the marker left.
    bool commit();
    // Rolls back what this transaction (or step) wrote; CommonProc.SettingsMarker is again what
    // it was at begin().
    void rollback();

    const QString &error() const { return m_error; }
    const std::optional<WriteRefusal> &refusal() const { return m_refusal; }

private:
    // The reason to refuse, when there is one; nullopt with m_error set when a statement
    // failed.
    std::optional<WriteRefusal> confirm(bool &failed);

    TCommonProc &m_proc;
    bool m_open = false;
    bool m_step = false;  // a step of an enclosing transaction
    QString m_error;
    std::optional<WriteRefusal> m_refusal;
    std::optional<LockRow> m_marker;        // left by markWritten()
    std::optional<LockRow> m_markerBefore;  // CommonProc.SettingsMarker at begin()
};
