#pragma once

#include "platform/comobject.h"

#include <QString>
#include <QUuid>

#include <functional>

// The class objects of the process, the way COM hands them out: classes the program registers
// for itself (the host's own objects) come first; any other class is looked up in the registry
// store, and its module is loaded once and kept until freeUnusedModules() finds it unused.
namespace ComClassRegistry {

// False when a class object is registered for the class already.
bool registerClassObject(const QUuid &clsid, const ComPtr<IClassFactory> &factory);
// False when none was registered.
bool revokeClassObject(const QUuid &clsid);

HResult getClassObject(const QUuid &clsid, ComPtr<IClassFactory> *factory,
                       QString *error = nullptr);
HResult createInstance(const QUuid &clsid, const QUuid &iid, void **object,
                       QString *error = nullptr);

// Creates an object of the class and asks it for T; a failure raises ComError.
template <typename T>
ComPtr<T> create(const QUuid &clsid) {
    void *object = nullptr;
    QString error;
    const HResult result = createInstance(clsid, T::iid(), &object, &error);
    if (!HR::succeeded(result) || !object) {
        throw ComError(HR::succeeded(result) ? HR::Pointer : result, error);
    }
    return ComPtr<T>::adopt(static_cast<T *>(object));
}

// Unloads the loaded modules that say they may be unloaded; answers how many stay loaded.
int freeUnusedModules();
int loadedModuleCount();

}  // namespace ComClassRegistry

// A class object that makes its objects with a function. A module passes its counters: the
// factory counts as one of its objects, and server locks count in `locks`.
ComPtr<IClassFactory> makeClassFactory(std::function<ComPtr<IUnknown>()> create,
                                       ModuleObjectCount *module = nullptr,
                                       ModuleObjectCount *locks = nullptr);

// Registers a program's own class for the lifetime of the object.
class ClassRegistration {
public:
    ClassRegistration(const QUuid &clsid, std::function<ComPtr<IUnknown>()> create);
    ~ClassRegistration();
    ClassRegistration(const ClassRegistration &) = delete;
    ClassRegistration &operator=(const ClassRegistration &) = delete;

    // False when another class object had the class id already.
    bool isRegistered() const { return m_registered; }

private:
    QUuid m_clsid;
    bool m_registered;
};
