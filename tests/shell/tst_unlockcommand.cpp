/*
 * Exercises the unlock command of TOrvantXConfigForm end to end. start() builds a Running fixture,
 * which is a test database, a reference scope with one administrator, a HostApplication given a
 * window and the form. It can insert another user's lock row into ORVANTD and queue the Ok for the
 * start-up warning before implCreate() loads the form. Each test then triggers the command's
 * QAction and checks the scripted message requests, the lock owners left in ORVANTD and whether
 * the form became editable. One server serves the whole case, while init() gives each test its own
 * registry directory and scripted message scope, which start() needs for queuing answers.
 */
#include "control/connect/configlock.h"
#include "control/connect/lockholder.h"
#include "control/servers/regsplist.h"
#include "control/shell/orvantxconfigform.h"
#include "host/hostapplication.h"
#include "platform/accounts.h"
#include "support/appserverprocess.h"
#include "support/childwidget.h"
#include "support/configurator.h"
#include "support/lockrows.h"
#include "support/referencescope.h"
#include "support/scriptedscope.h"
#include "support/testdatabase.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>

// The toolbar command that removes another user's lock from a configurator opened read-only
// because of it: the real form against the host's application object, its reference system,
// the real application server and a CAPP database on either engine.
class TestUnlockCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void shownOnlyWhileAnotherHoldsTheLock_data();
    void shownOnlyWhileAnotherHoldsTheLock();
    void askedAndAnswered_data();
    void askedAndAnswered();
    void aHolderBackMeanwhileKeepsTheLock_data() { TestDatabase::addEngineColumn(); }
    void aHolderBackMeanwhileKeepsTheLock();
    void aFailedRemovalIsReported_data() { TestDatabase::addEngineColumn(); }
    void aFailedRemovalIsReported();

private:
    struct Running;
    // The form started on a database of `engine` where `holder` (unless empty) locked the
    // settings 2 h 15 min ago; the box the start shows is answered.
    struct Setup {
        // Empty inserts no lock row; kMe is the name this configurator's own lock is stored under,
        // so a row of kMe queues no start-up warning.
        QString holder;
        // Passed to oneAdministrator; false queues a start-up warning in start() and hides the
        // unlock command.
        bool mayModify = true;
        // True drops ORVANTA3 before the form loads.
        bool unreadable = false;  // a settings table cannot be read
    };
    std::unique_ptr<Running> start(const QString &engine, const Setup &setup);

    // Imported and started once in initTestCase() and shared by every test function.
    AppServerProcess m_server;
    // Recreated for each test; it holds the registry directory and is the HostApplication's data
    // directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Created in init() and finished in cleanup(); the answers tests queue on its service are
    // consumed in the order the form asks.
    std::unique_ptr<ScriptedScope> m_script;
};

namespace {

const QString kHolder = QStringLiteral("Петров");
// The owner the lock rows show once this form has taken the lock itself (askedAndAnswered expects
// it after a removal).
const QString kMe = QStringLiteral("Администратор");


}  // namespace

struct TestUnlockCommand::Running {
    // Members are initialised in declaration order, and reference needs database.db() while host
    // needs reference.context, so database, reference and host must stay declared in that order.
    Running(const QString &engine, bool mayModify, const QString &dataDirectory)
        : database(engine),
          reference(oneAdministrator(QStringLiteral("1"), mayModify), database.db()),
          host(makeComObject<HostApplication>(dataDirectory, reference.context)) {
        // Makes the window the owner of the form's message boxes; the tests compare
        // MessageRequest::owner against &window.
        host->setMainWindow(&window);
    }
    TestDatabase database;
    ReferenceScope reference;
    QWidget window;
    ComPtr<HostApplication> host;
    // Only constructed here; start() loads it with implCreate() and each test releases it with
    // implDestroy().
    TOrvantXConfigForm form;
    // The "dd.MM.yyyy H:mm:ss" text stored as PARAMVALUE, which the question quotes verbatim;
    // empty when no holder row was inserted.
    QString moment;  // of the holder's row

    QAction *unlock() { return child<QAction>(form, "Unlock_MainMenuButton"); }
    // Editable needs both: the form's own proc has the tables locked and the save-all action is
    // shown.
    bool editable() {
        return form.commonProc()->TablesLocked &&
               child<QAction>(form, "SaveAll_MainMenuButton")->isVisible();
    }
};

std::unique_ptr<TestUnlockCommand::Running> TestUnlockCommand::start(const QString &engine,
                                                                     const Setup &setup) {
    // The fixture is returned even when the database is unavailable, so the test's
    // ORVANT_REQUIRE_DB can act on it.
    auto running = std::make_unique<Running>(engine, setup.mayModify, m_dir->path());
    const QSqlDatabase db = running->database.db();
    if (!running->database.skipReason().isEmpty() || !running->database.error().isEmpty()) {
        return running;
    }
    if (!setup.holder.isEmpty()) {
        Configurator creator(db, setup.holder);
        // A configurator of setup.holder on the same database; only the side effect matters, so
        // the insert below finds the table.
        IsTablesLocked(creator.proc);  // creates ORVANTD
        // 2 h 15 min 30 s ago; askedAndAnswered expects the question to report "2 ч 15 мин".
        running->moment = QDateTime::currentDateTime()
                              .addSecs(-(2 * 3600 + 15 * 60 + 30))
                              .toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
        // A row of this shape (USERNAME, PARAMNAME "Locked", PARAMVALUE the moment) is what the
        // form reads as another user's lock.
        SqlDatabase::exec(db,
                          QStringLiteral("insert into ORVANTD (USERNAME, PARAMNAME, PARAMVALUE) "
                                         "values (?, ?, ?)"),
                          {setup.holder, QStringLiteral("Locked"), running->moment});
    }
    if (setup.unreadable) {
        SqlDatabase::exec(db, QStringLiteral("drop table ORVANTA3"));
    }
    // The form warns at start when someone other than kMe holds the lock, when a settings table
    // cannot be read, or without the right to modify; the Ok must be queued before implCreate()
    // shows that box.
    if ((!setup.holder.isEmpty() && setup.holder != kMe) || setup.unreadable || !setup.mayModify) {
        m_script->service.answer(MessageButton::Ok);  // the warning of the start
    }
    qint32 result = -1;
    // The host is passed as IDispatch; the out result is not checked here.
    running->form.implCreate(running->host.as<IDispatch>(), result);
    return running;
}

void TestUnlockCommand::initTestCase() {
    // The description goes into the server's data directory before the server starts; an empty
    // string means the import succeeded.
    QVERIFY(m_server.import(testPdmDescription()).isEmpty());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestUnlockCommand::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // Points the registry at this test's temporary directory, so the SP entry written next is gone
    // with the directory at the next init().
    qputenv("ORVANT_REGISTRY_DIR", m_dir->filePath(QStringLiteral("registry")).toUtf8());
    // The SP entry is the server connection string the form connects through.
    QVERIFY(RegSPList::RSetString(QStringLiteral("SP"), m_server.connectionString()));
    m_script = std::make_unique<ScriptedScope>();
}

void TestUnlockCommand::cleanup() {
    qunsetenv("ORVANT_REGISTRY_DIR");
    finishScript(m_script);
}

void TestUnlockCommand::shownOnlyWhileAnotherHoldsTheLock_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("mayModify");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<bool>("shown");
    // Every case runs on both engines.
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        const QString e = QString::fromLatin1(engine);
        QTest::addRow("free@%s", engine) << e << QString() << true << false << false;
        QTest::addRow("held_by_me@%s", engine) << e << kMe << true << false << false;
        QTest::addRow("held_by_another@%s", engine) << e << kHolder << true << false << true;
        // Read-only for another reason: the load could not read everything.
        QTest::addRow("unreadable_settings@%s", engine) << e << kHolder << true << true << false;
        // Another holder but no right to modify: read-only anyway, so nothing to unlock.
        QTest::addRow("without_the_right@%s", engine) << e << kHolder << false << false << false;
    }
}

void TestUnlockCommand::shownOnlyWhileAnotherHoldsTheLock() {
    QFETCH(QString, engine);
    QFETCH(QString, holder);
    QFETCH(bool, mayModify);
    QFETCH(bool, unreadable);
    QFETCH(bool, shown);
    const auto running = start(engine, {holder, mayModify, unreadable});
    ORVANT_REQUIRE_DB(running->database);
    QCOMPARE(running->unlock()->isVisible(), shown);
    QCOMPARE(m_script->service.messages().size(),
             (holder == kHolder || unreadable || !mayModify) ? 1 : 0);
    if (shown) {
        // A refresh after the other user closed: the command goes with the lock.
        QVERIFY(SqlDatabase::exec(running->database.db(), QStringLiteral("delete from ORVANTD")));
        child<QAction>(running->form, "Open_MainMenuButton")->trigger();
        QVERIFY(!running->unlock()->isVisible());
        QVERIFY(running->editable());
    }
    running->form.implDestroy();
}

void TestUnlockCommand::askedAndAnswered_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("running");    // a configurator of the holder is connected
    QTest::addColumn<QString>("answer");  // Yes, No, or Enter for the default button
    QTest::addColumn<QString>("says");
    QTest::addColumn<MessageButton>("defaultButton");
    QTest::addColumn<bool>("removed");
    const QString unknown =
        QStringLiteral("Невозможно определить, работает ли ещё конфигуратор этого пользователя.");
    const QString gone =
        QStringLiteral("Конфигуратор этого пользователя уже не подключён к базе данных.");
    const QString live = QStringLiteral(
        "Внимание: конфигуратор этого пользователя всё ещё работает с базой данных! Если "
        "снять блокировку, его изменения и ваши могут затереть друг друга.");
    const MessageButton yes = MessageButton::Yes;
    const MessageButton no = MessageButton::No;
    // On SQLite the form cannot tell whether the holder still runs, so it says so and defaults to
    // No; Enter then keeps the lock.
    QTest::newRow("yes@sqlite") << "sqlite" << false << "Yes" << unknown << no << true;
    QTest::newRow("no@sqlite") << "sqlite" << false << "No" << unknown << no << false;
    QTest::newRow("enter@sqlite") << "sqlite" << false << "Enter" << unknown << no << false;
    // On PostgreSQL with no live holder the default is Yes, so Enter removes the lock; a live
    // holder turns the default back to No.
    QTest::newRow("gone_enter@postgresql")
        << "postgresql" << false << "Enter" << gone << yes << true;
    QTest::newRow("gone_no@postgresql") << "postgresql" << false << "No" << gone << yes << false;
    QTest::newRow("running_enter@postgresql")
        << "postgresql" << true << "Enter" << live << no << false;
    QTest::newRow("running_yes@postgresql") << "postgresql" << true << "Yes" << live << no << true;
}

void TestUnlockCommand::askedAndAnswered() {
    QFETCH(QString, engine);
    QFETCH(bool, running);
    QFETCH(QString, answer);
    QFETCH(QString, says);
    QFETCH(MessageButton, defaultButton);
    QFETCH(bool, removed);
    const auto form = start(engine, {kHolder});
    ORVANT_REQUIRE_DB(form->database);
    QVERIFY(!form->editable());
    // The holder's configurator on a connection of its own, as on another workstation.
    TADOExistConnection holder(form->database.openAnother(QStringLiteral("holder")));
    if (running) {
        holdLockLiveness(holder, kHolder);
    }
    ScriptedMessageService &messages = m_script->service;
    // The answer is queued before the trigger because the question is modal and the scripted
    // service answers it as it opens.
    if (answer == u"Enter") {
        messages.pressEnter();
    } else {
        messages.answer(answer == u"Yes" ? MessageButton::Yes : MessageButton::No);
    }
    form->unlock()->trigger();

    QCOMPARE(messages.messages().size(), 2);  // the lock warning of the start, the question
    const MessageRequest question = messages.messages().last();
    QCOMPARE(question.icon, MessageIcon::Question);
    QCOMPARE(question.caption, QStringLiteral("Снятие блокировки"));
    // The lines are joined with \r\n; the moment comes from the inserted row and the last line
    // from the engine's view of the holder.
    QCOMPARE(question.text, QStringLiteral("Снять блокировку пользователя \"Петров\"?\r\n"
                                           "Блокировка установлена ") +
                                form->moment + QStringLiteral(", 2 ч 15 мин назад.\r\n") + says);
    QCOMPARE(question.buttons, MessageButton::Yes | MessageButton::No);
    QCOMPARE(question.defaultButton, defaultButton);
    QCOMPARE(question.owner, &form->window);

    // Yes: loaded again with this configurator's own lock, as at start-up. Otherwise nothing
    // changed.
    QCOMPARE(lockOwners(form->database.db()), QStringList{removed ? kMe : kHolder});
    QCOMPARE(form->editable(), removed);
    QCOMPARE(form->unlock()->isVisible(), !removed);
    form->form.implDestroy();
    // Destroying the form releases only its own lock; a holder's row that was kept stays.
    QCOMPARE(lockOwners(form->database.db()), removed ? QStringList() : QStringList{kHolder});
}

// A holder said to be gone connects again while the question is open: its lock stays.
void TestUnlockCommand::aHolderBackMeanwhileKeepsTheLock() {
    QFETCH(QString, engine);
    const auto form = start(engine, {kHolder});
    ORVANT_REQUIRE_DB(form->database);
    if (!form->database.isPostgres()) {
        QSKIP("only PostgreSQL knows whether the holder runs");
    }
    TADOExistConnection holder(form->database.openAnother(QStringLiteral("holder")));
    // Records every request, answers Ok to non-questions, and on the question first runs
    // whileAsking, making the holder live between the question and the removal, then answers Yes.
    struct HolderComesBack final : MessageService {
        std::function<void()> whileAsking;
        QList<MessageRequest> shown;
        MessageButton message(const MessageRequest &request) override {
            shown.append(request);
            if (request.icon != MessageIcon::Question) {
                return MessageButton::Ok;
            }
            whileAsking();
            return MessageButton::Yes;
        }
        // The command is not expected to ask for text or open dialogs here.
        std::optional<QString> inputText(const InputRequest &) override { return std::nullopt; }
        int execDialog(QDialog &) override { return 0; }
    } service;
    service.whileAsking = [&] { holdLockLiveness(holder, kHolder); };
    {
        // The service is installed only around the trigger; the start-up warning was already
        // answered by m_script.
        const MessageServiceScope scope(service);
        form->unlock()->trigger();
    }
    // The question and then the warning, nothing more.
    QCOMPARE(service.shown.size(), 2);
    QVERIFY2(service.shown[0].text.endsWith(
                 QStringLiteral("Конфигуратор этого пользователя уже не подключён к базе данных.")),
             qPrintable(service.shown[0].text));
    const MessageRequest warning = service.shown[1];
    QCOMPARE(warning.icon, MessageIcon::Warning);
    QCOMPARE(warning.caption, QStringLiteral("Снятие блокировки"));
    QCOMPARE(warning.text, QStringLiteral("Конфигуратор пользователя \"Петров\" снова работает с "
                                          "базой данных. Блокировка не снята."));
    QCOMPARE(warning.owner, &form->window);
    // The lock stays with the holder, so the form remains read-only and keeps the command.
    QCOMPARE(lockOwners(form->database.db()), QStringList{kHolder});
    QVERIFY(!form->editable());
    QVERIFY(form->unlock()->isVisible());
    form->form.implDestroy();
}

void TestUnlockCommand::aFailedRemovalIsReported() {
    QFETCH(QString, engine);
    const auto form = start(engine, {kHolder});
    ORVANT_REQUIRE_DB(form->database);
    ScriptedMessageService &messages = m_script->service;
    // Yes for the question, then Ok for the error box, in that order.
    messages.answer(MessageButton::Yes);
    messages.answer(MessageButton::Ok);
    // Fails only statements beginning "delete from ORVANTD" with that text; returning nullopt lets
    // every other statement run.
    TADOExistConnection::setStatementHook([](int, const QString &sql) -> std::optional<QString> {
        if (sql.startsWith(u"delete from ORVANTD")) {
            return QStringLiteral("the disk is full");
        }
        return std::nullopt;
    });
    form->unlock()->trigger();
    // Cleared at once so lockOwners() and implDestroy() run unhooked.
    TADOExistConnection::setStatementHook({});
    // The start-up warning, the question and the error.
    QCOMPARE(messages.messages().size(), 3);
    const MessageRequest error = messages.messages().last();
    QCOMPARE(error.icon, MessageIcon::Error);
    QCOMPARE(error.caption, QStringLiteral("Ошибка"));
    QCOMPARE(
        error.text,
        QStringLiteral("Не удалось снять блокировку пользователя \"Петров\":\r\nthe disk is full"));
    QCOMPARE(lockOwners(form->database.db()), QStringList{kHolder});
    // The failed removal must leave no transaction open on the form's connection.
    QVERIFY(!form->form.commonProc()->DBConnection->inTransaction());
    QVERIFY(!form->editable());
    QVERIFY(form->unlock()->isVisible());
    form->form.implDestroy();
}

QTEST_MAIN(TestUnlockCommand)
#include "tst_unlockcommand.moc"
