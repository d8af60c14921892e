/*
 * Loads an in-process server module through QLibrary and resolves its entry points, refusing any
 * module that lacks one of the four. It also reads the registry layout that names a class's module
 * file, and converts string and DWORD values to and from the byte form RegistryValue carries.
 */
#include "commodule.h"

#include "platform/outerror.h"

#include <QtEndian>

std::unique_ptr<ComModule> ComModule::load(const QString &fileName, HResult *result,
                                           QString *error) {
    // Writes the code and the reason to whichever outputs were given, and answers a null module.
    const auto fail = [&](HResult code, const QString &text) {
        if (result) {
            *result = code;
        }
        setOutError(error, text);
        return std::unique_ptr<ComModule>();
    };
    // Uses plain new because the constructor is private, so make_unique could not reach it.
    std::unique_ptr<ComModule> module(new ComModule);
    module->m_library.setFileName(fileName);
    if (!module->m_library.load()) {
        return fail(HR::ModuleNotFound, QStringLiteral("cannot load the module %1: %2")
                                            .arg(fileName, module->m_library.errorString()));
    }
    const auto resolve = [&](const char *name) { return module->m_library.resolve(name); };
    module->m_getClassObject =
        reinterpret_cast<DllGetClassObjectFunction>(resolve("DllGetClassObject"));
    module->m_canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(resolve("DllCanUnloadNow"));
    module->m_registerServer =
        reinterpret_cast<DllRegisterServerFunction>(resolve("DllRegisterServer"));
    module->m_unregisterServer =
        reinterpret_cast<DllUnregisterServerFunction>(resolve("DllUnregisterServer"));
    const std::pair<const char *, bool> entryPoints[] = {
        {"DllGetClassObject", module->m_getClassObject != nullptr},
        {"DllCanUnloadNow", module->m_canUnloadNow != nullptr},
        {"DllRegisterServer", module->m_registerServer != nullptr},
        {"DllUnregisterServer", module->m_unregisterServer != nullptr},
    };
    for (const auto &[name, found] : entryPoints) {
        if (!found) {
            // Unloads here because the module being discarded would otherwise leave the library
            // loaded.
            module->m_library.unload();
            return fail(HR::EntryPointNotFound,
                        QStringLiteral("the module %1 has no entry point %2")
                            .arg(fileName, QLatin1String(name)));
        }
    }
    if (result) {
        *result = HR::Ok;
    }
    return module;
}

QString ComRegistry::classKey(const QUuid &clsid) {
    return kClassesKey + QStringLiteral("\\CLSID\\") + guidText(clsid);
}

std::optional<QString> ComRegistry::findInprocServer(const RegistryStore &store, const QUuid &clsid,
                                                     QString *error) {
    const QString key = classKey(clsid) + QStringLiteral("\\InprocServer32");
    // A hive that cannot be read ends the search with an error instead of falling through to the
    // next root.
    for (const RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine}) {
        QString reason;
        const auto hive = store.load(root, &reason);
        if (!hive) {
            setOutError(error, QStringLiteral("the registry store cannot be read: %1").arg(reason));
            return std::nullopt;
        }
        // A value that is missing, empty or not a string is skipped, so the machine-wide root is
        // tried next.
        if (const auto path = stringOf(hive->value(key, QString())); path && !path->isEmpty()) {
            return path;
        }
    }
    setOutError(error, QStringLiteral("the class %1 is not registered (no %2 in the registry "
                                      "store %3)")
                           .arg(guidText(clsid), key, store.fileName(RegistryRoot::CurrentUser)));
    return std::nullopt;
}

RegistryValue ComRegistry::stringValue(const QString &text) {
    // "ab" becomes three bytes: 'a', 'b' and a zero.
    return {REG_SZ, text.toUtf8() + '\0'};
}

RegistryValue ComRegistry::dwordValue(quint32 number) {
    QByteArray data(4, '\0');
    // Stores the number little-endian, so 1 becomes the bytes 01 00 00 00.
    qToLittleEndian(number, data.data());
    return {REG_DWORD, data};
}

std::optional<QString> ComRegistry::stringOf(const std::optional<RegistryValue> &value) {
    if (!value || value->type != REG_SZ) {
        return std::nullopt;
    }
    QByteArray data = value->data;
    // Only one trailing zero is removed; data without one is read whole.
    if (data.endsWith('\0')) {
        data.chop(1);
    }
    return QString::fromUtf8(data);
}
