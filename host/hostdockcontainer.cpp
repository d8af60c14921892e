/*
 * Acts as the host page the docked control talks to. It has one dispatch member, Caption, read and
 * written through getIdOfName and invoke. Each caption write is passed to the showCaption
 * callback. Event listeners reach the connection point through findConnectionPoint.
 */
#include "hostdockcontainer.h"

HostDockContainer::HostDockContainer(std::function<void(const QString &)> showCaption)
    : m_showCaption(std::move(showCaption)),
      m_events(makeComObject<ConnectionPoint>(DockableContainerEvents::iid())) {}

HResult HostDockContainer::getIdOfName(const QString &name, qint32 *dispId) {
    if (!dispId) {
        return HR::Pointer;
    }
    // The name is matched without regard to case, so "caption" and "CAPTION" both resolve to
    // dispatch id 1.
    if (name.compare(QLatin1String("Caption"), Qt::CaseInsensitive) != 0) {
        return HR::UnknownName;
    }
    *dispId = kCaptionDispId;
    return HR::Ok;
}

HResult HostDockContainer::invoke(qint32 dispId, DispatchKind kind, const QVariantList &arguments,
                                  QVariant *result) {
    if (dispId != kCaptionDispId) {
        return HR::MemberNotFound;
    }
    // A property get with no result pointer is not answered here. It falls through and is rejected
    // below as an invalid argument.
    if (kind == DispatchKind::PropertyGet && result) {
        *result = m_caption;
        return HR::Ok;
    }
    // Only a put with exactly one argument is accepted.
    if (kind != DispatchKind::PropertyPut || arguments.size() != 1) {
        return HR::InvalidArgument;
    }
    m_caption = ownedCopy(arguments.first().toString());  // outlives the module
    if (m_showCaption) {
        m_showCaption(m_caption);
    }
    return HR::Ok;
}

HResult HostDockContainer::findConnectionPoint(const QUuid &eventsIid, IConnectionPoint **point) {
    return m_events->answerFind(eventsIid, point);
}
