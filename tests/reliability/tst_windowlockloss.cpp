#include "control/filters/filtersettings.h"
#include "control/pages/pagelist.h"
#include "control/shell/orvantxconfigform.h"
#include "control/textform/settingstext.h"
#include "host/demodata.h"
#include "host/hostsession.h"
#include "support/appserverprocess.h"
#include "support/childwidget.h"
#include "support/lockrows.h"
#include "support/reliabilitysummary.h"
#include "support/scriptedscope.h"
#include "support/shareddatabase.h"
#include "support/testdatabase.h"

#include <QAction>
#include <QFileDialog>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Two administrators in two processes: the window of the first (in the test process, with the
// host's own application object) loads and takes the lock; the second, with the tool, removes
// that lock with the unlock command and takes the lock while her resave runs. The first one's
// Save-all writes nothing, names her, keeps the edits and offers a file; once she is gone it
// takes the lock again and saves them.
class TestWindowLockLoss : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void saveAllAfterTheLockWasTakenOver_data() { TestDatabase::addEngineColumn(); }
    void saveAllAfterTheLockWasTakenOver();
    void cleanupTestCase();

private:
    QProcessEnvironment environment() const;

    AppServerProcess m_server;
    QTemporaryDir m_dir;
    int m_windows = 0;
};

namespace {


}  // namespace

void TestWindowLockLoss::initTestCase() {
    QVERIFY(m_server.importFile(demoPdmDescriptionFile()).isEmpty());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

QProcessEnvironment TestWindowLockLoss::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANT_REGISTRY_DIR"),
                       m_dir.filePath(QStringLiteral("registry")));
    return environment;
}

void TestWindowLockLoss::saveAllAfterTheLockWasTakenOver() {
    QFETCH(QString, engine);
    const QString dataDir = m_dir.filePath(QStringLiteral("data-") + engine);
    QString error;
    QVERIFY2(DemoData::write(dataDir, {m_server.connectionString(), {}}, &error),
             qPrintable(error));
    SharedCappDatabase database(engine, dataDir);
    ORVANT_REQUIRE_DB(database);
    ScriptedScope script;

    // The first administrator's window.
    const auto host =
        HostSession::open({dataDir, QStringLiteral("1"), database.connInfo()}, &error);
    QVERIFY2(host, qPrintable(error));
    QWidget hostWindow;
    host->application()->setMainWindow(&hostWindow);
    TOrvantXConfigForm form;
    qint32 result = -1;
    form.implCreate(host->application().as<IDispatch>(), result);
    QCOMPARE(form.pages().state(), ConfigState::Unchanged);
    QCOMPARE(lockOwners(database.db()), QStringList{"Администратор"});
    // An edit: the first filter gets a new name.
    FilterSettings &filters = form.pageSet().page<FilterSettings>(PageSlots::Filters);
    FilterNode &filter = *filters.tree().root().child(0);
    filter.data()->Name += QStringLiteral(" (правка)");
    filter.setCaption(filter.data()->Name);
    form.pages().markModified();
    const QJsonObject edited = form.pageSet().toJson();
    const QStringList stored = database.settingsRows();

    // The second one takes the lock over and holds it while her resave waits.
    const auto tool = [&](const QStringList &arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->start(QStringLiteral(ORVANT_CLI_PROGRAM),
                       arguments + database.programArguments());
        return process;
    };
    {
        const auto unlock =
            tool({"unlock", "--holder", "Администратор", "--force", "--user", "2"});
        QVERIFY(unlock->waitForFinished(60000));
        QVERIFY2(unlock->exitCode() == 0, unlock->readAllStandardError().constData());
    }
    const auto resave = [&] {
        QProcessEnvironment paused = environment();
        paused.insert(QStringLiteral("ORVANT_CONFIG_PAUSE_AFTER_LOCK"), QStringLiteral("1"));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(paused);
        process->setReadChannel(QProcess::StandardError);
        process->start(QStringLiteral(ORVANT_CLI_PROGRAM),
                       QStringList{"resave", "--user", "2"} + database.programArguments());
        return process;
    }();
    QByteArray said;
    while (!said.contains("paused after the lock") && resave->waitForReadyRead(60000)) {
        said += resave->readAllStandardError();
    }
    QVERIFY2(said.contains("paused after the lock"), said.constData());
    QCOMPARE(lockOwners(database.db()), QStringList{"Петрова Е.В."});

    // Save-all: nothing written; the box names her and offers the file, which is written.
    const QString file = m_dir.filePath(engine + QStringLiteral("-правки.json"));
    script.service.answer(MessageButton::Yes);  // "Сохранить в файл…"
    script.service.answerDialog([&](QDialog &dialog) {
        auto &chooser = dynamic_cast<QFileDialog &>(dialog);
        chooser.selectFile(file);
        return int(QDialog::Accepted);
    });
    script.service.answer(MessageButton::Ok);  // where the file went
    child<QAction>(form, "SaveAll_MainMenuButton")->trigger();
    const QList<MessageRequest> boxes = script.service.messages();
    QCOMPARE(boxes.size(), 2);
    const MessageRequest &refused = boxes.first();
    QCOMPARE(refused.caption, QStringLiteral("Настройки не сохранены"));
    QCOMPARE(refused.icon, MessageIcon::Warning);
    QVERIFY2(refused.text.contains(QStringLiteral("заблокированы пользователем \"Петрова Е.В.\"")),
             qPrintable(refused.text));
    QCOMPARE(refused.buttons, MessageButton::Yes | MessageButton::Cancel);
    QCOMPARE(database.settingsRows(), stored);
    QCOMPARE(form.pageSet().toJson(), edited);
    QCOMPARE(form.pages().state(), ConfigState::Modified);
    QFile exported(file);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QString parseError;
    const auto document = SettingsText::parse(exported.readAll(), parseError);
    QVERIFY2(document, qPrintable(parseError));
    PageSet fromFile;
    QStringList problems;
    QVERIFY(SettingsText::read(*document, fromFile, problems));
    QCOMPARE(fromFile.toJson(), edited);

    // She is stopped (Ctrl+C): her run writes nothing and lets the lock go.
    QCOMPARE(::kill(pid_t(resave->processId()), SIGINT), 0);
    resave->write("\n");
    resave->closeWriteChannel();
    QVERIFY(resave->waitForFinished(60000));
    QCOMPARE(resave->exitCode(), 130);
    QCOMPARE(lockOwners(database.db()), QStringList());
    QCOMPARE(database.settingsRows(), stored);

    // The next Save-all offers to take the lock again, and then writes the edits.
    script.service.clear();
    script.service.answer(MessageButton::Retry);  // "Заблокировать и сохранить"
    child<QAction>(form, "SaveAll_MainMenuButton")->trigger();
    QCOMPARE(script.service.messages().size(), 1);
    QVERIFY(script.service.messages().first().buttons.testFlag(MessageButton::Retry));
    QVERIFY2(script.service.messages().first().text.contains(
                 QStringLiteral("никем не заблокированы")),
             qPrintable(script.service.messages().first().text));
    QCOMPARE(lockOwners(database.db()), QStringList{"Администратор"});
    QVERIFY(database.settingsRows() != stored);
    {
        PageSet reloaded;
        TCommonProc &proc = *form.commonProc();
        for (const PageEntry &entry : pageList()) {
            reloaded.settings(entry.slot)->load(proc);
        }
        QCOMPARE(reloaded.toJson(), edited);
    }
    form.implDestroy();
    QCOMPARE(lockOwners(database.db()), QStringList());
    ++m_windows;
}

void TestWindowLockLoss::cleanupTestCase() {
    reportReliability(QStringLiteral("lock lost in a window"),
                      QStringLiteral("%1 windows (sqlite, postgresql) whose lock another "
                                     "administrator's process took over: Save-all wrote nothing, "
                                     "named her, kept the edits and wrote them to a file; after "
                                     "she was stopped by SIGINT the lock was taken again and the "
                                     "edits saved")
                          .arg(m_windows));
}

QTEST_MAIN(TestWindowLockLoss)
#include "tst_windowlockloss.moc"
