/*
 * Tests of TCommonProc's logon against a real application server on a loopback port, with every
 * box and dialog answered in order by a scripted message service. initTestCase starts the shared
 * server and a second one whose connection string is kept once that server stops. init then gives
 * each test a temporary registry directory, a data directory and a fresh TCommonProc bound to the
 * fake host. logOn runs ConnectToOrvant inside a ReferenceScope so the test's reference data is
 * what the logon reads, while Data.ini, written per test, and the registry's common SP list pick
 * the server. Pure helpers of Logon come first, then logon outcomes, the retry dialogs, and
 * restoring a lost connection.
 */
#include "control/connect/commonproc.h"
#include "control/connect/logon.h"
#include "control/connect/metadata.h"
#include "control/connect/remoteconnection.h"
#include "control/servers/regsplist.h"
#include "control/servers/widgets/addconnectionform.h"
#include "control/servers/widgets/logonboxes.h"
#include "control/servers/widgets/selectspform.h"
#include "host/sqlcredentialcode.h"
#include "platform/accounts.h"
#include "platform/messageservice.h"
#include "support/appserverprocess.h"
#include "support/fakehostapplication.h"
#include "support/referencescope.h"
#include "support/scriptedscope.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Logging on to the real application server on a loopback port, as the CAPP user of the host's
// reference data, with Data.ini and the server lists of the test's own; the retry path opens
// the real server-list dialog.
class TestLogon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void databaseListText_data();
    void databaseListText();
    void currentDatabase_data();
    void currentDatabase();
    void versionComparison_data();
    void versionComparison();

    void logonInBothModes_data();
    void logonInBothModes();
    void userChecksRefuse_data();
    void userChecksRefuse();
    void withoutDataIni();
    void dataIniSettings();
    void serverVersion_data();
    void serverVersion();
    void failedConnectionOffersRetry_data();
    void failedConnectionOffersRetry();
    void retryAfterFixingTheList();
    void noServerConfigured();
    void lostConnectionIsRestoredAtTheNextCall_data();
    void lostConnectionIsRestoredAtTheNextCall();
    void failedRestoreAsksToRetry();
    void onlyALostConnectionIsRestored_data();
    void onlyALostConnectionIsRestored();

private:
    // Runs the logon with the host and the reference data of the test.
    bool logOn(QString &error);
    // Logs on to `server` as the SQL login tech (database ТЕСТ).
    void logOnTo(const AppServerProcess &server);
    // Writes Data.ini in the temporary directory, replacing any earlier one; the file is closed
    // when ini goes out of scope.
    void writeDataIni(const QByteArray &text);

    // Started once in initTestCase and shared by most tests; tests that stop or restart a server
    // start one of their own.
    AppServerProcess m_server;
    QString m_stoppedServer;  // a socket string nobody listens on
    // Recreated in init for each test; it holds the registry directory and Data.ini.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Recreated in init and finished in cleanup; m_messages points into it, so it is valid only
    // between the two.
    std::unique_ptr<ScriptedScope> m_script;
    ScriptedMessageService *m_messages = nullptr;
    // Set as the host window in initTestCase; every box is expected to be owned by it.
    QWidget m_window;
    // Collects what the logon reports to the host; init clears it for each test.
    FakeHostApplication m_host;
    // Reference data seen during logOn; init sets the current account with tech/secret, and tests
    // replace it before logging on.
    ReferenceData m_reference;
    // Fresh in init and reset first in cleanup.
    std::unique_ptr<TCommonProc> m_proc;
};

namespace {

// Registry value name of the common server list, read and written through RegSPList.
const QString kCommonList = QStringLiteral("SP");
// A SID other than the current account's, registered in initTestCase as CORP\ivanov for the
// mismatch case.
const QString kOtherSid = QStringLiteral("S-1-5-21-1000-2000-3000-1105");

ReferenceData referenceData(const QString &sid, const QString &login, const QString &password) {
    ReferenceData data;
    data.groups = {{QStringLiteral("1"), QStringLiteral("Технологи"), false}};
    data.users = {{QStringLiteral("7"), QStringLiteral("Иванов"), QString(), QStringLiteral("1"),
                   sid, QString(), true}};
    data.catalogues.insert(
        QStringLiteral("USER.LIST"),
        {CatalogueRecord{
            QStringLiteral("7"),
            {{QStringLiteral("LOGINSQL"), SqlCredentialCode::storedText(login)},
             {QStringLiteral("PASSWORDSQL"), SqlCredentialCode::storedText(password)}}}});
    data.loggedOnUser = QStringLiteral("7");
    return data;
}

QString socketString(int port) {
    return QStringLiteral("DisplayName=127.0.0.1:%1|ConnectionType=1|Host=127.0.0.1|Port=%1")
        .arg(port);
}

// Returns the common server list as the registry holds it.
QString storedCommonList() {
    QString value;
    RegSPList::RGetString(kCommonList, value);
    return value;
}

// Opening of the box text offered when connecting fails; the server string and the error line
// follow it.
const QString kRetryText =
    QStringLiteral("Ошибка соединения с сервером приложений Орвант.\r\n\nСервер приложений: ");

}  // namespace

void TestLogon::initTestCase() {
    QVERIFY(m_server.import(testPdmDescription()).isEmpty());
    QVERIFY(m_server.import(closedPdmDescription()).isEmpty());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    // Starting a real server takes a real loopback port, so m_stoppedServer names an address that
    // refuses connections once that server stops.
    AppServerProcess stopped;
    QVERIFY2(stopped.start(), qPrintable(stopped.error()));
    m_stoppedServer = socketString(stopped.port());  // stopped when `stopped` goes
    m_host.window = &m_window;
    // Lets the logon turn kOtherSid into an account name for the mismatch message.
    Accounts::registerAccount(kOtherSid, {QStringLiteral("CORP"), QStringLiteral("ivanov")});
}

void TestLogon::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // Points the registry at the test's temporary directory, so server lists written by one test
    // don't reach the next.
    qputenv("ORVANT_REGISTRY_DIR", m_dir->filePath(QStringLiteral("registry")).toUtf8());
    m_host.dataDirectory = m_dir->path();
    m_host.diagnostics.clear();
    m_script = std::make_unique<ScriptedScope>();
    m_messages = &m_script->service;
    m_reference = referenceData(Accounts::currentAccountSid(), QStringLiteral("tech"),
                                QStringLiteral("secret"));
    m_proc = std::make_unique<TCommonProc>();
    m_proc->HostApp = ComPtr<IApplication_>(&m_host);
    presentInBoxes(*m_proc);
}

void TestLogon::cleanup() {
    m_proc.reset();
    qunsetenv("ORVANT_REGISTRY_DIR");
    finishScript(m_script);
}

bool TestLogon::logOn(QString &error) {
    // The scope makes m_reference the reference data for the length of ConnectToOrvant only.
    const ReferenceScope reference(m_reference);
    return m_proc->ConnectToOrvant(error);
}

void TestLogon::logOnTo(const AppServerProcess &server) {
    m_reference = referenceData(Accounts::currentAccountSid(), QStringLiteral("tech"),
                                QStringLiteral("secret"));
    // LoginPrompt=1 selects the SQL login, so the logon uses tech/secret from the reference data.
    writeDataIni(QStringLiteral("[OrvantX]\r\nLoginPrompt=1\r\nSP=%1\r\n")
                     .arg(server.connectionString())
                     .toUtf8());
    QString error;
    QVERIFY2(logOn(error), qPrintable(error));
    QCOMPARE(m_proc->CurrentDB, QStringLiteral("ТЕСТ"));
}

void TestLogon::writeDataIni(const QByteArray &text) {
    QFile ini(m_dir->filePath(QStringLiteral("Data.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(text);
}

void TestLogon::databaseListText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("two") << "a,b" << QStringList{"a", "b"};
    // splitDBList splits on commas and trims nothing; a trailing empty name is dropped while a
    // leading one stays.
    QTest::newRow("leading_comma_gives_an_empty_name") << ",a" << QStringList{"", "a"};
    QTest::newRow("trailing_comma_adds_nothing") << "a,b," << QStringList{"a", "b"};
    QTest::newRow("blanks_kept") << " a , b" << QStringList{" a ", " b"};
    QTest::newRow("one") << "ТЕСТ" << QStringList{"ТЕСТ"};
}

void TestLogon::databaseListText() {
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QCOMPARE(Logon::splitDBList(text), names);
}

void TestLogon::currentDatabase_data() {
    QTest::addColumn<QStringList>("databases");
    QTest::addColumn<QString>("defaultDB");  // as Data.ini holds it
    QTest::addColumn<QString>("current");
    // chooseCurrentDB compares the upper-cased default with the entries as written: the last exact
    // match wins, otherwise the first entry, so "BASE1" matches but "Base1" does not, and a
    // lowercase "тест" in the list never matches.
    const QStringList bases{"first", "Base1", "BASE1", "other"};
    QTest::newRow("no_default_takes_the_first") << bases << ""
                                                << "first";
    QTest::newRow("last_match_wins") << bases << "base1"
                                     << "BASE1";
    QTest::newRow("no_match_keeps_the_first") << bases << "base2"
                                              << "first";
    QTest::newRow("cyrillic_in_the_list_is_not_upper_cased") << QStringList{"а", "тест"} << "тест"
                                                             << "а";
    QTest::newRow("upper_case_cyrillic_matches") << QStringList{"а", "ТЕСТ"} << "тест"
                                                 << "ТЕСТ";
    QTest::newRow("empty_list") << QStringList{} << "x"
                                << "";
}

void TestLogon::currentDatabase() {
    QFETCH(QStringList, databases);
    QFETCH(QString, defaultDB);
    QFETCH(QString, current);
    // The default is upper-cased before the call, as DefaultDB holds it after Data.ini is read.
    QCOMPARE(Logon::chooseCurrentDB(databases, defaultDB.toUpper()), current);
}

void TestLogon::versionComparison_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("accepted");
    // The version is compared as text with 20051214: "3.0" sorts above it and is accepted, while
    // "1.5" and the empty string sort below.
    QTest::newRow("one_day_too_old") << "20051213" << false;
    QTest::newRow("minimum") << "20051214" << true;
    QTest::newRow("newer") << "20240115" << true;
    QTest::newRow("text_that_sorts_higher") << "3.0" << true;
    QTest::newRow("text_that_sorts_lower") << "1.5" << false;
    QTest::newRow("empty") << "" << false;
}

void TestLogon::versionComparison() {
    QFETCH(QString, version);
    QFETCH(bool, accepted);
    QCOMPARE(Logon::isServerVersionAccepted(version), accepted);
}

void TestLogon::logonInBothModes_data() {
    QTest::addColumn<bool>("sqlMode");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("databases");
    // An empty expected list means every database refuses the login; the logon still returns true,
    // but shows one error box, answered with Ok.
    QTest::newRow("windows_account") << false << ""
                                     << "" << QStringList{"ТЕСТ"};
    QTest::newRow("sql_login") << true << "tech"
                               << "secret" << QStringList{"ТЕСТ"};
    QTest::newRow("sql_login_of_the_other_base") << true << "other"
                                                 << "x" << QStringList{"ЗАКРЫТАЯ"};
    QTest::newRow("wrong_sql_password") << true << "tech"
                                        << "wrong" << QStringList{};
}

void TestLogon::logonInBothModes() {
    QFETCH(bool, sqlMode);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QStringList, databases);
    // In Windows mode the reference data carries no SQL credentials, and the proc's SqlLogin and
    // SqlPassword are expected empty.
    m_reference = referenceData(Accounts::currentAccountSid(), sqlMode ? login : QString(),
                                sqlMode ? password : QString());
    writeDataIni(QStringLiteral("[OrvantX]\r\nLoginPrompt=%1\r\nSP=%2\r\n")
                     .arg(sqlMode ? 1 : 0)
                     .arg(m_server.connectionString())
                     .toUtf8());
    if (databases.isEmpty()) {
        m_messages->answer(MessageButton::Ok);
    }
    QString error;
    // logOn returns true even when no database is available, and error stays empty.
    QVERIFY(logOn(error));
    QCOMPARE(error, QString());
    QCOMPARE(m_proc->LoginPrompt, sqlMode);
    QCOMPARE(m_proc->SqlLogin, login);
    QCOMPARE(m_proc->SqlPassword, password);
    QVERIFY(m_proc->RemoteConnection->Connected());
    QCOMPARE(m_proc->RemoteConnection->ConnectionString(), m_server.connectionString());
    QCOMPARE(m_proc->DBList, databases);
    // value(0) gives an empty name for an empty list, so CurrentDB is expected empty then.
    QCOMPARE(m_proc->CurrentDB, databases.value(0));
    if (!databases.isEmpty()) {
        // With a database found, no box is shown and nothing goes to the host.
        QVERIFY(m_messages->records().isEmpty());
        QCOMPARE(m_host.diagnostics, QStringList());
        return;
    }
    // Nothing left: one box, also sent to the host, naming the login and every refusal.
    const MessageRequest box = m_messages->messages().value(0);
    QCOMPARE(box.icon, MessageIcon::Error);
    QCOMPARE(box.caption, QStringLiteral("Ошибка"));
    QCOMPARE(box.owner, &m_window);
    const QString head = QStringLiteral(
                             "Нет ни одной доступной базы данных ОРВАНТ, либо нет доступа ни к "
                             "одной из найденных баз данных.\r\nПользователь: \"tech\"\r\nСервер "
                             "приложений: ") +
                         m_server.connectionString() + QStringLiteral("\r\n");
    QVERIFY2(box.text.startsWith(head), qPrintable(box.text));
    // Each refused database is listed on a line of its own, followed by the server's reason.
    QVERIFY(box.text.contains(QStringLiteral("\r\nТЕСТ: ")));
    QVERIFY(box.text.contains(QStringLiteral("\r\nЗАКРЫТАЯ: ")));
    // ... and opening the (empty) current database fails too, which only the host hears of.
    QCOMPARE(m_host.diagnostics.size(), 2);
    QCOMPARE(m_host.diagnostics[0], QStringLiteral("OrvantXConfig: ") + box.text);
    QVERIFY(m_host.diagnostics[1].startsWith(QStringLiteral("OrvantXConfig: ")));
    QCOMPARE(m_proc->CurrentDB, QString());
}

void TestLogon::userChecksRefuse_data() {
    QTest::addColumn<bool>("sqlMode");
    QTest::addColumn<QString>("sid");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    // Qualified name of the account running the test, which the mismatch message quotes.
    const QString me = Accounts::currentAccount().qualified();
    const QString sqlMissing = QStringLiteral(
        "Для учетной записи пользователя МЕРВИКС \"Иванов\" не задан или неверно "
        "указан SQL логин. Обратитесь к администратору системы");
    // A missing login and a missing password both give the same message.
    QTest::newRow("sql_login_missing") << true << ""
                                       << ""
                                       << "secret" << sqlMissing;
    QTest::newRow("sql_password_missing") << true << ""
                                          << "tech"
                                          << "" << sqlMissing;
    QTest::newRow("windows_user_missing")
        << false << ""
        << "tech"
        << "secret"
        << QStringLiteral(
               "Для учетной записи пользователя МЕРВИКС \"Иванов\" не задано имя "
               "пользователя Windows. Обратитесь к администратору системы");
    QTest::newRow("windows_user_mismatch")
        << false << kOtherSid << ""
        << ""
        << QStringLiteral(
               "Пользователь Windows заданный для учетной записи пользователя МЕРВИКС "
               "\"Иванов\" (CORP\\ivanov)  не совпадает с вошедшим в систему (") +
               me + QStringLiteral("). Обратитесь к администратору системы");
}

void TestLogon::userChecksRefuse() {
    QFETCH(bool, sqlMode);
    QFETCH(QString, sid);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, error);
    m_reference = referenceData(sid, login, password);
    // This Data.ini ends its lines with bare \n; the refusal texts differ by mode, so the expected
    // message shows LoginPrompt was still read.
    writeDataIni(QStringLiteral("[OrvantX]\nLoginPrompt=%1\nSP=%2\n")
                     .arg(sqlMode ? 1 : 0)
                     .arg(m_server.connectionString())
                     .toUtf8());
    QString text;
    QVERIFY(!logOn(text));
    QCOMPARE(text, error);
    QVERIFY(!m_proc->RemoteConnection);  // refused before connecting
    // Refusals come back only as text; no box is shown.
    QVERIFY(m_messages->records().isEmpty());
}

void TestLogon::withoutDataIni() {
    // With no Data.ini the registry list decides, and its first entry, the running server, is
    // used.
    QVERIFY(
        RegSPList::RSetString(kCommonList, m_server.connectionString() + u';' + m_stoppedServer));
    QString error;
    QVERIFY(logOn(error));
    QVERIFY(!m_proc->LoginPrompt);
    QCOMPARE(m_proc->RemoteConnection->ConnectionString(), m_server.connectionString());
    QCOMPARE(m_proc->DefaultDB, QString());
    // These are the colours without Data.ini; LCD=1 in dataIniSettings gives the darker pair.
    QCOMPARE(m_proc->AttrColumnColor, QColor(240, 240, 240));
    QCOMPARE(m_proc->SystemAttrColor, QColor(240, 255, 240));
    QCOMPARE(m_proc->DBList, QStringList{"ТЕСТ"});
    QCOMPARE(m_proc->CurrentDB, QStringLiteral("ТЕСТ"));
    QVERIFY(m_messages->records().isEmpty());
}

void TestLogon::dataIniSettings() {
    // The file's SP wins over the registry; an unreadable key keeps its default.
    QVERIFY(RegSPList::RSetString(kCommonList, m_stoppedServer));
    // Section and key names are in lower case and a comment line leads the file, so they are
    // matched without regard to case and the comment is skipped; DefaultDB comes back upper-cased.
    writeDataIni(QStringLiteral("; written by hand\r\n[orvantx]\r\nloginprompt=1\r\nSP=%1\r\n"
                                "DefaultDB=тест\r\nLCD=1\r\n")
                     .arg(m_server.connectionString())
                     .toUtf8());
    QString error;
    QVERIFY(logOn(error));
    QVERIFY(m_proc->LoginPrompt);
    QCOMPARE(m_proc->SqlLogin, QStringLiteral("tech"));
    QCOMPARE(m_proc->DefaultDB, QStringLiteral("ТЕСТ"));
    QCOMPARE(m_proc->AttrColumnColor, QColor(224, 224, 224));
    QCOMPARE(m_proc->SystemAttrColor, QColor(224, 255, 224));
    QCOMPARE(m_proc->CurrentDB, QStringLiteral("ТЕСТ"));
    // The current database opens on the connection the logon made.
    QVERIFY(m_proc->ConnectToOrvantCurrentDB());

    // A database the server refuses: false, and the server's reason goes to the host.
    m_proc->CurrentDB = QStringLiteral("ЗАКРЫТАЯ");
    QString reason;
    QVERIFY(!m_proc->ConnectToOrvantCurrentDB(&reason));
    // Only the failure goes to the host, prefixed with "OrvantXConfig: ", and the same reason
    // comes back through the pointer.
    QCOMPARE(m_host.diagnostics.size(), 1);
    QCOMPARE(m_host.diagnostics.first(), QStringLiteral("OrvantXConfig: ") + reason);
}

void TestLogon::serverVersion_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("20051213") << "20051213" << false;
    QTest::newRow("20051214") << "20051214" << true;
    QTest::newRow("3.0") << "3.0" << true;
}

void TestLogon::serverVersion() {
    QFETCH(QString, version);
    QFETCH(bool, accepted);
    AppServerProcess server;
    QVERIFY(server.import(testPdmDescription()).isEmpty());
    // --version-text makes this server report the given version, so the check runs against a real
    // answer.
    QVERIFY2(server.start({QStringLiteral("--version-text"), version}), qPrintable(server.error()));
    QVERIFY(RegSPList::RSetString(kCommonList, server.connectionString()));
    QString error;
    QCOMPARE(logOn(error), accepted);
    // A rejected version fails the logon with a fixed message and no databases, and no box is
    // shown.
    QCOMPARE(error, accepted ? QString()
                             : QStringLiteral("Версия сервера приложений ОРВАНТ не соответствует "
                                              "минимально необходимой."));
    QCOMPARE(m_proc->DBList, accepted ? QStringList{"ТЕСТ"} : QStringList{});
    QVERIFY(m_messages->records().isEmpty());
}

void TestLogon::failedConnectionOffersRetry_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("reason");  // a part of the failure message
    QTest::newRow("stopped_server") << m_stoppedServer << "Не удалось соединиться";
    QTest::newRow("port_not_a_number") << "DisplayName=h|ConnectionType=1|Host=127.0.0.1|Port=4x"
                                       << "Порт сервера приложений";
    // A web string has no port: it is taken as a computer name, which cannot be reached.
    QTest::newRow("web_string") << "DisplayName=http://h|ConnectionType=2|Host=http://h|User=u|"
                                   "Password="
                                << "Не удалось соединиться";
}

void TestLogon::failedConnectionOffersRetry() {
    QFETCH(QString, server);
    QFETCH(QString, reason);
    QVERIFY(RegSPList::RSetString(kCommonList, server));
    // Cancel on the retry box ends the logon as failed.
    m_messages->answer(MessageButton::Cancel);
    QString error;
    QVERIFY(!logOn(error));
    QCOMPARE(m_messages->messages().size(), 1);
    const MessageRequest box = m_messages->messages().first();
    QCOMPARE(box.icon, MessageIcon::Question);
    QCOMPARE(box.caption, QStringLiteral("ОРВАНТ-Технолог"));
    QCOMPARE(box.buttons, MessageButton::Retry | MessageButton::Cancel);
    QCOMPARE(box.owner, &m_window);
    // The box text and the returned error are one string: retry text, server string, then the
    // error line.
    QCOMPARE(box.text, error);
    QVERIFY2(error.startsWith(kRetryText + server + QStringLiteral("\r\nОшибка: ")),
             qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // A connection object exists after the failure, but it is not connected.
    QVERIFY(!m_proc->RemoteConnection->Connected());
    QCOMPARE(m_proc->DBList, QStringList());
}

void TestLogon::retryAfterFixingTheList() {
    // The list holds the stopped server first; after Retry the user moves the running one up.
    QVERIFY(
        RegSPList::RSetString(kCommonList, m_stoppedServer + u';' + m_server.connectionString()));
    // Retry on the first box opens the server-list dialog, which the lambda below drives.
    m_messages->answer(MessageButton::Retry);
    m_messages->answerDialog([this](QDialog &dialog) {
        auto &lists = dynamic_cast<TfrmSelectSP &>(dialog);
        // Row 1 is the running server; moving it up by one puts it first.
        lists.selectRow(1);
        lists.MoveNew(-1);
        m_messages->answer(MessageButton::Yes);  // the save question of Close
        // Close asks whether to save, answered Yes just above; the dialog's result becomes what
        // the dialog returns.
        lists.btnCloseClick();
        return lists.result();
    });
    QString error;
    QVERIFY(logOn(error));
    QCOMPARE(error, QString());
    const QList<MessageRequest> boxes = m_messages->messages();
    // Two boxes only: the stopped server's failure and the save question; after that the retry
    // reached the running server.
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes[0].text.startsWith(kRetryText + m_stoppedServer));
    QCOMPARE(boxes[1].text, QStringLiteral("Сохранить общий список серверов для всех приложений?"));
    // The saved list now starts with the running server.
    QCOMPARE(storedCommonList(), m_server.connectionString() + u';' + m_stoppedServer);
    QCOMPARE(m_proc->RemoteConnection->ConnectionString(), m_server.connectionString());
    QCOMPARE(m_proc->DBList, QStringList{"ТЕСТ"});
}

void TestLogon::noServerConfigured() {
    // Nothing anywhere: the dialog opens first. Here the user adds the running server there.
    m_messages->answerDialog([this](QDialog &dialog) {
        auto &lists = dynamic_cast<TfrmSelectSP &>(dialog);
        m_messages->answerDialog([this](QDialog &editorDialog) {
            auto &editor = dynamic_cast<TfrmAddConnection &>(editorDialog);
            ConnectionParams params;
            params.type = ConnectionParams::Socket;
            params.address = QStringLiteral("127.0.0.1");
            params.port = QString::number(m_server.port());
            editor.setParams(params);
            return int(QDialog::Accepted);
        });
        lists.acNewExecute();
        // After Apply and Close the new server is the whole stored common list, as checked below.
        lists.btnApplyClick();
        lists.btnCloseClick();
        return lists.result();
    });
    QString error;
    QVERIFY(logOn(error));
    QCOMPARE(m_proc->RemoteConnection->ConnectionString(), m_server.connectionString());
    QCOMPARE(storedCommonList(), m_server.connectionString());

    // Closing the dialog without a server leaves no server to name.
    m_proc = std::make_unique<TCommonProc>();
    m_proc->HostApp = ComPtr<IApplication_>(&m_host);
    presentInBoxes(*m_proc);
    QVERIFY(RegSPList::RDelValue(kCommonList));
    // The list dialog is rejected, then Cancel is given on the retry box; the error then shows a
    // fixed line where the server would be.
    m_messages->answerDialog([](QDialog &) { return int(QDialog::Rejected); });
    m_messages->answer(MessageButton::Cancel);
    QVERIFY(!logOn(error));
    QVERIFY2(error.startsWith(kRetryText +
                              QStringLiteral("(Не определён сервер приложений ОРВАНТ:PLM)\r\n")),
             qPrintable(error));
}

namespace {

// How many connections the server took so far: each writes a line before the server answers
// on it, so the lines of the connections that got an answer are there to be read.
int connectionsTaken(AppServerProcess &server) {
    QCoreApplication::processEvents();  // the process object reads what the server wrote
    // Each accepted connection adds one " connected from " line to the server's log.
    return int(server.log().count(QStringLiteral(" connected from ")));
}

}  // namespace

void TestLogon::lostConnectionIsRestoredAtTheNextCall_data() {
    QTest::addColumn<QString>("loss");
    QTest::newRow("server_restarted") << "server_restarted";
    // The server went and came back before the connection noticed: the first try of the call
    // fails, and the call is made again on a new connection.
    QTest::newRow("server_restarted_unnoticed") << "server_restarted_unnoticed";
    QTest::newRow("server_dropped_a_silent_client") << "server_dropped_a_silent_client";
    QTest::newRow("closed_by_the_client") << "closed_by_the_client";
}

// After the loss the next call opens both connections again and restores the logon's file
// exchange and current database, without a box: the metadata loads as before.
void TestLogon::lostConnectionIsRestoredAtTheNextCall() {
    QFETCH(QString, loss);
    AppServerProcess server;
    QVERIFY(server.import(testPdmDescription()).isEmpty());
    // The silent case starts the server with an idle timeout, so the server drops the connection
    // itself.
    const bool silent = loss == u"server_dropped_a_silent_client";
    QVERIFY2(server.start(silent ? QStringList{"--idle-timeout", "1"} : QStringList{}),
             qPrintable(server.error()));
    logOnTo(server);
    QVERIFY(m_proc->RemoteConnection->Connected());
    const int before = connectionsTaken(server);
    // server_restarted waits until the client sees the drop before starting again, the unnoticed
    // case starts again at once, and closed_by_the_client only marks the connection as not
    // connected.
    if (loss.startsWith(u"server_restarted")) {
        QVERIFY(server.stop());
        if (loss == u"server_restarted") {
            QTRY_VERIFY(!m_proc->RemoteConnection->Connected());
        }
        QVERIFY2(server.start(), qPrintable(server.error()));
    } else if (silent) {
        QTRY_VERIFY(!m_proc->RemoteConnection->Connected());
    } else {
        m_proc->RemoteConnection->setConnected(false);
    }

    // The metadata calls need the server's current database: without ConnectToDBEx on the new
    // connection the server would refuse them (an error box).
    LoadOrvantTypes(*m_proc);
    // Five types load through the restored connections.
    QCOMPARE(m_proc->OrvantTypes.size(), 5);
    QVERIFY(m_proc->RemoteConnection->Connected());
    QCOMPARE(connectionsTaken(server) - before, 2);  // the main and the second connection, once
    QVERIFY(m_messages->records().isEmpty());
    // Opening the current database afterwards reuses the restored connections: no new one is
    // taken.
    QVERIFY(m_proc->ConnectToOrvantCurrentDB());
    QCOMPARE(connectionsTaken(server) - before, 2);
}

// A server that stays away: a retry box on the host window says whom and why, and what to do;
// Retry tries again, Cancel gives up without another box; once the server is back the next
// call gets through.
void TestLogon::failedRestoreAsksToRetry() {
    AppServerProcess server;
    QVERIFY(server.import(testPdmDescription()).isEmpty());
    QVERIFY2(server.start(), qPrintable(server.error()));
    logOnTo(server);
    QVERIFY(server.stop());
    QTRY_VERIFY(!m_proc->RemoteConnection->Connected());

    // Answers are used in order: Retry for the first box, Cancel for the second.
    m_messages->answer(MessageButton::Retry);
    m_messages->answer(MessageButton::Cancel);
    // reason starts non-empty, so the check below shows the call cleared it.
    QString reason = QStringLiteral("unset");
    QVERIFY(!m_proc->ConnectToOrvantCurrentDB(&reason));
    QCOMPARE(reason, QString());  // the box told it
    const QList<MessageRequest> boxes = m_messages->messages();
    QCOMPARE(boxes.size(), 2);  // Retry tried again
    const QString where = QStringLiteral("127.0.0.1:%1").arg(server.port());
    for (const MessageRequest &box : boxes) {
        QCOMPARE(box.icon, MessageIcon::Question);
        QCOMPARE(box.caption, QStringLiteral("ОРВАНТ-Технолог"));
        QCOMPARE(box.buttons, MessageButton::Retry | MessageButton::Cancel);
        QCOMPARE(box.owner, &m_window);
        QVERIFY2(box.text.startsWith(QStringLiteral("Соединение с сервером приложений ОРВАНТ "
                                                    "потеряно, восстановить его не удалось."
                                                    "\r\nСервер приложений: ") +
                                     where +
                                     QStringLiteral("\r\nОшибка: Не удалось соединиться "
                                                    "с сервером приложений ") +
                                     where),
                 qPrintable(box.text));
        QVERIFY2(box.text.endsWith(QStringLiteral("Чтобы выбрать другой сервер, воспользуйтесь "
                                                  "командой «Сервер приложений ОРВАНТ».")),
                 qPrintable(box.text));
    }

    // A metadata call given up raises HR::Abort: its caller shows no second box.
    m_messages->answer(MessageButton::Cancel);
    try {
        LoadOrvantLinks(*m_proc);
        QFAIL("the call went through without a server");
    } catch (const ComError &failure) {
        QCOMPARE(failure.result(), HR::Abort);
    }
    // The one box of LoadOrvantLinks, answered Cancel, makes the third.
    QCOMPARE(m_messages->messages().size(), 3);

    QVERIFY2(server.start(), qPrintable(server.error()));
    // With the server back, the current database opens and the links load without any further box.
    QVERIFY(m_proc->ConnectToOrvantCurrentDB());
    LoadOrvantLinks(*m_proc);
    QCOMPARE(m_proc->OrvantLinks.size(), 3);
    QCOMPARE(m_messages->messages().size(), 3);
}

void TestLogon::onlyALostConnectionIsRestored_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("failure");  // a part of what the caller learns
    QTest::newRow("database_refused") << "database_refused"
                                      << "Неверное имя пользователя или пароль";
    QTest::newRow("method_refused") << "method_refused"
                                    << "ошибка вызова НетТакогоМетода";
    // A stalled server keeps the connection open but does not answer: the call is not made
    // again, and no new connection is opened while it stalls.
    QTest::newRow("server_stalled") << "server_stalled"
                                    << "не ответил за 0.3 с";
}

void TestLogon::onlyALostConnectionIsRestored() {
    QFETCH(QString, fault);
    QFETCH(QString, failure);
    AppServerProcess server;
    QVERIFY(server.import(testPdmDescription()).isEmpty());
    QVERIFY(server.import(closedPdmDescription()).isEmpty());
    QVERIFY2(server.start(), qPrintable(server.error()));
    logOnTo(server);
    const int before = connectionsTaken(server);
    QString learnt;
    // A refused database fails through ConnectToOrvantCurrentDB; the other faults come from a
    // direct call on the remote connection.
    if (fault == u"database_refused") {
        m_proc->CurrentDB = QStringLiteral("ЗАКРЫТАЯ");
        QVERIFY(!m_proc->ConnectToOrvantCurrentDB(&learnt));
    } else {
        if (fault == u"server_stalled") {
            // A 300 ms reply timeout with the server suspended makes GetTypeList stall instead of
            // fail at once.
            m_proc->RemoteConnection->setTimeouts(AppServerSocket::kDefaultConnectTimeoutMs, 300);
            QVERIFY(server.suspend());
        }
        QCborArray none{0, QString()};
        try {
            m_proc->RemoteConnection->call(fault == u"server_stalled"
                                               ? QStringLiteral("GetTypeList")
                                               : QStringLiteral("НетТакогоМетода"),
                                           none);
            QFAIL("the call succeeded");
        } catch (const ComError &error) {
            // Both call faults come out as HR::Fail, with a message that names the server address.
            QCOMPARE(error.result(), HR::Fail);
            learnt = error.message();
        }
        // Resuming in both call branches lets the server log the connection count read below.
        QVERIFY(server.resume());
        QVERIFY2(learnt.contains(QStringLiteral("127.0.0.1:%1").arg(server.port())),
                 qPrintable(learnt));
    }
    QVERIFY2(learnt.contains(failure), qPrintable(learnt));
    QVERIFY(m_messages->records().isEmpty());
    // No fault opened a new connection, so only a lost connection is restored.
    QCOMPARE(connectionsTaken(server), before);
}

// QTEST_MAIN gives the test a QApplication, which m_window and the server-list dialogs need.
QTEST_MAIN(TestLogon)
#include "tst_logon.moc"
