/*
 * Starts, for each test row, a real application server, a SQLite database seeded with one filter,
 * the host application and the configurator form, then takes the server away by stopping it,
 * suspending it, or stopping and starting it again. Each test triggers a command that asks the
 * server and checks, through the scripted message service, which boxes and dialogs appeared and
 * that the form, its edits and its state survive. init must run before start(), because start()
 * uses the temporary directory that init creates. The counters of fully passed tests add up over
 * the whole run and are reported once by cleanupTestCase.
 */
#include "control/connect/remoteconnection.h"
#include "control/servers/regsplist.h"
#include "control/shell/orvantxconfigform.h"
#include "host/hostapplication.h"
#include "platform/accounts.h"
#include "support/appserverprocess.h"
#include "support/childwidget.h"
#include "support/referencescope.h"
#include "support/reliabilitysummary.h"
#include "support/scriptedscope.h"
#include "support/testdatabase.h"
#include "support/treemodel.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

// The application server lost under a running configurator: stopped, stalled, or stopped and
// started again on its port. The real form against the host's application object, the real
// server and a CAPP database: every page command that asks the server ends in one box at most
// (none once the server is back), the process lives on and the user's edits stay; a refresh
// after a restart reconnects by itself.
class TestServerLoss : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void cleanupTestCase();
    void pageCommandsAfterALoss_data();
    void pageCommandsAfterALoss();
    void linkChosenInTheOpenDialogAfterALoss_data();
    void linkChosenInTheOpenDialogAfterALoss();
    void refreshAfterARestartReconnects_data();
    void refreshAfterARestartReconnects();

private:
    struct Running;
    // The form started on a server of its own; the test fails when the start does.
    std::unique_ptr<Running> start();

    // A fresh directory for each row; it is both the host's data directory and the parent of the
    // registry directory named in the environment.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedScope> m_script;
    int m_commandsAfterLoss = 0;  // commands that passed every check
    // Incremented only as a test's last step, so a failed check, which returns early, leaves it
    // unchanged.
    int m_refreshesAfterRestart = 0;
};

namespace {

// Stopped waits until the connection reports the loss; Stalled suspends the process and shortens
// the reply timeout; Restarted stops, waits for the loss as Stopped does, and starts the server
// again.
enum class Loss { Stopped, Stalled, Restarted };

const QString kNewFilter = QStringLiteral("Новый фильтр");
// The reply timeout given to the connection for a stalled server, so a command waits 300 ms before
// its error box instead of the default wait.
constexpr int kStallReplyMs = 300;

// A filter of assemblies and the parts they consist of.
const char *const kFilterRows[] = {
    "insert into ORVANTF1 (ID, NAMEFILTER) values (1, 'Состав сборки')",
    "insert into ORVANTF5 (FID, GROUP_NAME) values (1, '*')",
    "insert into ORVANTF2 (ID, FID, OBJNAME) values (1, 1, 'Сборка')",
    "insert into ORVANTF3 (ID, FID, LINKNAME) values (1, 1, 'Состав')",
    "insert into ORVANTF4 (ID, FID, OBJNAME) values (1, 1, 'Деталь')",
};

}  // namespace

// Members are built in declaration order (server, database, reference, window, host, form) and
// destroyed in reverse, so the form goes first while the host, window and server still exist; host
// needs reference.context, which is built before it.
struct TestServerLoss::Running {
    explicit Running(const QString &dataDirectory)
        : database(QString::fromLatin1(TestDatabase::kSqlite)),
          reference(oneAdministrator(), database.db()),
          host(makeComObject<HostApplication>(dataDirectory, reference.context)) {
        // The host's main window is `window`, which is why the retry box of a stopped server is
        // checked to be owned by it.
        host->setMainWindow(&window);
    }
    AppServerProcess server;
    TestDatabase database;
    ReferenceScope reference;
    QWidget window;
    ComPtr<HostApplication> host;
    TOrvantXConfigForm form;

    // Dereferences without a check; every test first verifies that commonProc() is non-null.
    TCommonProc &proc() { return *form.commonProc(); }
    // Every box about the lost server is checked to contain this address.
    QString serverName() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
    QTreeView *filterTree() { return child<QTreeView>(form, "FilterTreeView"); }
    bool showsFilter(const QString &name) {
        return findNode(*filterTree()->model(), name).isValid();
    }
    // Selects the filter tree's node showing `text`.
    void selectInFilterTree(const QString &text) {
        const QModelIndex node = findNode(*filterTree()->model(), text);
        QVERIFY2(node.isValid(), qPrintable(text));
        filterTree()->setCurrentIndex(node);
    }
    // Brings about the loss; a stalled server answers nothing within kStallReplyMs.
    void lose(Loss loss) {
        // A stalled server is left suspended; the caller must resume it after the command returns,
        // as the tests do.
        if (loss == Loss::Stalled) {
            proc().RemoteConnection->setTimeouts(AppServerSocket::kDefaultConnectTimeoutMs,
                                                 kStallReplyMs);
            QVERIFY(server.suspend());
            return;
        }
        QVERIFY(server.stop());
        // Polls until the connection sees the stop, so a restart cannot happen before the loss is
        // noticed.
        QTRY_VERIFY(!proc().RemoteConnection->Connected());
        if (loss == Loss::Restarted) {
            QVERIFY2(server.start(), qPrintable(server.error()));
        }
    }
};

// Returns the object even when a step fails: a database error is caught by ORVANT_REQUIRE_DB, and
// any later failure leaves form.commonProc() null, which callers check together with
// server.error().
std::unique_ptr<TestServerLoss::Running> TestServerLoss::start() {
    auto running = std::make_unique<Running>(m_dir->path());
    if (!running->database.error().isEmpty()) {
        return running;
    }
    // The filter rows go in before the form is created, so its first load shows them.
    for (const char *row : kFilterRows) {
        SqlDatabase::exec(running->database.db(), QString::fromUtf8(row));
    }
    // Short-circuits: the server is started only if the import succeeded, and its connection
    // string is stored under "SP" only after a successful start.
    if (!running->server.import(testPdmDescription()).isEmpty() || !running->server.start() ||
        !RegSPList::RSetString(QStringLiteral("SP"), running->server.connectionString())) {
        return running;
    }
    qint32 result = -1;
    // The result code is not read; success is judged by the form's commonProc().
    running->form.implCreate(running->host.as<IDispatch>(), result);
    return running;
}

void TestServerLoss::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // Set before the scripted scope and before start(), so each row reads and writes its own
    // registry.
    qputenv("ORVANT_REGISTRY_DIR", m_dir->filePath(QStringLiteral("registry")).toUtf8());
    m_script = std::make_unique<ScriptedScope>();
}

void TestServerLoss::cleanup() {
    qunsetenv("ORVANT_REGISTRY_DIR");
    finishScript(m_script);
}

void TestServerLoss::cleanupTestCase() {
    // Nothing is reported when no command passed all its checks.
    if (m_commandsAfterLoss > 0) {
        reportReliability(
            QStringLiteral("server lost during dialogs"),
            QStringLiteral("%1 page and dialog commands run after the application server was "
                           "stopped, stalled or restarted on its port: none ended the process, "
                           "each told in one box (the retry box of the lost connection or the "
                           "error box of the stalled server, none after a restart), the edits "
                           "kept; %2 refreshes after a restart reconnected without the server "
                           "command")
                .arg(m_commandsAfterLoss)
                .arg(m_refreshesAfterRestart));
    }
}

// Eight commands for each of three losses make 24 rows, each named action@loss, for example
// AddType_FilterButton@stalled.
void TestServerLoss::pageCommandsAfterALoss_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("selected");  // the filter tree's node the command acts on
    QTest::addColumn<Loss>("loss");
    // Every toolbar button and menu item that opens the Add-type dialog, which asks the server.
    struct Command {
        const char *page;
        const char *action;
        const char *selected;
    };
    // A null selected name becomes an empty string, so no filter tree node is selected for the kit
    // and change list commands.
    const Command commands[] = {
        {"FilterPage", "AddType_FilterButton", "Новый фильтр"},
        {"FilterPage", "AddType_FilterButtonMenu", "Новый фильтр"},
        {"FilterPage", "AddSubType_FilterButton", "Сборка"},
        {"FilterPage", "AddSubType_FilterButtonMenu", "Сборка"},
        {"ComplectTabSheet", "AddObject_ComplectObjectsButton", nullptr},
        {"ComplectTabSheet", "ComplectAddMenuItem", nullptr},
        {"ChangingTabSheet", "AddObject_ChangingButton", nullptr},
        {"ChangingTabSheet", "ChangingsAddMenuItem", nullptr},
    };
    const std::pair<const char *, Loss> losses[] = {
        {"stopped", Loss::Stopped}, {"stalled", Loss::Stalled}, {"restarted", Loss::Restarted}};
    for (const auto &[lossName, loss] : losses) {
        for (const Command &command : commands) {
            QTest::addRow("%s@%s", command.action, lossName)
                << QString::fromLatin1(command.page) << QString::fromLatin1(command.action)
                << QString::fromUtf8(command.selected) << loss;
        }
    }
}

void TestServerLoss::pageCommandsAfterALoss() {
    QFETCH(QString, page);
    QFETCH(QString, command);
    QFETCH(QString, selected);
    QFETCH(Loss, loss);
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    QVERIFY2(running->form.commonProc(), qPrintable(running->server.error()));
    ScriptedMessageService &messages = m_script->service;

    // The user's edit: a new filter.
    messages.answerInput(kNewFilter);
    child<QAction>(running->form, "AddFilter_FilterButton")->trigger();
    QVERIFY(running->showsFilter(kNewFilter));
    QCOMPARE(running->form.pages().state(), ConfigState::Modified);
    if (!selected.isEmpty()) {
        running->selectInFilterTree(selected);
    }
    // Clears the records of the prompt so that only what follows the loss is counted.
    messages.clear();

    running->lose(loss);
    int offered = -1;  // the types the dialog offered
    // One scripted answer per loss: Cancel for the retry box, Ok for the error box, and for a
    // restart a dialog handler that counts the offered types and rejects.
    if (loss == Loss::Stopped) {
        messages.answer(MessageButton::Cancel);  // the retry box
    } else if (loss == Loss::Stalled) {
        messages.answer(MessageButton::Ok);
    } else {
        messages.answerDialog([&](QDialog &dialog) {
            offered = child<QTreeView>(dialog, "TypesTreeView")->model()->rowCount();
            return int(QDialog::Rejected);
        });
    }
    auto *action =
        child<QAction>(*child<QWidget>(running->form, qPrintable(page)), qPrintable(command));
    // Checked first so that a disabled action, whose trigger would do nothing, cannot pass as a
    // command that showed no box.
    QVERIFY(action->isEnabled());
    action->trigger();
    // Resumed only after trigger() returns, so the command has met the stalled server.
    if (loss == Loss::Stalled) {
        QVERIFY(running->server.resume());
    }

    const QList<MessageRequest> boxes = messages.messages();
    QCOMPARE(boxes.size(), loss == Loss::Restarted ? 0 : 1);
    if (loss == Loss::Restarted) {
        QVERIFY(offered > 0);  // the dialog opened and got the server's answer
    } else {
        // A single record means the box was the only thing shown and no dialog opened.
        QCOMPARE(messages.records().size(), 1);  // the dialog did not open
        const MessageRequest &box = boxes.first();
        QVERIFY2(box.text.contains(running->serverName()), qPrintable(box.text));
        if (loss == Loss::Stopped) {
            QCOMPARE(box.icon, MessageIcon::Question);
            QCOMPARE(box.caption, QStringLiteral("ОРВАНТ-Технолог"));
            QCOMPARE(box.buttons, MessageButton::Retry | MessageButton::Cancel);
            // The retry box belongs to the host's main window, while the stalled server's error
            // box belongs to the form's own window.
            QCOMPARE(box.owner, &running->window);
            QVERIFY2(box.text.contains(QStringLiteral("«Сервер приложений ОРВАНТ»")),
                     qPrintable(box.text));
        } else {
            QCOMPARE(box.icon, MessageIcon::Error);
            QCOMPARE(box.caption, QStringLiteral("Ошибка"));
            QCOMPARE(box.owner, running->form.window());
            QVERIFY2(box.text.contains(QStringLiteral("не ответил")), qPrintable(box.text));
        }
    }
    // The configurator goes on with the edit.
    QVERIFY(running->form.commonProc());
    QVERIFY(running->showsFilter(kNewFilter));
    QCOMPARE(running->form.pages().state(), ConfigState::Modified);
    QVERIFY(child<QTabWidget>(running->form, "MainPageControl")->isEnabled());
    ++m_commandsAfterLoss;
}

void TestServerLoss::linkChosenInTheOpenDialogAfterALoss_data() {
    QTest::addColumn<Loss>("loss");
    QTest::newRow("stopped") << Loss::Stopped;
    QTest::newRow("stalled") << Loss::Stalled;
}

// The server goes while the dialog of a subordinate type is open; choosing another link asks
// it again: one box, the tree empty, nothing to confirm, the dialog and the form go on.
void TestServerLoss::linkChosenInTheOpenDialogAfterALoss() {
    QFETCH(Loss, loss);
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    QVERIFY2(running->form.commonProc(), qPrintable(running->server.error()));
    running->selectInFilterTree(QStringLiteral("Сборка"));
    ScriptedMessageService &messages = m_script->service;
    // The box comes from within the open dialog and uses this single scripted answer.
    messages.answer(loss == Loss::Stopped ? MessageButton::Cancel : MessageButton::Ok);
    int links = 0;
    int offeredBefore = -1;
    int offeredAfter = -1;
    bool confirmable = true;
    messages.answerDialog([&](QDialog &dialog) {
        auto *combo = child<QComboBox>(dialog, "LinksComboBox");
        const QAbstractItemModel *tree = child<QTreeView>(dialog, "TypesTreeView")->model();
        links = combo->count();
        offeredBefore = tree->rowCount();
        running->lose(loss);
        combo->setCurrentIndex(1);
        offeredAfter = tree->rowCount();
        confirmable = child<QPushButton>(dialog, "OkButton")->isEnabled();
        return int(QDialog::Rejected);
    });
    child<QAction>(running->form, "AddSubType_FilterButton")->trigger();
    if (loss == Loss::Stalled) {
        QVERIFY(running->server.resume());
    }
    QVERIFY(links >= 2);
    QVERIFY(offeredBefore > 0);
    QCOMPARE(offeredAfter, 0);
    QVERIFY(!confirmable);
    const QList<MessageRequest> boxes = messages.messages();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().icon,
             loss == Loss::Stopped ? MessageIcon::Question : MessageIcon::Error);
    QVERIFY2(boxes.first().text.contains(running->serverName()), qPrintable(boxes.first().text));
    QVERIFY(running->form.commonProc());
    // Only a selection was made, so the state stays Unchanged.
    QCOMPARE(running->form.pages().state(), ConfigState::Unchanged);
    ++m_commandsAfterLoss;
}

void TestServerLoss::refreshAfterARestartReconnects_data() {
    // For unnoticed, the restart follows the stop without waiting, so the connection may still
    // count itself connected when the refresh runs.
    QTest::addColumn<bool>("noticed");  // whether the connection saw the server go
    QTest::newRow("noticed") << true;
    QTest::newRow("unnoticed") << false;
}

// The server stopped and started again on its port: the refresh reconnects by itself and loads
// the settings again, and the dialogs ask the new server.
void TestServerLoss::refreshAfterARestartReconnects() {
    QFETCH(bool, noticed);
    const auto running = start();
    ORVANT_REQUIRE_DB(running->database);
    QVERIFY2(running->form.commonProc(), qPrintable(running->server.error()));
    QVERIFY(running->server.stop());
    if (noticed) {
        QTRY_VERIFY(!running->proc().RemoteConnection->Connected());
    }
    QVERIFY2(running->server.start(), qPrintable(running->server.error()));

    auto *refresh = child<QAction>(running->form, "Open_MainMenuButton");
    refresh->trigger();
    // The refresh must show no box or dialog, reconnecting without the server command.
    QVERIFY(m_script->service.records().isEmpty());
    QCOMPARE(running->form.pages().state(), ConfigState::Unchanged);
    QVERIFY(refresh->isEnabled());
    QVERIFY(running->proc().RemoteConnection->Connected());
    // The seeded filter shows again, so the settings were loaded through the restarted server.
    QVERIFY(running->showsFilter(QStringLiteral("Состав сборки")));

    int offered = -1;
    m_script->service.answerDialog([&](QDialog &dialog) {
        offered = child<QTreeView>(dialog, "TypesTreeView")->model()->rowCount();
        return int(QDialog::Rejected);
    });
    // The kit page's Add-object dialog must get a non-empty list of types from the new server.
    child<QAction>(running->form, "AddObject_ComplectObjectsButton")->trigger();
    QVERIFY(offered > 0);
    ++m_refreshesAfterRestart;
}

// The widget variant of the test main, since the form and its dialogs are widgets.
QTEST_MAIN(TestServerLoss)
#include "tst_serverloss.moc"
