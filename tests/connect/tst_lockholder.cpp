/*
 * Tests of the configuration-lock helpers on the ORVANTD table, each database test run once per
 * engine through the engine column. Each database test builds a fresh TestDatabase. A
 * Configurator's proc first creates ORVANTD through IsTablesLocked, then the test inserts rows or
 * takes the lock with lockDecision. removeLocksOf and lockHolderState are then read through a
 * TADOExistConnection, and on PostgreSQL a holder reads Running or Gone while the other engine
 * gives Unknown. The last two tests are table-driven checks of lockMomentTime parsing and
 * lockAgeText formatting that need no database.
 */
#include "control/connect/configlock.h"
#include "control/connect/lockholder.h"
#include "support/configurator.h"
#include "support/testdatabase.h"

#include <QTest>

// Who holds the configuration lock and whether that configurator still runs, the removal of a
// user's lock rows, and how the lock's moment and age are read, on both engines.
class TestLockHolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void removesOnlyTheNamedUsersRows_data() { TestDatabase::addEngineColumn(); }
    void removesOnlyTheNamedUsersRows();
    void aRunningHolderIsToldFromAGoneOne_data() { TestDatabase::addEngineColumn(); }
    void aRunningHolderIsToldFromAGoneOne();
    void aLockNotCommittedLeavesNothingHeld_data() { TestDatabase::addEngineColumn(); }
    void aLockNotCommittedLeavesNothingHeld();
    void momentTimes_data();
    void momentTimes();
    void ageTexts_data();
    void ageTexts();
};

namespace {

// Positional parameters bind user, parameter name and value, so a name holding quotes or a comment
// marker reaches the table as a plain value.
const QString kInsert =
    QStringLiteral("insert into ORVANTD (USERNAME, PARAMNAME, PARAMVALUE) values (?, ?, ?)");

// Flattens every ORVANTD row into "user|name|value" and sorts the list, so comparisons don't
// depend on the order the engine returns rows; when select gives no query the list is empty.
QStringList rows(const QSqlDatabase &db) {
    QStringList all;
    auto query = SqlDatabase::select(
        db, QStringLiteral("select USERNAME, PARAMNAME, PARAMVALUE from ORVANTD"));
    while (query && query->next()) {
        all.append(query->value(0).toString() + u'|' + query->value(1).toString() + u'|' +
                   query->value(2).toString());
    }
    all.sort();
    return all;
}

}  // namespace

void TestLockHolder::removesOnlyTheNamedUsersRows() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    TADOExistConnection db(database.db());
    // Removal on a database that has no lock table yet must report NoLock rather than fail.
    QCOMPARE(removeLocksOf(db, QStringLiteral("Петров"), false).result,
             LockRemoval::Result::NoLock);  // no ORVANTD yet

    // The configurator here only makes ORVANTD exist; an empty text from IsTablesLocked is what
    // the test expects while nothing is locked.
    Configurator creator(database.db(), QStringLiteral("Создатель"));
    QVERIFY(IsTablesLocked(creator.proc).isEmpty());  // creates ORVANTD
    // Sorted, as rows() reads them.
    const QStringList kept = {"O'Brien;--|Locked|6", "Петров |Locked|3", "Петров А.|Locked|5",
                              "Петров|Other|7", "петров|Locked|4"};
    // The kept rows differ from the target by a trailing space, extra initials, case, parameter
    // name, or are another user, so only the two exact Петров/Locked rows may go.
    for (const QString &row : kept + QStringList{"Петров|Locked|1", "Петров|Locked|2"}) {
        const QStringList cells = row.split(u'|');
        ORVANT_EXEC(database.db(), kInsert, cells[0], cells[1], cells[2]);
    }
    const LockRemoval removal = removeLocksOf(db, QStringLiteral("Петров"), false);
    QCOMPARE(removal.result, LockRemoval::Result::Removed);
    // moments carries the PARAMVALUE of each removed row, here the 1 and 2 of the two target rows.
    QCOMPARE(removal.moments, (QStringList{"1", "2"}));
    QCOMPARE(rows(database.db()), kept);
    // Removal must leave no transaction open on the shared connection.
    QVERIFY(!db.inTransaction());
    // A second removal for the same name finds nothing, reports NoLock and leaves the kept rows
    // untouched.
    QCOMPARE(removeLocksOf(db, QStringLiteral("Петров"), false).result,
             LockRemoval::Result::NoLock);
    QCOMPARE(rows(database.db()), kept);

    // A name full of SQL stays a value.
    QCOMPARE(removeLocksOf(db, QStringLiteral("O'Brien;--"), false).result,
             LockRemoval::Result::Removed);
    // Exactly one row, the O'Brien;-- one, is gone: the quote and comment marker did not change
    // the statement.
    QCOMPARE(rows(database.db()).size(), kept.size() - 1);
}

// The holder is a configurator on a connection of its own, as on another workstation. While
// it runs PostgreSQL knows; once it unlocked, or its connection went away without unlocking,
// it is gone. SQLite cannot tell.
void TestLockHolder::aRunningHolderIsToldFromAGoneOne() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // knows is true only on PostgreSQL, which can tell a live holder from a gone one; every
    // expectation below forks on it.
    const bool knows = database.isPostgres();
    const QString petrov = QStringLiteral("Петров");
    TADOExistConnection db(database.db());
    // A second connection plays the holder, so closing it later ends only its session and not the
    // one db uses.
    QSqlDatabase holderDb = database.openAnother(QStringLiteral("holder"));
    QVERIFY(holderDb.isOpen());
    {
        Configurator holder(holderDb, petrov);
        // While the holder has the lock, its exact name reads Running on PostgreSQL.
        QVERIFY(lockDecision(holder.proc).editable);
        QCOMPARE(lockHolderState(db, petrov), knows ? HolderState::Running : HolderState::Unknown);
        // A lowercase spelling of the name is not the running holder, so on PostgreSQL it reads
        // Gone.
        QCOMPARE(lockHolderState(db, QStringLiteral("петров")),
                 knows ? HolderState::Gone : HolderState::Unknown);

        // A normal end lets the advisory lock go with the row.
        QVERIFY(UnLockTables(holder.proc));
        QCOMPARE(lockHolderState(db, petrov), knows ? HolderState::Gone : HolderState::Unknown);
        // Taking the lock again writes a row and makes the holder Running, which the removal below
        // meets.
        QVERIFY(lockDecision(holder.proc).editable);

        // Without force, a running holder on PostgreSQL makes removal refuse, report Running and
        // keep its row; the other engine cannot tell and removes it.
        const LockRemoval refused = removeLocksOf(db, petrov, false);
        QCOMPARE(refused.result,
                 knows ? LockRemoval::Result::Running : LockRemoval::Result::Removed);
        QCOMPARE(refused.holder, knows ? HolderState::Running : HolderState::Unknown);
        QCOMPARE(rows(database.db()).size(), knows ? 1 : 0);
        if (knows) {
            // Passing true removes the row even while its holder runs.
            QCOMPARE(removeLocksOf(db, petrov, true).result, LockRemoval::Result::Removed);
            QCOMPARE(rows(database.db()), QStringList());
        }
        // The holder's next load finds its row gone and takes the lock afresh; unlocking then
        // leaves nothing held, the lock of the removed row included.
        QVERIFY(lockDecision(holder.proc).editable);
        QVERIFY(UnLockTables(holder.proc));
        QCOMPARE(lockHolderState(db, petrov), knows ? HolderState::Gone : HolderState::Unknown);

        // Taken again, then the holder ends without unlocking and its connection goes.
        QVERIFY(lockDecision(holder.proc).editable);
    }
    // The holder's proc ended with the lock taken, so its row stays behind for the gone-holder
    // removal below.
    holderDb.close();
    // The server ends the holder's session a moment after the connection closed.
    QTRY_COMPARE_WITH_TIMEOUT(lockHolderState(db, petrov),
                              knows ? HolderState::Gone : HolderState::Unknown, 10000);
    // Once the holder is Gone, removal without force succeeds on both engines and the table ends
    // empty.
    const LockRemoval removal = removeLocksOf(db, petrov, false);
    QCOMPARE(removal.result, LockRemoval::Result::Removed);
    QCOMPARE(removal.holder, knows ? HolderState::Gone : HolderState::Unknown);
    QCOMPARE(rows(database.db()), QStringList());
}

void TestLockHolder::aLockNotCommittedLeavesNothingHeld() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    Configurator holder(database.db(), QStringLiteral("Петров"));
    QVERIFY(IsTablesLocked(holder.proc).isEmpty());  // creates ORVANTD
    // The hook fails only the commit statement with a message; returning nullopt lets every other
    // statement run normally.
    TADOExistConnection::setStatementHook([](int, const QString &sql) -> std::optional<QString> {
        if (sql == u"commit") {
            return QStringLiteral("the server went away");
        }
        return std::nullopt;
    });
    const LockDecision decision = lockDecision(holder.proc);
    // The hook is cleared before the checks, so rows() and the holder-state query run unhindered.
    TADOExistConnection::setStatementHook({});
    // A failed commit must leave nothing taken: not editable, no open transaction, no LockMoment,
    // no row, and on PostgreSQL no lock still held, so the holder reads Gone.
    QVERIFY(!decision.editable);
    QVERIFY(!holder.proc.DBConnection->inTransaction());
    QVERIFY(holder.proc.LockMoment.isEmpty());
    QCOMPARE(rows(database.db()), QStringList());
    TADOExistConnection db(database.db());
    QCOMPARE(lockHolderState(db, QStringLiteral("Петров")),
             database.isPostgres() ? HolderState::Gone : HolderState::Unknown);
}

void TestLockHolder::momentTimes_data() {
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QDateTime>("time");  // invalid: not a moment
    // Every valid row below names 1 Dec 2026 09:05, with two- or four-digit years, one- or
    // two-digit day and hour, optional seconds and blanks around it ignored.
    const QDateTime fiveAfterNine(QDate(2026, 12, 1), QTime(9, 5));
    QTest::newRow("two_digit_year") << "01.12.26 9:05" << fiveAfterNine;
    QTest::newRow("two_digit_year_seconds") << "01.12.26 09:05:00" << fiveAfterNine;
    QTest::newRow("four_digit_year_seconds") << "1.12.2026 09:05:30" << fiveAfterNine.addSecs(30);
    QTest::newRow("spaces_around") << "  01.12.2026  9:05 " << fiveAfterNine;
    const QDateTime now = QDateTime::currentDateTime();
    // The expected value drops milliseconds, since the round trip through lockMomentText is
    // expected to keep whole seconds only.
    const QDateTime nowInSeconds(now.date(), QTime(now.time().hour(), now.time().minute(),
                                                   now.time().second()));
    QTest::newRow("as_written_here") << lockMomentText(now) << nowInSeconds;
    // Rows of earlier versions, which wrote the system's short date.
    const QLocale system = QLocale::system();
    QTest::newRow("system_short_date")
        << system.toString(now.date(), QLocale::ShortFormat) + u' ' +
               now.time().toString(QStringLiteral("HH:mm:ss"))
        << nowInSeconds;
    QTest::newRow("empty") << "" << QDateTime();
    QTest::newRow("not_a_moment") << "вчера" << QDateTime();
    // A date without a time is rejected.
    QTest::newRow("no_time") << "01.12.2026" << QDateTime();
}

void TestLockHolder::momentTimes() {
    QFETCH(QString, moment);
    QFETCH(QDateTime, time);
    const std::optional<QDateTime> read = lockMomentTime(moment);
    // has_value must match the validity of the expected time, and only a parsed value is compared.
    QCOMPARE(read.has_value(), time.isValid());
    if (read) {
        QCOMPARE(*read, time);
    }
}

void TestLockHolder::ageTexts_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // An age below zero, from a moment in the future, reads like an age under a minute.
    QTest::newRow("in_the_future") << qint64(-90) << "now";
    QTest::newRow("seconds") << qint64(59) << "now";
    QTest::newRow("a_minute") << qint64(60) << "1m";
    QTest::newRow("minutes") << qint64(59 * 60 + 59) << "59m";
    QTest::newRow("an_hour") << qint64(3600) << "1h 0m";
    QTest::newRow("hours") << qint64(23 * 3600 + 59 * 60) << "23h 59m";
    // From a day on, days and hours are shown and the minutes are cut off: 2d 5h 59m reads "2d
    // 5h".
    QTest::newRow("days") << qint64(2 * 86400 + 5 * 3600 + 59 * 60) << "2d 5h";
}

void TestLockHolder::ageTexts() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    // The four patterns are passed in, so the test checks only the thresholds and how %1 and %2
    // are filled.
    QCOMPARE(lockAgeText(seconds, {QStringLiteral("now"), QStringLiteral("%1m"),
                                   QStringLiteral("%1h %2m"), QStringLiteral("%1d %2h")}),
             text);
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestLockHolder)
#include "tst_lockholder.moc"
