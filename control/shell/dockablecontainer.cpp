/*
 * Keeps the control's link to the host's dock container. connectTo holds the container, finds its
 * event connection point and advises a sink that accepts every container event and does nothing.
 * disconnect undoes this, and setCaption writes the Caption property through dispatch by name.
 * m_events and m_cookie are set only after a successful advise, while m_container may be held
 * alone.
 */
#include "dockablecontainer.h"

#include <utility>

namespace {

// Receives the container's events; the control reacts to none of them.
class ContainerEventSink final : public ComObject<IDispatch> {
public:
    explicit ContainerEventSink(ModuleObjectCount *module) : ComObject(module) {}

    HResult queryInterface(const QUuid &iid, void **object) override {
        // The events interface is a dispatch interface: this object answers it as IDispatch.
        if (object && iid == DockableContainerEvents::iid()) {
            *object = static_cast<IDispatch *>(this);
            // Following COM's rule for a returned interface, the pointer handed out carries its
            // own reference.
            addRef();
            return HR::Ok;
        }
        return ComObject::queryInterface(iid, object);
    }
    HResult getIdOfName(const QString &name, qint32 *dispId) override {
        if (!dispId) {
            return HR::Pointer;
        }
        // Ids start at 1 in kNames order, matching DispId; for example, "onclose" matches
        // case-insensitively and gives 7.
        qint32 id = 1;
        for (const char *known : DockableContainerEvents::kNames) {
            if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) {
                *dispId = id;
                return HR::Ok;
            }
            ++id;
        }
        return HR::UnknownName;
    }
    HResult invoke(qint32 dispId, DispatchKind, const QVariantList &, QVariant *) override {
        // Ids 1 to 7 succeed with no action; any other id fails.
        return dispId >= DockableContainerEvents::OnResize &&
                       dispId <= DockableContainerEvents::OnClose
                   ? HR::Ok
                   : HR::MemberNotFound;
    }
};

}  // namespace

void TDockableContainer::connectTo(const ComPtr<IDockableContainer> &container) {
    // The old connection is dropped even when the new container is null, which leaves the object
    // disconnected.
    disconnect();
    m_container = container;
    if (!m_container) {
        return;
    }
    const auto points = m_container.as<IConnectionPointContainer>();
    IConnectionPoint *point = nullptr;
    if (!points ||
        !HR::succeeded(points->findConnectionPoint(DockableContainerEvents::iid(), &point)) ||
        !point) {
        return;
    }
    // adopt takes over the reference findConnectionPoint returned without adding another.
    m_events = ComPtr<IConnectionPoint>::adopt(point);
    const auto sink = makeComObject<ContainerEventSink>(m_module);
    if (!HR::succeeded(m_events->advise(sink.get(), &m_cookie))) {
        // A failed advise leaves the container held but without events.
        m_events.reset();
        m_cookie = 0;
    }
}

void TDockableContainer::disconnect() noexcept {
    // The members are moved out first, so the object is disconnected even if unadvise throws.
    ComPtr<IConnectionPoint> events = std::move(m_events);
    ComPtr<IDockableContainer> container = std::move(m_container);
    const quint32 cookie = std::exchange(m_cookie, 0);
    try {
        if (events) {
            events->unadvise(cookie);
        }
        events.reset();
        container.reset();
    } catch (...) {
        // The host's container is going away; there is nothing left to undo.
    }
}

void TDockableContainer::setCaption(const QString &caption) {
    if (!m_container) {
        throw ComError(HR::Pointer, QStringLiteral("no dock container"));
    }
    qint32 dispId = 0;
    // The dispatch id is looked up by name on every call.
    comCheck(m_container->getIdOfName(QStringLiteral("Caption"), &dispId),
             QStringLiteral("Caption of the dock container"));
    QVariant ignored;
    comCheck(m_container->invoke(dispId, DispatchKind::PropertyPut, {QVariant(caption)}, &ignored),
             QStringLiteral("Caption of the dock container"));
}
