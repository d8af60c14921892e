/*
 * Runs the control's form against a RecordingHost that logs every host call, a scripted message
 * service that answers boxes and dialogs in the order they were queued, a test database, and an
 * application server process started once for the run. Most tests build a Running fixture through
 * start(), which fills the database and calls implCreate, and then check the host's call list, the
 * recorded boxes, widgets found by object name, and database rows. init stores the shared server's
 * connection string under SP in a fresh registry directory, so each logon reaches it unless a test
 * writes another string first. Answers must be queued before the command that shows their box, and
 * tests end with implDestroy, whose save question also has to be answered where edits are pending.
 */
#include "control/connect/referencesystem.h"
#include "control/connect/remoteconnection.h"
#include "control/filters/filteredit.h"
#include "control/filters/filtersettings.h"
#include "control/frame/widgets/attributegrid.h"
#include "control/frame/widgets/propertypanel.h"
#include "control/integration/widgets/integrationpage.h"
#include "control/lists/listsettings.h"
#include "control/namemap/widgets/namemapdialog.h"
#include "control/pages/pagelist.h"
#include "control/servers/connectionstring.h"
#include "control/servers/regsplist.h"
#include "control/servers/widgets/addconnectionform.h"
#include "control/shell/changesreview.h"
#include "control/shell/findallform.h"
#include "control/shell/orvantxconfigform.h"
#include "control/shell/progressform.h"
#include "control/shell/validationerrorsform.h"
#include "host/hostdockcontainer.h"
#include "host/hostreferencesystem.h"
#include "platform/accounts.h"
#include "platform/comclassregistry.h"
#include "platform/messageservice.h"
#include "support/appserverprocess.h"
#include "support/childwidget.h"
#include "support/lockrows.h"
#include "support/referencescope.h"
#include "support/scriptedscope.h"
#include "support/testdatabase.h"
#include "support/treemodel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QFile>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

// The control's form from implOwner to implDestroy against a recording host application
// object, the host's reference system over reference data of the test and a real database.
class TestOrvantXConfigForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void bracketIsCalledTwiceOnEveryWayOut_data();
    void bracketIsCalledTwiceOnEveryWayOut();
    void withoutTheRightOnlyTheWarning();
    void startUpTakesTheHostContext_data();
    void startUpTakesTheHostContext();
    void secondStartUpIsRefused();
    void failedLogonTearsDown();
    void enterOnTheRetryBoxRetries();
    void serverCommandRecoversAFailedStart();
    void deadServerIsReportedAndTheServerCommandRecovers();
    void loadShowsProgressAndReport();
    void progressWindowIsDrawnAtEveryStep();
    void progressWindowIsDrawnWhileTheServerIsWaitedFor();
    void validationReportShowsItsTextWhole();
    void emptyDatabaseList();
    void readOnlyWhenLockedByAnother();
    void readOnlyWhenTheSettingsCannotBeRead();
    void saveQuestion_data();
    void saveQuestion();
    void closingAsksWithAWayBack_data();
    void closingAsksWithAWayBack();
    void saveAllSavesEveryPageAndNotifies();
    void pendingChangesAreShownBeforeTheyAreSaved_data();
    void pendingChangesAreShownBeforeTheyAreSaved();
    void reviewNamesTheNodesASaveSkips_data();
    void reviewNamesTheNodesASaveSkips();
    void saveAsksBeforeDeletingRowsTheLoadLeftOut_data();
    void saveAsksBeforeDeletingRowsTheLoadLeftOut();
    void nameMapFromTheReportBringsTheRowBack_data();
    void nameMapFromTheReportBringsTheRowBack();
    void reviewLeavesEveryPageWhereItWas_data();
    void reviewLeavesEveryPageWhereItWas();
    void findInAllPagesSelectsWhatItFinds_data();
    void findInAllPagesSelectsWhatItFinds();
    void serverCommandReconnects();
    void implOwnerDocksAndSetsTheCaption();
    void anOwnerThatIsNoContainerIsRefused();
    void toolbarAndPagesBeforeStartUp();
    void everyCommandIsUndoneAndRedone_data();
    void everyCommandIsUndoneAndRedone();
    void undoingPastASaveModifiesAgain();

private:
    // A started form on a database of `engine`, for the tests of a running configurator.
    struct Running;
    // `prepare` adds rows to the database before the form starts.
    std::unique_ptr<Running> start(
        const QString &engine = QLatin1String(TestDatabase::kSqlite),
        const std::function<void(const QSqlDatabase &)> &prepare = {});
    // The text of the review window, opened with its toolbar command.
    QString reviewText(Running &running);

    // One application server for all tests, imported and started in initTestCase; some tests start
    // servers of their own next to it.
    AppServerProcess m_server;
    // A fresh directory per test. It holds the registry directory and, where a test writes one,
    // Data.ini.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Replaced in each init, so answers queued in one test never reach the next.
    std::unique_ptr<ScriptedScope> m_script;
    // Points into m_script's service and is set again in each init; it does not own the service.
    ScriptedMessageService *m_messages = nullptr;
};

namespace {

// The form's window title, which is also the caption of the warning about missing rights.
const QString kCaption = QStringLiteral("Конфигуратор ОРВАНТ-Технолог");

// The host application object, recording every call in order. `failing` names a call that
// fails (raises), `rightsFlag` is what the last link of the rights chain answers.
class RecordingHost final : public ComObject<IApplication_, IDispatch> {
public:
    // Every host call in order, including the one that throws, because record appends before it
    // checks failing.
    QStringList calls;
    // When a call's recorded name equals this exactly, record throws ComError with a message
    // containing that name; an empty string never matches a real call.
    QString failing;
    // The value every link's flag() returns. The tests use 0 for no right and treat both -1 and 1
    // as having it.
    qint16 rightsFlag = -1;
    // Returned only for directory kind 2; tests set it to the folder where they place Data.ini,
    // and an empty string leaves the form without one.
    QString dataDirectory;
    // What mainWindow hands out; boxes and the progress window are expected to be owned by it.
    QWidget window;
    // The values of the broadcast calls, in order; the numbers the tests compare against are taken
    // as they stand.
    QVariantList broadcasts;

    // Logs first and then throws, so a failing call still appears in calls, as the
    // rights_chain_fails row expects.
    void record(const QString &call) {
        calls.append(call);
        if (call == failing) {
            throw ComError(HR::Fail, QStringLiteral("host failure in ") + call);
        }
    }
    QWidget *mainWindow() override {
        record(QStringLiteral("mainWindow"));
        return &window;
    }
    void bracket(bool finished) override {
        record(finished ? QStringLiteral("bracket(true)") : QStringLiteral("bracket(false)"));
    }
    // Logs the kind asked for as "directory(N)", so the sequence checks see which directory was
    // looked up.
    QString directory(qint32 kind) override {
        record(QStringLiteral("directory(%1)").arg(kind));
        return kind == 2 ? dataDirectory : QString();
    }
    void broadcast(qint32, const QString &name, const QVariant &value) override {
        record(QStringLiteral("broadcast ") + name);
        broadcasts.append(value);
    }
    ComPtr<IRightsLink> rightsChain() override;
    void diagnostic(const QString &text) override { record(QStringLiteral("diagnostic ") + text); }
    // Late-bound lookups by name always fail, so this host serves only the typed methods above.
    HResult getIdOfName(const QString &, qint32 *) override { return HR::UnknownName; }
    HResult invoke(qint32, DispatchKind, const QVariantList &, QVariant *) override {
        return HR::MemberNotFound;
    }
};

// Each next() returns a fresh link bound to the same host, so the whole walk lands in the host's
// single call list.
class RecordingRightsLink final : public ComObject<IRightsLink> {
public:
    explicit RecordingRightsLink(RecordingHost &host) : m_host(host) {}
    // Logs the position asked for, which lets kRightsCalls check the exact path of the walk.
    ComPtr<IRightsLink> next(int position) override {
        m_host.record(QStringLiteral("rights %1").arg(position));
        return makeComObject<RecordingRightsLink>(m_host).as<IRightsLink>();
    }
    qint16 flag(int position) override {
        m_host.record(QStringLiteral("rights flag %1").arg(position));
        return m_host.rightsFlag;
    }

private:
    // Held by reference, so a link must not outlive the host that created it.
    RecordingHost &m_host;
};

ComPtr<IRightsLink> RecordingHost::rightsChain() {
    record(QStringLiteral("rightsChain"));
    return makeComObject<RecordingRightsLink>(*this).as<IRightsLink>();
}

// The rights walk implCreate is expected to make: the chain, three next() positions, then the flag
// at one position. The numbers are compared as they stand.
const QStringList kRightsCalls = {"rightsChain", "rights 1", "rights 21", "rights 10",
                                  "rights flag 6"};

// Creates the form and checks that the result code is 0. A failing check returns only from this
// helper, not from the calling test.
void implCreate(TOrvantXConfigForm &form, const ComPtr<RecordingHost> &host) {
    qint32 result = -1;
    form.implCreate(host.as<IDispatch>(), result);
    QCOMPARE(result, 0);
}

}  // namespace

namespace {

// A filter of assemblies and the parts they consist of, offered to all groups, the copy of a
// part's drawings, a kit entry and a change entry: what the other pages save.
void addFilter(const QSqlDatabase &db) {
    // One filter with ID 1, offered to every group through '*', with one type, link and child
    // type, plus one row each for the document copy, kit and change lists. Each insert is checked,
    // and a failure stops the helper.
    for (const char *statement :
         {"insert into ORVANTF1 (ID, NAMEFILTER) values (1, 'Состав сборки')",
          "insert into ORVANTF5 (FID, GROUP_NAME) values (1, '*')",
          "insert into ORVANTF2 (ID, FID, OBJNAME) values (1, 1, 'Сборка')",
          "insert into ORVANTF3 (ID, FID, LINKNAME) values (1, 1, 'Состав')",
          "insert into ORVANTF4 (ID, FID, OBJNAME) values (1, 1, 'Деталь')",
          "insert into ORVANTA10 (ID, OBJTYPE, OBJPRODUCTID) values (1, 'Деталь', 'Документ ДСЕ')",
          "insert into ORVANTA11 (ID, FID, OBJNAME, VACTION_CREATE) values (1, 1, 'Чертёж', 1)",
          "insert into ORVANT_PACK (ID, OBJTYPE, PACKAGE_CLASS) values (1, 'Деталь', 'Комплект')",
          "insert into ORVANT_CHANGINGS (ID, CHANGING_TYPENAME, CHANGING2TP_LINKNAME) values "
          "(1, 'Сборка', 'Состав')"}) {
        QVERIFY(SqlDatabase::exec(db, QString::fromUtf8(statement)));
    }
}

// The process IDs of ORVANTA1: a save numbers them afresh from 1.
QStringList processIds(const QSqlDatabase &db) {
    // Ids are read as strings, so they compare directly with lists such as {"7"}.
    QStringList ids;
    auto rows = SqlDatabase::select(db, QStringLiteral("select ID from ORVANTA1"));
    // A failed select leaves rows empty, and the function then returns an empty list instead of
    // crashing.
    while (rows && rows->next()) {
        ids.append(rows->value(0).toString());
    }
    // Sorted, so the comparisons do not depend on the order the engine returns rows in.
    ids.sort();
    return ids;
}

// Inserts one process row. The CAD system column is always "kmp", and the document link defaults
// to an empty string.
void addProcess(const QSqlDatabase &db, int id, const QString &type,
                const QString &docLink = QString()) {
    QVERIFY(SqlDatabase::exec(
        db,
        QStringLiteral("insert into ORVANTA1 (ID, OBJTYPENAME, TYPESAPR, DOCLINKTYPENAME) values "
                       "(?, ?, ?, ?)"),
        {id, type, QStringLiteral("kmp"), docLink}));
}


}  // namespace

// The database, the reference system, the host and the started form of one test.
// Its CAPP database holds one process (ID 7) of a type the PDM database knows.
struct TestOrvantXConfigForm::Running {
    // Members are built in declaration order: the database, then the reference scope over its
    // connection, then the host, then the form. The form is destroyed first, while the database
    // and the reference data it uses still exist.
    explicit Running(const QString &engine)
        : database(engine),
          reference(oneAdministrator(), database.db()),
          host(makeComObject<RecordingHost>()) {
        // Rows are added only to a usable database; otherwise the test skips or fails at
        // ORVANT_REQUIRE_DB without touching the form.
        if (database.skipReason().isEmpty() && database.error().isEmpty()) {
            addProcess(database.db(), 7, QStringLiteral("Сборка"));
            addFilter(database.db());
        }
    }
    TestDatabase database;
    ReferenceScope reference;
    ComPtr<RecordingHost> host;
    // Constructed but not started: start() or the test itself calls implCreate.
    TOrvantXConfigForm form;

    // Looks an action up by object name under the form; child() is expected to fail the lookup
    // when it is missing.
    QAction *action(const char *name) { return child<QAction>(form, name); }
    IntegrationPage *integration() { return child<IntegrationPage>(form, "IntegrationPage"); }
    // The processes the integration page shows.
    QStringList shownProcesses() {
        QStringList captions;
        const QAbstractItemModel *model = integration()->treeView()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            captions.append(model->index(i, 0).data().toString());
        }
        return captions;
    }
};

std::unique_ptr<TestOrvantXConfigForm::Running> TestOrvantXConfigForm::start(
    const QString &engine, const std::function<void(const QSqlDatabase &)> &prepare) {
    // The fixture already holds process 7 and the filter rows before prepare runs.
    auto running = std::make_unique<Running>(engine);
    // An unusable database comes back unstarted, so every caller checks ORVANT_REQUIRE_DB before
    // it uses the form.
    if (!running->database.skipReason().isEmpty() || !running->database.error().isEmpty()) {
        return running;
    }
    // prepare runs after the fixture rows and before implCreate, so the load sees its rows. Tests
    // also use it to queue answers for boxes the load itself shows.
    if (prepare) {
        prepare(running->database.db());
    }
    // Unlike the implCreate helper, the result code is not checked here; tests check the outcome
    // through the form's state.
    qint32 result = -1;
    running->form.implCreate(running->host.as<IDispatch>(), result);
    return running;
}

void TestOrvantXConfigForm::initTestCase() {
    // The PDM description must import without errors before the server is started.
    QVERIFY(m_server.import(testPdmDescription()).isEmpty());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestOrvantXConfigForm::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // The registry lives in a subdirectory of the test's directory, which keeps it apart from the
    // Data.ini files tests put in the directory itself.
    qputenv("ORVANT_REGISTRY_DIR", m_dir->filePath(QStringLiteral("registry")).toUtf8());
    // Every test starts with the shared server under SP; tests that need an unreachable server
    // overwrite it before starting.
    QVERIFY(RegSPList::RSetString(QStringLiteral("SP"), m_server.connectionString()));
    m_script = std::make_unique<ScriptedScope>();
    m_messages = &m_script->service;
}

void TestOrvantXConfigForm::cleanup() {
    qunsetenv("ORVANT_REGISTRY_DIR");
    // The per-test script is handed back to finishScript before the next init replaces it.
    finishScript(m_script);
}

void TestOrvantXConfigForm::bracketIsCalledTwiceOnEveryWayOut_data() {
    // Each row gives the rights answer, the host call that throws, whether implCreate raises, and
    // the calls expected between the two brackets.
    QTest::addColumn<qint16>("rightsFlag");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<QStringList>("between");  // the calls between the brackets
    // Without reference data nobody is logged on: the logon refuses, after reading Data.ini.
    const QStringList refusedLogon = kRightsCalls + QStringList{"mainWindow", "directory(2)"};
    // -1 and 1 both count as having the right; the logon then fails for lack of reference data.
    QTest::newRow("right_true") << qint16(-1) << QString() << false << refusedLogon;
    QTest::newRow("right_one") << qint16(1) << QString() << false << refusedLogon;
    // Without the right the walk ends after the flag, and the host window is never asked for.
    QTest::newRow("no_right") << qint16(0) << QString() << false << kRightsCalls;
    // The throw at "rights 21" ends the walk there; the failing call is still logged.
    QTest::newRow("rights_chain_fails") << qint16(-1) << QStringLiteral("rights 21") << true
                                        << QStringList{"rightsChain", "rights 1", "rights 21"};
    QTest::newRow("main_window_fails") << qint16(-1) << QStringLiteral("mainWindow") << true
                                       << kRightsCalls + QStringList{"mainWindow"};
    // Even when the closing bracket itself throws, it is logged, and the exception reaches the
    // caller.
    QTest::newRow("closing_bracket_fails")
        << qint16(0) << QStringLiteral("bracket(true)") << true << kRightsCalls;
}

// Whatever path implCreate takes, the host's call list must start with bracket(false) and end with
// bracket(true). Nothing may run outside the brackets, and no common state may be left behind.
void TestOrvantXConfigForm::bracketIsCalledTwiceOnEveryWayOut() {
    QFETCH(qint16, rightsFlag);
    QFETCH(QString, failing);
    QFETCH(bool, raises);
    QFETCH(QStringList, between);
    const auto host = makeComObject<RecordingHost>();
    host->rightsFlag = rightsFlag;
    host->failing = failing;
    TOrvantXConfigForm form;
    qint32 result = -1;
    bool raised = false;
    // One Ok is queued for the box that reports the refusal. In the raising rows it may not be
    // used, which is why it is cleared below.
    m_messages->answer(MessageButton::Ok);  // the refusal (of the right or of the logon)
    try {
        form.implCreate(host.as<IDispatch>(), result);
    } catch (const ComError &error) {
        raised = true;
        // The exception must be the one the host raised: its message contains the failing call's
        // name.
        QVERIFY2(error.message().contains(failing), qPrintable(error.message()));
    }
    QCOMPARE(raised, raises);
    // The result is 0 on every path, including those that raise, although it started at -1.
    QCOMPARE(result, 0);
    QCOMPARE(host->calls, QStringList{"bracket(false)"} + between + QStringList{"bracket(true)"});
    QVERIFY(!form.commonProc());
    form.implDestroy();
    if (raises) {
        // Drops the unused answer, so cleanup does not meet a queued Ok left over.
        m_messages->clear();
    }
}

// Without the right, implCreate shows one warning and leaves the form empty, with nothing to
// configure and no host window taken.
void TestOrvantXConfigForm::withoutTheRightOnlyTheWarning() {
    const auto host = makeComObject<RecordingHost>();
    host->rightsFlag = 0;
    TOrvantXConfigForm form;
    m_messages->answer(MessageButton::Ok);
    implCreate(form, host);
    QCOMPARE(m_messages->messages().size(), 1);
    const MessageRequest warning = m_messages->messages().first();
    QCOMPARE(warning.icon, MessageIcon::Warning);
    QCOMPARE(warning.caption, kCaption);
    QCOMPARE(warning.text,
             QStringLiteral("Извините, но у вас нет прав на модификацию параметров."));
    QCOMPARE(warning.buttons, MessageButtons(MessageButton::Ok));
    // With no host window taken, the warning belongs to the application's active window.
    QCOMPARE(warning.owner, QApplication::activeWindow());
    QVERIFY(!form.commonProc());
    QVERIFY(!form.ownerWindow());
    // Even the server command, which is enabled before start-up, is disabled here.
    QVERIFY(!child<QAction>(form, "SP_MainMenuButton")->isEnabled());  // nothing to configure
    QVERIFY(!form.findChild<QTabWidget *>(QStringLiteral("MainPageControl"))->isEnabled());
    QCOMPARE(form.findChild<QComboBox *>(QStringLiteral("OrvantDBListCombo"))->count(), 0);
    // Called twice: the second call must find nothing left to release and do nothing.
    form.implDestroy();
    form.implDestroy();
    QVERIFY(!host->calls.contains(QStringLiteral("mainWindow")));
}

void TestOrvantXConfigForm::startUpTakesTheHostContext_data() {
    // Adds the engine column and its rows, so the test runs once per database engine.
    TestDatabase::addEngineColumn();
}

// A full start-up takes the host, its window, the logged-on user, the host's database connection,
// the database list and the server connection. It then loads the pages, takes the lock row, and,
// on implDestroy, gives back everything except the host's connection.
void TestOrvantXConfigForm::startUpTakesTheHostContext() {
    QFETCH(QString, engine);
    const auto running = start(engine);
    ORVANT_REQUIRE_DB(running->database);
    TOrvantXConfigForm &form = running->form;
    TCommonProc *proc = form.commonProc();
    QVERIFY(proc);
    // Both sides are compared as IApplication_ pointers, because a ComObject's base subobjects sit
    // at different addresses.
    QCOMPARE(static_cast<void *>(proc->HostApp.get()),
             static_cast<void *>(static_cast<IApplication_ *>(running->host.get())));
    QCOMPARE(form.ownerWindow(), &running->host->window);
    QCOMPARE(proc->UserName, QStringLiteral("Администратор"));
    // The form uses the connection the reference scope shares, identified by its connection name,
    // and does not open one of its own.
    QCOMPARE(proc->DBConnection->database().connectionName(),
             running->database.db().connectionName());
    QCOMPARE(proc->DBList, QStringList{"ТЕСТ"});
    QCOMPARE(proc->CurrentDB, QStringLiteral("ТЕСТ"));
    QVERIFY(proc->RemoteConnection->Connected());
    // Loaded types show that the load ran as part of start-up.
    QVERIFY(!proc->OrvantTypes.isEmpty());  // the load ran
    QCOMPARE(running->shownProcesses(), QStringList{"Сборка"});

    // Running, editable, nothing to save yet.
    auto *combo = child<QComboBox>(form, "OrvantDBListCombo");
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->currentText(), QStringLiteral("ТЕСТ"));
    QVERIFY(child<QTabWidget>(form, "MainPageControl")->isEnabled());
    QVERIFY(running->action("Open_MainMenuButton")->isEnabled());
    QVERIFY(!running->action("SaveAll_MainMenuButton")->isEnabled());
    QVERIFY(running->action("SaveAll_MainMenuButton")->isVisible());
    QCOMPARE(running->form.pages().state(), ConfigState::Unchanged);
    // A writable start takes the lock, and the only lock row belongs to the logged-on user.
    QVERIFY(proc->TablesLocked);
    QCOMPARE(lockOwners(running->database.db()), QStringList{"Администратор"});
    QCOMPARE(running->host->calls.first(), QStringLiteral("bracket(false)"));
    QCOMPARE(running->host->calls.last(), QStringLiteral("bracket(true)"));
    // The closing bracket comes exactly once, even though start-up goes through many steps.
    QCOMPARE(running->host->calls.count(QStringLiteral("bracket(true)")), 1);
    QVERIFY(m_messages->records().isEmpty());

    form.implDestroy();
    QVERIFY(!form.commonProc());
    QVERIFY(!form.ownerWindow());
    QVERIFY(running->database.db().isOpen());  // the host's connection is never closed
    // implDestroy removes this configurator's lock row.
    QCOMPARE(lockOwners(running->database.db()), QStringList());
    QVERIFY(running->integration()->settings().tree().isEmpty());    // freed
    // Process 7 keeps its id, so nothing was saved: a save would have renumbered it from 1.
    QCOMPARE(processIds(running->database.db()), QStringList{"7"});  // nothing saved
    form.implDestroy();                                              // nothing left to release
    QVERIFY(!form.commonProc());
}

// A second implCreate on a running form raises, but it still brackets, and it keeps the first
// common state.
void TestOrvantXConfigForm::secondStartUpIsRefused() {
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    TCommonProc *first = running->form.commonProc();
    QVERIFY(first);
    // Only the second attempt's calls are compared.
    running->host->calls.clear();
    qint32 result = -1;
    QVERIFY_THROWS_EXCEPTION(ComError,
                             running->form.implCreate(running->host.as<IDispatch>(), result));
    // Only the two brackets: the refusal comes before any rights or window call.
    QCOMPARE(running->host->calls, (QStringList{"bracket(false)", "bracket(true)"}));
    QCOMPARE(running->form.commonProc(), first);
}

void TestOrvantXConfigForm::failedLogonTearsDown() {
    // The server is not reachable: the retry box, then the same text on the control's window.
    QVERIFY(RegSPList::RSetString(QStringLiteral("SP"),
                                  QStringLiteral("DisplayName=x|ConnectionType=1|Host=127.0.0.1|"
                                                 "Port=1")));
    // Escape cancels the retry box; Ok then closes the error box that repeats its text.
    m_messages->pressEscape();  // the retry box: Cancel
    m_messages->answer(MessageButton::Ok);
    // The dock has no caption callback. The form is docked before start-up so the test can see
    // that a failed start undocks it.
    const auto dock = makeComObject<HostDockContainer>(nullptr);
    Running running(QString::fromLatin1(TestDatabase::kSqlite));
    running.form.implOwner(dock.as<IDispatch>());
    qint32 result = -1;
    running.form.implCreate(running.host.as<IDispatch>(), result);
    QCOMPARE(result, 0);
    const QList<MessageRequest> boxes = m_messages->messages();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[1].icon, MessageIcon::Error);
    QCOMPARE(boxes[1].caption, QStringLiteral("Ошибка"));
    // The error box repeats the retry box's text.
    QCOMPARE(boxes[1].text, boxes[0].text);
    // Unlike the retry box, the error box belongs to the form's own window.
    QCOMPARE(boxes[1].owner, &running.form);
    QVERIFY(!running.form.commonProc());
    QVERIFY(!running.form.isDocked());
    // No progress window may stay visible after the failed start.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        QVERIFY(!(qobject_cast<TOrvantTex_LoadForm *>(widget) && widget->isVisible()));
    }
    // Nothing is left to act on but the server: refresh and save do nothing, the server command
    // offers the connection editor (declined here); once the host has torn the control down,
    // nothing at all.
    running.form.Open_MainMenuButtonClick();
    running.form.SaveAll_MainMenuButtonClick();
    // The connection editor is rejected, so the server command changes nothing.
    m_messages->answerDialog([](QDialog &dialog) {
        return int(dynamic_cast<TfrmAddConnection &>(dialog).Rejected);
    });
    running.form.SP_MainMenuButtonClick();
    QVERIFY(!running.form.commonProc());
    running.form.implDestroy();
    // After implDestroy the server command does nothing at all. The three records are the retry
    // box, the error box and the one editor.
    running.form.SP_MainMenuButtonClick();
    QCOMPARE(m_messages->records().size(), 3);
    QCOMPARE(running.host->calls.last(), QStringLiteral("bracket(true)"));
}

// Enter on the retry box of the logon tries again, after the server-list dialog.
void TestOrvantXConfigForm::enterOnTheRetryBoxRetries() {
    // The same unreachable server as in failedLogonTearsDown.
    QVERIFY(RegSPList::RSetString(QStringLiteral("SP"),
                                  QStringLiteral("DisplayName=x|ConnectionType=1|Host=127.0.0.1|"
                                                 "Port=1")));
    // Enter on the retry box retries. The dialog that follows puts the shared server under SP and
    // is accepted, so the second attempt connects.
    m_messages->pressEnter();
    m_messages->answerDialog([this](QDialog &) {
        RegSPList::RSetString(QStringLiteral("SP"), m_server.connectionString());
        return int(QDialog::Accepted);
    });
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    // Only the retry box: the successful retry needs no error box.
    QCOMPARE(m_messages->messages().size(), 1);
    QCOMPARE(m_messages->messages().first().caption, QStringLiteral("ОРВАНТ-Технолог"));
    QVERIFY(running->form.commonProc());
    QCOMPARE(running->shownProcesses(), QStringList{"Сборка"});
    running->form.implDestroy();
}

// After a start whose logon failed the server command edits the server and starts again.
void TestOrvantXConfigForm::serverCommandRecoversAFailedStart() {
    // The unreachable server, whose string the editor must offer later.
    const QString dead =
        QStringLiteral("DisplayName=127.0.0.1:1|ConnectionType=1|Host=127.0.0.1|Port=1");
    QVERIFY(RegSPList::RSetString(QStringLiteral("SP"), dead));
    Running running(QString::fromLatin1(TestDatabase::kSqlite));
    ORVANT_REQUIRE_DB(running.database);
    running.host->dataDirectory = m_dir->path();
    QFile ini(m_dir->filePath(QStringLiteral("Data.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // LoginPrompt=0 in Data.ini; the test later expects the edited server to be written back into
    // this file.
    ini.write("[OrvantX]\r\nLoginPrompt=0\r\n");
    ini.close();
    // Cancels the retry box and closes the error box, so start-up fails and leaves no common
    // state.
    m_messages->pressEscape();
    m_messages->answer(MessageButton::Ok);
    implCreate(running.form, running.host);
    QVERIFY(!running.form.commonProc());
    QVERIFY(running.action("SP_MainMenuButton")->isEnabled());

    QString offered;
    // Captures the string the editor starts with, then replaces it with the live server and
    // accepts.
    m_messages->answerDialog([&](QDialog &dialog) {
        auto &editor = dynamic_cast<TfrmAddConnection &>(dialog);
        offered = editor.FstConnectionString();
        editor.SetConnectionString(m_server.connectionString());
        return int(QDialog::Accepted);
    });
    running.action("SP_MainMenuButton")->trigger();
    // The editor starts from the server that failed.
    QCOMPARE(offered, dead);
    QVERIFY(running.form.commonProc());
    // The recovered start takes the lock, just as a first start does.
    QVERIFY(running.form.commonProc()->TablesLocked);
    QVERIFY(running.action("Open_MainMenuButton")->isEnabled());
    QCOMPARE(running.shownProcesses(), QStringList{"Сборка"});
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // The edited server is written to Data.ini as an SP= line.
    QVERIFY(QString::fromUtf8(ini.readAll())
                .contains(QStringLiteral("SP=") + m_server.connectionString()));
    // The retry box, the error box and the editor.
    QCOMPARE(m_messages->records().size(), 3);
    running.form.implDestroy();
    QCOMPARE(lockOwners(running.database.db()), QStringList());
}

// The server went away while the window stood idle: a refresh cannot restore the connection
// and says so in the retry box, which the user cancels (no other box follows); the server
// command brings the configurator back.
void TestOrvantXConfigForm::deadServerIsReportedAndTheServerCommandRecovers() {
    // A server of its own, so killing it leaves the shared one running for the recovery.
    AppServerProcess doomed;
    QVERIFY(doomed.import(testPdmDescription()).isEmpty());
    QVERIFY2(doomed.start(), qPrintable(doomed.error()));
    QVERIFY(RegSPList::RSetString(QStringLiteral("SP"), doomed.connectionString()));
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    TCommonProc *proc = running->form.commonProc();
    QVERIFY(proc && proc->RemoteConnection->Connected());
    doomed.process().kill();
    QVERIFY(doomed.process().waitForFinished());
    // QTRY_VERIFY keeps processing events until the connection notices that the server has gone.
    QTRY_VERIFY(!proc->RemoteConnection->Connected());

    // Cancel on the retry box. The test then checks that no other box follows it.
    m_messages->answer(MessageButton::Cancel);
    running->action("Open_MainMenuButton")->trigger();
    QCOMPARE(m_messages->messages().size(), 1);
    const MessageRequest box = m_messages->messages().first();
    QCOMPARE(box.icon, MessageIcon::Question);
    QCOMPARE(box.caption, QStringLiteral("ОРВАНТ-Технолог"));
    // The box offers Retry and Cancel only, and it belongs to the host's window, not the form's.
    QCOMPARE(box.buttons, MessageButton::Retry | MessageButton::Cancel);
    QCOMPARE(box.owner, &running->host->window);
    // The connection error names the server by host and port.
    const QString name = QStringLiteral("127.0.0.1:%1").arg(doomed.port());
    // Only the start of the text is checked; after the final colon comes the error detail from the
    // connection.
    QVERIFY2(box.text.startsWith(QStringLiteral("Соединение с сервером приложений ОРВАНТ потеряно, "
                                                "восстановить его не удалось.\r\nСервер "
                                                "приложений: ") +
                                 vrAddConnection::GetConnParamValue(doomed.connectionString(),
                                                                    QStringLiteral("DisplayName")) +
                                 QStringLiteral("\r\nОшибка: Не удалось соединиться с сервером "
                                                "приложений ") +
                                 name + QStringLiteral(": ")),
             qPrintable(box.text));
    // The failed refresh leaves the pages in Loading with refresh disabled, and only the server
    // command is left to use.
    QCOMPARE(running->form.pages().state(), ConfigState::Loading);
    QVERIFY(!running->action("Open_MainMenuButton")->isEnabled());

    // The edited server is kept in Data.ini, where the logon finds it.
    running->host->dataDirectory = m_dir->path();
    QFile ini(m_dir->filePath(QStringLiteral("Data.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // A Data.ini with only the section header, enough for the edited server to be kept there.
    ini.write("[OrvantX]\r\n");
    ini.close();
    m_messages->answerDialog([&](QDialog &dialog) {
        dynamic_cast<TfrmAddConnection &>(dialog).SetConnectionString(m_server.connectionString());
        return int(QDialog::Accepted);
    });
    running->action("SP_MainMenuButton")->trigger();
    // The retry box and the editor; the recovery itself shows no box.
    QCOMPARE(m_messages->records().size(), 2);
    QCOMPARE(running->form.pages().state(), ConfigState::Unchanged);
    QVERIFY(child<QTabWidget>(running->form, "MainPageControl")->isEnabled());
    QVERIFY(running->action("Open_MainMenuButton")->isEnabled());
    QVERIFY(running->action("SaveAll_MainMenuButton")->isVisible());
    // The recovered configurator holds its lock again, without a second lock row.
    QVERIFY(proc->TablesLocked);
    QCOMPARE(lockOwners(running->database.db()), QStringList{"Администратор"});
    QCOMPARE(running->shownProcesses(), QStringList{"Сборка"});
    running->form.implDestroy();
}

void TestOrvantXConfigForm::loadShowsProgressAndReport() {
    Running running(QString::fromLatin1(TestDatabase::kSqlite));
    // Two faulty processes: one of a type the PDM database does not have, and one of a known type
    // with an unknown document link. Together they make the two errors the report counts.
    addProcess(running.database.db(), 8, QStringLiteral("Нет такого типа"));
    addProcess(running.database.db(), 9, QStringLiteral("Деталь"), QStringLiteral("Нет связи"));
    QString summary;
    QString log;
    QString title;
    // The report is read while it is shown, then accepted.
    m_messages->answerDialog([&](QDialog &dialog) {
        auto &report = dynamic_cast<TValidationErrorsForm &>(dialog);
        summary = report.summary();
        log = report.log();
        title = report.windowTitle();
        return int(QDialog::Accepted);
    });
    qint32 result = -1;
    running.form.implCreate(running.host.as<IDispatch>(), result);

    QCOMPARE(title, QStringLiteral("Проверка настроек ОРВАНТ-Технолог"));
    QCOMPARE(summary, QStringLiteral("Текущая база данных ОРВАНТ: \t\"ТЕСТ\"\r\nКоличество "
                                     "найденных ошибок: \t2"));
    QCOMPARE(log, QStringLiteral("Настройка интеграции (Техпроцессы):  Тип \"Нет такого типа\" не "
                                 "найден в базе данных \"ТЕСТ\"\nНастройка интеграции "
                                 "(Техпроцессы):  Связь \"Нет связи\" не найдена в базе данных "
                                 "\"ТЕСТ\""));
    // The errors are cleared once the report has been shown.
    QVERIFY(running.form.commonProc()->ValidationErrors.isEmpty());
    // Process 8, whose type is unknown, is left out. Process 9 is shown despite its bad link, so
    // the list reads Деталь and Сборка.
    QCOMPARE(running.shownProcesses(), (QStringList{"Деталь", "Сборка"}));
    // The progress window went through all nine steps and is hidden again.
    TOrvantTex_LoadForm *progress = nullptr;
    // The last progress window found among the top-level widgets is the one checked.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<TOrvantTex_LoadForm *>(widget)) {
            progress = form;
        }
    }
    QVERIFY(progress);
    QVERIFY(!progress->isVisible());
    // Position 9 and the text of the last step: the window was left at the final step when it was
    // hidden.
    QCOMPARE(progress->position(), 9);
    QCOMPARE(progress->stateText(), QStringLiteral("Построение списка объектов изменений ..."));
    running.form.implDestroy();
}

namespace {

// Notes what the progress window showed whenever it (or a part of it) was painted.
class PaintWatcher : public QObject {
public:
    // Installed on the whole application, so the paints of the progress window's children are seen
    // as well.
    PaintWatcher() { qApp->installEventFilter(this); }
    ~PaintWatcher() override { qApp->removeEventFilter(this); }
    // Appends each position and text pair only the first time it is seen, keeping the order of
    // first appearance.
    QStringList painted;  // "position: text", once each, in order
    QPointer<TOrvantTex_LoadForm> progress;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Any widget whose top-level window is the progress form counts as a paint of that form.
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            if (auto *form = qobject_cast<TOrvantTex_LoadForm *>(
                    static_cast<QWidget *>(watched)->window())) {
                progress = form;
                const QString shown =
                    QStringLiteral("%1: %2").arg(form->position()).arg(form->stateText());
                if (!painted.contains(shown)) {
                    painted.append(shown);
                }
            }
        }
        // Returns false, so every event still reaches its widget.
        return false;
    }
};

}  // namespace

// The load does not return to the event loop between its steps, yet each step is drawn.
void TestOrvantXConfigForm::progressWindowIsDrawnAtEveryStep() {
    // Installed before start(), so the paints of the start-up load are caught.
    PaintWatcher watcher;
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    // Opening the PDM database waits for the server: the window says so before.
    QCOMPARE(watcher.painted,
             (QStringList{"0: Соединение с БД GelvorServer",
                          QStringLiteral("0: Открытие базы данных ОРВАНТ \"%1\" ...")
                              .arg(running->form.commonProc()->CurrentDB),
                          "1: Загрузка данных о типах из базы ...",
                          "2: Загрузка данных о связях из базы ...",
                          "3: Загрузка данных об атрибутах из базы ...",
                          "4: Загрузка данных о классах модели ...",
                          "5: Построение дерева конфигурации ...",
                          "6: Построение дерева фильтров ...",
                          "7: Построение дерева копирования документов ...",
                          "8: Построение списка объектов комплектования ...",
                          "9: Построение списка объектов изменений ..."}));
    // It is kept above the host's window, which owns it, and below the boxes that stand on
    // that window.
    QVERIFY(watcher.progress);
    // Not stay-on-top. Its place above the host window comes from being transient for that window,
    // which the next checks confirm.
    QVERIFY(!watcher.progress->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(running->host->window.windowHandle());
    QCOMPARE(watcher.progress->windowHandle()->transientParent(),
             running->host->window.windowHandle());
    running->form.implDestroy();
}

// A refresh against a server that does not answer: the progress window is up, modal (the
// pages take no input) and drawn again and again until the wait ends.
void TestOrvantXConfigForm::progressWindowIsDrawnWhileTheServerIsWaitedFor() {
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    // Sets the connection's timeouts, so the refresh against the suspended server ends within the
    // test.
    running->form.commonProc()->RemoteConnection->setTimeouts(5000, 1500);
    // Suspends the server so it stops answering; the guard resumes it on every way out, failed
    // checks included.
    QVERIFY(m_server.suspend());
    const auto resume = qScopeGuard([this] { m_server.resume(); });
    int paints = 0;
    bool modal = false;
    QString shown;
    // Counts every paint of the object named ProgressForm, children excluded.
    struct PaintCounter : QObject {
        int *paints;
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::Paint && watched->objectName() == u"ProgressForm") {
                ++*paints;
            }
            return false;
        }
    } counter;
    counter.paints = &paints;
    qApp->installEventFilter(&counter);
    // Fires while the refresh is still waiting on the server, so it runs only if the wait
    // processes events. The paint count is reset here, so only the paints after this point count.
    QTimer::singleShot(500, this, [&] {
        auto *progress = qobject_cast<TOrvantTex_LoadForm *>(QApplication::activeModalWidget());
        modal = progress && progress->isVisible();
        shown = progress ? progress->stateText() : QString();
        paints = 0;
    });
    // Answers the box that reports the server did not answer in time, which ends the refresh.
    m_messages->answer(MessageButton::Ok);  // the server did not answer in time
    running->action("Open_MainMenuButton")->trigger();
    // Removed right after the refresh, before counter goes out of scope.
    qApp->removeEventFilter(&counter);
    QVERIFY(modal);
    QVERIFY2(shown.startsWith(QStringLiteral("Открытие базы данных ОРВАНТ")), qPrintable(shown));
    // At least three paints during the rest of the wait show that the window keeps being drawn
    // while the refresh blocks.
    QVERIFY2(paints >= 3, qPrintable(QString::number(paints)));
    QCOMPARE(m_messages->messages().size(), 1);
    QVERIFY2(m_messages->messages().first().text.contains(QStringLiteral("не ответил")),
             qPrintable(m_messages->messages().first().text));
}

// The report keeps its size; long headings and lines wrap instead of being cut.
void TestOrvantXConfigForm::validationReportShowsItsTextWhole() {
    // One heading long enough to wrap, and a short second line.
    const QStringList lines = {
        QStringLiteral("Настройка интеграции (Техпроцессы):  Тип \"Сборочная единица изделия "
                       "верхнего уровня с длинным названием\" не найден в базе данных "
                       "\"ТЕХНОЛОГИЯ\""),
        QStringLiteral("Настройка интеграции (Техпроцессы):  Связь \"Состав\" не найдена")};
    QSize size;
    QStringList cut;
    int horizontalScroll = -1;
    int firstLineRows = 0;
    m_messages->answerDialog([&](QDialog &dialog) {
        // The dialog is shown and events are processed, so layout has given every label its final
        // size before measuring.
        dialog.show();
        QCoreApplication::processEvents();
        size = dialog.size();
        for (const QLabel *label : dialog.findChildren<QLabel *>()) {
            // A word-wrapping label is whole when its height fits its text at its width; any other
            // label when its width reaches its size hint.
            const bool whole = label->wordWrap()
                                   ? label->height() >= label->heightForWidth(label->width())
                                   : label->width() >= label->sizeHint().width();
            if (!whole) {
                // Only the first 20 characters of a cut label are kept, enough to name it in the
                // failure.
                cut.append(label->text().left(20));
            }
        }
        auto *log = dialog.findChild<QPlainTextEdit *>(QStringLiteral("ErrLog"));
        // A maximum of 0 means the log never scrolls sideways; its long first line wraps into more
        // than one row instead.
        horizontalScroll = log->horizontalScrollBar()->maximum();
        firstLineRows = log->document()->firstBlock().layout()->lineCount();
        return int(QDialog::Accepted);
    });
    TValidationErrorsForm report;
    report.Execute(QStringLiteral("ТЕХНОЛОГИЯ"), lines);
    // The dialog keeps its fixed size whatever the text is.
    QCOMPARE(size, QSize(632, 352));
    QCOMPARE(cut, QStringList());
    QCOMPARE(horizontalScroll, 0);
    QVERIFY(firstLineRows > 1);
}

void TestOrvantXConfigForm::emptyDatabaseList() {
    AppServerProcess closed;
    // A server whose databases do not accept the account, so the database list stays empty.
    QVERIFY(closed.import(closedPdmDescription()).isEmpty());
    QVERIFY2(closed.start(), qPrintable(closed.error()));
    QVERIFY(RegSPList::RSetString(QStringLiteral("SP"), closed.connectionString()));
    // One Ok for each of the two boxes, in the order they appear.
    m_messages->answer(MessageButton::Ok);  // no database accepts the account
    m_messages->answer(MessageButton::Ok);  // none to load
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    const QList<MessageRequest> boxes = m_messages->messages();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[1].icon, MessageIcon::Warning);
    QCOMPARE(boxes[1].caption, QStringLiteral("Не найдены базы данных"));
    QCOMPARE(boxes[1].text, QStringLiteral("Не обнаружено ни одной доступной базы данных.\r\n"
                                           "Возможно отсутствует доступ к базам данных,\r\nлибо "
                                           "не зарегистрировано ни одной базы на сервере."));
    QCOMPARE(boxes[1].owner, &running->host->window);
    TCommonProc *proc = running->form.commonProc();
    QVERIFY(proc);
    // A running form with nothing loaded stays in Loading, with the pages and both data commands
    // disabled.
    QCOMPARE(running->form.pages().state(), ConfigState::Loading);
    QVERIFY(!child<QTabWidget>(running->form, "MainPageControl")->isEnabled());
    QVERIFY(!running->action("Open_MainMenuButton")->isEnabled());
    QVERIFY(!running->action("SaveAll_MainMenuButton")->isEnabled());
    QCOMPARE(running->shownProcesses(), QStringList());
    running->form.implDestroy();  // asks nothing: nothing was loaded
}

void TestOrvantXConfigForm::readOnlyWhenLockedByAnother() {
    TestDatabase database(QString::fromLatin1(TestDatabase::kSqlite));
    ORVANT_REQUIRE_DB(database);
    // Creates the lock table with a row held by another user, so start-up finds the settings
    // locked.
    ORVANT_EXEC(database.db(), QStringLiteral("create table ORVANTD (USERNAME VARCHAR(100), "
                                              "PARAMNAME VARCHAR(100), PARAMVALUE VARCHAR(100))"));
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTD (USERNAME, PARAMNAME, PARAMVALUE) "
                               "values (?, ?, ?)"),
                QStringLiteral("Петров"), QStringLiteral("Locked"),
                QStringLiteral("01.12.26 9:00"));
    addProcess(database.db(), 7, QStringLiteral("Сборка"));
    // Reference data and host are set up by hand, because the fixture would fill the database with
    // the filter rows as well.
    const ReferenceScope reference(oneAdministrator(), database.db());
    const auto host = makeComObject<RecordingHost>();
    TOrvantXConfigForm form;
    m_messages->answer(MessageButton::Ok);
    implCreate(form, host);
    QCOMPARE(m_messages->messages().size(), 1);
    const MessageRequest warning = m_messages->messages().first();
    QCOMPARE(warning.icon, MessageIcon::Warning);
    QCOMPARE(warning.caption, QStringLiteral("Ошибка"));
    QCOMPARE(warning.text, QStringLiteral("Заблокировано на изменение пользователем \"Петров\"\r\n"
                                          "от 01.12.26 9:00. Данные доступны только для чтения."));
    // The lock warnings belong to the form's window, unlike the question boxes, which belong to
    // the host's.
    QCOMPARE(warning.owner, &form);  // the lock warnings belong to the control's window
    // Read-only: no lock is taken and saving is hidden.
    QVERIFY(!form.commonProc()->TablesLocked);
    QVERIFY(!child<QAction>(form, "SaveAll_MainMenuButton")->isVisible());
    // The banner says why; every page shows its settings but offers nothing that changes them.
    const auto *banner = child<QLabel>(form, "ReadOnlyBanner");
    QVERIFY(!banner->isHidden());
    QCOMPARE(banner->text(),
             QStringLiteral("Только просмотр: настройки заблокированы на изменение "
                            "пользователем \"Петров\" от 01.12.26 9:00."));
    const auto *tabs = child<QTabWidget>(form, "MainPageControl");
    // Every page must have a non-empty EditingCommands group with all its actions disabled,
    // disabled property panels, and grids that cannot be edited.
    for (int i = 0; i < tabs->count(); ++i) {
        const QWidget *page = tabs->widget(i);
        const auto *editing = page->findChild<QActionGroup *>(QStringLiteral("EditingCommands"));
        QVERIFY2(editing && !editing->actions().isEmpty(), qPrintable(page->objectName()));
        for (const QAction *action : editing->actions()) {
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        }
        for (const auto *panel : page->findChildren<PropertyPanel *>()) {
            QVERIFY2(!panel->widget()->isEnabled(), qPrintable(panel->objectName()));
        }
        for (const auto *grid : page->findChildren<AttributeGrid *>()) {
            QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        }
    }
    // Moving around still works: the process is selected and shown, its type read-only.
    IntegrationPage *integration = child<IntegrationPage>(form, "IntegrationPage");
    // Selecting a row still works on a read-only page.
    integration->treeView()->setCurrentIndex(integration->treeView()->model()->index(0, 0));
    QVERIFY(integration->treeView()->currentIndex().isValid());
    QVERIFY(child<QAction>(form, "Help_ConfigButton")->isEnabled());
    QVERIFY(!child<QAction>(form, "Delete_ConfigButton")->isEnabled());
    // Searching changes nothing: the search box and the search of every page stay.
    QVERIFY(integration->filterBox()->isEnabled());
    QVERIFY(child<QAction>(form, "Find_MainMenuButton")->isEnabled());
    // An edit signal does not make a read-only configuration Modified.
    Q_EMIT integration->settingsChanged();
    QCOMPARE(form.pages().state(), ConfigState::ReadOnly);
    // No question on closing, and the other user's lock row is not removed.
    form.implDestroy();  // read-only: no question, and the other's row stays
    QCOMPARE(m_messages->messages().size(), 1);
    QCOMPARE(lockOwners(database.db()), QStringList{"Петров"});
}

void TestOrvantXConfigForm::readOnlyWhenTheSettingsCannotBeRead() {
    TestDatabase database(QString::fromLatin1(TestDatabase::kSqlite));
    ORVANT_REQUIRE_DB(database);
    // The mappings cannot be read: a save would replace them by nothing.
    ORVANT_EXEC(database.db(), QStringLiteral("drop table ORVANTA3"));
    const ReferenceScope reference(oneAdministrator(), database.db());
    const auto host = makeComObject<RecordingHost>();
    TOrvantXConfigForm form;
    m_messages->answer(MessageButton::Ok);
    implCreate(form, host);
    QCOMPARE(m_messages->messages().size(), 1);
    const MessageRequest warning = m_messages->messages().first();
    QCOMPARE(warning.caption, QStringLiteral("Ошибка"));
    // The text names the table that failed, then the reader's error, and ends with the read-only
    // notice.
    QVERIFY2(warning.text.startsWith(
                 QStringLiteral("Не удалось прочитать настройки из базы данных:\r\nORVANTA3: ")),
             qPrintable(warning.text));
    QVERIFY(warning.text.endsWith(QStringLiteral("Структура открывается только для чтения.")));
    QVERIFY(!form.commonProc()->TablesLocked);
    QVERIFY(!child<QAction>(form, "SaveAll_MainMenuButton")->isVisible());
    // Read-only through a read failure takes no lock row either.
    QVERIFY(lockOwners(database.db()).isEmpty());
    form.implDestroy();
}

void TestOrvantXConfigForm::closingAsksWithAWayBack_data() {
    // The answer to the close question, whether the host may close, and whether the edit reached
    // the database.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    QTest::newRow("yes") << int(MessageButton::Yes) << true << true;
    QTest::newRow("no") << int(MessageButton::No) << true << false;
    QTest::newRow("cancel") << int(MessageButton::Cancel) << false << false;
}

// The host asks whether it may close: Yes saves, No throws the edits away, Cancel keeps the
// window and its edits; the tear-down that follows a Yes or No asks nothing more.
void TestOrvantXConfigForm::closingAsksWithAWayBack() {
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    // With nothing changed, the close question is skipped and closing is allowed.
    QVERIFY(running->form.implUserClose());  // nothing changed: nothing to ask
    QVERIFY(m_messages->messages().isEmpty());
    // Assumes the Kit slot holds a KitListSettings. The package class of the first kit entry goes
    // from Комплект to Другой.
    auto &kits =
        static_cast<KitListSettings &>(*running->form.pageSet().settings(PageSlots::Kit));
    kits.list().root().child(0)->data()->PackageClass = QStringLiteral("Другой");
    // Any page's settingsChanged marks the configuration Modified, so the integration page's
    // signal stands in for the kit page's.
    Q_EMIT running->integration()->settingsChanged();
    // The edited pages as JSON, so that after Cancel they can be checked to be untouched.
    const QJsonObject edited = running->form.pageSet().toJson();

    m_messages->answer(MessageButton(answer));
    QCOMPARE(running->form.implUserClose(), closes);
    QCOMPARE(m_messages->messages().size(), 1);
    const MessageRequest question = m_messages->messages().first();
    QCOMPARE(question.icon, MessageIcon::Question);
    QCOMPARE(question.caption, QStringLiteral("Сохранение при выходе"));
    QCOMPARE(question.text, QStringLiteral("Сохранить изменения?"));
    QCOMPARE(question.buttons, MessageButton::Yes | MessageButton::No | MessageButton::Cancel);
    // Reads the package class of the first kit row, or an empty string when there is none.
    const auto packageClass = [&] {
        auto rows = SqlDatabase::select(running->database.db(),
                                        QStringLiteral("select PACKAGE_CLASS from ORVANT_PACK"));
        return rows && rows->next() ? rows->value(0).toString() : QString();
    };
    QCOMPARE(packageClass(), saved ? QStringLiteral("Другой") : QStringLiteral("Комплект"));
    // The broadcast with value 1 appears only when the close saved.
    QCOMPARE(running->host->broadcasts.contains(QVariant(qint32(1))), saved);
    if (!closes) {
        QCOMPARE(running->form.pageSet().toJson(), edited);
        QCOMPARE(running->form.pages().state(), ConfigState::Modified);
        // After Cancel, implDestroy asks again, and this time No is the answer.
        m_messages->answer(MessageButton::No);  // the tear-down asks, as the host cannot refuse
    }
    running->form.implDestroy();
    // One question for Yes or No, since the tear-down that follows asks nothing; two for Cancel.
    QCOMPARE(m_messages->messages().size(), closes ? 1 : 2);
    QCOMPARE(lockOwners(running->database.db()), QStringList());
}

void TestOrvantXConfigForm::saveQuestion_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("caption");  // empty: no question
    // Each command gets an unchanged row, where nothing is asked, and a changed row with its own
    // caption. The captions are compared exactly as the form writes them.
    for (const char *command : {"refresh", "server", "leave"}) {
        const QString name = QString::fromLatin1(command);
        const QString caption = name == u"refresh" ? QStringLiteral("Сохранение смене базы")
                                : name == u"server" ? QStringLiteral("Сохранение при смене базы")
                                                    : QStringLiteral("Сохранение при выходе");
        QTest::addRow("%s_unchanged", command) << name << false << QString();
        QTest::addRow("%s_changed", command) << name << true << caption;
    }
}

// Refresh, the server command and leaving each ask about saving only when something changed. The
// box asks Yes or No, ignores Escape, belongs to the host's window, and after No nothing is
// written or broadcast.
void TestOrvantXConfigForm::saveQuestion() {
    QFETCH(QString, command);
    QFETCH(bool, changed);
    QFETCH(QString, caption);
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    if (changed) {
        // The edit signal alone is enough to enable saving.
        Q_EMIT running->integration()->settingsChanged();
        QVERIFY(running->action("SaveAll_MainMenuButton")->isEnabled());
        // Escape is queued first; the box must ignore it and wait for the No queued after it.
        m_messages->pressEscape();  // does nothing: the question must be answered
        m_messages->answer(MessageButton::No);
    }
    if (command == u"refresh") {
        running->action("Open_MainMenuButton")->trigger();
    } else if (command == u"server") {
        // The editor is accepted unchanged, so the server command reloads from the same server.
        m_messages->answerDialog([](QDialog &editor) { return int(editor.Accepted); });
        running->action("SP_MainMenuButton")->trigger();
    } else {
        running->form.implDestroy();
    }
    const QList<MessageRequest> boxes = m_messages->messages();
    QCOMPARE(boxes.size(), caption.isEmpty() ? 0 : 1);
    if (!caption.isEmpty()) {
        QCOMPARE(boxes[0].caption, caption);
        QCOMPARE(boxes[0].text, QStringLiteral("Сохранить изменения в базе данных?"));
        QCOMPARE(boxes[0].buttons, MessageButton::Yes | MessageButton::No);
        QCOMPARE(boxes[0].owner, &running->host->window);
        // The first message record, skipping dialog records; it must show exactly one ignored
        // Escape.
        const auto question = std::find_if(
            m_messages->records().begin(), m_messages->records().end(),
            [](const auto &r) { return r.kind == ScriptedMessageService::Record::Kind::Message; });
        QCOMPARE(question->ignoredEscapes, 1);
    }
    // A reload keeps the lock row this configurator holds, without another.
    QCOMPARE(lockOwners(running->database.db()),
             command == u"leave" ? QStringList() : QStringList{"Администратор"});
    // No was answered (or nothing asked): nothing was saved or announced as saved.
    QCOMPARE(processIds(running->database.db()), QStringList{"7"});
    QVERIFY(!running->host->broadcasts.contains(QVariant(qint32(1))));
}

QString TestOrvantXConfigForm::reviewText(Running &running) {
    // Stays empty if the command opens no review window.
    QString shown;
    m_messages->answerDialog([&](QDialog &dialog) {
        shown = dynamic_cast<ChangesReviewForm &>(dialog).text()->toPlainText();
        // The review is rejected once its text has been read, so it changes nothing.
        return int(QDialog::Rejected);
    });
    running.action("Changes_MainMenuButton")->trigger();
    return shown;
}

void TestOrvantXConfigForm::pendingChangesAreShownBeforeTheyAreSaved_data() {
    // Runs once per database engine.
    TestDatabase::addEngineColumn();
}

// What a Save-all would change is shown on request, in a window of its own, and behind the
// details of the question on closing, by the captions the pages show; after a save nothing is
// pending any more.
void TestOrvantXConfigForm::pendingChangesAreShownBeforeTheyAreSaved() {
    QFETCH(QString, engine);
    const auto running = start(engine);
    ORVANT_REQUIRE_DB(running->database);
    QAction *review = running->action("Changes_MainMenuButton");
    QVERIFY(review->isEnabled());
    // Right after start-up, nothing is pending.
    QCOMPARE(reviewText(*running), QStringLiteral("Изменений нет."));
    auto &kits =
        static_cast<KitListSettings &>(*running->form.pageSet().settings(PageSlots::Kit));
    kits.list().root().child(0)->data()->PackageClass = QStringLiteral("Другой");
    Q_EMIT running->integration()->settingsChanged();  // as the kit page says after an edit
    // A change is listed by page caption, then the node indented by four spaces, then the field
    // indented by eight, with its old and new value.
    const QString change = QStringLiteral("Комплектование\n"
                                          "    Деталь\n"
                                          "        Класс комплектования Гельвор: было \"Комплект\", стало "
                                          "\"Другой\"");
    QCOMPARE(reviewText(*running), change);

    // After a save, the saved state is the new baseline, and nothing is pending.
    running->action("SaveAll_MainMenuButton")->trigger();
    QCOMPARE(reviewText(*running), QStringLiteral("Изменений нет."));

    // Changed without an edit signal, yet implDestroy still finds it: the save question lists it
    // in its details.
    kits.list().root().child(0)->data()->PackageClass = QStringLiteral("Третий");
    m_messages->answer(MessageButton::No);
    running->form.implDestroy();
    const auto records = m_messages->records();
    QVERIFY(!records.isEmpty());
    // The last record is the close question, with the change as its details.
    QCOMPARE(records.last().message.text, QStringLiteral("Сохранить изменения в базе данных?"));
    QCOMPARE(records.last().message.details,
             QStringLiteral("Комплектование\n"
                            "    Деталь\n"
                            "        Класс комплектования Гельвор: было \"Другой\", стало \"Третий\""));
}

void TestOrvantXConfigForm::reviewNamesTheNodesASaveSkips_data() {
    TestDatabase::addEngineColumn();
}

// A filter's parent type without links is not written: the review says so before and after a
// Save-all (instead of "nothing pending"), and the next load indeed lacks it.
void TestOrvantXConfigForm::reviewNamesTheNodesASaveSkips() {
    QFETCH(QString, engine);
    const auto running = start(engine);
    ORVANT_REQUIRE_DB(running->database);
    auto &filters =
        static_cast<FilterSettings &>(*running->form.pageSet().settings(PageSlots::Filters));
    // Adds Деталь as a parent type under the first filter. That type has no links, so a save skips
    // it.
    addParentTypes(*filters.tree().root().child(0), {QStringLiteral("Деталь")});
    Q_EMIT running->integration()->settingsChanged();
    const QString skipped =
        QStringLiteral("Фильтры ОРВАНТ-Технолог\n"
                       "    Состав сборки / Деталь: не будет сохранено — у типа объекта нет ни "
                       "одной связи");
    QCOMPARE(reviewText(*running), skipped);

    running->action("SaveAll_MainMenuButton")->trigger();
    // A save keeps the skipped node on the page and in the review.
    QCOMPARE(reviewText(*running), skipped);  // still on the page, still not in the tables
    QCOMPARE(filters.tree().root().child(0)->childCount(), 2);
    // The host receives exactly one diagnostic, the one that reports the skipped nodes.
    const auto diagnostics = running->host->calls.filter(QStringLiteral("пропустило узлы"));
    QCOMPARE(diagnostics.size(), 1);

    // The page still differs from the tables, so the refresh asks, and No is the answer.
    m_messages->answer(MessageButton::No);  // to the question before the reload
    running->action("Open_MainMenuButton")->trigger();
    // After the reload, the node the save skipped is gone.
    QCOMPARE(filters.tree().root().child(0)->childCount(), 1);
    QCOMPARE(reviewText(*running), QStringLiteral("Изменений нет."));
}

void TestOrvantXConfigForm::saveAsksBeforeDeletingRowsTheLoadLeftOut_data() {
    TestDatabase::addEngineColumn();
}

// A process of a type the PDM database lacks is left out at load; the review names the row
// a save deletes, and Save-all asks first (Отмена by default, which writes nothing).
void TestOrvantXConfigForm::saveAsksBeforeDeletingRowsTheLoadLeftOut() {
    QFETCH(QString, engine);
    // Process 8 has a type the PDM database lacks, so the load leaves it out. Its report box is
    // accepted from inside prepare, before start-up shows it.
    const auto running = start(engine, [this](const QSqlDatabase &db) {
        addProcess(db, 8, QStringLiteral("Нет такого типа"));
        m_messages->answerDialog([](QDialog &) { return int(QDialog::Accepted); });  // report
    });
    ORVANT_REQUIRE_DB(running->database);
    QCOMPARE(running->shownProcesses(), QStringList{"Сборка"});
    const QString deletion =
        QStringLiteral("Настройка интеграции\n"
                       "    будет удалено из таблицы ORVANTA1 (строк: 1) — по отчёту проверки: ");
    const QString review = reviewText(*running);
    QVERIFY2(review.startsWith(deletion), qPrintable(review));
    QVERIFY(review.contains(QStringLiteral("Нет такого типа")));

    auto &kits =
        static_cast<KitListSettings &>(*running->form.pageSet().settings(PageSlots::Kit));
    kits.list().root().child(0)->data()->PackageClass = QStringLiteral("Другой");
    Q_EMIT running->integration()->settingsChanged();
    // Clears earlier records, so the first record is the save question.
    m_messages->clear();
    // Enter takes the default button, Отмена, so the first Save-all writes nothing.
    m_messages->pressEnter();
    running->action("SaveAll_MainMenuButton")->trigger();
    const QList<MessageRequest> asked = m_messages->messages();
    QVERIFY(!asked.isEmpty());
    const MessageRequest &question = asked.first();
    QCOMPARE(question.defaultButton, MessageButton::Cancel);
    QVERIFY2(question.text.contains(
                 QStringLiteral("«Настройка интеграции»: строк будет удалено: 1 (ORVANTA1: 1)")),
             qPrintable(question.text));
    QVERIFY(question.details.contains(QStringLiteral("Нет такого типа")));
    // Only two buttons, with their own texts, and no No.
    QCOMPARE(question.buttonTexts,
             (QList<std::pair<MessageButton, QString>>{
                 {MessageButton::Yes, QStringLiteral("Сохранить")},
                 {MessageButton::Cancel, QStringLiteral("Отмена")}}));
    QCOMPARE(processIds(running->database.db()), (QStringList{"7", "8"}));  // nothing written
    QCOMPARE(running->form.pages().state(), ConfigState::Modified);

    m_messages->answer(MessageButton::Yes);
    running->action("SaveAll_MainMenuButton")->trigger();
    // Confirmed, the save deletes the left-out row and numbers process 7 afresh as 1.
    QCOMPARE(processIds(running->database.db()), QStringList{"1"});
    QVERIFY(!reviewText(*running).contains(QStringLiteral("будет удалено")));
}

void TestOrvantXConfigForm::nameMapFromTheReportBringsTheRowBack_data() {
    TestDatabase::addEngineColumn();
}

// A process of a type the PDM database now calls otherwise: the report offers the name map,
// the map brings the process back under the new name, the review tells the rename, the
// configuration counts as changed, and only Save-all writes the new name.
void TestOrvantXConfigForm::nameMapFromTheReportBringsTheRowBack() {
    QFETCH(QString, engine);
    // Process 8's type has been renamed in the PDM database. The report's name-map button opens
    // the map, which accepts the suggested new name.
    const auto running = start(engine, [this](const QSqlDatabase &db) {
        addProcess(db, 8, QStringLiteral("Деталька"));
        // Clicks the name-map button when it is shown and returns the result that click leaves on
        // the report; without the button the report is just accepted.
        m_messages->answerDialog([](QDialog &report) {  // the report: "Сопоставить имена…"
            auto *button = report.findChild<QPushButton *>(QStringLiteral("NameMapButton"));
            if (!button || button->isHidden()) {
                return int(QDialog::Accepted);
            }
            button->click();
            return report.result();
        });
        // Accepts only when the map has one row whose second choice is Деталь. Any other map is
        // rejected, and the checks after start-up then fail.
        m_messages->answerDialog([](QDialog &dialog) {  // the map: the suggestion
            auto &map = dynamic_cast<NameMapDialog &>(dialog);
            if (map.rowCount() != 1 || map.replacementBox(0)->itemText(1) != u"Деталь") {
                return int(QDialog::Rejected);
            }
            map.replacementBox(0)->setCurrentIndex(1);
            return int(QDialog::Accepted);
        });
    });
    ORVANT_REQUIRE_DB(running->database);
    QCOMPARE(running->shownProcesses(), (QStringList{"Деталь", "Сборка"}));
    // Applying the map counts as an edit: the configuration is Modified before anything is saved.
    QCOMPARE(running->form.pages().state(), ConfigState::Modified);
    // The name-map command is hidden once no type is missing.
    QVERIFY(!running->action("NameMap_MainMenuButton")->isVisible());  // nothing missing now
    const QString review = reviewText(*running);
    QVERIFY2(review.contains(QStringLiteral("Имя: было \"Деталька\", стало \"Деталь\"")),
             qPrintable(review));
    QVERIFY2(!review.contains(QStringLiteral("будет удалено")), qPrintable(review));
    const auto storedTypes = [&] {
        QStringList types;
        auto rows = SqlDatabase::select(running->database.db(),
                                        QStringLiteral("select OBJTYPENAME from ORVANTA1"));
        while (rows && rows->next()) {
            types.append(rows->value(0).toString());
        }
        types.sort();
        return types;
    };
    // Until Save-all, the database still holds the old type name.
    QCOMPARE(storedTypes(), (QStringList{"Деталька", "Сборка"}));  // nothing written yet

    running->action("SaveAll_MainMenuButton")->trigger();
    QCOMPARE(storedTypes(), (QStringList{"Деталь", "Сборка"}));
    QVERIFY(!reviewText(*running).contains(QStringLiteral("Деталька")));
}

void TestOrvantXConfigForm::reviewLeavesEveryPageWhereItWas_data() {
    TestDatabase::addEngineColumn();
}

// Looking at the pending changes commits what the panels show but moves nothing: each page's
// current node (a second one where the page has it) and the focus stay.
void TestOrvantXConfigForm::reviewLeavesEveryPageWhereItWas() {
    QFETCH(QString, engine);
    // A second kit entry and a second change entry, so that on every list the last node differs
    // from the first.
    const auto running = start(engine, [](const QSqlDatabase &db) {
        for (const char *statement :
             {"insert into ORVANT_PACK (ID, OBJTYPE, PACKAGE_CLASS) values (2, 'Сборка', 'К2')",
              "insert into ORVANT_CHANGINGS (ID, CHANGING_TYPENAME, CHANGING2TP_LINKNAME) values "
              "(2, 'Деталь', 'Состав')"}) {
            QVERIFY(SqlDatabase::exec(db, QString::fromUtf8(statement)));
        }
    });
    ORVANT_REQUIRE_DB(running->database);
    auto *tabs = child<QTabWidget>(running->form, "MainPageControl");
    QList<QPair<QAbstractItemView *, QModelIndex>> shown;
    // Only tree views with rows that lie inside the form's window; views in dialogs are skipped.
    for (QAbstractItemView *view : running->form.findChildren<QTreeView *>()) {
        QAbstractItemModel *model = view->model();
        if (!model || model->rowCount() == 0 || !view->window()->isAncestorOf(view) ||
            qobject_cast<QDialog *>(view->window())) {
            continue;
        }
        // The last node of the first branch, or the last top node: never the first one.
        QModelIndex index = model->index(model->rowCount() - 1, 0);
        const QModelIndex first = model->index(0, 0);
        if (model->rowCount(first) > 0) {
            index = model->index(model->rowCount(first) - 1, 0, first);
        }
        view->setCurrentIndex(index);
        shown.append({view, view->currentIndex()});
    }
    // Five tree or list views are found, one per page.
    QCOMPARE(shown.size(), 5);  // a tree or list on every page
    // Tab 2 is shown, so the test can check that the review does not switch tabs.
    tabs->setCurrentIndex(2);
    QWidget *focus = QApplication::focusWidget();
    const QString text = reviewText(*running);
    for (const auto &[view, index] : std::as_const(shown)) {
        QCOMPARE(view->currentIndex(), index);
    }
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(QApplication::focusWidget(), focus);
    // Reading the panels into the settings changes nothing, so no change is pending.
    QCOMPARE(text, QStringLiteral("Изменений нет."));
}

void TestOrvantXConfigForm::saveAllSavesEveryPageAndNotifies() {
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    // The edit signal enables Save-all without any real change, and the save then rewrites the
    // tables.
    Q_EMIT running->integration()->settingsChanged();
    running->action("SaveAll_MainMenuButton")->trigger();
    // The save renumbers process 7 as 1 and broadcasts value 1 once.
    QCOMPARE(processIds(running->database.db()), QStringList{"1"});
    QCOMPARE(running->host->broadcasts, QVariantList{qint32(1)});
    // Saving does not clear the command: leaving still asks. Yes saves again.
    QVERIFY(running->action("SaveAll_MainMenuButton")->isEnabled());
    // Sets the ID to 5, so a second save becomes visible when it renumbers the row back to 1.
    QVERIFY(
        SqlDatabase::exec(running->database.db(), QStringLiteral("update ORVANTA1 set ID = 5")));
    m_messages->answer(MessageButton::Yes);
    // The close question still comes after a save; Yes saves again and broadcasts again.
    running->form.implDestroy();
    QCOMPARE(processIds(running->database.db()), QStringList{"1"});
    QCOMPARE(running->host->broadcasts, (QVariantList{qint32(1), qint32(1)}));
}

void TestOrvantXConfigForm::findInAllPagesSelectsWhatItFinds_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("line");  // page, node, field, value
    // The four searches cover a name in capitals, a part of a name below a node, a field value,
    // and Е finding Ё; each row carries the result line it must produce.
    const struct {
        const char *name;
        const char *text;
        QStringList line;
    } cases[] = {
        {"node_name_in_capitals",
         "СБОРКА",
         {"Настройка интеграции", "Сборка", "Название", "Сборка"}},
        {"name_below_a_node",
         "сбор",
         {"Фильтры ОРВАНТ-Технолог", "Состав сборки / Сборка", "Название", "Сборка"}},
        {"field_value",
         "комплект",
         {"Комплектование", "Деталь", "Класс комплектования Гельвор", "Комплект"}},
        {"ye_finds_yo",
         "ЧЕРТЕЖ",
         {"Копирование документов", "Деталь / Чертёж", "Название", "Чертёж"}},
    };
    // Each case runs on both engines, with the row named engine_case.
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        for (const auto &c : cases) {
            QTest::addRow("%s_%s", engine, c.name)
                << QString::fromLatin1(engine) << QString::fromUtf8(c.text) << c.line;
        }
    }
}

// "Найти во всех страницах" lists the nodes and fields of every page that hold the text, by
// the captions the pages show; a double click on a line shows its page with its node
// selected. Every line found leads to its node.
void TestOrvantXConfigForm::findInAllPagesSelectsWhatItFinds() {
    QFETCH(QString, engine);
    QFETCH(QString, text);
    QFETCH(QStringList, line);
    const auto running = start(engine);
    ORVANT_REQUIRE_DB(running->database);
    QAction *find = running->action("Find_MainMenuButton");
    QVERIFY(find->isEnabled());
    // The command is also bound to Ctrl+Shift+F.
    QCOMPARE(find->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    const auto *tabs = child<QTabWidget>(running->form, "MainPageControl");
    // Joins the captions from the node up to, but not including, the root, with " / ", as the
    // search results show paths.
    const auto pathOf = [](const TreeNode *node) {
        QStringList names;
        for (; node && node->parentNode(); node = node->parentNode()) {
            names.prepend(node->caption());
        }
        return names.join(QStringLiteral(" / "));
    };

    QStringList lines;
    // The dialog is shown and must be exposed before keys and clicks reach it; otherwise it is
    // rejected.
    m_messages->answerDialog([&](QDialog &dialog) {
        auto &form = dynamic_cast<FindAllForm &>(dialog);
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog)) {
            return int(QDialog::Rejected);
        }
        form.textBox()->setText(text);
        // Return starts the search.
        QTest::keyClick(form.textBox(), Qt::Key_Return);
        QTreeWidget *results = form.results();
        QTreeWidgetItem *chosen = nullptr;
        for (int i = 0; i < results->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = results->topLevelItem(i);
            const QStringList shown{item->text(0), item->text(1), item->text(2), item->text(3)};
            lines.append(shown.join(QStringLiteral(" | ")));
            // Picks the result line that equals the row's expected page, node, field and value.
            if (shown == line) {
                chosen = item;
            }
        }
        if (chosen) {
            // A double click: a click, then the second press as a double click.
            results->scrollToItem(chosen);
            const QPoint at = results->visualItemRect(chosen).center();
            QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, at);
        }
        // Returns whatever result the double click left on the dialog.
        return dialog.result();
    });
    find->trigger();
    QVERIFY2(lines.contains(line.join(QStringLiteral(" | "))), qPrintable(lines.join(u'\n')));
    // The double click closed the window and selected the node on its page.
    auto *page = dynamic_cast<EditorPage *>(tabs->currentWidget());
    QVERIFY(page);
    QCOMPARE(tabs->tabText(tabs->currentIndex()), line[0]);
    QCOMPARE(pathOf(page->currentNode()), line[1]);
    QVERIFY(page->view()->currentIndex().isValid());

    // Every hit of the text, on every page, is the node it names.
    const QList<SettingsHit> hits = findInSettings(running->form.pageSet().toJson(), text);
    QCOMPARE(hits.size(), lines.size());
    for (const SettingsHit &hit : hits) {
        // Each hit must switch to its page and select the node it names.
        QVERIFY(running->form.showHit(hit));
        auto *shown = dynamic_cast<EditorPage *>(tabs->currentWidget());
        QCOMPARE(tabs->currentIndex(), hit.page);
        QCOMPARE(pathOf(shown->currentNode()), hit.path);
    }
    // Nothing changed.
    QCOMPARE(running->form.pages().state(), ConfigState::Unchanged);
}

void TestOrvantXConfigForm::serverCommandReconnects() {
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    // With a Data.ini, the edited server and the logon mode in effect are written there.
    running->host->dataDirectory = m_dir->path();
    QFile ini(m_dir->filePath(QStringLiteral("Data.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[OrvantX]\r\nDefaultDB=\r\n");
    ini.close();

    // Added after start-up, so it shows only after the server command reloads.
    addProcess(running->database.db(), 8, QStringLiteral("Деталь"));  // seen after the reload
    AppServerProcess other;
    QVERIFY(other.import(testPdmDescription()).isEmpty());
    QVERIFY2(other.start(), qPrintable(other.error()));
    QString loaded;
    m_messages->answerDialog([&](QDialog &dialog) {
        auto &editor = dynamic_cast<TfrmAddConnection &>(dialog);
        loaded = editor.FstConnectionString();
        editor.SetConnectionString(other.connectionString());
        return int(QDialog::Accepted);
    });
    running->action("SP_MainMenuButton")->trigger();

    // The editor starts from the current server.
    QCOMPARE(loaded, m_server.connectionString());
    TCommonProc *proc = running->form.commonProc();
    QCOMPARE(proc->RemoteConnection->ConnectionString(), other.connectionString());
    QVERIFY(proc->TablesLocked);
    QCOMPARE(lockOwners(running->database.db()), QStringList{"Администратор"});
    QCOMPARE(running->shownProcesses(), (QStringList{"Деталь", "Сборка"}));
    // A server change broadcasts 16, once, and nothing else; the value is compared as it stands.
    QCOMPARE(running->host->broadcasts, QVariantList{qint32(16)});
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // The new server and the logon mode are appended after the existing lines, with CRLF line
    // ends.
    QCOMPARE(QString::fromUtf8(ini.readAll()),
             QStringLiteral("[OrvantX]\r\nDefaultDB=\r\nSP=%1\r\nLoginPrompt=0\r\n")
                 .arg(other.connectionString()));
    running->form.implDestroy();
}

void TestOrvantXConfigForm::implOwnerDocksAndSetsTheCaption() {
    QStringList shown;
    // The first dock records every caption set on it; the second takes no callback.
    const auto first =
        makeComObject<HostDockContainer>([&](const QString &caption) { shown.append(caption); });
    const auto second = makeComObject<HostDockContainer>(nullptr);
    {
        TOrvantXConfigForm form;
        QVERIFY(!form.isDocked());
        form.implOwner(first.as<IDispatch>());
        QVERIFY(form.isDocked());
        QCOMPARE(first->caption(), kCaption);
        QCOMPARE(shown, QStringList{kCaption});
        // Docking adds one listener to the container.
        QCOMPARE(first->listenerCount(), 1);
        // A resize from the container is heard, and it must not raise or change the docking.
        first->fire(DockableContainerEvents::OnResize);  // heard and left alone

        // Moving to a second container removes the listener from the first.
        form.implOwner(second.as<IDispatch>());
        QCOMPARE(first->listenerCount(), 0);
        QCOMPARE(second->listenerCount(), 1);
        QCOMPARE(second->caption(), kCaption);

        // implDestroy undocks and removes the listener from the second container.
        form.implDestroy();
        QVERIFY(!form.isDocked());
        QCOMPARE(second->listenerCount(), 0);
        // Docked again after implDestroy, so the form's destructor is what must let go.
        form.implOwner(first.as<IDispatch>());
    }
    // The destructor released the first container's listener.
    QCOMPARE(first->listenerCount(), 0);  // the form let go when it went away
}

// An owner without IDockableContainer is refused with NoInterface, and the form stays undocked.
void TestOrvantXConfigForm::anOwnerThatIsNoContainerIsRefused() {
    const auto host = makeComObject<RecordingHost>();
    TOrvantXConfigForm form;
    try {
        form.implOwner(host.as<IDispatch>());
        QFAIL("an owner without IDockableContainer was taken");
    } catch (const ComError &error) {
        QCOMPARE(error.result(), HR::NoInterface);
    }
    QVERIFY(!form.isDocked());
}

void TestOrvantXConfigForm::toolbarAndPagesBeforeStartUp() {
    TOrvantXConfigForm form;
    QCOMPARE(form.windowTitle(), kCaption);
    struct Button {
        const char *name;
        QString text;
        bool enabled;
    };
    // Before start-up, only the server command is enabled; refresh and save are disabled but
    // visible.
    const Button buttons[] = {
        {"Open_MainMenuButton", QStringLiteral("Обновить данные из базы"), false},
        {"SaveAll_MainMenuButton", QStringLiteral("Сохранить все изменения"), false},
        {"SP_MainMenuButton", QStringLiteral("Сервер приложений ОРВАНТ"), true},
    };
    for (const Button &button : buttons) {
        const auto *action = form.findChild<QAction *>(QLatin1String(button.name));
        QVERIFY2(action, button.name);
        QCOMPARE(action->text(), button.text);
        QCOMPARE(action->isEnabled(), button.enabled);
        QVERIFY(action->isVisible());
    }
    const auto *combo = form.findChild<QComboBox *>(QStringLiteral("OrvantDBListCombo"));
    // The database combo is fixed at 154 pixels wide and cannot be edited.
    QCOMPARE(combo->width(), 154);
    QVERIFY(!combo->isEditable());
    const auto *pages = form.findChild<QTabWidget *>(QStringLiteral("MainPageControl"));
    QVERIFY(!pages->isEnabled());
    // Every page of the page list, in its order, each with its widgets in the sequence.
    QCOMPARE(pages->count(), int(pageList().size()));
    for (int i = 0; i < pages->count(); ++i) {
        const PageEntry &entry = pageList()[size_t(i)];
        QCOMPARE(pages->tabText(i), QString::fromUtf8(entry.caption));
        QVERIFY(form.pages().settings(entry.slot));
        QCOMPARE(dynamic_cast<QWidget *>(form.pages().view(entry.slot)), pages->widget(i));
    }
    QCOMPARE(pages->tabText(0), QStringLiteral("Настройка интеграции"));
}

namespace {

// One user's command on a page of the started form: what it starts from (`prepare`, whose edits
// stay), and the command itself.
struct PageCommand {
    // The page's object name, used to find the widget and show its tab.
    const char *page;  // the page widget's object name
    // The settings slot compared as JSON before and after the command.
    SettingsPages::Slot slot;
    // Runs before the snapshot, and its edits stay; a history entry made here decides whether
    // Save-all stays enabled after undo.
    std::function<void(QWidget &page, ScriptedMessageService &messages)> prepare;
    // The command itself. It must change the slot's JSON and add to the history.
    std::function<void(QWidget &page, ScriptedMessageService &messages)> run;
};

// The first tree view found under the page.
QTreeView &viewOf(QWidget &page) {
    return *page.findChildren<QTreeView *>().constFirst();
}

// Selects the node with this caption anywhere in the page's tree; the test fails when no node has
// it.
void select(QWidget &page, const char *caption) {
    QTreeView &view = viewOf(page);
    const QModelIndex index = findNode(*view.model(), QString::fromUtf8(caption));
    QVERIFY2(index.isValid(), caption);
    view.setCurrentIndex(index);
}

// Triggers the first enabled action with this object name under the page; when none is enabled,
// the test fails with the action's name.
void trigger(QWidget &page, const char *action) {
    const QList<QAction *> actions = page.findChildren<QAction *>(QLatin1String(action));
    for (QAction *found : actions) {
        if (found->isEnabled()) {
            found->trigger();
            return;
        }
    }
    QFAIL(action);
}

// Types into the first field of the shown editors that takes text, as the user does.
void typeIntoField(QWidget &page, const char *text) {
    // The field must be visible, enabled and editable, must have room for the text within
    // maxLength, and must not be one of Qt's internal editors named qt_.
    for (QLineEdit *edit : page.findChildren<QLineEdit *>()) {
        if (edit->isVisibleTo(&page) && edit->isEnabled() && !edit->isReadOnly() &&
            edit->text().size() + qsizetype(qstrlen(text)) <= edit->maxLength() &&
            !edit->objectName().startsWith(QLatin1String("qt_"))) {
            edit->setFocus();
            // Typed key by key, so the page sees the same edits a user would make.
            QTest::keyClicks(edit, QString::fromUtf8(text));
            return;
        }
    }
    QFAIL("no field to type into");
}

// Picks the next entry of the first list of the shown editors, from the keyboard.
void pickNextInList(QWidget &page) {
    for (QComboBox *list : page.findChildren<QComboBox *>()) {
        if (list->isVisibleTo(&page) && list->isEnabled() && list->count() > 1) {
            list->setFocus();
            // Down moves to the next entry, or Up when the current one is last, so the selection
            // always changes.
            QTest::keyClick(list,
                            list->currentIndex() + 1 < list->count() ? Qt::Key_Down : Qt::Key_Up);
            return;
        }
    }
    QFAIL("no list to pick from");
}

using Messages = ScriptedMessageService;
// A prepare step that does nothing.
const auto nothing = [](QWidget &, Messages &) {};
const auto selecting = [](const char *caption) {
    return [caption](QWidget &page, Messages &) { select(page, caption); };
};
const auto triggering = [](const char *action) {
    return [action](QWidget &page, Messages &) { trigger(page, action); };
};
// Deletes the node shown, answering Yes to the question.
const auto deleting = [](const char *action) {
    return [action](QWidget &page, Messages &messages) {
        // Yes is queued before the trigger, because the deletion asks first.
        messages.answer(MessageButton::Yes);
        trigger(page, action);
    };
};
const auto copyingAndPasting = [](const char *copy, const char *paste) {
    return [copy, paste](QWidget &page, Messages &) {
        trigger(page, copy);
        trigger(page, paste);
    };
};
const auto typing = [](const char *text) {
    return [text](QWidget &page, Messages &) { typeIntoField(page, text); };
};

// The Add-attribute dialog, answered with the attribute Масса mapped onto MASS.
void answerAttribute(Messages &messages) {
    // Sets both editable combos and clicks OK, returning the result that the click leaves on the
    // dialog.
    messages.answerDialog([](QDialog &dialog) {
        child<QComboBox>(dialog, "AttribsComboBox")->setEditText(QStringLiteral("Масса"));
        child<QComboBox>(dialog, "GelvorComboBox")->setEditText(QStringLiteral("MASS"));
        child<QPushButton>(dialog, "OKButton")->click();
        return dialog.result();
    });
}

// Adds the mapping of Масса to the entry shown, through the Add-attribute dialog.
const auto addingAttribute = [](QWidget &page, Messages &messages) {
    answerAttribute(messages);
    // The kit page and the change page each have their own add-attribute button; the page's object
    // name picks which one.
    trigger(page, page.objectName() == QLatin1String("ComplectTabSheet")
                      ? "Add_ComplectAttributeButton"
                      : "Add_ChangingsAttributeButton");
};

// Adds the object type Сборка to the document copy rules, through its dialog.
const auto addingObjectType = [](QWidget &page, Messages &messages) {
    messages.answerDialog([](QDialog &dialog) {
        // Picks Сборка from the dialog's type list and confirms.
        auto *types = child<QComboBox>(dialog, "TypesComboBox");
        types->setCurrentIndex(types->findText(QStringLiteral("Сборка")));
        child<QPushButton>(dialog, "OkButton")->click();
        return dialog.result();
    });
    trigger(page, "AddObject_DocCopyButton");
};

// Runs `action`, whose Add-type dialog gets `type` ticked from the keyboard and OK.
const auto tickingType = [](const char *type, const char *action) {
    return [type, action](QWidget &page, Messages &messages) {
        messages.answerDialog([type](QDialog &dialog) {
            auto *types = child<QTreeView>(dialog, "TypesTreeView");
            types->setCurrentIndex(findNode(*types->model(), QString::fromUtf8(type)));
            // Space ticks the current type in the dialog's tree.
            QTest::keyClick(types, Qt::Key_Space);
            child<QPushButton>(dialog, "OkButton")->click();
            return dialog.result();
        });
        trigger(page, action);
    };
};

}  // namespace

// Registers PageCommand with Qt's metatype system, so it can be a data column.
Q_DECLARE_METATYPE(PageCommand)

void TestOrvantXConfigForm::everyCommandIsUndoneAndRedone_data() {
    // Each row holds a single PageCommand.
    QTest::addColumn<PageCommand>("command");
    using namespace PageSlots;
    // Each row is named after its command and holds the command's page, slot, prepare and run.
    const auto add = [](const char *name, PageCommand command) { QTest::newRow(name) << command; };
    // Integration: the process Сборка with its groups.
    add("integration add process",
        {"IntegrationPage", Integration, nothing, triggering("AddTP_ConfigButton")});
    add("integration add object", {"IntegrationPage", Integration, selecting("Сборка"),
                                   triggering("AddObject_ConfigButton")});
    add("integration delete",
        {"IntegrationPage", Integration, selecting("Сборка"), deleting("Delete_ConfigButton")});
    add("integration paste", {"IntegrationPage", Integration, selecting("Сборка"),
                              copyingAndPasting("Copy_ConfigButton", "Paste_ConfigButton")});
    add("integration panel field",
        {"IntegrationPage", Integration, selecting("Сборка"), typing("abc")});
    add("integration add attribute",
        {"IntegrationPage", Integration, selecting("Сборка"), [](QWidget &page, Messages &messages) {
             answerAttribute(messages);
             child<QMenu>(page, "AttribsPopupMenu")->actions().constFirst()->trigger();
         }});
    // prepare adds an attribute, so the grid has a row whose cell the command then edits.
    add("integration grid cell",
        {"IntegrationPage", Integration,
         [](QWidget &page, Messages &messages) {
             select(page, "Сборка");
             answerAttribute(messages);
             child<QMenu>(page, "AttribsPopupMenu")->actions().constFirst()->trigger();
         },
         [](QWidget &page, Messages &) {
             child<QTableWidget>(page, "AttribsTreeList")->item(0, 1)->setText(QStringLiteral("DENSITY"));
         }});
    // Filters: Состав сборки, of the type Сборка with its parts below.
    add("filters add filter",
        {"FilterPage", Filters, nothing, [](QWidget &page, Messages &messages) {
             // The name asked for the new filter.
             messages.answerInput(QStringLiteral("Новый фильтр"));
             trigger(page, "AddFilter_FilterButton");
         }});
    add("filters rename in place",
        {"FilterPage", Filters, nothing, [](QWidget &page, Messages &) {
             // Renames in place by setting the node's data through the model, as an in-place edit
             // does.
             QAbstractItemModel &model = *viewOf(page).model();
             QVERIFY(model.setData(findNode(model, QStringLiteral("Состав сборки")),
                                   QStringLiteral("Состав изделия")));
         }});
    add("filters all groups",
        {"FilterPage", Filters, selecting("Состав сборки"),
         [](QWidget &page, Messages &) { child<QCheckBox>(page, "FilterAllCheckBox")->click(); }});
    // prepare switches off all-groups, so the group list can be ticked; run then toggles the first
    // group.
    add("filters group tick",
        {"FilterPage", Filters,
         [](QWidget &page, Messages &) {
             select(page, "Состав сборки");
             child<QCheckBox>(page, "FilterAllCheckBox")->click();
         },
         [](QWidget &page, Messages &) {
             QListWidgetItem *group = child<QListWidget>(page, "FiltersCheckListBox")->item(0);
             group->setCheckState(group->checkState() == Qt::Checked ? Qt::Unchecked
                                                                     : Qt::Checked);
         }});
    add("filters add type from the dialog",
        {"FilterPage", Filters, selecting("Состав сборки"),
         tickingType("Деталь", "AddType_FilterButton")});
    add("filters delete",
        {"FilterPage", Filters, selecting("Состав сборки"), deleting("Del_FilterButton")});
    add("filters paste", {"FilterPage", Filters, selecting("Состав сборки"),
                          copyingAndPasting("Copy_FilterButton", "Paste_FilterButton")});
    // prepare adds a second filter, so moving up has something to pass.
    add("filters move up", {"FilterPage", Filters,
                            [](QWidget &page, Messages &messages) {
                                messages.answerInput(QStringLiteral("Ещё фильтр"));
                                trigger(page, "AddFilter_FilterButton");
                            },
                            triggering("MoveUp_FilterButton")});
    // Document copy: the drawings of a part.
    add("document copy add object type", {"DocCopyPage", DocCopy, nothing, addingObjectType});
    // The only document type of the PDM database goes to a new object type.
    add("document copy add document",
        {"DocCopyPage", DocCopy,
         [](QWidget &page, Messages &messages) {
             // prepare adds the object type Сборка and selects it; run ticks the first document of
             // the dialog's list.
             addingObjectType(page, messages);
             select(page, "Сборка");
         },
         [](QWidget &page, Messages &messages) {
             messages.answerDialog([](QDialog &dialog) -> int {
                 auto *documents = child<QTreeWidget>(dialog, "DocsListView");
                 documents->setCurrentItem(documents->topLevelItem(0));
                 QTest::keyClick(documents, Qt::Key_Space);
                 child<QPushButton>(dialog, "OkButton")->click();
                 return dialog.result();
             });
             trigger(page, "AddDocument_DocCopyButton");
         }});
    add("document copy field", {"DocCopyPage", DocCopy, selecting("Чертёж"), typing("dwg")});
    add("document copy delete",
        {"DocCopyPage", DocCopy, selecting("Чертёж"), deleting("Delete_DocCopyButton")});
    add("document copy paste", {"DocCopyPage", DocCopy, selecting("Чертёж"),
                                copyingAndPasting("Copy_DocCopyButton", "Paste_DocCopyButton")});
    // The kit and change lists: one entry each.
    add("kit list add type", {"ComplectTabSheet", Kit, nothing,
                              tickingType("Сборка", "AddObject_ComplectObjectsButton")});
    add("kit list add attribute", {"ComplectTabSheet", Kit, selecting("Деталь"), addingAttribute});
    add("kit list grid cell", {"ComplectTabSheet", Kit,
                               [](QWidget &page, Messages &messages) {
                                   select(page, "Деталь");
                                   addingAttribute(page, messages);
                               },
                               [](QWidget &page, Messages &) {
                                   child<QTableWidget>(page, "ComplectTreeList")
                                       ->item(0, 1)
                                       ->setText(QStringLiteral("DENSITY"));
                               }});
    add("kit list delete", {"ComplectTabSheet", Kit, selecting("Деталь"),
                            deleting("DelObject_ComplectObjectsButton")});
    // Picks another entry in the first list of the change entry's editor.
    add("change list field", {"ChangingTabSheet", Changes, selecting("Сборка"),
                              [](QWidget &page, Messages &) { pickNextInList(page); }});
    add("change list add type", {"ChangingTabSheet", Changes, nothing,
                                 tickingType("Деталь", "AddObject_ChangingButton")});
    add("change list delete",
        {"ChangingTabSheet", Changes, selecting("Сборка"), deleting("DelObject_ChangingButton")});
}

// Every command is undone and redone twice from another tab. Undo restores the JSON from before
// the command and shows its page again, and redo restores the JSON from after it. Once the pages
// are read-only, nothing is undone.
void TestOrvantXConfigForm::everyCommandIsUndoneAndRedone() {
    QFETCH(PageCommand, command);
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    auto *tabs = child<QTabWidget>(running->form, "MainPageControl");
    auto *page = child<QWidget>(running->form, command.page);
    tabs->setCurrentWidget(page);
    QAction *undo = running->action("Undo_MainMenuButton");
    QAction *redo = running->action("Redo_MainMenuButton");
    QAction *saveAll = running->action("SaveAll_MainMenuButton");
    const PageSettings &settings = *running->form.pageSet().settings(command.slot);
    // A fresh start has nothing to undo.
    QVERIFY(!undo->isEnabled());

    command.prepare(*page, *m_messages);
    // Whether prepare itself made history. If it did, the configuration is still changed after the
    // command is undone, so Save-all stays enabled.
    const bool prepared = running->form.history().count() > 0;
    const QJsonValue before = settings.toJson();
    command.run(*page, *m_messages);
    const QJsonValue after = settings.toJson();
    // A command that left the JSON unchanged would make the undo checks meaningless.
    QVERIFY(before != after);
    QVERIFY(saveAll->isEnabled());
    QVERIFY(undo->isEnabled());
    QVERIFY2(undo->text().startsWith(QStringLiteral("Отменить: ")), qPrintable(undo->text()));

    for (int round = 0; round < 2; ++round) {
        // Another tab is shown before each undo, so undo must bring the command's page back.
        tabs->setCurrentIndex(tabs->indexOf(page) == 0 ? 1 : 0);
        undo->trigger();
        QCOMPARE(settings.toJson(), before);
        QCOMPARE(tabs->currentWidget(), page);  // the undone change is shown
        // Back where it was loaded, the configuration is unchanged: nothing to save or ask.
        QCOMPARE(saveAll->isEnabled(), prepared);
        QVERIFY(redo->isEnabled());
        redo->trigger();
        QCOMPARE(settings.toJson(), after);
        QVERIFY(saveAll->isEnabled());
    }
    // Read-only, nothing is undone.
    running->form.pages().makeReadOnly();
    QVERIFY(!undo->isEnabled());
    running->form.undoEdit();
    QCOMPARE(settings.toJson(), after);
}

void TestOrvantXConfigForm::undoingPastASaveModifiesAgain() {
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    auto *page = child<QWidget>(running->form, "FilterPage");
    QAction *undo = running->action("Undo_MainMenuButton");
    QAction *redo = running->action("Redo_MainMenuButton");
    QAction *saveAll = running->action("SaveAll_MainMenuButton");
    // Three history entries: adding a filter, deleting it, and renaming the fixture's filter. The
    // undo text names the last of them each time.
    m_messages->answerInput(QStringLiteral("Новый фильтр"));
    trigger(*page, "AddFilter_FilterButton");
    QCOMPARE(undo->text(), QStringLiteral("Отменить: добавление фильтра «Новый фильтр»"));
    m_messages->answer(MessageButton::Yes);
    trigger(*page, "Del_FilterButton");
    QCOMPARE(undo->text(), QStringLiteral("Отменить: удаление фильтра «Новый фильтр»"));
    select(*page, "Состав сборки");
    QAbstractItemModel &model = *viewOf(*page).model();
    QVERIFY(model.setData(viewOf(*page).currentIndex(), QStringLiteral("Состав изделия")));
    QCOMPARE(undo->text(), QStringLiteral("Отменить: изменение фильтра «Состав изделия»"));
    // The save happens after the rename, so the saved state includes it.
    saveAll->trigger();
    QCOMPARE(reviewText(*running), QStringLiteral("Изменений нет."));

    // Undone past the save, the pages differ from the tables again; redone, they do not.
    undo->trigger();
    QVERIFY(saveAll->isEnabled());
    QVERIFY(reviewText(*running).contains(QStringLiteral("Состав изделия")));
    redo->trigger();
    QVERIFY(!saveAll->isEnabled());
    QCOMPARE(reviewText(*running), QStringLiteral("Изменений нет."));
    // From the keyboard, where the user is: Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo.
    running->form.show();
    QVERIFY(QTest::qWaitForWindowActive(&running->form));
    QTreeView &view = viewOf(*page);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(saveAll->isEnabled());
    QTest::keyClick(&view, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(!saveAll->isEnabled());
    // Ctrl+Z followed by Ctrl+Shift+Z ends back at the saved state.
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!saveAll->isEnabled());
    // A reload starts a history of its own.
    running->action("Open_MainMenuButton")->trigger();
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
}

// A full QApplication, since these tests create widgets, windows and dialogs.
QTEST_MAIN(TestOrvantXConfigForm)
#include "tst_orvantxconfigform.moc"
