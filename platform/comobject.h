#pragma once

// The standard interfaces of the COM-like layer beyond IUnknown (dispatch by name, class
// factories, outgoing events, the control's window) and the helpers that implement them:
// ComObject for reference counting and query-interface, comGuard for turning an escaping
// failure into a result code at an interface boundary.

#include "platform/com.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <concepts>
#include <exception>

class QWidget;

namespace HR {
inline constexpr HResult InvalidArgument = HResult(0x80070057u);
inline constexpr HResult MemberNotFound = HResult(0x80020003u);
inline constexpr HResult UnknownName = HResult(0x80020006u);
inline constexpr HResult NoConnection = HResult(0x80040200u);
inline constexpr HResult ClassNotRegistered = HResult(0x80040154u);
inline constexpr HResult ModuleNotFound = HResult(0x8007007Eu);
inline constexpr HResult EntryPointNotFound = HResult(0x8007007Fu);
inline constexpr HResult SelfRegClass = HResult(0x80040201u);
inline constexpr HResult SelfRegTypeLib = HResult(0x80040200u);
}  // namespace HR

// Members reached by name and dispatch id, arguments and results as variants.
enum class DispatchKind { Method = 1, PropertyGet = 2, PropertyPut = 4 };

class IDispatch : public IUnknown {
public:
    static QUuid iid() { return guidOf("{00020400-0000-0000-C000-000000000046}"); }
    virtual HResult getIdOfName(const QString &name, qint32 *dispId) = 0;
    virtual HResult invoke(qint32 dispId, DispatchKind kind, const QVariantList &arguments,
                           QVariant *result) = 0;

protected:
    ~IDispatch() = default;
};

class IClassFactory : public IUnknown {
public:
    static QUuid iid() { return guidOf("{00000001-0000-0000-C000-000000000046}"); }
    // `outer` is the aggregating object; none of the classes here can be aggregated.
    virtual HResult createInstance(IUnknown *outer, const QUuid &iid, void **object) = 0;
    virtual HResult lockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// One outgoing event interface of an object: sinks subscribe and unsubscribe by cookie.
class IConnectionPoint : public IUnknown {
public:
    static QUuid iid() { return guidOf("{B196B286-BAB4-101A-B69C-00AA00341D07}"); }
    virtual HResult advise(IUnknown *sink, quint32 *cookie) = 0;
    virtual HResult unadvise(quint32 cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};

class IConnectionPointContainer : public IUnknown {
public:
    static QUuid iid() { return guidOf("{B196B284-BAB4-101A-B69C-00AA00341D07}"); }
    virtual HResult findConnectionPoint(const QUuid &eventsIid, IConnectionPoint **point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// A control's window, which its container places into one of its own (in-place activation
// reduced to what a Qt container needs). The control owns the widget.
class IControlWindow : public IUnknown {
public:
    static QUuid iid() { return guidOf("{0BF4A882-375F-4EB3-82DF-05F269673AB7}"); }
    virtual QWidget *controlWidget() = 0;

protected:
    ~IControlWindow() = default;
};

// The text of the last failure that comGuard turned into a result code on this thread, for
// the caller that wants to say more than the code (the role of the error-info object).
namespace ComErrorInfo {
void set(const QString &text);
// Hands the text over and clears it.
QString take();
}  // namespace ComErrorInfo

// Runs `body` and answers its result; a failure that escapes it becomes an error result, and
// its text is kept in ComErrorInfo. For the methods of interfaces that other modules call.
template <typename Body>
HResult comGuard(Body &&body) noexcept {
    try {
        if constexpr (std::same_as<decltype(body()), HResult>) {
            return body();
        } else {
            body();
            return HR::Ok;
        }
    } catch (const ComError &error) {
        ComErrorInfo::set(error.message());
        return HR::succeeded(error.result()) ? HR::Fail : error.result();
    } catch (const std::exception &error) {
        ComErrorInfo::set(QString::fromUtf8(error.what()));
        return HR::Fail;
    } catch (...) {
        ComErrorInfo::set(QStringLiteral("unknown failure"));
        return HR::Unexpected;
    }
}

// Raises ComError for a failure result; `what` names the call for the message.
inline void comCheck(HResult result, const QString &what) {
    if (!HR::succeeded(result)) {
        const QString detail = ComErrorInfo::take();
        throw ComError(
            result,
            QStringLiteral("%1: %2").arg(
                what, detail.isEmpty()
                          ? QStringLiteral("error 0x%1").arg(quint32(result), 8, 16, QChar(u'0'))
                          : detail));
    }
}

// Each step of a chain of objects must give the next one; a missing object is a failure.
template <typename T>
ComPtr<T> comRequired(ComPtr<T> object, const char *what) {
    if (!object) {
        throw ComError(HR::Pointer, QStringLiteral("%1 is missing").arg(QString::fromUtf8(what)));
    }
    return object;
}

// An interface that extends another one declares it as `using Base = ...;` so that
// query-interface answers the base too.
template <typename I>
concept HasBaseInterface = requires {
    typename I::Base;
};

// Reference counting and query-interface for a class that implements `Interfaces`. The object
// deletes itself when the last reference goes; a module passes its object counter so that it
// can tell when it may be unloaded.
template <typename... Interfaces>
class ComObject : public Interfaces... {
public:
    explicit ComObject(ModuleObjectCount *module = nullptr) : m_module(module) {
        if (m_module) {
            m_module->increment();
        }
    }
    ComObject(const ComObject &) = delete;
    ComObject &operator=(const ComObject &) = delete;

    HResult queryInterface(const QUuid &iid, void **object) override {
        if (!object) {
            return HR::Pointer;
        }
        *object = findInterface(iid);
        if (!*object) {
            return HR::NoInterface;
        }
        addRef();
        return HR::Ok;
    }
    std::uint32_t addRef() override { return ++m_references; }
    std::uint32_t release() override {
        const std::uint32_t left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    virtual ~ComObject() {
        if (m_module) {
            m_module->decrement();
        }
    }

private:
    template <typename I, typename Via>
    void *match(const QUuid &iid) {
        if (iid == I::iid()) {
            return static_cast<I *>(static_cast<Via *>(this));
        }
        if constexpr (HasBaseInterface<I>) {
            return match<typename I::Base, Via>(iid);
        } else {
            return nullptr;
        }
    }
    template <typename First, typename... Rest>
    void *firstInterface() {
        return static_cast<IUnknown *>(static_cast<First *>(this));
    }
    void *findInterface(const QUuid &iid) {
        if (iid == IUnknown::iid()) {
            return firstInterface<Interfaces...>();
        }
        void *found = nullptr;
        ((found = found ? found : match<Interfaces, Interfaces>(iid)), ...);
        return found;
    }

    std::atomic<std::uint32_t> m_references{1};
    ModuleObjectCount *m_module;
};

// Creates a ComObject-derived object and hands over its first reference.
template <typename T, typename... Args>
ComPtr<T> makeComObject(Args &&...args) {
    return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}
