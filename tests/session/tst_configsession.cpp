#include "control/session/configsession.h"
#include "reliability/configsession.h"
#include "support/scriptedscope.h"

#include <QTest>

// The configuration session on its own: it tells each problem of a Save-all as soon as it is
// known (a page's before the next page is begun) and shows no box itself, and the review
// follows its stored state from load to save.
class TestConfigSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_script = std::make_unique<ScriptedScope>(); }
    void cleanup() { finishScript(m_script); }
    void problemsAreToldBeforeTheNextPage_data();
    void problemsAreToldBeforeTheNextPage();
    void reviewFollowsTheStoredState_data() { engines(); }
    void reviewFollowsTheStoredState();

private:
    static void engines();
    std::unique_ptr<ScriptedScope> m_script;  // nothing scripted: a box would fail the test
};

namespace {

const ConfigShape kShape{2, 1, 1, 1, 3, 2, 2, 2, 3, 2, 2, 2, 2};

}  // namespace

void TestConfigSession::engines() {
    QTest::addColumn<QString>("engine");
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        QTest::newRow(engine) << QString::fromLatin1(engine);
    }
}

void TestConfigSession::problemsAreToldBeforeTheNextPage_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("failing");     // the first statement so begun is refused
    QTest::addColumn<QStringList>("events");  // "page" before the first page and after each
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        const QString name = QString::fromLatin1(engine);
        // The kit list is the fourth page: its failure comes before the change list begins.
        QTest::addRow("kit list@%s", engine)
            << name << "insert into ORVANT_PACK"
            << QStringList{"page", "page", "page", "page", "told", "page", "page"};
        // The run's own transaction cannot begin: no page is begun.
        QTest::addRow("begin@%s", engine) << name << "begin" << QStringList{"told"};
    }
}

void TestConfigSession::problemsAreToldBeforeTheNextPage() {
    QFETCH(QString, engine);
    QFETCH(QString, failing);
    QFETCH(QStringList, events);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    QString error;
    QVERIFY2(generateConfig(database.db(), kShape, &error), qPrintable(error));
    GeneratedSession session(database.db(), kShape);
    session.load();
    session.edit();
    QStringList seen;
    Problems told;
    session.proc.tellProblem = [&](const Problem &problem) {
        seen.append(QStringLiteral("told"));
        told.append(problem);
    };
    bool refused = false;
    TADOExistConnection::setStatementHook([&](int, const QString &sql) -> std::optional<QString> {
        if (!refused && sql.startsWith(failing)) {
            refused = true;
            return QStringLiteral("отказ базы данных");
        }
        return std::nullopt;
    });
    const SettingsPages::SaveOutcome outcome =
        session.save([&] { seen.append(QStringLiteral("page")); });
    TADOExistConnection::setStatementHook({});

    QCOMPARE(seen, events);
    QVERIFY(!outcome);
    QCOMPARE(outcome.problems, told);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().kind, Problem::Kind::SaveFailed);
    QVERIFY2(told.first().text.contains(QStringLiteral("отказ базы данных")),
             qPrintable(told.first().text));
}

void TestConfigSession::reviewFollowsTheStoredState() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    QString error;
    QVERIFY2(generateConfig(database.db(), kShape, &error), qPrintable(error));
    GeneratedSession session(database.db(), kShape);
    session.load();
    session.session.finishLoad(LockDecision{});
    QCOMPARE(session.pages.state(), ConfigState::Unchanged);
    QCOMPARE(session.session.pendingChanges().size(), 0);

    session.edit();
    QVERIFY(!session.session.pendingChanges().isEmpty());
    QVERIFY(session.save());
    // What was written is the stored state now: nothing is pending but the nodes the save
    // passed over, which stay on the pages.
    for (const SettingsChange &change : session.session.pendingChanges()) {
        QVERIFY2(change.kind == SettingsChange::Kind::NotSaved,
                 qPrintable(changeLines({change}).join(u'\n')));
    }
}

QTEST_MAIN(TestConfigSession)
#include "tst_configsession.moc"
