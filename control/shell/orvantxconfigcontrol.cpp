/*
 * Implements the COM control object the host creates. It owns one configurator form and one
 * connection point. It forwards the host-module calls (owner, create, user close, destroy) to the
 * form, each wrapped in comGuard, whose HResult goes back to the host. The visible and active
 * properties are read from the form's own window state. A hand-written dispatch lets late-bound
 * callers reach those two properties by name.
 */
#include "orvantxconfigcontrol.h"

#include "control/shell/orvantxconfigform.h"
#include "control/shell/shellmodule.h"

OrvantXConfigControl::OrvantXConfigControl()
    : ComObject(&ShellModule::objects()),
      m_form(new TOrvantXConfigForm(&ShellModule::objects())),
      m_events(
          makeComObject<ConnectionPoint>(OrvantXConfigIds::eventsId(), &ShellModule::objects())) {}

OrvantXConfigControl::~OrvantXConfigControl() {
    // The connection point is emptied before the form is deleted.
    m_events->clear();
    // The host may still show the form in one of its windows; deleting it takes it out.
    delete m_form.data();
}

// Names match case-insensitively, so "IMPLVISIBLE" resolves like "implVisible". Only the two
// properties resolve; any other name gives UnknownName and leaves *dispId untouched.
HResult OrvantXConfigControl::getIdOfName(const QString &name, qint32 *dispId) {
    if (!dispId) {
        return HR::Pointer;
    }
    if (name.compare(QLatin1String("implVisible"), Qt::CaseInsensitive) == 0) {
        *dispId = OrvantXConfigIds::kImplVisibleDispId;
        return HR::Ok;
    }
    if (name.compare(QLatin1String("implActive"), Qt::CaseInsensitive) == 0) {
        *dispId = OrvantXConfigIds::kImplActiveDispId;
        return HR::Ok;
    }
    return HR::UnknownName;
}

// Only implVisible accepts a put, and only with exactly one argument, converted by
// QVariant::toBool. A get of either property needs a result pointer; without one, or for any other
// call kind, the answer is MemberNotFound, the same as for an unknown id. A put succeeds, but the
// next get still reports the form's own visibility, because put_implVisible stores nothing.
HResult OrvantXConfigControl::invoke(qint32 dispId, DispatchKind kind,
                                     const QVariantList &arguments, QVariant *result) {
    bool value = false;
    switch (dispId) {
        case OrvantXConfigIds::kImplVisibleDispId:
            if (kind == DispatchKind::PropertyPut) {
                return arguments.size() == 1 ? put_implVisible(arguments.first().toBool())
                                             : HR::InvalidArgument;
            }
            if (kind != DispatchKind::PropertyGet || !result) {
                return HR::MemberNotFound;
            }
            get_implVisible(&value);
            *result = value;
            return HR::Ok;
        case OrvantXConfigIds::kImplActiveDispId:
            if (kind != DispatchKind::PropertyGet || !result) {
                return HR::MemberNotFound;
            }
            get_implActive(&value);
            *result = value;
            return HR::Ok;
        default:
            return HR::MemberNotFound;
    }
}

// Always reports no owner, even after put_implOwner has given one to the form.
HResult OrvantXConfigControl::get_implOwner(IDispatch **owner) {
    if (!owner) {
        return HR::Pointer;
    }
    *owner = nullptr;
    return HR::Ok;
}

// A null owner detaches the form from its dock container. An owner that does not answer
// IDockableContainer makes the form throw NoInterface, and that comes back through comGuard.
HResult OrvantXConfigControl::put_implOwner(IDispatch *owner) {
    return comGuard([&] { m_form->implOwner(ComPtr<IDispatch>(owner)); });
}

// The control keeps no visibility or activity of its own; it reports its window's.
HResult OrvantXConfigControl::get_implVisible(bool *visible) {
    if (!visible) {
        return HR::Pointer;
    }
    *visible = m_form && m_form->isVisible();
    return HR::Ok;
}

HResult OrvantXConfigControl::put_implVisible(bool) {
    return HR::Ok;
}

HResult OrvantXConfigControl::get_implActive(bool *active) {
    if (!active) {
        return HR::Pointer;
    }
    *active = m_form && m_form->isActiveWindow();
    return HR::Ok;
}

// The default of true lets the host close once the form is already deleted (the QPointer is null).
// Otherwise the form decides: false keeps the window open after Cancel or after a save that did
// not complete.
HResult OrvantXConfigControl::implUserClose(bool *canClose) {
    if (!canClose) {
        return HR::Pointer;
    }
    *canClose = true;
    return comGuard([&] {
        if (m_form) {
            *canClose = m_form->implUserClose();
        }
    });
}

HResult OrvantXConfigControl::implDestroy() {
    return comGuard([&] {
        if (m_form) {
            m_form->implDestroy();
        }
    });
}

// *result is zeroed before the form runs, so a failure still leaves a defined value. The form
// resets it too.
HResult OrvantXConfigControl::implCreate(IDispatch *application, qint32 *result) {
    if (!result) {
        return HR::Pointer;
    }
    *result = 0;
    return comGuard([&] { m_form->implCreate(ComPtr<IDispatch>(application), *result); });
}

QWidget *OrvantXConfigControl::controlWidget() {
    return m_form;
}

HResult OrvantXConfigControl::findConnectionPoint(const QUuid &eventsIid,
                                                  IConnectionPoint **point) {
    return m_events->answerFind(eventsIid, point);
}
