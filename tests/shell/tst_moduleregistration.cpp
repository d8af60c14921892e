/*
 * Loads the control's module once, as a host would, and drives its entry points: register,
 * unregister, get-class-object, can-unload-now and unload. Each test's init makes a fresh
 * temporary directory and sets ORVANT_REGISTRY_DIR to it, so the module's writes land in the same
 * JSON files that store() reads back. Whole hives are compared by flattening them into sorted text
 * lines with entries(), or by their serialized bytes. The module stays loaded across all tests, so
 * every test must release the class objects it takes; cleanupTestCase unloads it only after
 * canUnloadNow agrees.
 */
#include "control/shell/hostmodule.h"
#include "platform/commodule.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

// The module through its entry points, loaded from its file as a host loads it: what
// registration writes into the registry store and what unregistration takes away again, the
// class object it hands out, and when it may be unloaded. Creating the control itself needs
// widgets and is tested with the host window.
class TestModuleRegistration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Loads the module once for the whole run; a failed load stops every test, with the loader's
    // error as the message.
    void initTestCase();
    // Runs before every test, so each one starts from an empty registry store of its own.
    void init();
    void cleanupTestCase();
    void registrationWritesTheClassAndTypeLibrary();
    void unregistrationRestoresTheStore_data();
    void unregistrationRestoresTheStore();
    void unregisteringNothingWritesNothing();
    void corruptStoreIsLeftAlone_data();
    void corruptStoreIsLeftAlone();
    void classObjectOnlyForTheControlClass();
    void unloadOnlyWhenNothingIsAlive();

private:
    // Builds a new store object on each call, so every read goes to the files as they are on disk
    // at that moment. The per-user and per-machine hives live side by side in the test's temporary
    // directory.
    RegistryStore store() const {
        return RegistryStore(m_dir->filePath(QStringLiteral("user.json")),
                             m_dir->filePath(QStringLiteral("machine.json")));
    }
    // The raw bytes of the per-user file, or an empty array when the file does not exist or cannot
    // be opened. This lets a test compare the file byte for byte, even when its content is not
    // valid JSON.
    QByteArray userFile() const {
        QFile file(store().fileName(RegistryRoot::CurrentUser));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The module loaded in initTestCase and unloaded in cleanupTestCase; the tests in between
    // share it.
    std::unique_ptr<ComModule> m_module;
    // Replaced in each init; the old directory and its files are removed when the previous
    // unique_ptr lets go of it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// The module's path comes from a build-time macro, so the test loads the module file that was just
// built.
const QString kModuleFile = QStringLiteral(ORVANT_MODULE_FILE);
// The class key that registration must create; the same class id appears again in the expected
// ProgID and type-library items.
const QString kClass =
    QStringLiteral("Software\\Classes\\CLSID\\{4706243F-CAF8-47C9-BBBC-76EF8A333942}");
// The type-library key, down to its version subkey; the test expects its parents to appear as
// separate entries too.
const QString kLibrary =
    QStringLiteral("Software\\Classes\\TypeLib\\{6B785715-C2A9-4E22-BD12-5543C2AEE459}\\1.0");

// Every key ("key") and value ("key|name = value") of a hive, for comparing whole stores.
QStringList entries(const RegistryHive &hive, const QString &key = {}) {
    // Walks the hive depth-first. Each subkey is listed, then its values, then its own subkeys, in
    // the order subKeyNames gives; callers sort the result or compare it as a multiset.
    QStringList lines;
    for (const QString &sub : hive.subKeyNames(key)) {
        // At the root the path is just the subkey name. Below it, names are joined with a
        // backslash, matching the key strings in the expected list.
        const QString path = key.isEmpty() ? sub : key + u'\\' + sub;
        lines.append(path);
        for (const QString &name : hive.valueNames(path)) {
            const RegistryValue value = *hive.value(path, name);
            // DWORD data is read as a little-endian 32-bit number and printed as "dword:N". Any
            // other data is read as UTF-8 with its final byte dropped, so string data stored with
            // a trailing terminator compares as plain text.
            const QString text = value.type == REG_DWORD
                                     ? QStringLiteral("dword:%1")
                                           .arg(qFromLittleEndian<quint32>(value.data.constData()))
                                     : QString::fromUtf8(value.data.left(value.data.size() - 1));
            // The default value has an empty name, so it shows up as "path| = text", as the
            // expected entries spell it.
            lines.append(QStringLiteral("%1|%2 = %3").arg(path, name, text));
        }
        lines += entries(hive, path);
    }
    return lines;
}

// What was there before the module registered itself.
void writeOtherEntries(RegistryStore store) {
    // Two entries that are not the module's: a value under a vendor key, and another class's
    // server path. Registration must keep both, and unregistration must put the store back exactly
    // as it was. QVERIFY in a void helper returns only from the helper, so a failure is recorded
    // but the caller goes on.
    QVERIFY(store.setValue(RegistryRoot::CurrentUser, QStringLiteral("Software\\Delvarn\\Orvant"),
                           QStringLiteral("SP"), ComRegistry::stringValue(QStringLiteral("srv1"))));
    QVERIFY(store.setValue(
        RegistryRoot::CurrentUser,
        QStringLiteral("Software\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}\\"
                       "InprocServer32"),
        QString(), ComRegistry::stringValue(QStringLiteral("/opt/other.so"))));
}

}  // namespace

void TestModuleRegistration::initTestCase() {
    HResult result = HR::Ok;
    QString error;
    // On failure load returns null and fills result and error; only the error text is reported.
    m_module = ComModule::load(kModuleFile, &result, &error);
    QVERIFY2(m_module, qPrintable(error));
}

void TestModuleRegistration::init() {
    // A QTemporaryDir that cannot be created fails the test here, before any store path is used.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The variable is set before the test runs, so every module call in the test uses this test's
    // directory.
    qputenv("ORVANT_REGISTRY_DIR", m_dir->path().toLocal8Bit());
}

void TestModuleRegistration::cleanupTestCase() {
    // The variable is unset before unloading, so nothing left behind by the module points at the
    // last test's directory.
    qunsetenv("ORVANT_REGISTRY_DIR");
    // Unloading is checked only after canUnloadNow agrees. This passes only if every test has
    // released every class object and server lock it took.
    QVERIFY(m_module->canUnloadNow());
    QVERIFY(m_module->unload());
}

void TestModuleRegistration::registrationWritesTheClassAndTypeLibrary() {
    // The other entries are written first, and the store is then read back as the baseline against
    // which additions are measured.
    writeOtherEntries(store());
    const QStringList before = entries(*store().load(RegistryRoot::CurrentUser));
    // Registration is expected to go to the per-user hive only; the check of the machine file
    // further down confirms this.
    QCOMPARE(m_module->registerServer(), HR::Ok);

    // The registered paths are absolute. The server and toolbar-bitmap values use the file's path,
    // and HELPDIR uses its directory.
    const QString file = QFileInfo(kModuleFile).absoluteFilePath();
    const QString dir = QFileInfo(kModuleFile).absolutePath();
    const QString formItem = kLibrary + QStringLiteral("\\Items\\IOrvantXConfigForm");
    const QString eventsItem = kLibrary + QStringLiteral("\\Items\\IOrvantXConfigFormEvents");
    const QString coclassItem = kLibrary + QStringLiteral("\\Items\\OrvantXConfigForm");
    const QString formInterface =
        QStringLiteral("Software\\Classes\\Interface\\{C0FFC94D-345C-4287-9759-9F6470F160B2}");
    const QString eventsInterface =
        QStringLiteral("Software\\Classes\\Interface\\{0D12793F-F50D-494C-BF74-493091569889}");
    const QString progId = QStringLiteral("Software\\Classes\\OrvantXConfig.OrvantXConfigForm");
    // Every key and value that registration adds, in entries() format. Keys appear as lines of
    // their own, so each intermediate key created, such as TypeLib or Interface, is listed as
    // well.
    QStringList expected = {
        kClass,
        kClass + "| = OrvantXConfigForm Control",
        kClass + "\\Control",
        kClass + "\\InprocServer32",
        kClass + "\\InprocServer32| = " + file,
        kClass + "\\InprocServer32|ThreadingModel = Apartment",
        kClass + "\\MiscStatus",
        kClass + "\\MiscStatus| = 0",
        kClass + "\\MiscStatus\\1",
        kClass + "\\MiscStatus\\1| = 73728",
        kClass + "\\ProgID",
        kClass + "\\ProgID| = OrvantXConfig.OrvantXConfigForm",
        kClass + "\\ToolboxBitmap32",
        kClass + "\\ToolboxBitmap32| = " + file + ", 1",
        kClass + "\\TypeLib",
        kClass + "\\TypeLib| = {6B785715-C2A9-4E22-BD12-5543C2AEE459}",
        kClass + "\\Version",
        kClass + "\\Version| = 1.0",
        progId,
        progId + "| = OrvantXConfigForm Control",
        progId + "\\CLSID",
        progId + "\\CLSID| = {4706243F-CAF8-47C9-BBBC-76EF8A333942}",
        QStringLiteral("Software\\Classes\\TypeLib"),
        QStringLiteral("Software\\Classes\\TypeLib\\{6B785715-C2A9-4E22-BD12-5543C2AEE459}"),
        kLibrary,
        kLibrary + "| = OrvantXConfig Library",
        kLibrary + "\\0",
        kLibrary + "\\0\\linux",
        kLibrary + "\\0\\linux| = " + file,
        kLibrary + "\\FLAGS",
        kLibrary + "\\FLAGS| = 0",
        kLibrary + "\\HELPDIR",
        kLibrary + "\\HELPDIR| = " + dir,
        kLibrary + "\\Items",
        formItem,
        formItem + "|HelpString = Dispatch interface for OrvantXConfigForm Control",
        formItem + "|Id = {C0FFC94D-345C-4287-9759-9F6470F160B2}",
        formItem + "|Kind = dual",
        formItem + "\\Members",
        formItem + "\\Members\\implActive",
        formItem + "\\Members\\implActive|Access = read",
        formItem + "\\Members\\implActive|DispId = dword:9",
        formItem + "\\Members\\implActive|Type = Boolean",
        formItem + "\\Members\\implVisible",
        formItem + "\\Members\\implVisible|Access = readwrite",
        formItem + "\\Members\\implVisible|DispId = dword:1",
        formItem + "\\Members\\implVisible|Type = Boolean",
        eventsItem,
        eventsItem + "|HelpString = Events interface for OrvantXConfigForm Control",
        eventsItem + "|Id = {0D12793F-F50D-494C-BF74-493091569889}",
        eventsItem + "|Kind = dispinterface",
        coclassItem,
        coclassItem + "|DefaultInterface = IOrvantXConfigForm",
        coclassItem + "|DefaultSource = IOrvantXConfigFormEvents",
        coclassItem + "|Flags = control creatable",
        coclassItem + "|HelpString = OrvantXConfigForm Control",
        coclassItem + "|Id = {4706243F-CAF8-47C9-BBBC-76EF8A333942}",
        coclassItem + "|Kind = coclass",
        QStringLiteral("Software\\Classes\\Interface"),
        formInterface,
        formInterface + "| = IOrvantXConfigForm",
        formInterface + "\\ProxyStubClsid32",
        formInterface + "\\ProxyStubClsid32| = {00020424-0000-0000-C000-000000000046}",
        formInterface + "\\TypeLib",
        formInterface + "\\TypeLib| = {6B785715-C2A9-4E22-BD12-5543C2AEE459}",
        formInterface + "\\TypeLib|Version = 1.0",
        eventsInterface,
        eventsInterface + "| = IOrvantXConfigFormEvents",
        eventsInterface + "\\ProxyStubClsid32",
        eventsInterface + "\\ProxyStubClsid32| = {00020424-0000-0000-C000-000000000046}",
        eventsInterface + "\\TypeLib",
        eventsInterface + "\\TypeLib| = {6B785715-C2A9-4E22-BD12-5543C2AEE459}",
        eventsInterface + "\\TypeLib|Version = 1.0",
    };
    // What the store holds after registration; it is cut down below to what the registration
    // added.
    QStringList added = entries(*store().load(RegistryRoot::CurrentUser));
    // Each baseline line is removed once. What is left is what registration added, and a baseline
    // line that has gone missing fails with that line as the message.
    for (const QString &line : before) {
        QVERIFY2(added.removeOne(line), qPrintable(line));  // nothing there before is lost
    }
    // Both lists are sorted the same way, so the comparison does not depend on the order in which
    // entries() walks the keys.
    added.sort(Qt::CaseInsensitive);
    expected.sort(Qt::CaseInsensitive);
    QCOMPARE(added, expected);
    // The per-machine file must not even be created.
    QVERIFY(!QFile::exists(store().fileName(RegistryRoot::LocalMachine)));

    // The host finds the module through what was written.
    QCOMPARE(ComRegistry::findInprocServer(store(), OrvantXConfigIds::classId()), file);
}

// Three starting points: an empty store, a store with other entries, and a store with the module
// registered twice before one unregistration.
void TestModuleRegistration::unregistrationRestoresTheStore_data() {
    QTest::addColumn<bool>("otherEntries");
    QTest::addColumn<int>("registrations");
    QTest::newRow("empty_store") << false << 1;
    QTest::newRow("store_with_other_entries") << true << 1;
    QTest::newRow("registered_twice") << true << 2;
}

// The store is compared byte for byte with its state before registration. In the registered_twice
// row, two registrations are undone by a single unregistration, so registering again adds nothing
// that a second removal would be needed for.
void TestModuleRegistration::unregistrationRestoresTheStore() {
    QFETCH(bool, otherEntries);
    QFETCH(int, registrations);
    if (otherEntries) {
        writeOtherEntries(store());
    }
    // Loading works even when the file does not exist yet, as in the empty_store row, so the
    // baseline there is the serialized empty hive.
    const QByteArray before = store().load(RegistryRoot::CurrentUser)->serialize();
    for (int i = 0; i < registrations; ++i) {
        QCOMPARE(m_module->registerServer(), HR::Ok);
    }
    QCOMPARE(m_module->unregisterServer(), HR::Ok);
    QCOMPARE(store().load(RegistryRoot::CurrentUser)->serialize(), before);
    // After unregistration the host lookup must find no server for the class.
    QVERIFY(!ComRegistry::findInprocServer(store(), OrvantXConfigIds::classId()));
}

// On a fresh, empty store, unregistering succeeds without creating the per-user file.
void TestModuleRegistration::unregisteringNothingWritesNothing() {
    QCOMPARE(m_module->unregisterServer(), HR::Ok);
    QVERIFY(!QFile::exists(store().fileName(RegistryRoot::CurrentUser)));
}

// The same corrupt file is used for both entry points.
void TestModuleRegistration::corruptStoreIsLeftAlone_data() {
    QTest::addColumn<bool>("unregister");
    QTest::newRow("register") << false;
    QTest::newRow("unregister") << true;
}

// The file holds a truncated JSON document that cannot be parsed. Each entry point must fail,
// leave an error description behind, and leave the file's bytes untouched.
void TestModuleRegistration::corruptStoreIsLeftAlone() {
    QFETCH(bool, unregister);
    const QByteArray corrupt("{\"format\": \"orvant-registry\", \"keys\": [");
    {
        QFile file(store().fileName(RegistryRoot::CurrentUser));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(corrupt);
    }
    const HResult result = unregister ? m_module->unregisterServer() : m_module->registerServer();
    QVERIFY(!HR::succeeded(result));
    // A failing entry point must also leave error information, which the test takes and expects to
    // be non-empty.
    QVERIFY(!ComErrorInfo::take().isEmpty());
    QCOMPARE(userFile(), corrupt);
}

void TestModuleRegistration::classObjectOnlyForTheControlClass() {
    // The out pointer starts as a non-null dummy, so the test can see that each failing call
    // clears it.
    void *object = reinterpret_cast<void *>(quintptr(1));
    // An unknown class id is refused with ClassNotAvailable, whatever interface is asked for.
    QCOMPARE(m_module->getClassObject(guidOf("{11111111-2222-3333-4444-555555555555}"),
                                      IClassFactory::iid(), &object),
             HR::ClassNotAvailable);
    QVERIFY(!object);
    // The right class but an interface other than the class factory gives NoInterface.
    QCOMPARE(m_module->getClassObject(OrvantXConfigIds::classId(), IHostModuleImpl::iid(), &object),
             HR::NoInterface);
    QVERIFY(!object);
    // This succeeds and hands back a factory reference that the test owns.
    QCOMPARE(m_module->getClassObject(OrvantXConfigIds::classId(), IClassFactory::iid(), &object),
             HR::Ok);
    // adopt takes over the reference returned by getClassObject, so it is released once when
    // factory goes away; the module could not be unloaded otherwise.
    const auto factory = ComPtr<IClassFactory>::adopt(static_cast<IClassFactory *>(object));
    void *control = nullptr;
    // The factory passes itself as the outer object. Aggregation is refused before any control is
    // created, so this test needs no widgets.
    QCOMPARE(factory->createInstance(factory.get(), IHostModuleImpl::iid(), &control),
             HR::NoAggregation);
    QVERIFY(!control);
}

// The module's unload answer follows both the live factories and the server locks, checked one
// transition at a time.
void TestModuleRegistration::unloadOnlyWhenNothingIsAlive() {
    QVERIFY(m_module->canUnloadNow());
    void *object = nullptr;
    QCOMPARE(m_module->getClassObject(OrvantXConfigIds::classId(), IClassFactory::iid(), &object),
             HR::Ok);
    auto factory = ComPtr<IClassFactory>::adopt(static_cast<IClassFactory *>(object));
    // A live factory alone keeps the module loaded.
    QVERIFY(!m_module->canUnloadNow());
    QCOMPARE(factory->lockServer(true), HR::Ok);
    factory.reset();
    // The lock outlives the factory that set it.
    QVERIFY(!m_module->canUnloadNow());  // locked without any object
    QCOMPARE(m_module->getClassObject(OrvantXConfigIds::classId(), IClassFactory::iid(), &object),
             HR::Ok);
    factory = ComPtr<IClassFactory>::adopt(static_cast<IClassFactory *>(object));
    // The unlock is done through a second factory, so the lock belongs to the module and not to
    // one factory object.
    QCOMPARE(factory->lockServer(false), HR::Ok);
    // With the lock gone, the live second factory still keeps the module loaded.
    QVERIFY(!m_module->canUnloadNow());
    factory.reset();
    // Neither a lock nor an object is left, so the module may be unloaded; this is also the state
    // cleanupTestCase relies on.
    QVERIFY(m_module->canUnloadNow());
}

// Runs without a QApplication, since none of these tests creates a widget.
QTEST_GUILESS_MAIN(TestModuleRegistration)
#include "tst_moduleregistration.moc"
