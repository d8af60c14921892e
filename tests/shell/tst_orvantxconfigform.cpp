#include "control/connect/referencesystem.h"
#include "control/shell/orvantxconfigform.h"
#include "host/hostdockcontainer.h"
#include "host/hostreferencesystem.h"
#include "platform/comclassregistry.h"
#include "platform/messageservice.h"
#include "support/referencescope.h"
#include "support/testdatabase.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTest>

// The control's form from implOwner to implDestroy against a recording host application
// object, the host's reference system over reference data of the test and a real database.
class TestOrvantXConfigForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bracketIsCalledTwiceOnEveryWayOut_data();
    void bracketIsCalledTwiceOnEveryWayOut();
    void withoutTheRightOnlyTheWarning();
    void startUpTakesTheHostContext_data();
    void startUpTakesTheHostContext();
    void secondStartUpIsRefused();
    void implOwnerDocksAndSetsTheCaption();
    void anOwnerThatIsNoContainerIsRefused();
    void toolbarAndPagesBeforeStartUp();
};

namespace {

const QString kCaption = QStringLiteral("Конфигуратор ОРВАНТ-Технолог");

// The host application object, recording every call in order. `failing` names a call that
// fails (raises), `rightsFlag` is what the last link of the rights chain answers.
class RecordingHost final : public ComObject<IApplication_, IDispatch> {
public:
    QStringList calls;
    QString failing;
    qint16 rightsFlag = -1;
    QWidget window;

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
    QString directory(qint32 kind) override {
        record(QStringLiteral("directory(%1)").arg(kind));
        return {};
    }
    void broadcast(qint32, const QString &name, const QVariant &) override {
        record(QStringLiteral("broadcast ") + name);
    }
    ComPtr<IRightsLink> rightsChain() override;
    void diagnostic(const QString &text) override { record(QStringLiteral("diagnostic ") + text); }
    HResult getIdOfName(const QString &, qint32 *) override { return HR::UnknownName; }
    HResult invoke(qint32, DispatchKind, const QVariantList &, QVariant *) override {
        return HR::MemberNotFound;
    }
};

class RecordingRightsLink final : public ComObject<IRightsLink> {
public:
    explicit RecordingRightsLink(RecordingHost &host) : m_host(host) {}
    ComPtr<IRightsLink> next(int position) override {
        m_host.record(QStringLiteral("rights %1").arg(position));
        return makeComObject<RecordingRightsLink>(m_host).as<IRightsLink>();
    }
    qint16 flag(int position) override {
        m_host.record(QStringLiteral("rights flag %1").arg(position));
        return m_host.rightsFlag;
    }

private:
    RecordingHost &m_host;
};

ComPtr<IRightsLink> RecordingHost::rightsChain() {
    record(QStringLiteral("rightsChain"));
    return makeComObject<RecordingRightsLink>(*this).as<IRightsLink>();
}

const QStringList kRightsCalls = {"rightsChain", "rights 1", "rights 21", "rights 10",
                                  "rights flag 6"};

ReferenceData referenceData(const QString &loggedOn) {
    ReferenceData data;
    data.groups = {{QStringLiteral("1"), QStringLiteral("Администраторы"), false}};
    data.users = {{QStringLiteral("1"),
                   QStringLiteral("Администратор"),
                   {},
                   QStringLiteral("1"),
                   {},
                   {},
                   true}};
    data.loggedOnUser = loggedOn;
    return data;
}

void implCreate(TOrvantXConfigForm &form, const ComPtr<RecordingHost> &host) {
    qint32 result = -1;
    form.implCreate(host.as<IDispatch>(), result);
    QCOMPARE(result, 0);
}

}  // namespace

void TestOrvantXConfigForm::bracketIsCalledTwiceOnEveryWayOut_data() {
    QTest::addColumn<qint16>("rightsFlag");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<QStringList>("between");  // the calls between the brackets
    QTest::newRow("right_true") << qint16(-1) << QString() << false
                                << kRightsCalls + QStringList{"mainWindow"};
    QTest::newRow("right_one") << qint16(1) << QString() << false
                               << kRightsCalls + QStringList{"mainWindow"};
    QTest::newRow("no_right") << qint16(0) << QString() << false << kRightsCalls;
    QTest::newRow("rights_chain_fails") << qint16(-1) << QStringLiteral("rights 21") << true
                                        << QStringList{"rightsChain", "rights 1", "rights 21"};
    QTest::newRow("main_window_fails") << qint16(-1) << QStringLiteral("mainWindow") << true
                                       << kRightsCalls + QStringList{"mainWindow"};
    QTest::newRow("closing_bracket_fails")
        << qint16(0) << QStringLiteral("bracket(true)") << true << kRightsCalls;
}

void TestOrvantXConfigForm::bracketIsCalledTwiceOnEveryWayOut() {
    QFETCH(qint16, rightsFlag);
    QFETCH(QString, failing);
    QFETCH(bool, raises);
    QFETCH(QStringList, between);
    ScriptedMessageService messages;
    const MessageServiceScope messageScope(messages);
    const auto host = makeComObject<RecordingHost>();
    host->rightsFlag = rightsFlag;
    host->failing = failing;
    TOrvantXConfigForm form;
    qint32 result = -1;
    bool raised = false;
    try {
        form.implCreate(host.as<IDispatch>(), result);
    } catch (const ComError &error) {
        raised = true;
        QVERIFY2(error.message().contains(failing), qPrintable(error.message()));
    }
    QCOMPARE(raised, raises);
    QCOMPARE(result, 0);
    QCOMPARE(host->calls, QStringList{"bracket(false)"} + between + QStringList{"bracket(true)"});
    form.implDestroy();
}

void TestOrvantXConfigForm::withoutTheRightOnlyTheWarning() {
    ScriptedMessageService messages;
    const MessageServiceScope messageScope(messages);
    const auto host = makeComObject<RecordingHost>();
    host->rightsFlag = 0;
    TOrvantXConfigForm form;
    implCreate(form, host);
    QCOMPARE(messages.messages().size(), 1);
    const MessageRequest warning = messages.messages().first();
    QCOMPARE(warning.icon, MessageIcon::Warning);
    QCOMPARE(warning.caption, kCaption);
    QCOMPARE(warning.text,
             QStringLiteral("Извините, но у вас нет прав на модификацию параметров."));
    QCOMPARE(warning.buttons, MessageButtons(MessageButton::Ok));
    QCOMPARE(warning.owner, QApplication::activeWindow());
    QVERIFY(!form.commonProc());
    QVERIFY(!form.ownerWindow());
    QVERIFY(!form.findChild<QTabWidget *>(QStringLiteral("MainPageControl"))->isEnabled());
    QCOMPARE(form.findChild<QComboBox *>(QStringLiteral("OrvantDBListCombo"))->count(), 0);
    form.implDestroy();
    form.implDestroy();
    QVERIFY(!host->calls.contains(QStringLiteral("mainWindow")));
}

void TestOrvantXConfigForm::startUpTakesTheHostContext_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("loggedOn");
    QTest::addColumn<QString>("userName");
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        QTest::addRow("administrator@%s", engine)
            << QString::fromLatin1(engine) << QStringLiteral("1")
            << QStringLiteral("Администратор");
        QTest::addRow("nobody_logged_on@%s", engine)
            << QString::fromLatin1(engine) << QString() << QString();
    }
}

void TestOrvantXConfigForm::startUpTakesTheHostContext() {
    QFETCH(QString, engine);
    QFETCH(QString, loggedOn);
    QFETCH(QString, userName);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    const ReferenceScope reference(referenceData(loggedOn), database.db());
    const auto host = makeComObject<RecordingHost>();
    TOrvantXConfigForm form;
    implCreate(form, host);

    TCommonProc *proc = form.commonProc();
    QVERIFY(proc);
    QCOMPARE(static_cast<void *>(proc->HostApp.get()),
             static_cast<void *>(static_cast<IApplication_ *>(host.get())));
    QCOMPARE(form.ownerWindow(), &host->window);
    QCOMPARE(proc->UserName, userName);
    QVERIFY(proc->DBConnection);
    QCOMPARE(proc->DBConnection->database().connectionName(), database.db().connectionName());
    QVERIFY(proc->DBConnection->isOpen());
    // A transaction left open: the release rolls it back.
    QVERIFY(proc->DBConnection->beginTransaction());
    QVERIFY(proc->DBConnection->exec(
        QStringLiteral("insert into ORVANTF1 (ID, NAMEFILTER) values (?, ?)"),
        {1, QStringLiteral("Фильтр")}));

    form.implDestroy();
    QVERIFY(!form.commonProc());
    QVERIFY(!form.ownerWindow());
    QVERIFY(database.db().isOpen());  // the host's connection is never closed
    QCOMPARE(database.dump(QStringLiteral("ORVANTF1")), QStringList());
    form.implDestroy();  // nothing left to release
    QVERIFY(!form.commonProc());
}

void TestOrvantXConfigForm::secondStartUpIsRefused() {
    TestDatabase database(QString::fromLatin1(TestDatabase::kSqlite));
    ORVANT_REQUIRE_DB(database);
    const ReferenceScope reference(referenceData(QStringLiteral("1")), database.db());
    const auto host = makeComObject<RecordingHost>();
    TOrvantXConfigForm form;
    implCreate(form, host);
    TCommonProc *first = form.commonProc();
    host->calls.clear();
    qint32 result = -1;
    QVERIFY_THROWS_EXCEPTION(ComError, form.implCreate(host.as<IDispatch>(), result));
    QCOMPARE(host->calls, (QStringList{"bracket(false)", "bracket(true)"}));
    QCOMPARE(form.commonProc(), first);
}

void TestOrvantXConfigForm::implOwnerDocksAndSetsTheCaption() {
    QStringList shown;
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
        QCOMPARE(first->listenerCount(), 1);
        first->fire(DockableContainerEvents::OnResize);  // heard and left alone

        form.implOwner(second.as<IDispatch>());
        QCOMPARE(first->listenerCount(), 0);
        QCOMPARE(second->listenerCount(), 1);
        QCOMPARE(second->caption(), kCaption);

        form.implDestroy();
        QVERIFY(!form.isDocked());
        QCOMPARE(second->listenerCount(), 0);
        form.implOwner(first.as<IDispatch>());
    }
    QCOMPARE(first->listenerCount(), 0);  // the form let go when it went away
}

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
    QCOMPARE(combo->width(), 154);
    QVERIFY(!combo->isEditable());
    const auto *pages = form.findChild<QTabWidget *>(QStringLiteral("MainPageControl"));
    QVERIFY(!pages->isEnabled());
    QCOMPARE(pages->count(), 0);
}

QTEST_MAIN(TestOrvantXConfigForm)
#include "tst_orvantxconfigform.moc"
