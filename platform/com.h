#pragma once

// A small COM-like object model: GUIDs, reference-counted interfaces with query-interface,
// result codes and a smart pointer. It carries the control's contract with its host (the
// class factory, the module entry points and the host's interfaces) on this platform.

#include <QString>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <stdexcept>

using HResult = std::int32_t;

namespace HR {
inline constexpr HResult Ok = 0;
inline constexpr HResult False = 1;
inline constexpr HResult NotImplemented = HResult(0x80004001u);
inline constexpr HResult NoInterface = HResult(0x80004002u);
inline constexpr HResult Pointer = HResult(0x80004003u);
inline constexpr HResult Fail = HResult(0x80004005u);
inline constexpr HResult Unexpected = HResult(0x8000FFFFu);
inline constexpr HResult ClassNotAvailable = HResult(0x80040111u);
inline constexpr HResult NoAggregation = HResult(0x80040110u);
inline constexpr bool succeeded(HResult hr) {
    return hr >= 0;
}
}  // namespace HR

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; a malformed text gives the null GUID.
inline QUuid guidOf(const char *text) {
    return QUuid::fromString(QLatin1String(text));
}
// The registry form of a GUID: upper case between braces.
inline QString guidText(const QUuid &guid) {
    return guid.toString(QUuid::WithBraces).toUpper();
}

// A failure result raised at a call site, as a failing COM call raises in the caller.
// A copy of `text` in memory of its own. A module's string literals live in the module's image,
// so a string a host keeps beyond the module's life must not share them.
inline QString ownedCopy(const QString &text) {
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

class ComError : public std::runtime_error {
public:
    ComError(HResult result, const QString &message)
        : std::runtime_error(message.toStdString()), m_result(result), m_message(message) {}
    HResult result() const { return m_result; }
    const QString &message() const { return m_message; }

private:
    HResult m_result;
    QString m_message;
};

class IUnknown {
public:
    static QUuid iid() { return guidOf("{00000000-0000-0000-C000-000000000046}"); }
    virtual HResult queryInterface(const QUuid &iid, void **object) = 0;
    virtual std::uint32_t addRef() = 0;
    virtual std::uint32_t release() = 0;

protected:
    ~IUnknown() = default;  // objects go away through release()
};

// Owns one reference.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already holds (as an out parameter hands one over).
    static ComPtr adopt(T *p) {
        ComPtr r;
        r.m_p = p;
        return r;
    }
    // Adds a reference of its own.
    explicit ComPtr(T *p) : m_p(p) {
        if (m_p) {
            m_p->addRef();
        }
    }
    ComPtr(const ComPtr &o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr &&o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ComPtr &operator=(ComPtr o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (m_p) {
            T *p = m_p;
            m_p = nullptr;
            p->release();
        }
    }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Hands the reference to the caller (for out parameters).
    T *detach() {
        T *p = m_p;
        m_p = nullptr;
        return p;
    }

    // Query-interface for another interface; empty when the object does not answer it.
    template <typename U>
    ComPtr<U> as() const {
        void *out = nullptr;
        if (m_p && HR::succeeded(m_p->queryInterface(U::iid(), &out)) && out) {
            return ComPtr<U>::adopt(static_cast<U *>(out));
        }
        return {};
    }

private:
    T *m_p = nullptr;
};

// Counts the live objects of a module, for its unload check.
class ModuleObjectCount {
public:
    void increment() { ++m_count; }
    void decrement() { --m_count; }
    int value() const { return m_count.load(); }

private:
    std::atomic<int> m_count{0};
};
