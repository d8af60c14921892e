/*
 * Implements the writers' protocol on ORVANTD. rememberSettingsState stores the change marker in
 * proc.SettingsMarker before a load. A SettingsWrite then runs one transaction in this order:
 * begin() takes the writers' exclusion and checks the lock and the marker in confirm(), the caller
 * writes, markWritten() replaces the marker row, and commit() or rollback() ends it. Three values
 * decide what proc.SettingsMarker holds afterwards: m_markerBefore (saved at begin) is restored on
 * rollback, and m_marker (left by markWritten) is adopted on commit. The destructor rolls back
 * whatever is still open.
 */
#include "settingswrite.h"

#include "control/connect/commonproc.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace {

const QString kTable = QStringLiteral("ORVANTD");
const QString kLocked = QStringLiteral("Locked");
const QString kChanged = QStringLiteral("Changed");
// markWritten cuts the stored user name to this many characters, so a long name still fits the
// column.
constexpr int kColumnWidth = 100;  // of ORVANTD's columns

// The Qt driver name decides the PostgreSQL-only statements: the table lock and FOR UPDATE. Other
// drivers skip them.
bool isPostgres(const TADOExistConnection &db) {
    return db.database().driverName() == u"QPSQL";
}

// The moment of a marker without its tag.
QString markerMoment(const QString &value) {
    // Example: "M #0000abcd" gives "M". A value without " #", such as a marker joined from
    // hand-made rows, comes back whole.
    return value.section(QStringLiteral(" #"), 0, 0);
}

// The first row of ORVANTD whose PARAMNAME is `name`, as user and value; several rows (left by
// hand) are read as one, so that any change among them counts. Empty when there is none;
// nullopt with `error` when the query fails.
std::optional<LockRow> readRows(const TADOExistConnection &db, const QString &name,
                                QString *error) {
    // Ordering by user and value makes the joined text independent of the order the database
    // returns the rows, so two reads of the same rows compare equal.
    auto rows = db.select(QStringLiteral("select USERNAME, PARAMVALUE from ORVANTD where "
                                         "(PARAMNAME = ?) order by USERNAME, PARAMVALUE"),
                          {name}, error);
    if (!rows) {
        return std::nullopt;
    }
    LockRow found;
    // Example: the rows (u1, m1) and (u2, m2) give user "u1; u2" and moment "m1; m2". No rows
    // leave both empty, which equals a default LockRow.
    for (bool first = true; rows->next(); first = false) {
        const QString separator = first ? QString() : QStringLiteral("; ");
        found.user += separator + rows->value(0).toString();
        found.moment += separator + rows->value(1).toString();
    }
    return found;
}

}  // namespace

// LockLost first says whether this writer had a lock moment, then names the current holder or says
// nobody holds it. ChangedMeanwhile names the last writer only when the marker carried a user.
QString WriteRefusal::text() const {
    if (reason == Reason::LockLost) {
        QString text =
            lockedAt.isEmpty()
                ? QStringLiteral("Вы не держите блокировку настроек.")
                : QStringLiteral("Блокировка, установленная вами %1, снята.").arg(lockedAt);
        if (holder) {
            return text + QStringLiteral(" Сейчас настройки заблокированы пользователем \"%1\" "
                                         "от %2.")
                              .arg(holder->user, holder->moment);
        }
        return text + QStringLiteral(" Сейчас настройки никем не заблокированы.");
    }
    if (writer.user.isEmpty()) {
        return QStringLiteral("После загрузки настройки были изменены.");
    }
    return QStringLiteral("После загрузки настройки были изменены пользователем \"%1\" %2.")
        .arg(writer.user, markerMoment(writer.moment));
}

void rememberSettingsState(TCommonProc &proc) {
    const TADOExistConnection &db = *proc.DBConnection;
    // An empty marker, not nullopt, keeps the later comparison on. It equals what confirm reads
    // while the table is still missing or has no Changed row.
    if (!db.tableExists(kTable)) {
        proc.SettingsMarker = LockRow{};  // nobody has left a marker yet
        return;
    }
    // A failed read collects no error text and leaves nullopt, and confirm then skips the marker
    // comparison.
    proc.SettingsMarker = readRows(db, kChanged, nullptr);
}

SettingsWrite::~SettingsWrite() {
    if (m_open) {
        rollback();
    }
}

bool SettingsWrite::begin(TADOExistConnection::Inserts inserts, bool enclosing) {
    TADOExistConnection &db = *m_proc.DBConnection;
    m_error.clear();
    m_refusal.reset();
    m_marker.reset();
    const auto start = TADOExistConnection::Start::Immediate;
    // A non-enclosing begin while a transaction is already open is a step: it skips confirm and
    // markWritten leaves no marker. An enclosing begin is never a step.
    m_step = !enclosing && db.inTransaction();
    if (!(enclosing ? db.beginEnclosingTransaction(&m_error, inserts, start)
                    : db.beginTransaction(&m_error, inserts, start))) {
        return false;
    }
    m_open = true;
    // This is saved before confirm runs, so a rollback, whether on refusal or later, puts back
    // exactly what the load read.
    m_markerBefore = m_proc.SettingsMarker;
    if (m_step) {
        return true;
    }
    bool failed = false;
    m_refusal = confirm(failed);
    // A refusal or a failed check rolls back at once, so begin never returns false with a
    // transaction open.
    if (failed || m_refusal) {
        rollback();
        return false;
    }
    return true;
}

bool SettingsWrite::commit() {
    // A failed commit also rolls back, which restores the old marker. Only a successful commit
    // adopts the marker markWritten left, so this process's next writer compares against its own
    // write.
    if (!m_proc.DBConnection->commit(&m_error)) {
        rollback();
        return false;
    }
    m_open = false;
    if (m_marker) {
        m_proc.SettingsMarker = *m_marker;
    }
    return true;
}

// The marker is restored even when nothing is open. This covers a commit that failed and rolled
// back already.
void SettingsWrite::rollback() {
    if (m_open) {
        m_proc.DBConnection->rollback();
        m_open = false;
    }
    m_proc.SettingsMarker = m_markerBefore;
}

std::optional<WriteRefusal> SettingsWrite::confirm(bool &failed) {
    const TADOExistConnection &db = *m_proc.DBConnection;
    // The writers' exclusion is taken before any read, so the reads below and the writes after
    // them see no other writer in between.
    failed = !excludeOtherWriters(db, &m_error);
    if (failed) {
        return std::nullopt;
    }
    const bool hasTable = db.tableExists(kTable);
    // The lock row read below must stay until the end, and the marker is rewritten then: the
    // table's row-exclusive lock is taken now and held, so that an unlock or a lock decision
    // (each locks the whole table) waits until this write has ended.
    if (hasTable && isPostgres(db) &&
        !db.exec(QStringLiteral("lock table ORVANTD in row exclusive mode"), {}, &m_error)) {
        failed = true;
        return std::nullopt;
    }
    // A writer that loaded the settings as a configurator does writes only under its lock.
    if (m_proc.TablesLocked || m_proc.SettingsMarker) {
        bool held = false;
        if (hasTable && m_proc.TablesLocked) {
            // The row must match the user, the Locked name and the exact moment this process
            // recorded. A lock the same user took again later has another moment and does not
            // count.
            auto own = db.select(
                QStringLiteral("select USERNAME from ORVANTD where (USERNAME = ?) and "
                               "(PARAMNAME = ?) and (PARAMVALUE = ?)") +
                    (isPostgres(db) ? QStringLiteral(" for update") : QString()),
                {m_proc.UserName, kLocked, m_proc.LockMoment}, &m_error);
            if (!own) {
                failed = true;
                return std::nullopt;
            }
            held = own->next();
        }
        if (!held) {
            WriteRefusal refusal;
            refusal.reason = WriteRefusal::Reason::LockLost;
            refusal.lockedAt = m_proc.LockMoment;
            if (hasTable) {
                // The holder is read only for the message. With several Locked rows, the first one
                // returned is named.
                auto holder = db.select(
                    QStringLiteral("select USERNAME, PARAMVALUE from ORVANTD where "
                                   "(PARAMNAME = ?)"),
                    {kLocked}, &m_error);
                if (!holder) {
                    failed = true;
                    return std::nullopt;
                }
                if (holder->next()) {
                    refusal.holder = LockRow{holder->value(0).toString(),
                                             holder->value(1).toString()};
                }
            }
            return refusal;
        }
    }
    if (m_proc.SettingsMarker) {
        // A missing table reads as an empty marker, as in rememberSettingsState, so the check
        // passes when neither read saw the table.
        std::optional<LockRow> now = LockRow{};
        if (hasTable) {
            now = readRows(db, kChanged, &m_error);
            if (!now) {
                failed = true;
                return std::nullopt;
            }
        }
        // Any difference refuses, including a marker removed by hand. In that case `now` is empty,
        // and text() then names no writer.
        if (*now != *m_proc.SettingsMarker) {
            WriteRefusal refusal;
            refusal.reason = WriteRefusal::Reason::ChangedMeanwhile;
            refusal.writer = *now;
            return refusal;
        }
    }
    return std::nullopt;
}

bool SettingsWrite::markWritten() {
    const TADOExistConnection &db = *m_proc.DBConnection;
    m_marker.reset();
    // Leaving m_marker empty here means a later commit keeps proc.SettingsMarker as begin() saw
    // it.
    if (m_step || !db.tableExists(kTable)) {
        return true;  // without the lock table nobody can compare
    }
    // The tag tells apart two writes within one second.
    const LockRow marker{
        m_proc.UserName.left(kColumnWidth),
        lockMomentText(QDateTime::currentDateTime()) + QStringLiteral(" #") +
            QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0')};
    // Delete-then-insert leaves one Changed row. The tag is eight hex digits: 0xabc becomes
    // "00000abc". m_marker is set only after both statements succeed, so a failure is never
    // adopted by commit.
    if (!db.exec(QStringLiteral("delete from ORVANTD where (PARAMNAME = ?)"), {kChanged},
                 &m_error) ||
        !db.exec(QStringLiteral(
                     "insert into ORVANTD (USERNAME, PARAMNAME, PARAMVALUE) values (?, ?, ?)"),
                 {marker.user, kChanged, marker.moment}, &m_error)) {
        return false;
    }
    m_marker = marker;
    return true;
}

