#pragma once

#include "control/connect/commonproc.h"
#include "control/shell/dockablecontainer.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QTabWidget;
class QToolBar;

// The configurator's form: the main toolbar and the page control, and the control's life
// inside its host from implCreate to implDestroy. Host calls raise ComError on failure; the
// control object turns that into result codes.
class TOrvantXConfigForm : public QWidget {
    Q_OBJECT
public:
    explicit TOrvantXConfigForm(ModuleObjectCount *module = nullptr, QWidget *parent = nullptr);
    ~TOrvantXConfigForm() override;

    // Docks the form in the host's container: holds it, listens to it, sets its caption. A
    // null owner undocks.
    void implOwner(const ComPtr<IDispatch> &owner);
    // Start-up. `result` is always 0. The host's bracket operation is called with false first
    // and with true on every way out, also when a failure escapes.
    void implCreate(const ComPtr<IDispatch> &application, qint32 &result);
    // Tear-down: releases everything start-up created and undocks. Safe to call again.
    void implDestroy();

    // The shared data; null before start-up, after a refused start-up and after tear-down.
    TCommonProc *commonProc() const { return CommonProc.get(); }
    // The host window that owns the control's windows and message boxes while it runs.
    QWidget *ownerWindow() const { return m_ownerWindow; }
    bool isDocked() const { return m_dockableContainer.IsConnected(); }

private:
    void createControls();
    void startUp(const ComPtr<IApplication_> &host);
    // Logging on to the application server, filling the database list and loading the pages
    // come here, once the host context is in place.
    void logOnAndLoadPages();
    void releaseSession() noexcept;

    QToolBar *MainToolBar = nullptr;
    QLabel *DBLabel = nullptr;
    QComboBox *OrvantDBListCombo = nullptr;
    QAction *Open_MainMenuButton = nullptr;
    QAction *SaveAll_MainMenuButton = nullptr;
    QAction *SP_MainMenuButton = nullptr;
    QTabWidget *MainPageControl = nullptr;

    std::unique_ptr<TCommonProc> CommonProc;
    QPointer<QWidget> m_ownerWindow;
    TDockableContainer m_dockableContainer;
};
