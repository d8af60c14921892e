/*
 * Tests the configuration lock kept as rows of ORVANTD, on each engine that TestDatabase offers.
 * Each test builds Configurator objects over one database and calls lockDecision, IsTablesLocked,
 * LockTables or UnLockTables on their proc, then reads the table back directly. A lock is a
 * USERNAME row with PARAMNAME "Locked" and the lock moment in PARAMVALUE, and only the first row
 * decides who may edit. Further tests check how failures reach the host as diagnostics, and that a
 * lock is taken by exactly one of two racing connections. The last two cover ClearTable's error
 * box and SendSettingChangeEvent's broadcasts.
 */
#include "control/connect/commonproc.h"
#include "control/connect/configlock.h"
#include "control/frame/tablerewrite.h"
#include "platform/messageservice.h"
#include "support/configurator.h"
#include "support/fakehostapplication.h"
#include "support/outcomes.h"
#include "support/testdatabase.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>

// The configuration lock in table ORVANTD on both engines, ClearTable and the change
// notification.
class TestConfigLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartCreatesTheTableAndLocks_data() { TestDatabase::addEngineColumn(); }
    void firstStartCreatesTheTableAndLocks();
    void firstRowDecides_data();
    void firstRowDecides();
    void unlockRemovesOnlyItsOwnRow_data() { TestDatabase::addEngineColumn(); }
    void unlockRemovesOnlyItsOwnRow();
    void reloadKeepsItsRow_data() { TestDatabase::addEngineColumn(); }
    void reloadKeepsItsRow();
    void failuresDegradeWithDiagnostics_data() { TestDatabase::addEngineColumn(); }
    void failuresDegradeWithDiagnostics();
    void twoAdministratorsAtTheSameMoment_data() { TestDatabase::addEngineColumn(); }
    void twoAdministratorsAtTheSameMoment();
    void clearTable_data() { TestDatabase::addEngineColumn(); }
    void clearTable();
    void settingChangeEvent();
};

namespace {

// Reads every row as "USERNAME|PARAMNAME" and sorts the list, so comparisons do not depend on the
// order the engine returns rows in; a failed select yields an empty list.
QStringList lockRows(const TestDatabase &database) {
    QStringList rows;
    auto query = SqlDatabase::select(database.db(),
                                     QStringLiteral("select USERNAME, PARAMNAME from ORVANTD"));
    while (query && query->next()) {
        rows.append(query->value(0).toString() + u'|' + query->value(1).toString());
    }
    rows.sort();
    return rows;
}

}  // namespace

void TestConfigLock::firstStartCreatesTheTableAndLocks() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // The table must be absent here, so the test covers its creation by the first lock decision.
    QVERIFY(!SqlDatabase::tableExists(database.db(), QStringLiteral("ORVANTD")));

    Configurator first(database.db(), QStringLiteral("Иванов"));
    const LockDecision decision = lockDecision(first.proc);
    QVERIFY(decision.editable);
    QVERIFY(first.proc.TablesLocked);
    QCOMPARE(lockRows(database), QStringList{"Иванов|Locked"});
    // The decision must leave no transaction open on the configurator's connection.
    QVERIFY(!first.proc.DBConnection->inTransaction());

    // Another administrator reads only, and is told by whom and since when.
    Configurator second(database.db(), QStringLiteral("Петров"));
    const LockDecision refused = lockDecision(second.proc);
    QVERIFY(!refused.editable);
    QVERIFY(!second.proc.TablesLocked);
    QCOMPARE(refused.caption, QStringLiteral("Ошибка"));
    // The refusal quotes the lock moment; the table holds one row, so this select reads that
    // moment.
    auto stamp =
        SqlDatabase::select(database.db(), QStringLiteral("select PARAMVALUE from ORVANTD"));
    QVERIFY(stamp && stamp->next());
    QCOMPARE(refused.warning,
             QStringLiteral("Заблокировано на изменение пользователем \"Иванов\"\r\nот ") +
                 stamp->value(0).toString() +
                 QStringLiteral(". Данные доступны только для чтения."));
    QCOMPARE(lockRows(database), QStringList{"Иванов|Locked"});

    // The same user again: write access once more, and one more row.
    Configurator again(database.db(), QStringLiteral("Иванов"));
    QVERIFY(lockDecision(again.proc).editable);
    // A second lock by the same user adds its own row rather than reusing the first.
    QCOMPARE(lockRows(database), (QStringList{"Иванов|Locked", "Иванов|Locked"}));
}

// Each engine gets three users against a table whose first row is "O'Brien \"Сидоров\"" and whose
// second row is Петров's. The apostrophe and quotes exercise SQL quoting, and the lower-case row
// shows that the name comparison is case-sensitive.
void TestConfigLock::firstRowDecides_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("editable");
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        QTest::addRow("owner_of_the_first_row@%s", engine)
            << QString::fromLatin1(engine) << QStringLiteral("O'Brien \"Сидоров\"") << true;
        QTest::addRow("owner_of_a_later_row@%s", engine)
            << QString::fromLatin1(engine) << QStringLiteral("Петров") << false;
        QTest::addRow("case_differs@%s", engine)
            << QString::fromLatin1(engine) << QStringLiteral("o'brien \"сидоров\"") << false;
    }
}

void TestConfigLock::firstRowDecides() {
    QFETCH(QString, engine);
    QFETCH(QString, user);
    QFETCH(bool, editable);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // Rows written by other clients: the statement of the table, one row after another.
    Configurator writer(database.db(), QStringLiteral("O'Brien \"Сидоров\""));
    // With no table yet, the check finds no lock and creates the table.
    QVERIFY(IsTablesLocked(writer.proc).isEmpty());  // creates the table
    QVERIFY(LockTables(writer.proc));
    // Changing UserName on the same proc makes the second LockTables write Петров's row after
    // O'Brien's.
    writer.proc.UserName = QStringLiteral("Петров");
    QVERIFY(LockTables(writer.proc));

    Configurator configurator(database.db(), user);
    const LockDecision decision = lockDecision(configurator.proc);
    QCOMPARE(decision.editable, editable);
    // Петров owns a later row and is still refused, because only the first row is compared.
    QCOMPARE(configurator.proc.TablesLocked, editable);
    if (!editable) {
        QVERIFY2(decision.warning.startsWith(QStringLiteral(
                     "Заблокировано на изменение пользователем \"O'Brien \"Сидоров\"\"\r\nот ")),
                 qPrintable(decision.warning));
    }
    // An editable user adds a third row; a refused one writes nothing.
    QCOMPARE(lockRows(database).size(), editable ? 3 : 2);
}

void TestConfigLock::unlockRemovesOnlyItsOwnRow() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // The apostrophe checks that the user name is quoted in each statement.
    const QString quoted = QStringLiteral("д'Артаньян");
    Configurator me(database.db(), quoted);
    Configurator mySecondWindow(database.db(), quoted);
    Configurator other(database.db(), QStringLiteral("Петров"));
    QVERIFY(lockDecision(me.proc).editable);
    // The same user's second configurator, most likely within the same second: write access
    // too, with a row of its own.
    QVERIFY(lockDecision(mySecondWindow.proc).editable);
    QVERIFY(!mySecondWindow.proc.LockMoment.isEmpty());
    // Moments must differ even within one second, because unlocking finds its row by user and
    // moment.
    QVERIFY(mySecondWindow.proc.LockMoment != me.proc.LockMoment);
    QVERIFY(LockTables(other.proc));
    // Same user and same moment as me's lock but another PARAMNAME: unlocking must leave this row
    // alone.
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTD (USERNAME, PARAMNAME, PARAMVALUE) "
                               "values (?, ?, ?)"),
                quoted, QStringLiteral("Other"), me.proc.LockMoment);
    // Like lockRows, but with PARAMVALUE, so each row can be matched to its owner's moment.
    const auto moments = [&] {
        QStringList rows;
        auto query = SqlDatabase::select(
            database.db(), QStringLiteral("select USERNAME, PARAMNAME, PARAMVALUE from ORVANTD"));
        while (query && query->next()) {
            rows.append(query->value(0).toString() + u'|' + query->value(1).toString() + u'|' +
                        query->value(2).toString());
        }
        rows.sort();
        return rows;
    };
    QStringList expected = {quoted + "|Locked|" + mySecondWindow.proc.LockMoment,
                            quoted + "|Other|" + me.proc.LockMoment,
                            "Петров|Locked|" + other.proc.LockMoment};
    expected.sort();
    // Unlocking removes me's Locked row and clears LockMoment; mySecondWindow's row, the Other row
    // and Петров's row stay.
    QVERIFY(UnLockTables(me.proc));
    QVERIFY(me.proc.LockMoment.isEmpty());
    QCOMPARE(moments(), expected);
    // The other user still finds the lock held.
    Configurator third(database.db(), QStringLiteral("Сидоров"));
    // Сидоров owns none of the remaining rows, so the first row still refuses him.
    QVERIFY(!lockDecision(third.proc).editable);

    QVERIFY(UnLockTables(mySecondWindow.proc));
    QVERIFY(UnLockTables(other.proc));
    // Only the Other row remains, since no unlock matches its PARAMNAME.
    QCOMPARE(lockRows(database), QStringList{quoted + "|Other"});
}

// Repeated decisions on one proc keep its single row and moment; after the row is deleted, the
// next decision takes the lock again.
void TestConfigLock::reloadKeepsItsRow() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    Configurator me(database.db(), QStringLiteral("Иванов"));
    QVERIFY(lockDecision(me.proc).editable);
    const QString moment = me.proc.LockMoment;
    QVERIFY(lockDecision(me.proc).editable);
    QVERIFY(lockDecision(me.proc).editable);
    QCOMPARE(lockRows(database), QStringList{"Иванов|Locked"});
    QCOMPARE(me.proc.LockMoment, moment);
    QVERIFY(me.proc.TablesLocked);

    // Somebody deleted the row: the next load takes the lock afresh.
    ORVANT_EXEC(database.db(), QStringLiteral("delete from ORVANTD"));
    QVERIFY(lockDecision(me.proc).editable);
    QCOMPARE(lockRows(database), QStringList{"Иванов|Locked"});
    QVERIFY(UnLockTables(me.proc));
    QCOMPARE(lockRows(database), QStringList());
}

void TestConfigLock::failuresDegradeWithDiagnostics() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // A table of another shape: the query fails, so the lock cannot be checked or taken.
    ORVANT_EXEC(database.db(), QStringLiteral("create table ORVANTD (OTHER integer)"));
    FakeHostApplication host;
    Configurator configurator(database.db(), QStringLiteral("Иванов"), &host);
    const LockDecision decision = lockDecision(configurator.proc);
    QVERIFY(!decision.editable);
    QVERIFY(!configurator.proc.TablesLocked);
    // Failure uses the caption "База данных", unlike the "Ошибка" of a refusal.
    QCOMPARE(decision.caption, QStringLiteral("База данных"));
    // The database's own reason follows.
    QVERIFY(!decision.writeError.isEmpty());
    QCOMPARE(decision.warning, QStringLiteral("Невозможно заблокировать на изменение таблицы - "
                                              "структура открывается только для чтения!\r\n"
                                              "Причина: ") +
                                   decision.writeError);
    // One diagnostic per failed step reaches the host: first the check, then the attempt to lock.
    QCOMPARE(host.diagnostics,
             (QStringList{"OrvantXConfig: Отсутствует возможность блокировки таблиц "
                          "(IsTablesLocked).",
                          "OrvantXConfig: Невозможно заблокировать таблицы (LockTables)."}));
    host.diagnostics.clear();
    // Unlocking fails too and adds exactly one more diagnostic.
    QVERIFY(!UnLockTables(configurator.proc));
    QCOMPARE(host.diagnostics,
             QStringList{"OrvantXConfig: Невозможно разблокировать таблицы (UnLockTables)."});
    // Failed statements must not leave a transaction open.
    QVERIFY(!configurator.proc.DBConnection->inTransaction());
}

void TestConfigLock::twoAdministratorsAtTheSameMoment() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    const CappDatabaseParams params = database.params();
    const QString searchPath = database.searchPathStatement();
    // Forty rounds give the race many chances to show two winners or none.
    constexpr int kRounds = 40;
    constexpr int kAdministrators = 2;

    // Each administrator is a thread with a connection of its own, as a configurator on
    // another workstation has. They start each round together.
    QSemaphore ready;
    // Each round runs two phases: all threads decide, then the owner unlocks. The main thread
    // waits on done after each phase, so no thread unlocks before both have decided.
    QSemaphore decide;  // one permit per administrator and round, for each of the two phases
    QSemaphore release;
    QSemaphore done;
    // Number of editable decisions per round; exactly one is expected.
    std::atomic<int> editable[kRounds] = {};
    std::atomic<int> failures = 0;
    const auto administrator = [&](int number) {
        const QString name = QStringLiteral("lock%1").arg(number);
        {
            QString error;
            // Each thread opens its own named connection; the search-path statement is applied
            // when non-empty. A failure is counted rather than aborting the thread.
            QSqlDatabase db = SqlDatabase::open(params, name, &error);
            if (!db.isOpen() || (!searchPath.isEmpty() && !SqlDatabase::exec(db, searchPath))) {
                ++failures;
            }
            for (int round = 0; round < kRounds; ++round) {
                // A fresh configurator each round, so no lock state carries over between rounds.
                Configurator configurator(db, QStringLiteral("Администратор %1").arg(number));
                ready.release();
                decide.acquire();
                if (lockDecision(configurator.proc).editable) {
                    ++editable[round];
                }
                done.release();
                release.acquire();  // everybody has decided: the owner lets go
                // Only the winner holds the lock and unlocks, leaving the table empty for the next
                // round.
                if (configurator.proc.TablesLocked && !UnLockTables(configurator.proc)) {
                    ++failures;
                }
                done.release();
            }
        }
        // The inner block ends db's lifetime before the connection is closed by its name.
        SqlDatabase::close(name);
    };
    QList<QThread *> threads;
    for (int i = 0; i < kAdministrators; ++i) {
        threads.append(QThread::create(administrator, i));
        threads.last()->start();
    }
    for (int round = 0; round < kRounds; ++round) {
        // Starts a round only when both threads have their configurators ready, then waits out
        // both phases.
        ready.acquire(kAdministrators);
        decide.release(kAdministrators);
        done.acquire(kAdministrators);
        release.release(kAdministrators);
        done.acquire(kAdministrators);
    }
    for (QThread *thread : threads) {
        // Waits up to 60 seconds per thread, so a deadlock fails the test instead of hanging it.
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    QCOMPARE(failures.load(), 0);
    for (int round = 0; round < kRounds; ++round) {
        // Exactly one winner per round: both refused or both editable would fail here.
        QVERIFY2(
            editable[round] == 1,
            qPrintable(
                QStringLiteral("round %1: %2 editable").arg(round).arg(editable[round].load())));
    }
    QCOMPARE(lockRows(database), QStringList());
}

void TestConfigLock::clearTable() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // The scripted service records each message box, so success must show none and failure exactly
    // one.
    ScriptedMessageService messages;
    const MessageServiceScope scope(messages);
    FakeHostApplication host;
    Configurator configurator(database.db(), QStringLiteral("Иванов"), &host);
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTF1 (ID, NAMEFILTER) values (?, ?)"), 1,
                QStringLiteral("Фильтр"));
    QVERIFY(presented(ClearTable(configurator.proc, QStringLiteral("ORVANTF1"))));
    // Clearing empties the table of the row inserted above.
    QCOMPARE(database.dump(QStringLiteral("ORVANTF1")), QStringList());
    QVERIFY(messages.records().isEmpty());

    QVERIFY(!presented(ClearTable(configurator.proc, QStringLiteral("NOSUCHTABLE"))));
    QCOMPARE(messages.messages().size(), 1);
    const MessageRequest box = messages.messages().first();
    QCOMPARE(box.icon, MessageIcon::Error);
    QCOMPARE(box.caption, QStringLiteral("Ошибка"));
    QVERIFY2(box.text.startsWith(
                 QStringLiteral("Не могу записать данные в таблицу \"NOSUCHTABLE\" (#CLR)\r\n")),
             qPrintable(box.text));
    // A length well past the fixed text shows that the database's reason is appended.
    QVERIFY(box.text.size() > 60);  // the database's reason follows
}

void TestConfigLock::settingChangeEvent() {
    FakeHostApplication host;
    TCommonProc proc;
    proc.HostApp = ComPtr<IApplication_>(&host);
    // A zero value broadcasts nothing; every other value sends one broadcast of [3,
    // "SettingChange", value].
    SendSettingChangeEvent(proc, 0);
    QCOMPARE(host.broadcasts, QVariantList());
    SendSettingChangeEvent(proc, 1);
    SendSettingChangeEvent(proc, 16);
    QCOMPARE(host.broadcasts,
             (QVariantList{QVariantList{3, QStringLiteral("SettingChange"), qint32(1)},
                           QVariantList{3, QStringLiteral("SettingChange"), qint32(16)}}));
    // QVariant equality can match numbers of different types, so the type is checked on its own as
    // a 32-bit int.
    QCOMPARE(host.broadcasts.first().toList().at(2).typeId(), QMetaType::Int);
}

QTEST_GUILESS_MAIN(TestConfigLock)
#include "tst_configlock.moc"
