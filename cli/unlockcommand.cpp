/*
 * The unlock command refuses unless a holder is named and the logged-on user may modify
 * parameters, then opens the borrowed CAPP database and asks removeLocksOf to delete the holder's
 * lock rows. Each outcome other than removal becomes an exit code with a message on stderr. On
 * success it prints every removed lock with its moment and age, and notes the holder's connection
 * state.
 */
#include "unlockcommand.h"

#include "control/connect/adoexistconnection.h"
#include "control/connect/hostcontext.h"
#include "control/connect/lockholder.h"
#include "control/connect/records.h"
#include "host/hostsession.h"

#include <QTextStream>

namespace {

// The process exit codes that runUnlock answers, matching the table in the header.
enum Exit { Removed = 0, Refused = 2, NotRemoved = 4, NoLock = 5, StillRunning = 6 };

// Writes the text with the program's prefix to stderr and hands the code back, so each failing
// branch reports and returns in one statement.
int fail(int code, const QString &text) {
    QTextStream(stderr) << "orvant-config: " << text << Qt::endl;
    return code;
}

const LockAgeWords kAgeWords{QStringLiteral("less than a minute ago"), QStringLiteral("%1 min ago"),
                             QStringLiteral("%1 h %2 min ago"), QStringLiteral("%1 d %2 h ago")};

// Quotes the holder and the lock's moment text. When lockMomentTime can read that moment, it
// appends an age counted in seconds from then to now. A moment it cannot read is shown as it is,
// without an age.
QString described(const QString &holder, const QString &moment) {
    QString text = QStringLiteral("\"%1\" taken %2").arg(holder, moment);
    if (const auto taken = lockMomentTime(moment)) {
        text += QStringLiteral(" (%1)").arg(
            lockAgeText(taken->secsTo(QDateTime::currentDateTime()), kAgeWords));
    }
    return text;
}

}  // namespace

UnlockOptions::UnlockOptions()
    : holder(QStringLiteral("holder"),
             QStringLiteral("unlock: the user whose lock rows are removed, the name exactly as "
                            "the lock message shows it."),
             QStringLiteral("name")),
      force(QStringLiteral("force"),
            QStringLiteral("unlock: remove the lock even when its holder's configurator is "
                           "still connected.")) {}

int runUnlock(HostSession &host, const QCommandLineParser &parser, const UnlockOptions &options) {
    // A missing holder is refused with code 2 before the logon or the database is touched.
    if (!parser.isSet(options.holder)) {
        return fail(Refused, QStringLiteral("unlock needs --holder NAME"));
    }
    const QString holder = parser.value(options.holder);
    // The right the control asks its host for before it starts.
    TLogonData logon;
    // The logon data is read only to name the user in the refusal below.
    GetLogonData(logon);
    // The right is checked before the database is opened, so a refused user never reaches the lock
    // rows.
    if (!mayModifyParameters(*host.application().as<IApplication_>().get())) {
        return fail(Refused, QStringLiteral("the logged-on user \"%1\" may not modify parameters: "
                                            "only such an administrator may remove a lock")
                                 .arg(logon.UserName));
    }
    TADOExistConnection db(GetServerConnection());
    QString error;
    if (!db.open(&error)) {
        return fail(Refused, QStringLiteral("the CAPP database cannot be opened: ") + error);
    }
    // Without --force, removeLocksOf answers Running and keeps the rows when the holder's
    // configurator is still connected.
    const LockRemoval removal = removeLocksOf(db, holder, parser.isSet(options.force));
    // Only Removed leaves the switch; each other result ends the command here.
    switch (removal.result) {
        case LockRemoval::Result::NoLock:
            return fail(NoLock, QStringLiteral("\"%1\" holds no lock").arg(holder));
        case LockRemoval::Result::Running:
            return fail(
                StillRunning,
                QStringLiteral("the configurator of \"%1\" is still connected to the "
                               "database; nothing removed (--force removes the lock all the "
                               "same)")
                    .arg(holder));
        case LockRemoval::Result::Failed:
            return fail(NotRemoved, QStringLiteral("the lock of \"%1\" could not be removed: %2")
                                        .arg(holder, removal.error));
        case LockRemoval::Result::Removed:
            break;
    }
    QTextStream out(stdout);
    // A holder may have several lock rows, so each removed moment gets a line of its own.
    for (const QString &moment : removal.moments) {
        out << "removed the lock of " << described(holder, moment) << '\n';
    }
    // Running here means the rows went although the configurator was connected.
    if (removal.holder == HolderState::Unknown) {
        out << "whether its configurator still runs cannot be told on this database\n";
    } else if (removal.holder == HolderState::Running) {
        out << "its configurator was still connected\n";
    }
    return Removed;
}
