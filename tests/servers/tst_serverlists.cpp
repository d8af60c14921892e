/*
 * Checks MiniReg's path-based registry calls and RegSPList's per-application server lists against
 * a registry store kept in a temporary directory. init makes a new empty directory before each
 * test function and exports its path in ORVANT_REGISTRY_DIR, and cleanup removes the variable, so
 * no test sees values written by another. The MiniReg tests cover how paths split into key and
 * value names, type checks and empty values. The RegSPList tests cover splitting list text into
 * entries and the fallback from an application's own value to the user's common list and then the
 * machine-wide one. They also cover which values a write changes.
 */
#include "control/servers/minireg.h"
#include "control/servers/regsplist.h"

#include <QTemporaryDir>
#include <QTest>

// MiniReg and the server lists over a registry store of the test's own.
class TestServerLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void lastPos();
    void pathsAreSplitAtTheLastBackslash();
    void valueOfAnotherTypeIsNotAString();
    void emptyStoredStringReadsEmpty();
    void listTextsSplitIntoEntries_data();
    void listTextsSplitIntoEntries();
    void scopeFallback_data();
    void scopeFallback();
    void writingTheCommonListDeletesTheOwnValue();
    void writingAnOwnListLeavesTheCommonList();

private:
    // Replaced in each init, so the previous directory, with everything written into it, is
    // destroyed and the next test starts empty.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {
// Full path of the common SP value: RGetStringLM("SP") reads back what is written here under
// LocalMachine.
const QString kPath = QStringLiteral("Software\\Delvarn\\Orvant\\SP");
}

void TestServerLists::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // Set before any registry call of the test, so all of that test's values go into the fresh
    // directory.
    qputenv("ORVANT_REGISTRY_DIR", m_dir->path().toUtf8());
}

void TestServerLists::cleanup() {
    qunsetenv("ORVANT_REGISTRY_DIR");
}

void TestServerLists::lastPos() {
    // The result is one-based: in "a\\b\\c" the last backslash is at index 3, so 4 is returned,
    // and 0 means no backslash at all.
    QCOMPARE(MiniReg::LastPos(u'\\', QStringLiteral("a\\b\\c")), 4);
    QCOMPARE(MiniReg::LastPos(u'\\', QStringLiteral("abc")), 0);
    QCOMPARE(MiniReg::LastPos(u'\\', QString()), 0);
}

void TestServerLists::pathsAreSplitAtTheLastBackslash() {
    using namespace MiniReg;
    QString value;
    // With no backslash there is no key part, and "\\OnlyValue" has an empty key, so both writes
    // and the read must be refused.
    QVERIFY(!RegSetString(RegistryRoot::CurrentUser, QStringLiteral("NoBackslash"),
                          QStringLiteral("x")));
    QVERIFY(!RegGetString(RegistryRoot::CurrentUser, QStringLiteral("NoBackslash"), value));
    QVERIFY(!RegSetString(RegistryRoot::CurrentUser, QStringLiteral("\\OnlyValue"),
                          QStringLiteral("x")));

    // A trailing backslash names the key's default value, apart from any named value.
    QVERIFY(RegSetString(RegistryRoot::CurrentUser, QStringLiteral("Software\\Delvarn\\Orvant\\"),
                         QStringLiteral("default")));
    QVERIFY(RegSetString(RegistryRoot::CurrentUser, kPath, QStringLiteral("srv")));
    // Key and value names are matched without regard to case: SOFTWARE\\DELVARN and sp find what
    // was written as Delvarn and SP.
    QVERIFY(RegGetString(RegistryRoot::CurrentUser, QStringLiteral("SOFTWARE\\DELVARN\\Orvant\\"),
                         value));
    QCOMPARE(value, QStringLiteral("default"));
    QVERIFY(RegGetString(RegistryRoot::CurrentUser, QStringLiteral("SOFTWARE\\DELVARN\\Orvant\\sp"),
                         value));
    QCOMPARE(value, QStringLiteral("srv"));

    QVERIFY(RegDelValue(RegistryRoot::CurrentUser, kPath));
    // A failed read still clears the output string, and deleting a value that is already gone
    // reports failure.
    QVERIFY(!RegGetString(RegistryRoot::CurrentUser, kPath, value));
    QVERIFY(value.isEmpty());
    QVERIFY(!RegDelValue(RegistryRoot::CurrentUser, kPath));
}

void TestServerLists::valueOfAnotherTypeIsNotAString() {
    // Four bytes of 1 stored as REG_DWORD must not be read as a string, and reading with
    // REG_BINARY fails too, since the stored type must match.
    QVERIFY(MiniReg::RegSetValue(RegistryRoot::CurrentUser, kPath, REG_DWORD, QByteArray(4, '\1')));
    QString value = QStringLiteral("stale");
    // The output is filled with "stale" first to show that a failed read empties it.
    QVERIFY(!MiniReg::RegGetString(RegistryRoot::CurrentUser, kPath, value));
    QVERIFY(value.isEmpty());
    QByteArray data;
    QVERIFY(MiniReg::RegGetValue(RegistryRoot::CurrentUser, kPath, REG_DWORD, data));
    QCOMPARE(data, QByteArray(4, '\1'));
    QVERIFY(!MiniReg::RegGetValue(RegistryRoot::CurrentUser, kPath, REG_BINARY, data));
    QVERIFY(data.isEmpty());
}

void TestServerLists::emptyStoredStringReadsEmpty() {
    // A zero-length REG_SZ is a successful read of an empty string, not a missing value.
    QVERIFY(MiniReg::RegSetValue(RegistryRoot::CurrentUser, kPath, REG_SZ, QByteArray()));
    QString value = QStringLiteral("stale");
    QVERIFY(MiniReg::RegGetString(RegistryRoot::CurrentUser, kPath, value));
    QVERIFY(value.isEmpty());
    // Without a terminating zero the last character is kept.
    QVERIFY(MiniReg::RegSetValue(RegistryRoot::CurrentUser, kPath, REG_SZ, QByteArray("srv")));
    QVERIFY(MiniReg::RegGetString(RegistryRoot::CurrentUser, kPath, value));
    QCOMPARE(value, QStringLiteral("srv"));
}

void TestServerLists::listTextsSplitIntoEntries_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("three") << "srv1;DisplayName=b:1|ConnectionType=1|Host=b|Port=1;srv3"
                           << QStringList{"srv1", "DisplayName=b:1|ConnectionType=1|Host=b|Port=1",
                                          "srv3"};
    QTest::newRow("one") << "srv1" << QStringList{"srv1"};
    QTest::newRow("empty") << "" << QStringList{};
    // Splitting is at every ';': empty text gives no entries, but "a;;b" keeps the empty middle
    // entry, and '|' inside an entry is left alone.
    QTest::newRow("double_semicolon_gives_empty_entry") << "a;;b" << QStringList{"a", "", "b"};
}

void TestServerLists::listTextsSplitIntoEntries() {
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    // The text is stored as the user's common SP value and read back through application 0.
    QVERIFY(RegSPList::RSetString(QStringLiteral("SP"), text));
    QCOMPARE(RegSPList::readServerList(0).entries, entries);
}

void TestServerLists::scopeFallback_data() {
    QTest::addColumn<QString>("own");  // "<none>": value absent
    QTest::addColumn<QString>("userCommon");
    QTest::addColumn<QString>("machineCommon");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("usesCommon");
    // Rows step down the fallback: an own list wins, otherwise the user's common SP, otherwise the
    // machine-wide SP, and an empty value counts as absent. usesCommon is true whenever the own
    // list is not used, even when nothing is found anywhere.
    QTest::newRow("own_list") << "own1;own2"
                              << "u"
                              << "m" << QStringList{"own1", "own2"} << false;
    QTest::newRow("own_empty_uses_user_common") << ""
                                                << "u"
                                                << "m" << QStringList{"u"} << true;
    QTest::newRow("own_missing_uses_user_common") << "<none>"
                                                  << "u"
                                                  << "m" << QStringList{"u"} << true;
    QTest::newRow("user_common_empty_uses_machine") << "<none>"
                                                    << ""
                                                    << "m" << QStringList{"m"} << true;
    QTest::newRow("user_common_missing_uses_machine") << "<none>"
                                                      << "<none>"
                                                      << "m1;m2" << QStringList{"m1", "m2"} << true;
    QTest::newRow("nothing_anywhere") << "<none>"
                                      << "<none>"
                                      << "<none>" << QStringList{} << true;
}

void TestServerLists::scopeFallback() {
    QFETCH(QString, own);
    QFETCH(QString, userCommon);
    QFETCH(QString, machineCommon);
    QFETCH(QStringList, entries);
    QFETCH(bool, usesCommon);
    const QString none = QStringLiteral("<none>");
    if (own != none) {
        // Application 3 keeps its own list in ImportSP.
        QVERIFY(RegSPList::RSetString(QStringLiteral("ImportSP"), own));
    }
    if (userCommon != none) {
        QVERIFY(RegSPList::RSetString(QStringLiteral("SP"), userCommon));
    }
    if (machineCommon != none) {
        QVERIFY(MiniReg::RegSetString(RegistryRoot::LocalMachine, kPath, machineCommon));
    }
    const RegSPList::ServerList list = RegSPList::readServerList(3);  // "Импорт"
    QCOMPARE(list.entries, entries);
    QCOMPARE(list.usesCommonList, usesCommon);
}

void TestServerLists::writingTheCommonListDeletesTheOwnValue() {
    QVERIFY(RegSPList::RSetString(QStringLiteral("WorkFlowSP"), QStringLiteral("old")));
    QVERIFY(MiniReg::RegSetString(RegistryRoot::LocalMachine, kPath, QStringLiteral("machine")));
    // With the common flag set, the entries are joined with ';' into the user's SP, and
    // application 4's own WorkFlowSP is deleted so that reads fall back to the common list.
    RegSPList::writeServerList(4, {QStringLiteral("a"), QStringLiteral("b")}, true);
    QString value;
    QVERIFY(!RegSPList::RGetString(QStringLiteral("WorkFlowSP"), value));
    QVERIFY(RegSPList::RGetString(QStringLiteral("SP"), value));
    QCOMPARE(value, QStringLiteral("a;b"));
    // The machine-wide list is never written.
    QVERIFY(RegSPList::RGetStringLM(QStringLiteral("SP"), value));
    QCOMPARE(value, QStringLiteral("machine"));
}

void TestServerLists::writingAnOwnListLeavesTheCommonList() {
    QVERIFY(RegSPList::RSetString(QStringLiteral("SP"), QStringLiteral("common")));
    // Without the flag, the list goes to application 1's own ConfiguratorSP, and the common SP
    // keeps its value.
    RegSPList::writeServerList(1, {QStringLiteral("x")}, false);
    QString value;
    QVERIFY(RegSPList::RGetString(QStringLiteral("ConfiguratorSP"), value));
    QCOMPARE(value, QStringLiteral("x"));
    QVERIFY(RegSPList::RGetString(QStringLiteral("SP"), value));
    QCOMPARE(value, QStringLiteral("common"));
    QCOMPARE(RegSPList::readServerList(1).usesCommonList, false);
    // displayName holds UTF-8 bytes, so it is decoded before comparing.
    QCOMPARE(QString::fromUtf8(RegSPList::kApplications[1].displayName),
             QStringLiteral("Конфигуратор"));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestServerLists)
#include "tst_serverlists.moc"
