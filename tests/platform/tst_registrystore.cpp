/*
 * Checks the store that keeps registry-style keys and values in two JSON files, one for the
 * current user and one for the local machine. init() gives each test a fresh temporary directory,
 * and store() builds a new RegistryStore over it on every call, so a value read back has passed
 * through the file and not through one object's memory. Key paths and value names match without
 * regard to case, a file that is not in the store's format is refused for reading and for writing
 * and is left byte for byte as it was, and an environment variable can move both files to another
 * directory.
 */
#include "platform/registrystore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestRegistryStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void valuesPersistAcrossInstances();
    void namesCompareWithoutCase();
    void rootsAreSeparate();
    void everyByteSurvives_data();
    void everyByteSurvives();
    void deleteValueAndKey();
    void subKeysAndValueNames();
    void corruptFileIsNeverOverwritten_data();
    void corruptFileIsNeverOverwritten();
    void environmentRedirectsTheStore();

private:
    // Recreated by init() before each test, so files from one test never reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    RegistryStore store() const {
        return RegistryStore(m_dir->filePath(QStringLiteral("user.json")),
                             m_dir->filePath(QStringLiteral("machine.json")));
    }
};

namespace {
// Parts are split on backslashes; the tests below also spell it in other cases and with a trailing
// backslash.
const QString kKey = QStringLiteral("Software\\Delvarn\\Orvant");
// The data carries the terminating zero byte, so text("a;b") holds four bytes.
RegistryValue text(const char *utf8) {
    return {REG_SZ, QByteArray(utf8) + '\0'};
}
}  // namespace

void TestRegistryStore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestRegistryStore::valuesPersistAcrossInstances() {
    QString error;
    QVERIFY2(store().setValue(RegistryRoot::CurrentUser, kKey, QStringLiteral("SP"), text("a;b"),
                              &error),
             qPrintable(error));
    // A second instance reads the value back from the file.
    const auto value = store().value(RegistryRoot::CurrentUser, kKey, QStringLiteral("SP"));
    QVERIFY(value);
    QCOMPARE(*value, text("a;b"));
    // Setting a value creates every parent key, so the shorter path exists too.
    QVERIFY(store().keyExists(RegistryRoot::CurrentUser, QStringLiteral("Software\\Delvarn")));
}

void TestRegistryStore::namesCompareWithoutCase() {
    QVERIFY(
        store().setValue(RegistryRoot::CurrentUser, kKey, QStringLiteral("ClientSP"), text("x")));
    // The same key and name in other cases, plus a trailing backslash, overwrite the stored value
    // instead of adding a second one.
    QVERIFY(store().setValue(RegistryRoot::CurrentUser,
                             QStringLiteral("SOFTWARE\\DELVARN\\ORVANT\\"),
                             QStringLiteral("clientsp"), text("y")));
    const auto hive = store().load(RegistryRoot::CurrentUser);
    QVERIFY(hive);
    // The name keeps the spelling it was first written with, while lookups in any case find the
    // value written later.
    QCOMPARE(hive->valueNames(kKey),
             QStringList{QStringLiteral("ClientSP")});  // first spelling kept
    QCOMPARE(*hive->value(QStringLiteral("software\\delvarn\\orvant"), QStringLiteral("CLIENTSP")),
             text("y"));
}

void TestRegistryStore::rootsAreSeparate() {
    QVERIFY(
        store().setValue(RegistryRoot::LocalMachine, kKey, QStringLiteral("SP"), text("machine")));
    // Each root has its own file, so a value under one root is not seen under the other.
    QVERIFY(!store().value(RegistryRoot::CurrentUser, kKey, QStringLiteral("SP")));
    QCOMPARE(*store().value(RegistryRoot::LocalMachine, kKey, QStringLiteral("SP")),
             text("machine"));
}

// Data is stored as raw bytes whatever the type: strings with no terminator or with inner zeros,
// empty data, and a type number the store does not know must all come back unchanged.
void TestRegistryStore::everyByteSurvives_data() {
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");
    // Six two-byte UTF-8 letters plus the terminator make 13 bytes; the explicit length keeps the
    // zero, which the plain C-string constructor would drop.
    QTest::newRow("utf8_string") << quint32(REG_SZ) << QByteArray("Сервер\0", 13);
    QTest::newRow("string_without_zero") << quint32(REG_SZ) << QByteArray("abc");
    QTest::newRow("string_with_inner_zero") << quint32(REG_SZ) << QByteArray("a\0b\0", 4);
    QTest::newRow("windows1251_bytes") << quint32(REG_SZ) << QByteArray("\xD1\xE5\xF0\0", 4);
    QTest::newRow("empty") << quint32(REG_SZ) << QByteArray();
    // The length is given because the bytes hold zeros that would end a C string early.
    QTest::newRow("dword") << quint32(REG_DWORD) << QByteArray("\x00\x20\x01\x00", 4);
    QTest::newRow("binary") << quint32(REG_BINARY) << QByteArray("\xff\x00\x10", 3);
    QTest::newRow("unknown_type") << quint32(0x12345) << QByteArray("x");
}

void TestRegistryStore::everyByteSurvives() {
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    QVERIFY(store().setValue(RegistryRoot::CurrentUser, kKey, QStringLiteral("v"), {type, data}));
    const auto value = store().value(RegistryRoot::CurrentUser, kKey, QStringLiteral("v"));
    QVERIFY(value);
    QCOMPARE(value->type, type);
    QCOMPARE(value->data, data);
}

void TestRegistryStore::deleteValueAndKey() {
    auto s = store();
    QVERIFY(s.setValue(RegistryRoot::CurrentUser, kKey, QStringLiteral("SP"), text("a")));
    QVERIFY(s.setValue(RegistryRoot::CurrentUser, kKey + QStringLiteral("\\Sub"),
                       QStringLiteral("x"), text("b")));
    // Value names match without case; the second delete reports false because nothing was left to
    // remove.
    QVERIFY(s.deleteValue(RegistryRoot::CurrentUser, kKey, QStringLiteral("sp")));
    QVERIFY(!s.deleteValue(RegistryRoot::CurrentUser, kKey, QStringLiteral("SP")));  // gone already
    QVERIFY(!s.value(RegistryRoot::CurrentUser, kKey, QStringLiteral("SP")));
    // Deleting a key removes its subkeys with it but leaves its parent, so a second delete of the
    // same key fails.
    QVERIFY(s.deleteKey(RegistryRoot::CurrentUser, QStringLiteral("software\\delvarn")));
    QVERIFY(!s.keyExists(RegistryRoot::CurrentUser, kKey + QStringLiteral("\\Sub")));
    QVERIFY(s.keyExists(RegistryRoot::CurrentUser, QStringLiteral("Software")));
    QVERIFY(!s.deleteKey(RegistryRoot::CurrentUser, QStringLiteral("Software\\Delvarn")));
}

void TestRegistryStore::subKeysAndValueNames() {
    auto s = store();
    // Creating a nested key creates every key above it.
    QVERIFY(s.createKey(RegistryRoot::CurrentUser, QStringLiteral("CLSID\\{A}\\InprocServer32")));
    QVERIFY(s.createKey(RegistryRoot::CurrentUser, QStringLiteral("CLSID\\{B}")));
    const auto hive = s.load(RegistryRoot::CurrentUser);
    // The parent is found without regard to case and the subkey names come back as written; an
    // empty path lists the top-level keys.
    QCOMPARE(hive->subKeyNames(QStringLiteral("clsid")), (QStringList{"{A}", "{B}"}));
    QCOMPARE(hive->subKeyNames(QString()), QStringList{"CLSID"});
}

// Each row breaks the file one way: not JSON, another format tag, keys given as an object, a value
// with no type, a negative type, data that is not valid base64, or a key with no path.
void TestRegistryStore::corruptFileIsNeverOverwritten_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not_json") << QByteArray("{ not json");
    QTest::newRow("wrong_format") << QByteArray(R"({"format":"other","version":1,"keys":[]})");
    QTest::newRow("keys_not_array")
        << QByteArray(R"({"format":"orvant-registry","version":1,"keys":{}})");
    QTest::newRow("value_without_type") << QByteArray(
        R"({"format":"orvant-registry","version":1,"keys":[{"path":"A","values":[{"name":"x","string":"y"}]}]})");
    QTest::newRow("negative_type") << QByteArray(
        R"({"format":"orvant-registry","version":1,"keys":[{"path":"A","values":[{"name":"x","type":-1,"string":"y"}]}]})");
    QTest::newRow("bad_base64") << QByteArray(
        R"({"format":"orvant-registry","version":1,"keys":[{"path":"A","values":[{"name":"x","type":3,"data":"!!"}]}]})");
    QTest::newRow("key_without_path")
        << QByteArray(R"({"format":"orvant-registry","version":1,"keys":[{"values":[]}]})");
}

void TestRegistryStore::corruptFileIsNeverOverwritten() {
    QFETCH(QByteArray, content);
    const QString path = m_dir->filePath(QStringLiteral("user.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    QString error;
    // Loading fails, and the error names the file so it can be found.
    QVERIFY(!store().load(RegistryRoot::CurrentUser, &error));
    QVERIFY(error.contains(path));
    QVERIFY(!store().value(RegistryRoot::CurrentUser, QStringLiteral("A"), QStringLiteral("x")));
    // Writing is refused too, instead of replacing the broken file with a new one.
    QVERIFY(!store().setValue(RegistryRoot::CurrentUser, kKey, QStringLiteral("SP"), text("a"),
                              &error));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file still holds exactly what was written into it.
    QCOMPARE(file.readAll(), content);
}

void TestRegistryStore::environmentRedirectsTheStore() {
    // Both files are then looked for inside this directory, under the names user.json and
    // machine.json.
    qputenv("ORVANT_REGISTRY_DIR", m_dir->path().toUtf8());
    const RegistryStore s = RegistryStore::fromEnvironment();
    QCOMPARE(s.fileName(RegistryRoot::CurrentUser), m_dir->filePath(QStringLiteral("user.json")));
    QCOMPARE(s.fileName(RegistryRoot::LocalMachine),
             m_dir->filePath(QStringLiteral("machine.json")));
    qunsetenv("ORVANT_REGISTRY_DIR");
}

QTEST_GUILESS_MAIN(TestRegistryStore)
#include "tst_registrystore.moc"
