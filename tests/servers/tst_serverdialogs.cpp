/*
 * Drives the connection editor TfrmAddConnection and the server-list dialog TfrmSelectSP through
 * their child controls and actions. Message boxes and nested dialogs are answered from a
 * ScriptedScope's message service, in the order the answers were queued. init gives each test a
 * fresh temporary registry directory through ORVANT_REGISTRY_DIR; cleanup clears it and the title,
 * then hands the script to finishScript. Server lists are ';'-separated strings stored under value
 * names such as SP and ClientSP and read back through RegSPList. The stored helper turns a missing
 * value into "<missing>" so that absence and an empty string can be told apart.
 */
#include "control/servers/computerlist.h"
#include "control/servers/minireg.h"
#include "control/servers/regsplist.h"
#include "control/servers/widgets/addconnectionform.h"
#include "control/servers/widgets/selectspform.h"
#include "platform/messageservice.h"
#include "platform/widgets/helpwindow.h"
#include "support/appserverprocess.h"
#include "support/childwidget.h"
#include "support/scriptedscope.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// The connection editor and the server-list dialog, driven through their controls, over a
// registry store of the test's own and the real application server.
class TestServerDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void socketStringBuiltByTheDialog();
    void loadingStrings_data();
    void loadingStrings();
    void okTrimsAndRefusesInvalidFields_data();
    void okTrimsAndRefusesInvalidFields();
    void testConnectsToTheServer_data();
    void testConnectsToTheServer();
    void computerList();
    void helpButtons();

    void opensWithTheListThatApplies_data();
    void opensWithTheListThatApplies();
    void applyWritesWhereTheFlagSays_data();
    void applyWritesWhereTheFlagSays();
    void cancellingTheSaveQuestionKeepsTheApplication();
    void answeringYesSavesBeforeSwitching();
    void newEditDeleteAndMove();
    void closeAsksOnlyWithChanges();
    void failedWritesAreReported();

private:
    // Made again in each init, so every test starts with an empty store.
    std::unique_ptr<QTemporaryDir> m_registry;
    std::unique_ptr<ScriptedScope> m_script;
    // Points into m_script's service, so it is only usable between init and cleanup.
    ScriptedMessageService *m_messages = nullptr;
};

namespace {

// The value name of the common list; the next one is the Client application's own list.
const QString kSp = QStringLiteral("SP");
const QString kClientSp = QStringLiteral("ClientSP");

QString stored(const QString &name) {
    QString value;
    // "<missing>" matches the marker the data tables use for a value that was never written.
    return RegSPList::RGetString(name, value) ? value : QStringLiteral("<missing>");
}

// A scripted answer for the connection editor: fills the fields and presses OK.
std::function<int(QDialog &)> fillEditor(const ConnectionParams &params) {
    // params are captured by value because the lambda runs later, when the form opens the editor.
    // The result returned is whatever the OK click left, so invalid params give a dialog that was
    // not accepted.
    return [params](QDialog &dialog) {
        auto &editor = dynamic_cast<TfrmAddConnection &>(dialog);
        editor.setParams(params);
        child<QPushButton>(editor, "btnOk")->click();
        return editor.result();
    };
}

ConnectionParams socketParams(const QString &address, int port) {
    ConnectionParams params;
    params.type = ConnectionParams::Socket;
    params.address = address;
    // The port is stored as text in ConnectionParams, so the number is converted here.
    params.port = QString::number(port);
    return params;
}

}  // namespace

void TestServerDialogs::init() {
    m_registry = std::make_unique<QTemporaryDir>();
    // Set before any dialog is built, so every registry read and write in the test goes to the
    // fresh directory.
    qputenv("ORVANT_REGISTRY_DIR", m_registry->path().toUtf8());
    m_script = std::make_unique<ScriptedScope>();
    m_messages = &m_script->service;
    setApplicationTitle(QStringLiteral("ГЕЛЬВОР"));  // the host's, not the program file's
}

void TestServerDialogs::cleanup() {
    setApplicationTitle({});
    qunsetenv("ORVANT_REGISTRY_DIR");
    finishScript(m_script);
}

void TestServerDialogs::socketStringBuiltByTheDialog() {
    TfrmAddConnection editor;
    QCOMPARE(editor.connectionType(), 0);
    // The radio buttons are found by their order: index 1 is the socket type, matching
    // connectionType()'s numbering.
    editor.findChildren<QRadioButton *>().at(1)->click();
    QCOMPARE(editor.connectionType(), 1);
    QVERIFY(child<QWidget>(editor, "gbSocket")->isVisibleTo(&editor));
    QVERIFY(!child<QWidget>(editor, "gbDcom")->isVisibleTo(&editor));
    // The port spin box starts at 4804, so typing only the address already gives the alias
    // "srv:4804".
    QCOMPARE(child<QSpinBox>(editor, "sePort")->value(), 4804);
    QTest::keyClicks(child<QLineEdit>(editor, "edAddress"), QStringLiteral("srv"));
    QCOMPARE(editor.alias(), QStringLiteral("srv:4804"));
    QCOMPARE(child<QLineEdit>(editor, "edServerAlias")->text(), QStringLiteral("srv:4804"));
    // The alias field follows the other fields and cannot be edited for a socket connection.
    QVERIFY(!child<QLineEdit>(editor, "edServerAlias")->isEnabled());
    child<QPushButton>(editor, "btnOk")->click();
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(editor.FstConnectionString(),
             QStringLiteral("DisplayName=srv:4804|ConnectionType=1|Host=srv|Port=4804"));
}

void TestServerDialogs::loadingStrings_data() {
    QTest::addColumn<QString>("connection");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<bool>("proxyOn");
    const QString password = vrAddConnection::EnCrypt(QStringLiteral("ab"));  // ends in "="
    QVERIFY(password.endsWith(u'='));
    QTest::newRow("dcom") << "SERVER1" << 0 << "SERVER1" << false;
    QTest::newRow("socket") << "DisplayName=old|ConnectionType=1|Host=h|Port=5000" << 1 << "h:5000"
                            << false;
    // The password ends in '=', which the string lookup cuts off. The row checks that the editor
    // still shows "ab".
    QTest::newRow("web_with_proxy")
        << "DisplayName=x|ConnectionType=2|Host=http://h/a|User=u|Password=" + password +
               "|Proxy=p:3128"
        << 2 << "http://h/a" << true;
    QTest::newRow("web_without_proxy")
        << "DisplayName=x|ConnectionType=2|Host=http://h/a|User=u|Password=" + password << 2
        << "http://h/a" << false;
}

void TestServerDialogs::loadingStrings() {
    QFETCH(QString, connection);
    QFETCH(int, type);
    QFETCH(QString, alias);
    QFETCH(bool, proxyOn);
    TfrmAddConnection editor;
    editor.SetConnectionString(connection);
    QCOMPARE(editor.connectionType(), type);
    QCOMPARE(editor.alias(), alias);
    // For DCOM the whole string is the computer name and lands in the editable combo box.
    if (type == 0) {
        QCOMPARE(child<QComboBox>(editor, "cbComp")->currentText(), connection);
    }
    if (type == 2) {
        QCOMPARE(child<QLineEdit>(editor, "edPassword")->text(), QStringLiteral("ab"));
        QCOMPARE(child<QLineEdit>(editor, "edPassword")->echoMode(), QLineEdit::Password);
        QCOMPARE(child<QLineEdit>(editor, "edUser")->text(), QStringLiteral("u"));
    }
    QCOMPARE(child<QCheckBox>(editor, "cbUseProxy")->isChecked(), proxyOn);
    // The proxy field is enabled only while the proxy box is checked.
    QCOMPARE(child<QLineEdit>(editor, "edProxy")->isEnabled(), proxyOn);
    // What was loaded is written back the same, with the alias derived from the fields.
    const ConnectionParams expected = ConnectionParams::fromConnectionString(connection);
    QCOMPARE(editor.FstConnectionString(), expected.toConnectionString());
}

void TestServerDialogs::okTrimsAndRefusesInvalidFields_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");  // the computer, address or URL typed
    QTest::addColumn<bool>("proxyOn");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("expected");  // the string after OK; empty: the dialog stays
    QTest::newRow("dcom_trimmed") << 0 << "  SRV1 " << false << ""
                                  << "SRV1";
    QTest::newRow("dcom_blank") << 0 << "   " << false << ""
                                << "";
    QTest::newRow("socket_without_address") << 1 << " " << false << ""
                                            << "";
    // A proxy switched on but blank after trimming keeps the dialog open.
    QTest::newRow("web_proxy_on_but_empty") << 2 << "http://h" << true << "  "
                                            << "";
    QTest::newRow("web_proxy_trimmed")
        << 2 << " http://h " << true << " p:1 "
        << "DisplayName=http://h|ConnectionType=2|Host=http://h|User=|Password=|Proxy=p:1";
}

void TestServerDialogs::okTrimsAndRefusesInvalidFields() {
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(bool, proxyOn);
    QFETCH(QString, proxy);
    QFETCH(QString, expected);
    TfrmAddConnection editor;
    // The radio button at the row's type index selects DCOM, socket or web.
    editor.findChildren<QRadioButton *>().at(type)->click();
    // DCOM uses an editable combo box and the other types use line edits, so the combo needs
    // setEditText rather than setText.
    QWidget *field = type == 0   ? static_cast<QWidget *>(child<QComboBox>(editor, "cbComp"))
                     : type == 1 ? child<QLineEdit>(editor, "edAddress")
                                 : child<QLineEdit>(editor, "edURL");
    if (type == 0) {
        child<QComboBox>(editor, "cbComp")->setEditText(text);
    } else {
        static_cast<QLineEdit *>(field)->setText(text);
    }
    if (proxyOn) {
        child<QCheckBox>(editor, "cbUseProxy")->click();
        child<QLineEdit>(editor, "edProxy")->setText(proxy);
    }
    child<QPushButton>(editor, "btnOk")->click();
    // The dialog is accepted only when the row expects a string; otherwise OK leaves it open.
    QCOMPARE(editor.result() == QDialog::Accepted, !expected.isEmpty());
    if (!expected.isEmpty()) {
        QCOMPARE(editor.FstConnectionString(), expected);
    }
    // Trimmed in place either way; nothing is shown.
    QCOMPARE(editor.params().computer, editor.params().computer.trimmed());
    QCOMPARE(editor.params().proxy, proxy.trimmed());
    // Invalid fields are refused without any message box.
    QVERIFY(m_messages->records().isEmpty());
}

void TestServerDialogs::testConnectsToTheServer_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("validFields");
    QTest::newRow("running_server") << true << true;
    QTest::newRow("stopped_server") << false << true;
    QTest::newRow("invalid_fields_do_nothing") << true << false;
}

void TestServerDialogs::testConnectsToTheServer() {
    QFETCH(bool, running);
    QFETCH(bool, validFields);
    AppServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    // The port is read before the stopped_server row kills the process, so the editor points at a
    // port where nothing listens.
    const int port = server.port();
    if (!running) {
        server.process().kill();
        server.process().waitForFinished();
    }
    TfrmAddConnection editor;
    // An empty address makes the fields invalid; the test button then does nothing and asks
    // nothing.
    editor.setParams(socketParams(validFields ? QStringLiteral("127.0.0.1") : QString(), port));
    if (validFields) {
        // One Ok is queued for the single result box that a valid test shows.
        m_messages->answer(MessageButton::Ok);
    }
    child<QPushButton>(editor, "btnTestConnection")->click();
    if (!validFields) {
        QVERIFY(m_messages->records().isEmpty());
        return;
    }
    QCOMPARE(m_messages->messages().size(), 1);
    const MessageRequest box = m_messages->messages().first();
    QCOMPARE(box.caption, QStringLiteral("ГЕЛЬВОР"));
    // The box is owned by the editor, not by the main window.
    QCOMPARE(box.owner, &editor);
    if (running) {
        QCOMPARE(box.icon, MessageIcon::Information);
        QCOMPARE(box.text, QStringLiteral("Соединение с сервером приложений прошло успешно"));
        // The main and the second server, one connection each.
        QTRY_COMPARE(server.log().count(QStringLiteral("connected from")), 2);
    } else {
        QCOMPARE(box.icon, MessageIcon::Error);
        // On failure the text is a fixed prefix, a CRLF and then the connection error.
        QVERIFY2(box.text.startsWith(QStringLiteral("Ошибка соединения с сервером приложений:\r\n"
                                                    "Не удалось соединиться")),
                 qPrintable(box.text));
    }
    QCOMPARE(editor.result(), int(QDialog::Rejected));  // the dialog stays open
}

void TestServerDialogs::computerList() {
    QTemporaryDir dir;
    QFile hosts(dir.filePath(QStringLiteral("hosts")));
    QVERIFY(hosts.open(QIODevice::WriteOnly));
    // The file mixes tabs, several names per line, a commented line and a trailing comment.
    // Loopback lines are left out, and a name repeated in another case (PLM-SRV) is listed once,
    // as first spelt.
    hosts.write(
        "127.0.0.1\tlocalhost\n::1 localhost ip6-localhost ip6-loopback\n"
        "# 10.0.0.9 commented\n10.0.0.5  plm-srv plm-srv.corp.local # main server\n"
        "10.0.0.6 PLM-SRV  cad1\n");
    hosts.close();
    // Stored lists add names too: a DCOM entry adds itself, a socket entry adds its Host and a web
    // entry adds nothing. cad1 is in both the file and ClientSP but is listed once.
    QVERIFY(RegSPList::RSetString(kSp, QStringLiteral("dcom1;DisplayName=a:1|ConnectionType=1|"
                                                      "Host=sock1|Port=1;DisplayName=w|"
                                                      "ConnectionType=2|Host=http://web")));
    QVERIFY(RegSPList::RSetString(kClientSp, QStringLiteral("cad1;dcom2")));
    const QStringList names = vrAddConnection::GetComputerList(hosts.fileName());
    // The local host name comes first, before the file's names and the stored ones.
    QCOMPARE(names.first(), QHostInfo::localHostName());
    QCOMPARE(names.mid(1),
             (QStringList{"plm-srv", "plm-srv.corp.local", "cad1", "dcom1", "sock1", "dcom2"}));

    // The drop-down asks once, when it first opens, and keeps what is typed.
    TfrmAddConnection editor;
    auto *computers = child<QComboBox>(editor, "cbComp");
    computers->setEditText(QStringLiteral("typed"));
    // The combo box stays empty until its popup is first shown.
    QCOMPARE(computers->count(), 0);
    computers->showPopup();
    computers->hidePopup();
    const int listed = computers->count();
    // The editor does not read the file above, so the exact count depends on the machine and only
    // a lower bound is checked.
    QVERIFY(listed >= 4);
    QCOMPARE(computers->currentText(), QStringLiteral("typed"));
    computers->showPopup();
    computers->hidePopup();
    // Opening the popup again adds nothing.
    QCOMPARE(computers->count(), listed);
}

void TestServerDialogs::helpButtons() {
    QList<int> contexts;
    const auto recordHelp = [&](QDialog &dialog) {
        contexts.append(dynamic_cast<HelpWindow &>(dialog).context());
        return int(QDialog::Rejected);
    };
    // Two answers are queued, one for each help window, used in the order the buttons are pressed.
    // Each records the window's context and closes it.
    m_messages->answerDialog(recordHelp);
    m_messages->answerDialog(recordHelp);
    TfrmAddConnection editor;
    child<QPushButton>(editor, "btnHelp")->click();
    TfrmSelectSP lists;
    child<QPushButton>(lists, "btnHelp")->click();
    // The editor's context comes first, then the list dialog's.
    QCOMPARE(contexts, (QList<int>{10014, 10013}));
}

void TestServerDialogs::opensWithTheListThatApplies_data() {
    QTest::addColumn<QString>("own");     // "<missing>": no value
    QTest::addColumn<QString>("common");  // the user's common list
    QTest::addColumn<QString>("machine");
    QTest::addColumn<bool>("commonFlag");
    QTest::addColumn<QStringList>("captions");
    const QString socket = QStringLiteral("DisplayName=s:1|ConnectionType=1|Host=s|Port=1");
    // The dialog uses the own list if it is stored and not empty, else the user's common list if
    // not empty, else the machine's list. The check box is on whenever the own list is not used. A
    // socket entry is shown by its DisplayName.
    QTest::newRow("own_list") << "own1;" + socket << "c1"
                              << "m1" << false << QStringList{"own1", "s:1"};
    // An own list stored as empty counts as absent.
    QTest::newRow("own_empty_uses_common") << ""
                                           << "c1;c2"
                                           << "m1" << true << QStringList{"c1", "c2"};
    QTest::newRow("common_missing_uses_machine") << "<missing>"
                                                 << "<missing>"
                                                 << "m1;" << true << QStringList{"m1"};
    QTest::newRow("common_empty_uses_machine") << "<missing>"
                                               << ""
                                               << "m1" << true << QStringList{"m1"};
    // Entries are split on ';' keeping empty ones in the middle, while the trailing ';' in "m1;"
    // gives no extra entry.
    QTest::newRow("doubled_separator_is_an_empty_entry")
        << "a;;b"
        << ""
        << "" << false << QStringList{"a", "", "b"};
    QTest::newRow("nothing_anywhere") << "<missing>"
                                      << "<missing>"
                                      << "<missing>" << true << QStringList{};
}

void TestServerDialogs::opensWithTheListThatApplies() {
    QFETCH(QString, own);
    QFETCH(QString, common);
    QFETCH(QString, machine);
    QFETCH(bool, commonFlag);
    QFETCH(QStringList, captions);
    const QString missing = QStringLiteral("<missing>");
    if (own != missing) {
        QVERIFY(RegSPList::RSetString(kClientSp, own));
    }
    if (common != missing) {
        QVERIFY(RegSPList::RSetString(kSp, common));
    }
    if (machine != missing) {
        // The machine-wide list sits under the local-machine root and is written through MiniReg
        // directly.
        QVERIFY(MiniReg::RegSetString(RegistryRoot::LocalMachine,
                                      QStringLiteral("Software\\Delvarn\\Orvant\\SP"), machine));
    }
    TfrmSelectSP form;
    QCOMPARE(form.currentApplication(), 0);
    QCOMPARE(child<QComboBox>(form, "cbeApp")->count(), 5);
    QCOMPARE(child<QComboBox>(form, "cbeApp")->itemText(2), QStringLiteral("Дизайнер форм"));
    QCOMPARE(child<QCheckBox>(form, "chkCommonOptions")->isChecked(), commonFlag);
    QCOMPARE(form.captions(), captions);
    QCOMPARE(form.selectedRow(), captions.isEmpty() ? -1 : 0);
    // Loading is not a change, so Apply starts disabled.
    QVERIFY(!form.FGetChanged());
    QVERIFY(!child<QPushButton>(form, "btnApply")->isEnabled());
}

void TestServerDialogs::applyWritesWhereTheFlagSays_data() {
    QTest::addColumn<bool>("commonFlag");
    QTest::addColumn<bool>("deleteAll");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("common");
    // With the flag on, Apply writes the list to SP and removes the application's own value. With
    // it off, the own value gets the list and SP is untouched, even when the list is empty.
    QTest::newRow("common_flag_on") << true << false << "<missing>"
                                    << "b;c";
    QTest::newRow("common_flag_off") << false << false << "b;c"
                                     << "common";
    QTest::newRow("common_flag_off_empty_list") << false << true << ""
                                                << "common";
}

void TestServerDialogs::applyWritesWhereTheFlagSays() {
    QFETCH(bool, commonFlag);
    QFETCH(bool, deleteAll);
    QFETCH(QString, own);
    QFETCH(QString, common);
    QVERIFY(RegSPList::RSetString(kClientSp, QStringLiteral("a;b;c")));
    QVERIFY(RegSPList::RSetString(kSp, QStringLiteral("common")));
    TfrmSelectSP form;
    auto *flag = child<QCheckBox>(form, "chkCommonOptions");
    // A non-empty own list is stored, so the dialog opens on it with the flag off.
    QVERIFY(!flag->isChecked());
    if (commonFlag) {
        // Toggling the flag alone already marks the form changed.
        flag->click();
        QVERIFY(form.FGetChanged());
    }
    // Deleting row 0 of "a;b;c" leaves "b;c"; the deleteAll row deletes the other two as well.
    form.selectRow(0);
    form.acDelExecute();
    if (deleteAll) {
        form.acDelExecute();
        form.acDelExecute();
        QCOMPARE(form.captions(), QStringList());
    }
    QVERIFY(child<QPushButton>(form, "btnApply")->isEnabled());
    child<QPushButton>(form, "btnApply")->click();
    QVERIFY(!form.FGetChanged());
    QCOMPARE(stored(kClientSp), own);
    QCOMPARE(stored(kSp), common);
}

void TestServerDialogs::cancellingTheSaveQuestionKeepsTheApplication() {
    QVERIFY(RegSPList::RSetString(kClientSp, QStringLiteral("a;b")));
    QVERIFY(RegSPList::RSetString(QStringLiteral("ImportSP"), QStringLiteral("i1")));
    TfrmSelectSP form;
    form.selectRow(1);
    form.acDelExecute();
    // With unsaved edits, switching the application asks first. Cancel puts the combo box back at
    // index 0 and keeps the edited list, the changed flag and the stored value.
    m_messages->answer(MessageButton::Cancel);
    // Index 3 reads its list from the ImportSP value, as the "i1" seen after No shows.
    child<QComboBox>(form, "cbeApp")->setCurrentIndex(3);

    const MessageRequest question = m_messages->messages().value(0);
    QCOMPARE(question.icon, MessageIcon::Question);
    QCOMPARE(question.caption, QStringLiteral("ГЕЛЬВОР"));
    QCOMPARE(question.text, QStringLiteral("Сохранить список серверов для приложения Клиент?"));
    QCOMPARE(question.buttons, MessageButton::Yes | MessageButton::No | MessageButton::Cancel);
    QCOMPARE(question.owner, &form);
    QCOMPARE(form.currentApplication(), 0);
    QCOMPARE(child<QComboBox>(form, "cbeApp")->currentIndex(), 0);
    QCOMPARE(form.captions(), QStringList{"a"});
    QVERIFY(form.FGetChanged());
    QCOMPARE(stored(kClientSp), QStringLiteral("a;b"));

    // No: the other application is shown and nothing is written.
    m_messages->answer(MessageButton::No);
    child<QComboBox>(form, "cbeApp")->setCurrentIndex(3);
    QCOMPARE(form.currentApplication(), 3);
    QCOMPARE(form.captions(), QStringList{"i1"});
    QVERIFY(!form.FGetChanged());
    QCOMPARE(stored(kClientSp), QStringLiteral("a;b"));
}

void TestServerDialogs::answeringYesSavesBeforeSwitching() {
    QVERIFY(RegSPList::RSetString(kSp, QStringLiteral("c1;c2")));
    TfrmSelectSP form;
    // Only SP is stored, so the dialog opens on the common list with the flag on. The question
    // then names the common list rather than the application.
    QVERIFY(child<QCheckBox>(form, "chkCommonOptions")->isChecked());
    // Deletes the selected first entry, "c1", so Yes stores "c2".
    form.acDelExecute();
    m_messages->answer(MessageButton::Yes);
    child<QComboBox>(form, "cbeApp")->setCurrentIndex(4);
    QCOMPARE(m_messages->messages().value(0).text,
             QStringLiteral("Сохранить общий список серверов для всех приложений?"));
    QCOMPARE(stored(kSp), QStringLiteral("c2"));
    QCOMPARE(form.currentApplication(), 4);
    QCOMPARE(form.captions(), QStringList{"c2"});  // WorkFlow uses the common list
}

void TestServerDialogs::newEditDeleteAndMove() {
    QVERIFY(RegSPList::RSetString(kClientSp, QStringLiteral("a;b")));
    TfrmSelectSP form;
    auto *up = child<QToolButton>(form, "sbtUp");
    auto *down = child<QToolButton>(form, "sbtDown");
    QCOMPARE(form.selectedRow(), 0);
    // Up is disabled on the first row and Down on the last; both follow the selection as it moves.
    QVERIFY(!up->isEnabled());
    QVERIFY(down->isEnabled());

    // Moving the first entry up changes nothing, not even the flag.
    form.MoveNew(-1);
    QVERIFY(!form.FGetChanged());
    // Down swaps the selected entry with the next one, and the selection follows it from row 0 to
    // row 1.
    down->click();
    QCOMPARE(form.captions(), (QStringList{"b", "a"}));
    QCOMPARE(form.selectedRow(), 1);
    QVERIFY(up->isEnabled());
    QVERIFY(!down->isEnabled());
    QVERIFY(form.FGetChanged());

    // New: the editor's alias is the caption; the new entry is not selected.
    m_messages->answerDialog(fillEditor(socketParams(QStringLiteral("srv"), 4804)));
    child<QAction>(form, "acNew")->trigger();
    QCOMPARE(form.captions(), (QStringList{"b", "a", "srv:4804"}));
    // entries() keeps the full connection string, while captions() shows its alias.
    QCOMPARE(form.entries().last(),
             QStringLiteral("DisplayName=srv:4804|ConnectionType=1|Host=srv|Port=4804"));
    // The selection stays on the entry that was selected before New.
    QCOMPARE(form.selectedRow(), 1);

    // Edit the selected entry; a cancelled editor changes nothing.
    QString loadedAlias;
    m_messages->answerDialog([&](QDialog &dialog) {
        loadedAlias = dynamic_cast<TfrmAddConnection &>(dialog).alias();
        return int(QDialog::Rejected);
    });
    child<QAction>(form, "acEdit")->trigger();
    // The editor receives the selected entry "a", a DCOM name, before it is shown.
    QCOMPARE(loadedAlias, QStringLiteral("a"));
    QCOMPARE(form.captions(), (QStringList{"b", "a", "srv:4804"}));
    ConnectionParams renamed;
    renamed.computer = QStringLiteral("a2");
    m_messages->answerDialog(fillEditor(renamed));
    child<QAction>(form, "acEdit")->trigger();
    // Editing replaces the entry in place with the editor's string; a DCOM entry is just the
    // computer name.
    QCOMPARE(form.entries(), (QStringList{"b", "a2", form.entries().last()}));

    // Deleting the last entry selects the new last one.
    form.selectRow(2);
    child<QAction>(form, "acDel")->trigger();
    QCOMPARE(form.captions(), (QStringList{"b", "a2"}));
    QCOMPARE(form.selectedRow(), 1);
    // Two more deletes empty the list. Edit and Delete are then disabled, but New is not.
    form.acDelExecute();
    form.acDelExecute();
    QCOMPARE(form.captions(), QStringList());
    QVERIFY(!child<QAction>(form, "acEdit")->isEnabled());
    QVERIFY(!child<QAction>(form, "acDel")->isEnabled());
    QVERIFY(child<QAction>(form, "acNew")->isEnabled());
    form.btnApplyClick();
    QCOMPARE(stored(kClientSp), QString());  // an empty own list: the common one applies
}

void TestServerDialogs::closeAsksOnlyWithChanges() {
    QVERIFY(RegSPList::RSetString(kClientSp, QStringLiteral("a;b")));
    {
        TfrmSelectSP form;
        // Without changes, Close accepts at once and asks nothing.
        form.btnCloseClick();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(m_messages->records().isEmpty());
    }
    TfrmSelectSP form;
    form.acDelExecute();
    m_messages->pressEscape();  // on the question: Cancel
    QTest::keyClick(&form, Qt::Key_Escape);  // Escape is Close
    // Escape on the form goes through Close and asks the same question. The queued Cancel leaves
    // the form open, so the result is still Rejected.
    QCOMPARE(m_messages->messages().size(), 1);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    m_messages->pressEnter();  // Yes
    form.btnCloseClick();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // Yes saved the list before closing: "a;b" less "a" is "b".
    QCOMPARE(stored(kClientSp), QStringLiteral("b"));
}

// A store that cannot be written (here a user file that cannot be read) is reported, and the
// list is kept for another try.
void TestServerDialogs::failedWritesAreReported() {
    QVERIFY(RegSPList::RSetString(kClientSp, QStringLiteral("a;b")));
    TfrmSelectSP form;
    form.acDelExecute();
    // The user store file in the registry directory is overwritten with broken JSON, so the next
    // write fails, and the error text names this file.
    QFile store(QDir(m_registry->path()).filePath(QStringLiteral("user.json")));
    QVERIFY(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store.write("{\"keys\": [");
    store.close();

    m_messages->answer(MessageButton::Ok);
    // Apply shows one error box owned by the form and leaves the changed flag on, so the edits can
    // be applied again.
    child<QPushButton>(form, "btnApply")->click();
    QCOMPARE(m_messages->messages().size(), 1);
    const MessageRequest box = m_messages->messages().first();
    QCOMPARE(box.icon, MessageIcon::Error);
    QCOMPARE(box.caption, QStringLiteral("Ошибка"));
    QCOMPARE(box.owner, &form);
    QVERIFY2(box.text.startsWith(
                 QStringLiteral("Не удалось сохранить список серверов в реестре:\r\n") +
                 store.fileName()),
             qPrintable(box.text));
    QVERIFY(form.FGetChanged());

    // Closing with Yes to the question: not saved, so the dialog stays.
    m_messages->answer(MessageButton::Yes);
    m_messages->answer(MessageButton::Ok);
    form.btnCloseClick();
    // Three boxes in all: the earlier error, the save question and a second error. The close is
    // abandoned and the list is kept.
    QCOMPARE(m_messages->messages().size(), 3);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(form.captions(), QStringList{"b"});

    // The common list: deleting the application's own value fails the same way.
    child<QCheckBox>(form, "chkCommonOptions")->click();
    // One Ok is queued for the error that applying the common list raises, which brings the count
    // to four.
    m_messages->answer(MessageButton::Ok);
    form.btnApplyClick();
    QCOMPARE(m_messages->messages().size(), 4);
    // With the broken file gone, the store can be written again.
    QVERIFY(QFile::remove(store.fileName()));
    form.btnApplyClick();  // mended: written, without a word
    QCOMPARE(m_messages->messages().size(), 4);
    QVERIFY(!form.FGetChanged());
    // The common list now holds the edited "b".
    QCOMPARE(stored(kSp), QStringLiteral("b"));
}

QTEST_MAIN(TestServerDialogs)
#include "tst_serverdialogs.moc"
