#pragma once

#include "platform/comobject.h"

#include <QList>
#include <QMap>

// One outgoing event interface of an object: the sinks that subscribed to it, and the calls
// that reach them. Event interfaces here are dispatch interfaces, so a sink must answer the
// events interface id and IDispatch.
class ConnectionPoint final : public ComObject<IConnectionPoint> {
public:
    explicit ConnectionPoint(const QUuid &eventsIid, ModuleObjectCount *module = nullptr)
        : ComObject(module), m_eventsIid(eventsIid) {}

    HResult advise(IUnknown *sink, quint32 *cookie) override;
    HResult unadvise(quint32 cookie) override;

    QUuid eventsIid() const { return m_eventsIid; }
    // Its owner's answer to findConnectionPoint: this point for its events interface.
    HResult answerFind(const QUuid &eventsIid, IConnectionPoint **point);
    int sinkCount() const { return int(m_sinks.size()); }
    // Calls `dispId` on every sink; a failing sink does not stop the others.
    void fire(qint32 dispId, const QVariantList &arguments = {});
    // Lets every sink go (the owner is going away).
    void clear() { m_sinks.clear(); }

private:
    QUuid m_eventsIid;
    QMap<quint32, ComPtr<IDispatch>> m_sinks;
    quint32 m_nextCookie = 1;
};
