#pragma once

#include "control/connect/lockholder.h"

#include <QString>

#include <optional>

struct TCommonProc;

// The configuration lock: a row of table ORVANTD in the CAPP database names the administrator
// who may change the settings; everybody else gets them read-only. The lock belongs to a user
// name, not to a workstation, and has no expiry: the same user's configurators all get write
// access, each with a row of its own that the moment of locking tells apart, and each removes
// only its own row. Every statement runs on the borrowed connection, CommonProc.DBConnection.

// Empty when the settings are free or locked by this user (creating ORVANTD when it is
// missing); otherwise the message to show. Only the first lock row decides.
QString IsTablesLocked(TCommonProc &proc);
// Writes this user's lock row with a moment no row of this user has yet, and keeps the moment
// in CommonProc.LockMoment; on PostgreSQL it also takes the user's advisory lock (lockholder.h)
// that tells others this configurator still runs. False (and a host diagnostic) when the row
// cannot be written; `error` (may be null) then gets the database's reason.
bool LockTables(TCommonProc &proc, QString *error = nullptr);
// Removes the lock row this configurator wrote, and its advisory lock; the rows of the same
// user's other configurators stay. False (and a host diagnostic) when that fails.
bool UnLockTables(TCommonProc &proc);
// Tells the host's other clients that settings changed: 1 after a save, 16 after connecting
// to another application server. Code 0 sends nothing.
void SendSettingChangeEvent(TCommonProc &proc, qint32 code);

// The lock decision made after every load: editable when this configurator's row is still
// there (a reload writes no other), or when the lock is free or already this user's and this
// configurator's row could be written. The check and the write are one step under a
// transaction that holds ORVANTD's write lock, so that two administrators starting together
// never both get write access. Sets CommonProc.TablesLocked.
struct LockDecision {
    bool editable = true;
    QString warning;  // for a read-only result: the text of the warning box and its caption
    QString caption;
    // For a read-only result because another user holds the lock: that user's row.
    std::optional<LockRow> heldBy;
    // For a read-only result because the lock row could not be written: the database's reason
    // (a read-only database, a full disk...), also at the end of the warning.
    QString writeError;
};
LockDecision lockDecision(TCommonProc &proc);
