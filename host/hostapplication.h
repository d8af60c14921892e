#pragma once

#include "control/connect/hostapplication.h"
#include "host/hostreferencesystem.h"
#include "platform/comobject.h"

#include <QPointer>

#include <cstddef>
#include <functional>
#include <memory>

// The host's application object, handed to the control in implCreate: its main window, the
// bracket around start-up, the data directory, the broadcast to other clients, the rights
// chain (the modify right of the logged-on user in the reference data) and the diagnostic
// output. Broadcasts and diagnostics go to `report`; the bracket to `busy`.
class HostApplication final : public ComObject<IApplication_, IDispatch> {
public:
    struct Callbacks {
        std::function<void(const QString &)> report;
        std::function<void(bool)> busy;
    };

    HostApplication(QString dataDirectory, std::shared_ptr<const ReferenceContext> context);

    // The main window, or none. A template, so that this header needs no widget library (the
    // command-line tool has no window): the window's class is complete where one is set, and
    // its pointer converts to a QObject's there for the guard.
    template <typename Window>
    void setMainWindow(Window *window) {
        m_window = window;
        m_windowGuard = window;
    }
    void setMainWindow(std::nullptr_t) {
        m_window = nullptr;
        m_windowGuard = nullptr;
    }
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    int bracketDepth() const { return m_bracketDepth; }

    QWidget *mainWindow() override { return m_windowGuard.isNull() ? nullptr : m_window; }
    void bracket(bool finished) override;
    QString directory(qint32 kind) override;
    void broadcast(qint32 kind, const QString &name, const QVariant &value) override;
    ComPtr<IRightsLink> rightsChain() override;
    void diagnostic(const QString &text) override;

    // No members are reached by name.
    HResult getIdOfName(const QString &, qint32 *) override { return HR::UnknownName; }
    HResult invoke(qint32, DispatchKind, const QVariantList &, QVariant *) override {
        return HR::MemberNotFound;
    }

private:
    bool mayModifyParameters() const;

    QString m_dataDirectory;
    std::shared_ptr<const ReferenceContext> m_context;
    Callbacks m_callbacks;
    QWidget *m_window = nullptr;
    QPointer<QObject> m_windowGuard;  // null once the window is destroyed
    int m_bracketDepth = 0;
};
