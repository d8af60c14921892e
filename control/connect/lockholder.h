#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class TADOExistConnection;

// Who holds the configuration lock, whether that configurator still runs, and the way out of
// a lock row that a configurator which ended abnormally left behind.
//
// On PostgreSQL a configurator holds, for as long as it holds its lock row, a shared
// session-level advisory lock keyed by the product and by the schema of ORVANTD and the user
// name. The server drops it with the connection, so a configurator that crashed or lost its
// connection leaves the row but not the advisory lock: that tells a live holder from a gone
// one. Shared, so that the same user's configurators never wait for each other. SQLite has
// nothing of the kind.

// One lock row: the user and the moment of locking as it was written.
struct LockRow {
    QString user;
    QString moment;
    friend bool operator==(const LockRow &, const LockRow &) = default;
};

enum class HolderState {
    Unknown,  // the engine cannot tell (SQLite)
    Running,  // a configurator of that user is connected and holds the lock
    Gone,     // no configurator of that user holds the lock any more
};

// Takes (and releases) the advisory lock of `user` on the connection; nothing on SQLite. A
// failure changes nothing else: the lock row is what excludes other administrators.
void holdLockLiveness(const TADOExistConnection &db, const QString &user);
void releaseLockLiveness(const TADOExistConnection &db, const QString &user);

// Inside a transaction that writes the settings tables, on PostgreSQL: waits (at most a minute)
// for the transaction-scoped advisory lock that every writer of the settings of this schema
// takes, so that writers never overlap. Nothing on SQLite, whose writers take the database's
// write lock at the start of their transaction. False with the reason when the wait failed.
bool excludeOtherWriters(const TADOExistConnection &db, QString *error);

// Whether a configurator of `user` still holds its advisory lock on this database.
HolderState lockHolderState(const TADOExistConnection &db, const QString &user);

struct LockRemoval {
    enum class Result {
        Removed,  // the rows in `moments` are gone
        NoLock,   // `user` holds no lock row
        Running,  // the holder still runs and the caller did not allow that: nothing removed
        Failed,   // `error` says why; nothing removed
    };
    Result result = Result::Failed;
    QStringList moments;  // of the user's lock rows that were found
    HolderState holder = HolderState::Unknown;
    QString error;
};

// Removes every lock row of `user` (the name compared exactly) and no other row, unless the
// holder still runs and `evenIfRunning` is false. The check and the removal are one step under
// ORVANTD's write lock, so that a configurator of that user starting meanwhile either sees its
// row removed before it looks, or is seen running.
LockRemoval removeLocksOf(TADOExistConnection &db, const QString &user, bool evenIfRunning);

// The moment of a lock row as it is written: the Russian short date and the time
// (dd.MM.yyyy HH:mm:ss), whatever the machine's locale, like the rest of the interface.
QString lockMomentText(const QDateTime &time);
// The moment of a lock row as a time: the form lockMomentText() writes, the system's short
// date with the time (rows of earlier versions) and the usual day.month.year forms of other
// clients; nullopt for any other text.
std::optional<QDateTime> lockMomentTime(const QString &moment);

// How long ago, in words: each text takes the numbers as %1 and %2.
struct LockAgeWords {
    QString underAMinute;  // no number
    QString minutes;       // %1 minutes
    QString hours;         // %1 hours %2 minutes
    QString days;          // %1 days %2 hours
};
QString lockAgeText(qint64 seconds, const LockAgeWords &words);
