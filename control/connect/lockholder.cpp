#include "lockholder.h"

#include "control/connect/adoexistconnection.h"

#include <QLocale>

#include <algorithm>

namespace {

const QString kTable = QStringLiteral("ORVANTD");
const QString kLocked = QStringLiteral("Locked");

bool isPostgres(const TADOExistConnection &db) {
    return db.database().driverName() == u"QPSQL";
}

// The advisory key of a configurator's liveness is the pair (product, user). The user's half
// is taken from the schema that holds ORVANTD and the name, so that CAPP databases kept as
// schemas of one database do not see each other's configurators; 31 bits, so that it reads
// the same as int4 and as the oid pg_locks shows. Computed by the server: one statement,
// whatever the transaction.
constexpr auto kProductKey = "1331057752";
// The writers' lock: the pair (product + 1, the same 31 bits of the schema and "*"), apart
// from every user's key.
constexpr auto kWritersKey = "1331057753";
const QString kUserKey = QStringLiteral(
    "(('x' || substr(md5(coalesce((select n.nspname from pg_class c join pg_namespace n on "
    "n.oid = c.relnamespace where c.oid = to_regclass('ORVANTD')), current_schema()) || '/' || "
    "?), 1, 8))::bit(32)::int & 2147483647)");

// Inside a transaction (the lock decision's) a failure must not end it.
void runAdvisory(const TADOExistConnection &db, const char *function, const QString &user) {
    if (isPostgres(db)) {
        db.execTolerated(QStringLiteral("select %1(%2, %3)")
                             .arg(QLatin1String(function), QLatin1String(kProductKey), kUserKey),
                         {user});
    }
}

}  // namespace

void holdLockLiveness(const TADOExistConnection &db, const QString &user) {
    // Shared locks never wait for each other, so the try form always gets it.
    runAdvisory(db, "pg_try_advisory_lock_shared", user);
}

void releaseLockLiveness(const TADOExistConnection &db, const QString &user) {
    runAdvisory(db, "pg_advisory_unlock_shared", user);
}

bool excludeOtherWriters(const TADOExistConnection &db, QString *error) {
    if (!isPostgres(db)) {
        return true;
    }
    // A writer of a million rows takes seconds; a minute is somebody else's trouble.
    return db.exec(QStringLiteral("set local lock_timeout = '60s'"), {}, error) &&
           db.exec(QStringLiteral("select pg_advisory_xact_lock(%1, %2)")
                       .arg(QLatin1String(kWritersKey), kUserKey),
                   {QStringLiteral("*")}, error);
}

HolderState lockHolderState(const TADOExistConnection &db, const QString &user) {
    if (!isPostgres(db)) {
        return HolderState::Unknown;
    }
    auto rows = db.select(
        QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and granted "
                       "and database = (select oid from pg_database where datname = "
                       "current_database()) and objsubid = 2 and classid = %1 and objid = "
                       "%2::oid")
            .arg(QLatin1String(kProductKey), kUserKey),
        {user});
    if (!rows || !rows->next()) {
        return HolderState::Unknown;
    }
    return rows->value(0).toInt() > 0 ? HolderState::Running : HolderState::Gone;
}

LockRemoval removeLocksOf(TADOExistConnection &db, const QString &user, bool evenIfRunning) {
    LockRemoval removal;
    if (!db.tableExists(kTable)) {
        removal.result = LockRemoval::Result::NoLock;
        return removal;
    }
    if (!db.beginExclusiveTransaction(kTable, &removal.error)) {
        return removal;
    }
    const auto endWith = [&](LockRemoval::Result result) {
        if (result != LockRemoval::Result::Removed || !db.commit(&removal.error)) {
            db.rollback();
            if (result == LockRemoval::Result::Removed) {
                result = LockRemoval::Result::Failed;
            }
        }
        removal.result = result;
        return removal;
    };
    {
        auto rows = db.select(QStringLiteral("select PARAMVALUE from ORVANTD where (USERNAME = ?) "
                                             "and (PARAMNAME = ?)"),
                              {user, kLocked}, &removal.error);
        if (!rows) {
            return endWith(LockRemoval::Result::Failed);
        }
        while (rows->next()) {
            removal.moments.append(rows->value(0).toString());
        }
    }
    if (removal.moments.isEmpty()) {
        return endWith(LockRemoval::Result::NoLock);
    }
    removal.holder = lockHolderState(db, user);
    if (removal.holder == HolderState::Running && !evenIfRunning) {
        return endWith(LockRemoval::Result::Running);
    }
    if (!db.exec(QStringLiteral("delete from ORVANTD where (USERNAME = ?) and (PARAMNAME = ?)"),
                 {user, kLocked}, &removal.error)) {
        return endWith(LockRemoval::Result::Failed);
    }
    return endWith(LockRemoval::Result::Removed);
}

QString lockMomentText(const QDateTime &time) {
    return time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

std::optional<QDateTime> lockMomentTime(const QString &moment) {
    const QString text = moment.simplified();
    QDateTime time = QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (!time.isValid()) {
        const QLocale system = QLocale::system();
        time = system.toDateTime(
            text, system.dateFormat(QLocale::ShortFormat) + QStringLiteral(" HH:mm:ss"));
    }
    for (const char *format :
         {"d.M.yyyy H:mm:ss", "d.M.yyyy H:mm", "d.M.yy H:mm:ss", "d.M.yy H:mm"}) {
        if (time.isValid()) {
            break;
        }
        time = QDateTime::fromString(text, QLatin1String(format));
    }
    if (!time.isValid()) {
        return std::nullopt;
    }
    // Two-digit years are read as 19yy; no lock is that old.
    return time.date().year() < 1970 ? time.addYears(100) : time;
}

QString lockAgeText(qint64 seconds, const LockAgeWords &words) {
    const qint64 minutes = std::max<qint64>(seconds, 0) / 60;
    if (minutes < 1) {
        return words.underAMinute;
    }
    if (minutes < 60) {
        return words.minutes.arg(minutes);
    }
    if (minutes < 24 * 60) {
        return words.hours.arg(minutes / 60).arg(minutes % 60);
    }
    return words.days.arg(minutes / (24 * 60)).arg(minutes / 60 % 24);
}
