#pragma once

#include "control/shell/hostmodule.h"
#include "platform/connectionpoint.h"

#include <functional>

// One page of the host window as the docked control sees it: a "Caption" property reached by
// name, and the container's events (OnResize ... OnClose) for the control to listen to.
class HostDockContainer final : public ComObject<IDockableContainer, IConnectionPointContainer> {
public:
    explicit HostDockContainer(std::function<void(const QString &)> showCaption);

    QString caption() const { return m_caption; }
    int listenerCount() const { return m_events->sinkCount(); }
    void fire(DockableContainerEvents::DispId event) { m_events->fire(event); }
    // The page is going away: listeners are let go.
    void close() { m_events->clear(); }

    HResult getIdOfName(const QString &name, qint32 *dispId) override;
    HResult invoke(qint32 dispId, DispatchKind kind, const QVariantList &arguments,
                   QVariant *result) override;
    HResult findConnectionPoint(const QUuid &eventsIid, IConnectionPoint **point) override;

private:
    static constexpr qint32 kCaptionDispId = 1;

    std::function<void(const QString &)> m_showCaption;
    QString m_caption;
    ComPtr<ConnectionPoint> m_events;
};
