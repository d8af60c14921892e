#pragma once

#include "control/shell/hostmodule.h"
#include "host/hostapplication.h"
#include "host/hostdockcontainer.h"

#include <QMainWindow>
#include <QPointer>

class QPlainTextEdit;
class QTabWidget;

// The host's main window: the control's page in a tab widget and a pane of the messages the
// host received (diagnostics and broadcasts). It creates the control through the class
// registry, docks it, starts it, and ends it when the window closes.
class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HostWindow(ComPtr<HostApplication> application, QWidget *parent = nullptr);
    ~HostWindow() override;

    // Creates the control of class `classId`, gives it a page (implOwner) and starts it
    // (implCreate). False with a reason when no control could be created; a failing start is
    // reported in the message pane and the page stays.
    bool openControl(const QUuid &classId, QString *error = nullptr);
    // Asks the control (implUserClose), ends it (implDestroy), lets it go and unloads modules
    // no longer in use. False when the control does not want to close.
    bool closeControl();

    bool hasControl() const { return bool(m_control); }
    QTabWidget *pages() const { return m_pages; }
    HostDockContainer *container() const { return m_container.get(); }
    QStringList messages() const;
    // Appends a line to the message pane and to standard error.
    void report(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void releaseControl();

    ComPtr<HostApplication> m_application;
    QTabWidget *m_pages;
    QPlainTextEdit *m_messages;
    ComPtr<IHostModuleImpl> m_control;
    ComPtr<HostDockContainer> m_container;
    QPointer<QWidget> m_page;
};
