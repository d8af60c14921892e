// The module's entry points, exported with C linkage (and, through exports.map, nothing else).

#include "control/shell/hostmodule.h"
#include "control/shell/orvantxconfigcontrol.h"
#include "control/shell/registration.h"
#include "control/shell/shellmodule.h"
#include "platform/comclassregistry.h"
#include "platform/commodule.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace {

// The file this module was loaded from, as the registration must name it. Qt has no call for
// the path of the shared object that contains the caller, so ask the dynamic loader.
QString moduleFileName() {
    static const char anchor = 0;
    Dl_info info{};
    if (dladdr(&anchor, &info) == 0 || !info.dli_fname) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

}  // namespace

extern "C" {

Q_DECL_EXPORT HResult DllGetClassObject(const QUuid &clsid, const QUuid &iid, void **object) {
    if (!object) {
        return HR::Pointer;
    }
    *object = nullptr;
    if (clsid != OrvantXConfigIds::classId()) {
        return HR::ClassNotAvailable;
    }
    return comGuard([&] {
        const auto factory =
            makeClassFactory([] { return makeComObject<OrvantXConfigControl>().as<IUnknown>(); },
                             &ShellModule::objects(), &ShellModule::locks());
        return factory->queryInterface(iid, object);
    });
}

Q_DECL_EXPORT HResult DllCanUnloadNow() {
    return ShellModule::canUnloadNow() ? HR::Ok : HR::False;
}

Q_DECL_EXPORT HResult DllRegisterServer() {
    return comGuard([] {
        RegistryStore store = RegistryStore::fromEnvironment();
        QString error;
        if (!Registration::registerServer(store, moduleFileName(), &error)) {
            throw ComError(HR::SelfRegClass, error);
        }
    });
}

Q_DECL_EXPORT HResult DllUnregisterServer() {
    return comGuard([] {
        RegistryStore store = RegistryStore::fromEnvironment();
        QString error;
        if (!Registration::unregisterServer(store, &error)) {
            throw ComError(HR::SelfRegClass, error);
        }
    });
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&DllGetClassObject), DllGetClassObjectFunction>);
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), DllCanUnloadNowFunction>);
static_assert(std::is_same_v<decltype(&DllRegisterServer), DllRegisterServerFunction>);
static_assert(std::is_same_v<decltype(&DllUnregisterServer), DllUnregisterServerFunction>);
