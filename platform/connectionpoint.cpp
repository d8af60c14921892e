/*
 * Keeps the subscribers of one event interface in a map from cookie to IDispatch pointer. advise
 * hands out cookies counting up from 1, unadvise removes by cookie, and fire calls each sink.
 * answerFind returns this point, with a reference added, only for its own events interface id.
 */
#include "connectionpoint.h"

HResult ConnectionPoint::advise(IUnknown *sink, quint32 *cookie) {
    if (!sink || !cookie) {
        return HR::Pointer;
    }
    *cookie = 0;
    const ComPtr<IDispatch> dispatch = ComPtr<IUnknown>(sink).as<IDispatch>();
    void *events = nullptr;
    if (!dispatch || !HR::succeeded(sink->queryInterface(m_eventsIid, &events)) || !events) {
        return HR::NoInterface;
    }
    // The events-interface query only proves that the sink answers that id; its reference is
    // released at once, and only the IDispatch pointer is stored.
    static_cast<IUnknown *>(events)->release();
    *cookie = m_nextCookie++;
    m_sinks.insert(*cookie, dispatch);
    return HR::Ok;
}

HResult ConnectionPoint::unadvise(quint32 cookie) {
    return m_sinks.remove(cookie) > 0 ? HR::Ok : HR::NoConnection;
}

void ConnectionPoint::fire(qint32 dispId, const QVariantList &arguments) {
    // A sink may unsubscribe while it is called; call a copy.
    const QList<ComPtr<IDispatch>> sinks = m_sinks.values();
    for (const ComPtr<IDispatch> &sink : sinks) {
        QVariant ignored;
        sink->invoke(dispId, DispatchKind::Method, arguments, &ignored);
    }
}

HResult ConnectionPoint::answerFind(const QUuid &eventsIid, IConnectionPoint **point) {
    if (!point) {
        return HR::Pointer;
    }
    *point = nullptr;
    if (eventsIid != m_eventsIid) {
        return HR::NoConnection;
    }
    addRef();
    *point = this;
    return HR::Ok;
}
