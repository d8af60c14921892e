#pragma once

#include "control/connect/hostapplication.h"
#include "host/hostreferencesystem.h"
#include "platform/comobject.h"

#include <QPointer>
#include <QWidget>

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

    void setMainWindow(QWidget *window) { m_window = window; }
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    int bracketDepth() const { return m_bracketDepth; }

    QWidget *mainWindow() override { return m_window; }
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
    QPointer<QWidget> m_window;
    int m_bracketDepth = 0;
};
