#pragma once

#include "control/shell/hostmodule.h"
#include "platform/connectionpoint.h"

#include <QPointer>

class TOrvantXConfigForm;

// The control object of the module: what the host creates through the class factory. It
// answers the host's interface, its own automation interface, its window and its events
// (IOrvantXConfigFormEvents; the sink is kept, nothing is raised), and passes the host's calls
// on to its form.
class OrvantXConfigControl final : public ComObject<IOrvantXConfigForm, IHostModuleImpl,
                                                    IControlWindow, IConnectionPointContainer> {
public:
    OrvantXConfigControl();

    // IDispatch, shared by both dual interfaces: implVisible (1) and implActive (9).
    HResult getIdOfName(const QString &name, qint32 *dispId) override;
    HResult invoke(qint32 dispId, DispatchKind kind, const QVariantList &arguments,
                   QVariant *result) override;

    // IHostModuleImpl (implVisible also for IOrvantXConfigForm).
    HResult get_implOwner(IDispatch **owner) override;
    HResult put_implOwner(IDispatch *owner) override;
    HResult get_implVisible(bool *visible) override;
    HResult put_implVisible(bool visible) override;
    HResult implUserClose(bool *canClose) override;
    HResult implDestroy() override;
    HResult implCreate(IDispatch *application, qint32 *result) override;

    // IOrvantXConfigForm
    HResult get_implActive(bool *active) override;

    // IControlWindow
    QWidget *controlWidget() override;

    // IConnectionPointContainer
    HResult findConnectionPoint(const QUuid &eventsIid, IConnectionPoint **point) override;

private:
    ~OrvantXConfigControl() override;

    QPointer<TOrvantXConfigForm> m_form;
    ComPtr<ConnectionPoint> m_events;
};
