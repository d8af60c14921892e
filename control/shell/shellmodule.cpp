/*
 * Function-local statics give each counter one instance, created on first use.
 */
#include "shellmodule.h"

ModuleObjectCount &ShellModule::objects() {
    static ModuleObjectCount count;
    return count;
}

ModuleObjectCount &ShellModule::locks() {
    static ModuleObjectCount count;
    return count;
}
