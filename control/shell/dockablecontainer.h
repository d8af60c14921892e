#pragma once

#include "control/shell/hostmodule.h"

#include <QString>

class ModuleObjectCount;

// The control's side of the host's dock container: holds the container while the control is
// docked, listens to its events (handling none of them) and sets its caption.
class TDockableContainer {
public:
    explicit TDockableContainer(ModuleObjectCount *module = nullptr) : m_module(module) {}
    ~TDockableContainer() { disconnect(); }
    TDockableContainer(const TDockableContainer &) = delete;
    TDockableContainer &operator=(const TDockableContainer &) = delete;

    // Lets any previous container go, then holds `container` and subscribes to its events.
    // A container without events is held all the same.
    void connectTo(const ComPtr<IDockableContainer> &container);
    // Unsubscribes and lets the container go; failures are ignored.
    void disconnect() noexcept;
    bool isConnected() const { return bool(m_container); }

    // Sets the container's "Caption" property by name; a failure raises ComError.
    void setCaption(const QString &caption);

private:
    ModuleObjectCount *m_module;
    ComPtr<IDockableContainer> m_container;
    ComPtr<IConnectionPoint> m_events;
    quint32 m_cookie = 0;
};
