/*
 * Keeps the process's class objects in one mutex-guarded table, holding both the factories the
 * program registers itself and the in-process modules loaded on demand. getClassObject answers a
 * registered factory first; otherwise it finds the module file through the registry store, loads
 * the module once and asks its DllGetClassObject entry for an IClassFactory. createInstance builds
 * on getClassObject and asks the factory for the requested interface. Loaded modules stay until
 * freeUnusedModules finds one that says it may be unloaded. ClassRegistration ties
 * registerClassObject and revokeClassObject to an object's lifetime.
 */
#include "comclassregistry.h"

#include "platform/commodule.h"
#include "platform/outerror.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <map>
#include <memory>

namespace {

// A result code as eight hexadecimal digits, as error messages show it.
QString hexCode(HResult result) {
    // The cast keeps a negative code from printing a minus sign; width 8 pads with zeros, so
    // HR::Fail gives "80004005".
    return QStringLiteral("%1").arg(quint32(result), 8, 16, QChar(u'0'));
}

// The mutex guards both maps; every public function takes it before touching either one.
struct Table {
    QMutex mutex;
    QHash<QUuid, ComPtr<IClassFactory>> classObjects;
    std::map<QString, std::unique_ptr<ComModule>> modules;  // by canonical file name
};

Table &table() {
    // A function-local static is built on its first call, so registrations made during static
    // initialization elsewhere find it ready.
    static Table instance;
    return instance;
}

// The loaded module for a file, loading it on first use.
ComModule *moduleFor(const QString &fileName, HResult *result, QString *error) {
    // Takes no lock of its own; its caller, getClassObject, already holds the table's mutex.
    Table &t = table();
    const QFileInfo info(fileName);
    // The canonical path makes two spellings of one existing file share a module. A file that does
    // not exist keys by the text as given, and ComModule::load then fails without adding an entry.
    const QString id = info.exists() ? info.canonicalFilePath() : fileName;
    if (const auto found = t.modules.find(id); found != t.modules.end()) {
        return found->second.get();
    }
    auto module = ComModule::load(fileName, result, error);
    if (!module) {
        return nullptr;
    }
    return t.modules.emplace(id, std::move(module)).first->second.get();
}

}  // namespace

bool ComClassRegistry::registerClassObject(const QUuid &clsid,
                                           const ComPtr<IClassFactory> &factory) {
    Table &t = table();
    const QMutexLocker lock(&t.mutex);
    // The first registration for a class id wins; a second one, or a null factory, is refused.
    if (!factory || t.classObjects.contains(clsid)) {
        return false;
    }
    t.classObjects.insert(clsid, factory);
    return true;
}

bool ComClassRegistry::revokeClassObject(const QUuid &clsid) {
    // Locals are destroyed in reverse order, so this pointer goes after the locker. A release that
    // runs the factory's destructor therefore cannot block on the non-recursive mutex.
    ComPtr<IClassFactory> revoked;  // released after the lock is let go
    Table &t = table();
    const QMutexLocker lock(&t.mutex);
    // take() gives an empty pointer for an unknown id, which makes the answer false.
    revoked = t.classObjects.take(clsid);
    return bool(revoked);
}

HResult ComClassRegistry::getClassObject(const QUuid &clsid, ComPtr<IClassFactory> *factory,
                                         QString *error) {
    if (!factory) {
        return HR::Pointer;
    }
    *factory = {};
    Table &t = table();
    const QMutexLocker lock(&t.mutex);
    // The program's own registrations shadow any registry entry for the same class.
    if (const auto found = t.classObjects.constFind(clsid); found != t.classObjects.cend()) {
        *factory = *found;
        return HR::Ok;
    }
    // The lookup and the module load below run under the mutex, so two threads cannot load one
    // module twice.
    const auto fileName =
        ComRegistry::findInprocServer(RegistryStore::fromEnvironment(), clsid, error);
    if (!fileName) {
        return HR::ClassNotRegistered;
    }
    HResult result = HR::Ok;
    ComModule *module = moduleFor(*fileName, &result, error);
    if (!module) {
        return result;
    }
    void *object = nullptr;
    result = module->getClassObject(clsid, IClassFactory::iid(), &object);
    // A module that reports success but hands back no object is answered with ClassNotAvailable
    // instead of its own code.
    if (!HR::succeeded(result) || !object) {
        setOutError(error, QStringLiteral("the module %1 has no class object for %2 (error 0x%3)")
                               .arg(*fileName, guidText(clsid), hexCode(result)));
        return HR::succeeded(result) ? HR::ClassNotAvailable : result;
    }
    *factory = ComPtr<IClassFactory>::adopt(static_cast<IClassFactory *>(object));
    return HR::Ok;
}

HResult ComClassRegistry::createInstance(const QUuid &clsid, const QUuid &iid, void **object,
                                         QString *error) {
    if (!object) {
        return HR::Pointer;
    }
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    const HResult found = getClassObject(clsid, &factory, error);
    if (!HR::succeeded(found)) {
        return found;
    }
    // No outer object is passed, because these classes cannot be aggregated.
    const HResult result = factory->createInstance(nullptr, iid, object);
    if (!HR::succeeded(result)) {
        // take() also clears the text, so a later failure cannot show this one's detail.
        const QString detail = ComErrorInfo::take();
        setOutError(error, QStringLiteral("the class %1 cannot create an object (error 0x%2)%3")
                               .arg(guidText(clsid), hexCode(result),
                                    detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
    }
    return result;
}

int ComClassRegistry::freeUnusedModules() {
    Table &t = table();
    const QMutexLocker lock(&t.mutex);
    for (auto it = t.modules.begin(); it != t.modules.end();) {
        // canUnloadNow is true only for HR::Ok; HR::False keeps the module.
        if (it->second->canUnloadNow()) {
            // Unloads explicitly because ComModule's destructor leaves the library loaded.
            it->second->unload();
            it = t.modules.erase(it);
        } else {
            ++it;
        }
    }
    return int(t.modules.size());
}

int ComClassRegistry::loadedModuleCount() {
    Table &t = table();
    const QMutexLocker lock(&t.mutex);
    return int(t.modules.size());
}

namespace {

// Passing `module` to ComObject counts this factory as one of the module's live objects.
class FunctionClassFactory final : public ComObject<IClassFactory> {
public:
    FunctionClassFactory(std::function<ComPtr<IUnknown>()> create, ModuleObjectCount *module,
                         ModuleObjectCount *locks)
        : ComObject(module), m_create(std::move(create)), m_locks(locks) {}

    HResult createInstance(IUnknown *outer, const QUuid &iid, void **object) override {
        if (!object) {
            return HR::Pointer;
        }
        *object = nullptr;
        if (outer) {
            return HR::NoAggregation;
        }
        // comGuard turns a failure escaping the creation function into a result code and keeps its
        // text.
        return comGuard([&] {
            const ComPtr<IUnknown> created = m_create();
            // The local pointer drops the creation reference, so the caller keeps only the one
            // that queryInterface added; a null object gives HR::Fail.
            return created ? created->queryInterface(iid, object) : HR::Fail;
        });
    }
    HResult lockServer(bool lock) override {
        if (!m_locks) {
            return HR::Ok;
        }
        if (lock) {
            m_locks->increment();
        } else if (m_locks->value() > 0) {
            m_locks->decrement();
        }
        return HR::Ok;
    }

private:
    std::function<ComPtr<IUnknown>()> m_create;
    ModuleObjectCount *m_locks;
};

}  // namespace

ComPtr<IClassFactory> makeClassFactory(std::function<ComPtr<IUnknown>()> create,
                                       ModuleObjectCount *module, ModuleObjectCount *locks) {
    // as<> takes a new reference, and the temporary's reference is dropped, so the result holds
    // exactly one.
    return makeComObject<FunctionClassFactory>(std::move(create), module, locks)
        .as<IClassFactory>();
}

ClassRegistration::ClassRegistration(const QUuid &clsid, std::function<ComPtr<IUnknown>()> create)
    : m_clsid(clsid),
      m_registered(
          ComClassRegistry::registerClassObject(clsid, makeClassFactory(std::move(create)))) {}

ClassRegistration::~ClassRegistration() {
    // Revokes only its own registration, so a factory that another caller registered first for the
    // same id stays.
    if (m_registered) {
        ComClassRegistry::revokeClassObject(m_clsid);
    }
}
