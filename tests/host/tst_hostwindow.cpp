/*
 * Drives the host window, session and program in process with the real module. init gives each
 * test a fresh temporary directory, points ORVANT_REGISTRY_DIR at a registry store inside it and
 * writes the demo data naming the application server. cleanup requires that every module has been
 * released and then drops the variable. A test registers the module through its own entry point or
 * by writing a class key, opens a HostSession for a user of the demo reference data, and builds a
 * HostWindow on the session's application object. Boxes go to a ScriptedMessageService installed
 * by MessageServiceScope, which records them and answers from its script.
 */
#include "control/shell/hostmodule.h"
#include "host/demodata.h"
#include "host/hostreferencesystem.h"
#include "host/hostprogram.h"
#include "host/hostsession.h"
#include "host/hostwindow.h"
#include "platform/accounts.h"
#include "platform/comclassregistry.h"
#include "platform/commodule.h"
#include "platform/inifile.h"
#include "platform/messageservice.h"
#include "platform/privatefile.h"
#include "platform/sqldatabase.h"
#include "support/appserverprocess.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

// The host window with the real module: registered into a registry store of the test, found
// by class id, loaded, created through its class factory, docked, started, ended, released and
// unloaded.
class TestHostWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void createsTheControlThroughTheModuleAndLetsItGo();
    void refusalComesThroughTheHostsMessageService();
    void openingFailsWithAReason_data();
    void openingFailsWithAReason();
    void hostShowsDiagnosticsAndBroadcasts();
    void mainWindowIsForgottenWithTheWindow();
    void demoSettingsSurviveVisitingEveryNode();
    void sessionRegistersTheAccountsOfItsUsers();
    void controlObjectAnswersItsInterfaces();
    void applicationSpeaksAsTheHost();
    void startFailuresAreShownInABox_data();
    void startFailuresAreShownInABox();
    void windowComesFirstAndOwnsTheBoxes();

private:
    // Returns null when the session cannot be opened, after logging the reason.
    std::unique_ptr<HostSession> openSession(const QString &user);
    void registerModule(const QString &fileName, const QUuid &classId);

    // Replaced in every init, so each test has its own registry store and data directory, removed
    // with the old QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_dir;
    AppServerProcess m_server;  // with the demo PDM database, named in the demo Data.ini
};

namespace {

const QString kModuleFile = QStringLiteral(ORVANT_MODULE_FILE);
// The tab caption the control sets through implOwner once it is docked.
const QString kCaption = QStringLiteral("Конфигуратор ОРВАНТ-Технолог");

// Built from the environment, which init points at this test's registry directory, so hand-written
// classes land in the same store the host searches.
RegistryStore testStore() {
    return RegistryStore::fromEnvironment();
}

}  // namespace

void TestHostWindow::initTestCase() {
    QVERIFY(m_server.importFile(demoPdmDescriptionFile()).isEmpty());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

// The variable is set before anything registers or looks up a class, so both go to the temporary
// registry.
void TestHostWindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("ORVANT_REGISTRY_DIR", m_dir->filePath(QStringLiteral("registry")).toLocal8Bit());
    QString error;
    QVERIFY2(DemoData::write(m_dir->filePath(QStringLiteral("data")),
                             {m_server.connectionString(), {}}, &error),
             qPrintable(error));
}

void TestHostWindow::cleanup() {
    // freeUnusedModules returns the number of modules that stay loaded. Zero means everything a
    // test loaded was released and unloaded.
    QCOMPARE(ComClassRegistry::freeUnusedModules(), 0);
    qunsetenv("ORVANT_REGISTRY_DIR");
}

std::unique_ptr<HostSession> TestHostWindow::openSession(const QString &user) {
    HostOptions options;
    options.dataDirectory = m_dir->filePath(QStringLiteral("data"));
    options.user = user;
    QString error;
    auto session = HostSession::open(options, &error);
    // The reason goes to the log, so the caller's QVERIFY on a null session has something to show.
    if (!session) {
        qWarning("%s", qPrintable(error));
    }
    return session;
}

// Registers the real module, with its own entry point, or writes a class entry by hand.
void TestHostWindow::registerModule(const QString &fileName, const QUuid &classId) {
    // Only the real module with its own class id registers itself: it is loaded, its
    // registerServer writes the class, and it is unloaded again so the test starts with no module
    // loaded. Any other pair is written into the store by hand.
    if (fileName == kModuleFile && classId == OrvantXConfigIds::classId()) {
        auto module = ComModule::load(fileName);
        QVERIFY(module);
        QCOMPARE(module->registerServer(), HR::Ok);
        QVERIFY(module->unload());
        return;
    }
    RegistryStore store = testStore();
    QVERIFY(store.setValue(RegistryRoot::CurrentUser,
                           ComRegistry::classKey(classId) + QStringLiteral("\\InprocServer32"),
                           QString(), ComRegistry::stringValue(fileName)));
}

void TestHostWindow::createsTheControlThroughTheModuleAndLetsItGo() {
    registerModule(kModuleFile, OrvantXConfigIds::classId());
    ScriptedMessageService messages;
    const MessageServiceScope messageScope(messages);
    const auto session = openSession(QStringLiteral("1"));
    QVERIFY(session);
    HostWindow window(session->application());
    QString error;
    // Opening loads the module through the registry, creates the control through its class factory
    // and docks it in a tab.
    QVERIFY2(window.openControl(OrvantXConfigIds::classId(), &error), qPrintable(error));
    QCOMPARE(ComClassRegistry::loadedModuleCount(), 1);
    QVERIFY(window.hasControl());

    QCOMPARE(window.pages()->count(), 1);
    QCOMPARE(window.pages()->tabText(0), kCaption);  // set by the control through implOwner
    // The control's form sits directly in the tab page, which shows the control was docked there.
    QWidget *page = window.pages()->widget(0);
    auto *form = page->findChild<QWidget *>(QStringLiteral("OrvantXConfigForm"));
    QVERIFY(form);
    QCOMPARE(form->parentWidget(), page);
    // After opening, the container holds one listener, no bracket on the application is left open,
    // and no box or window message appeared.
    QCOMPARE(window.container()->listenerCount(), 1);
    QCOMPARE(session->application()->bracketDepth(), 0);
    QVERIFY(window.messages().isEmpty());
    QCOMPARE(messages.records().size(), 0);

    // The QPointer turns null when the form is deleted, so closing can be checked without holding
    // the form alive.
    const QPointer<QWidget> watched(form);
    QVERIFY(window.closeControl());
    QVERIFY(!window.hasControl());
    QVERIFY(watched.isNull());  // the control took its window with it
    QCOMPARE(window.pages()->count(), 0);
    QCOMPARE(ComClassRegistry::loadedModuleCount(), 0);  // unused, so unloaded
}

void TestHostWindow::refusalComesThroughTheHostsMessageService() {
    registerModule(kModuleFile, OrvantXConfigIds::classId());
    ScriptedMessageService messages;
    const MessageServiceScope messageScope(messages);
    const auto session = openSession(QStringLiteral("Сидоров А.П."));  // no modify right
    QVERIFY(session);
    HostWindow window(session->application());
    QVERIFY(window.openControl(OrvantXConfigIds::classId()));
    // The refusal arrives as the one recorded message, and openControl still succeeds, so the
    // window stays open with the control.
    QCOMPARE(messages.messages().size(), 1);
    QCOMPARE(messages.messages().first().text,
             QStringLiteral("Извините, но у вас нет прав на модификацию параметров."));
    // The bracket depth is back at zero even though start ended in a refusal.
    QCOMPARE(session->application()->bracketDepth(), 0);
    QVERIFY(window.closeControl());
}

void TestHostWindow::openingFailsWithAReason_data() {
    QTest::addColumn<QString>("moduleFile");  // empty: nothing registered
    QTest::addColumn<QUuid>("classId");
    QTest::addColumn<QString>("reason");
    // A class id the module does not serve. It is written by hand with the real module file, since
    // registerModule self-registers only the real id.
    const QUuid other = guidOf("{11111111-2222-3333-4444-555555555555}");
    QTest::newRow("class_not_registered")
        << QString() << OrvantXConfigIds::classId() << QStringLiteral("is not registered");
    QTest::newRow("module_file_missing")
        << QStringLiteral("/nonexistent/OrvantXConfig.so") << OrvantXConfigIds::classId()
        << QStringLiteral("cannot load the module");
    QTest::newRow("module_without_entry_points")
        << QStringLiteral(ORVANT_NO_ENTRY_POINTS_FILE) << OrvantXConfigIds::classId()
        << QStringLiteral("has no entry point DllGetClassObject");
    QTest::newRow("class_the_module_does_not_have")
        << kModuleFile << other << QStringLiteral("has no class object");
}

void TestHostWindow::openingFailsWithAReason() {
    QFETCH(QString, moduleFile);
    QFETCH(QUuid, classId);
    QFETCH(QString, reason);
    // An empty module file leaves the registry empty, so the class is not registered at all.
    if (!moduleFile.isEmpty()) {
        registerModule(moduleFile, classId);
    }
    const auto session = openSession(QStringLiteral("1"));
    QVERIFY(session);
    HostWindow window(session->application());
    QString error;
    QVERIFY(!window.openControl(classId, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // The error names the class id or the module file, so a user can tell which entry failed.
    QVERIFY(error.contains(guidText(classId)) || error.contains(moduleFile));
    QVERIFY(!window.hasControl());
    QCOMPARE(window.pages()->count(), 0);
}

// The demo settings match the demo PDM database: every node shows every stored value, so that
// looking at all of them and saving writes back exactly what was there.
void TestHostWindow::demoSettingsSurviveVisitingEveryNode() {
    registerModule(kModuleFile, OrvantXConfigIds::classId());
    const QString file = QDir(m_dir->filePath(QStringLiteral("data")))
                             .filePath(QLatin1String(kCappDatabaseFileName));
    // Reads every row of the listed tables as table:cell|cell text and sorts the list, so the
    // comparison ignores row order. The database object lives inside the block so
    // SqlDatabase::close can drop the named connection afterwards.
    const auto dump = [&] {
        QStringList rows;
        const QString name = QStringLiteral("demo-dump");
        {
            QSqlDatabase db = SqlDatabase::open(CappDatabaseParams::sqlite(file), name);
            for (const char *table : {"ORVANTA1", "ORVANTA2", "ORVANTA3", "ORVANTA4", "ORVANTA5",
                                      "ORVANTA6", "ORVANTF1", "ORVANTF2", "ORVANTF3", "ORVANTF4",
                                      "ORVANTF5", "ORVANTA10", "ORVANTA11", "ORVANT_PACK",
                                      "ORVANT_CHANGINGS"}) {
                auto query = SqlDatabase::select(
                    db, QStringLiteral("select * from ") + QLatin1String(table));
                while (query && query->next()) {
                    QStringList cells;
                    for (int i = 0; i < query->record().count(); ++i) {
                        cells.append(query->value(i).toString());
                    }
                    rows.append(QLatin1String(table) + u':' + cells.join(u'|'));
                }
            }
        }
        SqlDatabase::close(name);
        rows.sort();
        return rows;
    };
    const QStringList before = dump();
    // More than ten rows, so the final comparison checks real content rather than two empty dumps.
    QVERIFY(before.size() > 10);
    ScriptedMessageService messages;
    const MessageServiceScope messageScope(messages);
    const auto session = openSession(QStringLiteral("1"));
    QVERIFY(session);
    {
        HostWindow window(session->application());
        QVERIFY(window.openControl(OrvantXConfigIds::classId()));
        int visited = 0;
        for (const char *name : {"ConfigTreeView", "FilterTreeView", "DocCopyTreeView"}) {
            auto *tree = window.findChild<QTreeView *>(QLatin1String(name));
            QVERIFY2(tree, name);
            // A std::function so the lambda can call itself for the children. Each row at every
            // level is made current, which shows each node's page, and visited counts them all.
            const std::function<void(const QModelIndex &)> visit =
                [&](const QModelIndex &parent) {
                    for (int row = 0; row < tree->model()->rowCount(parent); ++row) {
                        const QModelIndex index = tree->model()->index(row, 0, parent);
                        tree->setCurrentIndex(index);
                        ++visited;
                        visit(index);
                    }
                };
            visit(QModelIndex());
        }
        // More than 30 nodes, so the walk really went through the demo trees.
        QVERIFY(visited > 30);
        auto *saveAll = window.findChild<QAction *>(QStringLiteral("SaveAll_MainMenuButton"));
        QVERIFY(!saveAll->isEnabled());  // looking is no change
        // A save of what was looked at, as after an edit: the tables come out as they were.
        auto *page = window.findChild<QWidget *>(QStringLiteral("IntegrationPage"));
        QVERIFY(page);
        // Invoking settingsChanged by name marks the settings changed as an edit would, which
        // turns on Save-all.
        QVERIFY(QMetaObject::invokeMethod(page, "settingsChanged"));
        QVERIFY(saveAll->isEnabled());
        saveAll->trigger();
        messages.answer(MessageButton::No);  // leaving asks, since saving keeps Save-all on
        QVERIFY(window.closeControl());
    }
    // The leave question was the only box, so saving raised none.
    QCOMPARE(messages.records().size(), 1);
    QCOMPARE(dump(), before);
}

void TestHostWindow::hostShowsDiagnosticsAndBroadcasts() {
    const auto session = openSession(QStringLiteral("1"));
    QVERIFY(session);
    HostWindow window(session->application());
    IApplication_ *application = session->application().get();
    // diagnostic and broadcast both add a line to the window's message list, in call order. The
    // broadcast of SettingChange with 16 comes out as a readable sentence naming both.
    application->diagnostic(QStringLiteral("OrvantXConfig: проверка"));
    application->broadcast(3, QStringLiteral("SettingChange"), QVariant(qint32(16)));
    QCOMPARE(window.messages(), (QStringList{QStringLiteral("OrvantXConfig: проверка"),
                                             QStringLiteral("Оповещение программ: настройки "
                                                            "интеграции изменены "
                                                            "(SettingChange = 16)")}));
    QCOMPARE(application->mainWindow(), &window);
    // directory(2) is the session's data directory. directory(1) is refused with a ComError.
    QCOMPARE(QDir(application->directory(2)), QDir(m_dir->filePath(QStringLiteral("data"))));
    QVERIFY_THROWS_EXCEPTION(ComError, application->directory(1));

    // A settings file found readable by others is narrowed as it is written, and said here.
    const QString ini = QDir(m_dir->filePath(QStringLiteral("data"))).filePath("Data.ini");
    // Owner read-write plus group and other read, which the expected message reports as 0644.
    QVERIFY(QFile::setPermissions(ini, PrivateFile::kOwnerOnly | QFile::ReadGroup |
                                           QFile::ReadOther));
    // Writing one value rewrites Data.ini. The narrowing is reported as a third window message,
    // after the diagnostic and the broadcast.
    QVERIFY(IniFile(ini).writeBool(QStringLiteral("OrvantX"), QStringLiteral("LCD"), true));
    QCOMPARE(window.messages().size(), 3);
    QCOMPARE(window.messages().constLast(),
             ini + QStringLiteral(": файл могли читать или изменять другие пользователи (права "
                                  "0644); теперь он записан с правами 0600"));
}

// The application object names its main window only while the window lives: one that is
// destroyed without being unset is not handed to the control.
void TestHostWindow::mainWindowIsForgottenWithTheWindow() {
    const auto session = openSession(QStringLiteral("1"));
    QVERIFY(session);
    const ComPtr<HostApplication> &application = session->application();
    QVERIFY(!application->mainWindow());  // a session without a window, as the tool's
    auto widget = std::make_unique<QWidget>();
    application->setMainWindow(widget.get());
    QCOMPARE(application->mainWindow(), widget.get());
    // The widget is destroyed without setMainWindow being called again, and the application no
    // longer names it.
    widget.reset();
    QVERIFY(!application->mainWindow());
    {
        // The window sets itself as main window while it lives and is forgotten once its scope
        // ends.
        HostWindow window(application);
        QCOMPARE(application->mainWindow(), &window);
    }
    QVERIFY(!application->mainWindow());
}

void TestHostWindow::sessionRegistersTheAccountsOfItsUsers() {
    // Opening the session for user 1 registers the account for this SID from the demo data. The
    // registry of accounts is cleared before and after, so no other test sees it.
    const QString sid = QStringLiteral("S-1-5-21-3623811015-3361044348-30300820-1013");
    Accounts::clearRegisteredAccounts();
    QVERIFY(!Accounts::lookupAccountSid(sid));
    const auto session = openSession(QStringLiteral("1"));
    QVERIFY(session);
    const auto account = Accounts::lookupAccountSid(sid);
    QVERIFY(account);
    QCOMPARE(account->qualified(), QStringLiteral("ZAVOD\\sidorov"));
    Accounts::clearRegisteredAccounts();
}

namespace {

// A sink of the control's events; none are ever raised.
class EventsSink final : public ComObject<IDispatch> {
public:
    // Answers the control's events id with itself as IDispatch, adding a reference as a successful
    // query does. Every other id goes to the base class.
    HResult queryInterface(const QUuid &iid, void **object) override {
        if (object && iid == OrvantXConfigIds::eventsId()) {
            addRef();
            *object = static_cast<IDispatch *>(this);
            return HR::Ok;
        }
        return ComObject::queryInterface(iid, object);
    }
    // Knows no names, so every name lookup is refused.
    HResult getIdOfName(const QString &, qint32 *) override { return HR::UnknownName; }
    HResult invoke(qint32, DispatchKind, const QVariantList &, QVariant *) override {
        // Counts each invocation, so the test can prove no event was raised.
        ++calls;
        return HR::Ok;
    }
    int calls = 0;
};

}  // namespace

void TestHostWindow::controlObjectAnswersItsInterfaces() {
    registerModule(kModuleFile, OrvantXConfigIds::classId());
    {
        // The block releases every object of the control before the final freeUnusedModules, which
        // is what lets the module unload.
        const auto control =
            ComClassRegistry::create<IOrvantXConfigForm>(OrvantXConfigIds::classId());
        QVERIFY(control.as<IHostModuleImpl>());
        QVERIFY(control.as<IControlWindow>());
        const auto dispatch = control.as<IDispatch>();
        QVERIFY(dispatch);

        qint32 dispId = 0;
        // implVisible has dispatch id 1 and implActive 9. Caption is unknown to this dispatch
        // interface.
        QCOMPARE(dispatch->getIdOfName(QStringLiteral("implVisible"), &dispId), HR::Ok);
        QCOMPARE(dispId, 1);
        QCOMPARE(dispatch->getIdOfName(QStringLiteral("implActive"), &dispId), HR::Ok);
        QCOMPARE(dispId, 9);
        QCOMPARE(dispatch->getIdOfName(QStringLiteral("Caption"), &dispId), HR::UnknownName);
        QVariant value;
        QCOMPARE(dispatch->invoke(1, DispatchKind::PropertyPut, {true}, &value), HR::Ok);
        QCOMPARE(dispatch->invoke(1, DispatchKind::PropertyGet, {}, &value), HR::Ok);
        QCOMPARE(value, QVariant(false));  // the control's window is not shown
        // implActive (9) takes no put.
        QCOMPARE(dispatch->invoke(9, DispatchKind::PropertyPut, {true}, &value),
                 HR::MemberNotFound);

        const auto host = control.as<IHostModuleImpl>();
        // owner starts as a non-null pattern, so the null read back shows get_implOwner wrote it.
        IDispatch *owner = reinterpret_cast<IDispatch *>(quintptr(1));
        QCOMPARE(host->get_implOwner(&owner), HR::Ok);
        QVERIFY(!owner);
        bool canClose = false;
        QCOMPARE(host->implUserClose(&canClose), HR::Ok);
        QVERIFY(canClose);
        qint32 result = -1;
        // take clears any earlier error info, so what is taken after implCreate belongs to that
        // call.
        ComErrorInfo::take();
        // A null application is refused with NoInterface, the result is set to 0, and the error
        // info names the interface the control needs.
        QCOMPARE(host->implCreate(nullptr, &result), HR::NoInterface);
        QCOMPARE(result, 0);
        QVERIFY(ComErrorInfo::take().contains(QStringLiteral("IApplication_")));
        QCOMPARE(host->implDestroy(), HR::Ok);

        const auto points = control.as<IConnectionPointContainer>();
        IConnectionPoint *point = nullptr;
        // The container's event interface is not offered. The control's own events interface is.
        QCOMPARE(points->findConnectionPoint(DockableContainerEvents::iid(), &point),
                 HR::NoConnection);
        QCOMPARE(points->findConnectionPoint(OrvantXConfigIds::eventsId(), &point), HR::Ok);
        // adopt takes over the reference that findConnectionPoint returned, without adding one.
        const auto events = ComPtr<IConnectionPoint>::adopt(point);
        const auto sink = makeComObject<EventsSink>();
        quint32 cookie = 0;
        QCOMPARE(events->advise(sink.as<IUnknown>().get(), &cookie), HR::Ok);
        QCOMPARE(events->unadvise(cookie), HR::Ok);
        // A second unadvise of the same cookie finds no connection.
        QCOMPARE(events->unadvise(cookie), HR::NoConnection);
        QCOMPARE(sink->calls, 0);
        QCOMPARE(ComClassRegistry::freeUnusedModules(), 1);  // objects alive: stays loaded
    }
    // Outside the block nothing of the control is alive, so nothing stays loaded.
    QCOMPARE(ComClassRegistry::freeUnusedModules(), 0);
}

void TestHostWindow::applicationSpeaksAsTheHost() {
    // setUpApplication sets the title and loads translations, so standard button texts such as
    // Cancel come out in Russian.
    HostProgram::setUpApplication();
    QCOMPARE(applicationTitle(), QStringLiteral("ГЕЛЬВОР"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    // Clears the title again so later tests do not inherit it.
    setApplicationTitle({});
}

namespace {

// Notes, for every box, whether its owner was a host window on the screen at that moment.
class OwnerWatchingService : public ScriptedMessageService {
public:
    QList<bool> ownedByShownHostWindow;
    // Records the owner before passing the request on, so the list holds one entry per box, in
    // order.
    MessageButton message(const MessageRequest &request) override {
        ownedByShownHostWindow.append(qobject_cast<HostWindow *>(request.owner) &&
                                      request.owner->isVisible());
        return ScriptedMessageService::message(request);
    }
};

}  // namespace

// dataDirectory false points the session at a directory never written. With boxes false the run
// shows none, as without a display, and the empty reason is not checked.
void TestHostWindow::startFailuresAreShownInABox_data() {
    QTest::addColumn<bool>("dataDirectory");
    QTest::addColumn<bool>("boxes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no_data_directory")
        << false << true << int(HostProgram::BadData) << QStringLiteral("does not exist");
    QTest::newRow("class_not_registered")
        << true << true << int(HostProgram::BadModule) << QStringLiteral("is not registered");
    QTest::newRow("no_display") << true << false << int(HostProgram::BadModule) << QString();
}

void TestHostWindow::startFailuresAreShownInABox() {
    QFETCH(bool, dataDirectory);
    QFETCH(bool, boxes);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);
    OwnerWatchingService messages;
    const MessageServiceScope messageScope(messages);
    HostProgram::WindowRun run;
    run.session.dataDirectory =
        m_dir->filePath(dataDirectory ? QStringLiteral("data") : QStringLiteral("none"));
    run.classId = OrvantXConfigIds::classId();  // registered nowhere in this test's store
    // The one expected box is answered Ok. Without boxes nothing is scripted.
    if (boxes) {
        messages.answer(MessageButton::Ok);
    }
    QCOMPARE(HostProgram::runWindow(run, boxes), exitCode);
    QCOMPARE(messages.messages().size(), boxes ? 1 : 0);
    if (boxes) {
        const MessageRequest box = messages.messages().first();
        QCOMPARE(box.icon, MessageIcon::Error);
        QCOMPARE(box.caption, applicationTitle());
        QVERIFY2(box.text.contains(reason), qPrintable(box.text));
        // Once there is a window, it is on the screen and owns the box.
        QCOMPARE(messages.ownedByShownHostWindow.first(), dataDirectory);
    }
    // No box came without a scripted answer.
    QCOMPARE(messages.unscriptedCount(), 0);
}

// The host window is on the screen before the control starts: the control's boxes (here the
// refusal of a user without the right) stand on it. The run can leave a picture of itself.
void TestHostWindow::windowComesFirstAndOwnsTheBoxes() {
    registerModule(kModuleFile, OrvantXConfigIds::classId());
    OwnerWatchingService messages;
    const MessageServiceScope messageScope(messages);
    HostProgram::WindowRun run;
    run.session.dataDirectory = m_dir->filePath(QStringLiteral("data"));
    run.session.user = QStringLiteral("Сидоров А.П.");
    run.classId = OrvantXConfigIds::classId();
    // closeAfterStart makes runWindow return once the control has started.
    run.closeAfterStart = true;
    // The picture goes into the test directory, so it is removed with it.
    run.screenshotFile = m_dir->filePath(QStringLiteral("window.png"));
    messages.answer(MessageButton::Ok);
    QCOMPARE(HostProgram::runWindow(run, true), int(HostProgram::Ok));
    QCOMPARE(messages.messages().size(), 1);
    QCOMPARE(messages.messages().first().text,
             QStringLiteral("Извините, но у вас нет прав на модификацию параметров."));
    // Exactly one box was shown, and at that moment the visible host window owned it.
    QCOMPARE(messages.ownedByShownHostWindow, QList<bool>{true});
    const QImage picture(run.screenshotFile);
    QVERIFY(!picture.isNull());
    // The picture is a readable image of at least 640 by 400 pixels.
    QVERIFY(picture.width() >= 640 && picture.height() >= 400);
}

// A full GUI application, because these tests build real windows and shown boxes.
QTEST_MAIN(TestHostWindow)
#include "tst_hostwindow.moc"
