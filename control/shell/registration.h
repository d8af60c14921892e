#pragma once

#include "platform/registrystore.h"

#include <QString>

// What the module writes into the registry store so that hosts find it: the control class
// (module file, apartment threading, control, miscellaneous status, toolbox bitmap, type
// library), its program id, the type library with its items as the embedded typelib.json
// describes them, and the library's interfaces. Everything goes under the per-user root,
// "Software\Classes", the way a per-user registration does; unregistering removes exactly
// these keys (and the class keys above them that it leaves empty).
namespace Registration {

bool registerServer(RegistryStore &store, const QString &modulePath, QString *error = nullptr);
bool unregisterServer(RegistryStore &store, QString *error = nullptr);

}  // namespace Registration
