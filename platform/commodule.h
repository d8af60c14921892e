#pragma once

#include "platform/comobject.h"
#include "platform/registrystore.h"

#include <QLibrary>
#include <QString>

#include <memory>
#include <optional>

// The entry points of an in-process server module, exported with C linkage.
using DllGetClassObjectFunction = HResult (*)(const QUuid &clsid, const QUuid &iid, void **object);
using DllCanUnloadNowFunction = HResult (*)();
using DllRegisterServerFunction = HResult (*)();
using DllUnregisterServerFunction = HResult (*)();

// One loaded in-process server module (a shared library with the four entry points).
class ComModule {
public:
    // Loads the file and resolves all four entry points. Null with a result code and a reason
    // when the file cannot be loaded or an entry point is missing (the file is let go again).
    static std::unique_ptr<ComModule> load(const QString &fileName, HResult *result = nullptr,
                                           QString *error = nullptr);
    // Leaves the library loaded; unload() lets it go.
    ~ComModule() = default;
    ComModule(const ComModule &) = delete;
    ComModule &operator=(const ComModule &) = delete;

    QString fileName() const { return m_library.fileName(); }
    HResult getClassObject(const QUuid &clsid, const QUuid &iid, void **object) const {
        return m_getClassObject(clsid, iid, object);
    }
    bool canUnloadNow() const { return m_canUnloadNow() == HR::Ok; }
    HResult registerServer() const { return m_registerServer(); }
    HResult unregisterServer() const { return m_unregisterServer(); }
    // Unloads the library; no entry point may be called afterwards.
    bool unload() { return m_library.unload(); }

private:
    ComModule() = default;

    QLibrary m_library;
    DllGetClassObjectFunction m_getClassObject = nullptr;
    DllCanUnloadNowFunction m_canUnloadNow = nullptr;
    DllRegisterServerFunction m_registerServer = nullptr;
    DllUnregisterServerFunction m_unregisterServer = nullptr;
};

// Registry layout of classes, under the root the module registered itself in: the per-user
// root is searched first, then the machine-wide one, as a merged class view would.
namespace ComRegistry {

inline const QString kClassesKey = QStringLiteral("Software\\Classes");
// "Software\Classes\CLSID\{...}"
QString classKey(const QUuid &clsid);
// The module file named by the class's InprocServer32 key; nullopt with a reason when the
// class is not registered or the store cannot be read.
std::optional<QString> findInprocServer(const RegistryStore &store, const QUuid &clsid,
                                        QString *error = nullptr);

// A string value as the registry keeps it: UTF-8 with one terminating zero.
RegistryValue stringValue(const QString &text);
RegistryValue dwordValue(quint32 number);
// The text of a string value; nullopt for any other type.
std::optional<QString> stringOf(const std::optional<RegistryValue> &value);

}  // namespace ComRegistry
