/*
 * Implements the fake host's interface lookup and its rights chain. Each chain link is allocated
 * on the heap with its own reference count and deletes itself when that count reaches zero. Every
 * next() or flag() call appends its position to the host's rightsSteps, so a test can check the
 * order of the steps.
 */
#include "fakehostapplication.h"

namespace {

// The chain's links: each records its step and hands out the next.
class FakeRightsLink : public IRightsLink {
public:
    explicit FakeRightsLink(FakeHostApplication &host) : m_host(host) {}
    // Answers only IRightsLink and IUnknown, taking a reference; any other id gets a null pointer.
    HResult queryInterface(const QUuid &iid, void **object) override {
        if (iid == IRightsLink::iid() || iid == IUnknown::iid()) {
            addRef();
            *object = static_cast<IRightsLink *>(this);
            return HR::Ok;
        }
        *object = nullptr;
        return HR::NoInterface;
    }
    std::uint32_t addRef() override { return ++m_refs; }
    std::uint32_t release() override {
        const std::uint32_t left = --m_refs;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    ComPtr<IRightsLink> next(int position) override {
        m_host.rightsSteps.append(position);
        return ComPtr<IRightsLink>(new FakeRightsLink(m_host));
    }
    // Answers -1 when the host's mayModify is set and 0 otherwise, after recording the step.
    qint16 flag(int position) override {
        m_host.rightsSteps.append(position);
        return m_host.mayModify ? -1 : 0;
    }

private:
    // The destructor is private, so a link ends only through release().
    virtual ~FakeRightsLink() = default;
    FakeHostApplication &m_host;
    std::uint32_t m_refs = 0;
};

}  // namespace

HResult FakeHostApplication::queryInterface(const QUuid &iid, void **object) {
    if (iid == IApplication_::iid() || iid == IUnknown::iid()) {
        addRef();
        *object = static_cast<IApplication_ *>(this);
        return HR::Ok;
    }
    *object = nullptr;
    return HR::NoInterface;
}

// Every call starts a new chain whose links all record into this host.
ComPtr<IRightsLink> FakeHostApplication::rightsChain() {
    return ComPtr<IRightsLink>(new FakeRightsLink(*this));
}
