/*
 * Writes and removes the per-user registry entries that let hosts find the control module, driven
 * by the type library description embedded in the module's resources. readTypeLibrary parses that
 * resource into a TypeLibrary. writeClass and writeTypeLibrary turn it into class, program id,
 * type library and interface keys. removeEntries deletes the same set of keys, derived from the
 * same description, so that what one writes the other can undo. registerServer and
 * unregisterServer read the description first and stop before touching the store if it is absent
 * or incomplete; both change the store only through RegistryStore::modify on the current-user
 * root.
 */
#include "registration.h"

#include "control/shell/hostmodule.h"
#include "platform/commodule.h"
#include "platform/outerror.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Every key the module writes hangs below this one, and removeEntries climbs back up to it when it
// clears empty parents.
const QString kClasses = ComRegistry::kClassesKey;
// The standard proxy of dispatch interfaces, as dual and dispatch interfaces register it.
const QString kDispatchProxy = QStringLiteral("{00020424-0000-0000-C000-000000000046}");
// OLEMISC_SIMPLEFRAME | OLEMISC_ACTSLIKELABEL
const QString kMiscStatus = QStringLiteral("73728");

// The type library as typelib.json in the module's resources describes it.
struct TypeLibrary {
    QString id;
    QString version;
    QString helpString;
    QJsonArray items;
    QString coclassHelpString;
};

// Reads the resource anew on each call. It returns nothing, with the reason in error, when the
// resource is missing or lacks an id, a version or a coclass help string.
std::optional<TypeLibrary> readTypeLibrary(QString *error) {
    QFile file(QStringLiteral(":/OrvantXConfig/typelib.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        setOutError(error, QStringLiteral("the module has no type library resource"));
        return std::nullopt;
    }
    // Text that is not valid JSON, or not an object, gives an empty object here. It then fails the
    // completeness check below rather than raising a separate parse error.
    const QJsonObject library = QJsonDocument::fromJson(file.readAll()).object();
    TypeLibrary read{library.value(u"id").toString(),
                     library.value(u"version").toString(),
                     library.value(u"helpString").toString(),
                     library.value(u"items").toArray(),
                     {}};
    // The coclass's help string becomes the default value of both the class key and the program id
    // key; if several items are coclasses, the last one wins.
    for (const QJsonValue &item : read.items) {
        if (item.toObject().value(u"kind").toString() == QLatin1String("coclass")) {
            read.coclassHelpString = item.toObject().value(u"helpString").toString();
        }
    }
    if (read.id.isEmpty() || read.version.isEmpty() || read.coclassHelpString.isEmpty()) {
        setOutError(error, QStringLiteral("the module's type library resource is incomplete"));
        return std::nullopt;
    }
    return read;
}

QString typeLibraryKey(const TypeLibrary &library) {
    return kClasses + QStringLiteral("\\TypeLib\\") + library.id;
}

QString interfaceKey(const QString &iid) {
    return kClasses + QStringLiteral("\\Interface\\") + iid;
}

QString progIdKey() {
    return kClasses + u'\\' + QLatin1String(OrvantXConfigIds::kProgId);
}

// Interfaces get an Interface key of their own; the coclass does not.
bool hasInterfaceKey(const QJsonObject &item) {
    const QString kind = item.value(u"kind").toString();
    return kind == QLatin1String("dual") || kind == QLatin1String("dispinterface");
}

QStringList registeredInterfaces(const TypeLibrary &library) {
    QStringList ids;
    for (const QJsonValue &value : library.items) {
        if (hasInterfaceKey(value.toObject())) {
            ids.append(value.toObject().value(u"id").toString());
        }
    }
    return ids;
}

// Every string value goes through ComRegistry::stringValue; an empty name sets the key's default
// value.
void setString(RegistryHive &hive, const QString &key, const QString &name, const QString &text) {
    hive.setValue(key, name, ComRegistry::stringValue(text));
}

// The class key gets the coclass help string as its default value, plus subkeys for the server
// module with apartment threading, the program id, an empty Control marker, the status flags, the
// toolbox bitmap, and the type library id and version. The program id key then points back to the
// class id.
void writeClass(RegistryHive &hive, const TypeLibrary &library, const QString &modulePath) {
    const QString key = ComRegistry::classKey(OrvantXConfigIds::classId());
    setString(hive, key, {}, library.coclassHelpString);
    setString(hive, key + QStringLiteral("\\InprocServer32"), {}, modulePath);
    setString(hive, key + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"),
              QStringLiteral("Apartment"));
    setString(hive, key + QStringLiteral("\\ProgID"), {}, QLatin1String(OrvantXConfigIds::kProgId));
    // Created without values: the key's presence alone marks the class as a control.
    hive.createKey(key + QStringLiteral("\\Control"));
    setString(hive, key + QStringLiteral("\\MiscStatus"), {}, QStringLiteral("0"));
    // Subkey 1 holds the flags for the content aspect; MiscStatus's own default value stays 0.
    setString(hive, key + QStringLiteral("\\MiscStatus\\1"), {}, kMiscStatus);
    // The module path followed by ", 1" names the bitmap resource by index, e.g. "/opt/m/libx.so,
    // 1".
    setString(hive, key + QStringLiteral("\\ToolboxBitmap32"), {},
              modulePath + QStringLiteral(", 1"));
    setString(hive, key + QStringLiteral("\\TypeLib"), {}, library.id);
    setString(hive, key + QStringLiteral("\\Version"), {}, library.version);

    setString(hive, progIdKey(), {}, library.coclassHelpString);
    setString(hive, progIdKey() + QStringLiteral("\\CLSID"), {},
              guidText(OrvantXConfigIds::classId()));
}

// Writes the library under TypeLib\<id>\<version>, then one Items\<name> key per described item
// with its members. For dual and dispatch interfaces it also writes an Interface key that ties the
// interface back to this library.
void writeTypeLibrary(RegistryHive &hive, const TypeLibrary &library, const QString &modulePath) {
    const QString key = typeLibraryKey(library) + u'\\' + library.version;
    setString(hive, key, {}, library.helpString);
    // The module path is registered under locale 0 and the platform subkey.
    setString(hive, key + QStringLiteral("\\0\\linux"), {}, modulePath);
    setString(hive, key + QStringLiteral("\\FLAGS"), {}, QStringLiteral("0"));
    // HELPDIR is the module's directory: for /opt/m/libx.so it is /opt/m.
    setString(hive, key + QStringLiteral("\\HELPDIR"), {}, QFileInfo(modulePath).absolutePath());

    const QStringList attributes = {QStringLiteral("flags"), QStringLiteral("defaultInterface"),
                                    QStringLiteral("defaultSource")};
    for (const QJsonValue &value : library.items) {
        const QJsonObject item = value.toObject();
        const QString itemKey = key + QStringLiteral("\\Items\\") + item.value(u"name").toString();
        setString(hive, itemKey, QStringLiteral("Id"), item.value(u"id").toString());
        setString(hive, itemKey, QStringLiteral("Kind"), item.value(u"kind").toString());
        setString(hive, itemKey, QStringLiteral("HelpString"),
                  item.value(u"helpString").toString());
        // Only the attributes the item has are written, with the first letter raised:
        // defaultInterface becomes the value DefaultInterface.
        for (const QString &attribute : attributes) {
            if (item.contains(attribute)) {
                QString name = attribute;
                name[0] = name[0].toUpper();
                setString(hive, itemKey, name, item.value(attribute).toString());
            }
        }
        for (const QJsonValue &memberValue : item.value(u"members").toArray()) {
            const QJsonObject member = memberValue.toObject();
            const QString memberKey =
                itemKey + QStringLiteral("\\Members\\") + member.value(u"name").toString();
            // DispId is stored as a 32-bit number. A missing dispId reads as 0, and a negative one
            // wraps, so -1 is stored as 4294967295.
            hive.setValue(memberKey, QStringLiteral("DispId"),
                          ComRegistry::dwordValue(quint32(member.value(u"dispId").toInt())));
            setString(hive, memberKey, QStringLiteral("Type"), member.value(u"type").toString());
            setString(hive, memberKey, QStringLiteral("Access"),
                      member.value(u"access").toString());
        }
        // The coclass and any other kind stop here; only dual and dispatch interfaces get an
        // Interface key, which matches what removeEntries deletes.
        if (!hasInterfaceKey(item)) {
            continue;
        }
        const QString iidKey = interfaceKey(item.value(u"id").toString());
        setString(hive, iidKey, {}, item.value(u"name").toString());
        setString(hive, iidKey + QStringLiteral("\\ProxyStubClsid32"), {}, kDispatchProxy);
        setString(hive, iidKey + QStringLiteral("\\TypeLib"), {}, library.id);
        setString(hive, iidKey + QStringLiteral("\\TypeLib"), QStringLiteral("Version"),
                  library.version);
    }
}

// A key counts as empty only if it exists, so a missing key is never reported as removed.
bool isEmptyKey(const RegistryHive &hive, const QString &key) {
    return hive.keyExists(key) && hive.valueNames(key).isEmpty() && hive.subKeyNames(key).isEmpty();
}

// Removes the module's keys; answers whether there was anything to remove.
bool removeEntries(RegistryHive &hive, const TypeLibrary &library) {
    bool removed = false;
    const QString libraryKey = typeLibraryKey(library);
    // Only the version key goes, not the whole TypeLib\<id> key; the id key is cleared below, and
    // only when nothing else remains under it.
    QStringList keys = {ComRegistry::classKey(OrvantXConfigIds::classId()), progIdKey(),
                        libraryKey + u'\\' + library.version};
    for (const QString &iid : registeredInterfaces(library)) {
        keys.append(interfaceKey(iid));
    }
    for (const QString &key : keys) {
        // deleteKey comes first in the expression so that it runs for every key, even once removed
        // is already true.
        removed = hive.deleteKey(key) || removed;
    }
    // Keys that only held the module's entries go with them.
    for (const QString &key :
         {libraryKey, kClasses + QStringLiteral("\\CLSID"), kClasses + QStringLiteral("\\TypeLib"),
          kClasses + QStringLiteral("\\Interface"), kClasses, QStringLiteral("Software")}) {
        // The list runs from inner to outer keys, so a parent emptied by removing its last child
        // is seen as empty when its turn comes. For example, deleting the last class under CLSID
        // can leave Classes, and then Software, empty.
        if (isEmptyKey(hive, key)) {
            hive.deleteKey(key);
            removed = true;
        }
    }
    return removed;
}

}  // namespace

// Refuses to write when the description cannot be read or the module path is empty, reporting the
// reason through error.
bool Registration::registerServer(RegistryStore &store, const QString &modulePath, QString *error) {
    const auto library = readTypeLibrary(error);
    if (!library) {
        return false;
    }
    if (modulePath.isEmpty()) {
        setOutError(error, QStringLiteral("the module's file name is unknown"));
        return false;
    }
    return store.modify(
        RegistryRoot::CurrentUser,
        [&](RegistryHive &hive) {
            // A registration replaces whatever an earlier one left.
            removeEntries(hive, *library);
            // Writing after the removal keeps items and members that were dropped from the
            // description since the earlier registration from lingering.
            writeClass(hive, *library, modulePath);
            writeTypeLibrary(hive, *library, modulePath);
            return true;
        },
        error);
}

bool Registration::unregisterServer(RegistryStore &store, QString *error) {
    const auto library = readTypeLibrary(error);
    if (!library) {
        return false;
    }
    // A loaded copy is checked first, so an unregistered module leaves the store unwritten;
    // removeEntries answers whether anything was there.
    auto current = store.load(RegistryRoot::CurrentUser, error);
    if (!current) {
        return false;
    }
    if (!removeEntries(*current, *library)) {
        return true;  // not registered: nothing to write
    }
    return store.modify(
        RegistryRoot::CurrentUser,
        [&](RegistryHive &hive) {
            // The removal runs again inside modify, on the hive that call supplies.
            removeEntries(hive, *library);
            return true;
        },
        error);
}
