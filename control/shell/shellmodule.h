#pragma once

#include "platform/com.h"

// The live objects and server locks of the control module; it may be unloaded when both are
// zero.
namespace ShellModule {
ModuleObjectCount &objects();
ModuleObjectCount &locks();
inline bool canUnloadNow() {
    return objects().value() == 0 && locks().value() == 0;
}
}  // namespace ShellModule
