#pragma once

// The contract between the control and the host that docks it: the class and interface ids
// of the control, the host-defined interface the control implements, the control's own
// automation interface, and the host's dock container.

#include "platform/comobject.h"

namespace OrvantXConfigIds {
// coclass OrvantXConfigForm
inline QUuid classId() {
    return guidOf("{4706243F-CAF8-47C9-BBBC-76EF8A333942}");
}
// type library OrvantXConfig 1.0
inline QUuid libraryId() {
    return guidOf("{6B785715-C2A9-4E22-BD12-5543C2AEE459}");
}
// dispinterface IOrvantXConfigFormEvents (no members; nothing is ever raised)
inline QUuid eventsId() {
    return guidOf("{0D12793F-F50D-494C-BF74-493091569889}");
}
inline constexpr auto kProgId = "OrvantXConfig.OrvantXConfigForm";
// Dispatch ids of IOrvantXConfigForm.
inline constexpr qint32 kImplVisibleDispId = 1;
inline constexpr qint32 kImplActiveDispId = 9;
}  // namespace OrvantXConfigIds

// What the host calls on a module's control. Every method answers a result code; a failure
// inside becomes an error result and never leaves the control as an exception.
class IHostModuleImpl : public IDispatch {
public:
    using Base = IDispatch;
    static QUuid iid() { return guidOf("{A46B7E75-227E-4F7A-A020-650E14D93059}"); }

    virtual HResult get_implOwner(IDispatch **owner) = 0;
    virtual HResult put_implOwner(IDispatch *owner) = 0;
    virtual HResult get_implVisible(bool *visible) = 0;
    virtual HResult put_implVisible(bool visible) = 0;
    virtual HResult implUserClose(bool *canClose) = 0;
    virtual HResult implDestroy() = 0;
    virtual HResult implCreate(IDispatch *application, qint32 *result) = 0;

protected:
    ~IHostModuleImpl() = default;
};

// The control's own automation interface; its members have no effect.
class IOrvantXConfigForm : public IDispatch {
public:
    using Base = IDispatch;
    static QUuid iid() { return guidOf("{C0FFC94D-345C-4287-9759-9F6470F160B2}"); }

    virtual HResult get_implVisible(bool *visible) = 0;
    virtual HResult put_implVisible(bool visible) = 0;
    virtual HResult get_implActive(bool *active) = 0;

protected:
    ~IOrvantXConfigForm() = default;
};

// The host's dock container of a page. The control sets its "Caption" property by name and
// listens to its events (IDockableContainerEvents, dispatch ids below) without handling any.
class IDockableContainer : public IDispatch {
public:
    using Base = IDispatch;
    static QUuid iid() { return guidOf("{311FF7DA-D180-431F-BF86-23E7D816F725}"); }

protected:
    ~IDockableContainer() = default;
};

namespace DockableContainerEvents {
inline QUuid iid() {
    return guidOf("{E3CB3F36-BF36-45A8-8518-2731F1F86BEC}");
}
enum DispId : qint32 {
    OnResize = 1,
    OnActivate = 2,
    OnDeactivate = 3,
    OnUndock = 4,
    OnFloating = 5,
    OnDock = 6,
    OnClose = 7,
};
// The event names by dispatch id, for getIdOfName.
inline constexpr const char *kNames[] = {"OnResize",   "OnActivate", "OnDeactivate", "OnUndock",
                                         "OnFloating", "OnDock",     "OnClose"};
}  // namespace DockableContainerEvents
