/*
 * Hosts one control at a time in a tab page, with a message pane docked below. openControl creates
 * the control through the class registry and needs its widget. It puts the widget in a new page,
 * makes a dock container whose caption callback renames the tab, hands the container to the
 * control, fires OnDock and OnActivate, and then calls implCreate with the application.
 * releaseControl runs the reverse path, and closeControl and closeEvent let the control veto
 * closing first. `report` is the single sink for messages: the application's callbacks and the
 * PrivateFile notes both reach it.
 */
#include "hostwindow.h"

#include "platform/comclassregistry.h"
#include "platform/privatefile.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The code prints as eight zero-padded lowercase hex digits: 0x1f gives "error 0x0000001f". Any
// pending error detail follows after ": ", and nothing is appended when there is none.
QString resultText(HResult result) {
    const QString detail = ComErrorInfo::take();
    return QStringLiteral("error 0x%1%2")
        .arg(quint32(result), 8, 16, QChar(u'0'))
        .arg(detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
}

}  // namespace

HostWindow::HostWindow(ComPtr<HostApplication> application, QWidget *parent)
    : QMainWindow(parent),
      m_application(std::move(application)),
      m_pages(new QTabWidget(this)),
      m_messages(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("ГЕЛЬВОР"));
    // Wide enough for the configurator's toolbar with every command's caption, on a screen that
    // has the room.
    QSize size(1320, 760);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Width and height are bounded separately: a 1280x1024 available area gives 1280x760.
        size = size.boundedTo(screen->availableSize());
    }
    resize(size);
    m_pages->setObjectName(QStringLiteral("HostPages"));
    m_pages->setDocumentMode(true);
    setCentralWidget(m_pages);

    m_messages->setObjectName(QStringLiteral("HostMessages"));
    m_messages->setReadOnly(true);
    // Beyond 5000 lines the oldest lines are dropped.
    m_messages->setMaximumBlockCount(5000);
    auto *dock = new QDockWidget(QStringLiteral("Сообщения"), this);
    dock->setObjectName(QStringLiteral("HostMessagesDock"));
    // The message pane cannot be closed, moved or floated.
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setWidget(m_messages);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    resizeDocks({dock}, {140}, Qt::Vertical);

    menuBar()
        ->addMenu(QStringLiteral("Файл"))
        ->addAction(QStringLiteral("Выход"), this, &QWidget::close);
    m_application->setMainWindow(this);
    // Both callbacks capture `this`; the destructor clears them before the window goes.
    m_application->setCallbacks({.report = [this](const QString &text) { report(text); },
                                 .busy =
                                     [this](bool busy) {
                                         if (busy) {
                                             statusBar()->showMessage(
                                                 QStringLiteral("Запуск модуля…"));
                                         } else {
                                             statusBar()->clearMessage();
                                         }
                                     }});
    // A settings file found readable by others and narrowed (Data.ini, the registry store) is
    // told where the user looks.
    PrivateFile::setNoteHandler([this](const QString &text) { report(text); });
}

HostWindow::~HostWindow() {
    // The note handler goes first because it captures `this`. The control is released while the
    // application callbacks are still set, so anything reported during implDestroy still reaches
    // the pane.
    PrivateFile::setNoteHandler({});
    releaseControl();
    m_application->setCallbacks({});
    m_application->setMainWindow(nullptr);
}

QStringList HostWindow::messages() const {
    // A report that holds newlines yields several entries, and empty lines are dropped.
    return m_messages->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

void HostWindow::report(const QString &text) {
    m_messages->appendPlainText(text);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool HostWindow::openControl(const QUuid &classId, QString *error) {
    // Any current control is ended first, so at most one page exists.
    releaseControl();
    void *object = nullptr;
    QString reason;
    const HResult created =
        ComClassRegistry::createInstance(classId, IHostModuleImpl::iid(), &object, &reason);
    // Unused modules are freed so a module loaded only for this failed creation can be unloaded. A
    // reason from the registry is preferred over the bare code.
    if (!HR::succeeded(created) || !object) {
        ComClassRegistry::freeUnusedModules();
        if (error) {
            *error = reason.isEmpty() ? resultText(created) : reason;
        }
        return false;
    }
    // The reference createInstance returned is taken over without another being added.
    m_control = ComPtr<IHostModuleImpl>::adopt(static_cast<IHostModuleImpl *>(object));
    const auto window = m_control.as<IControlWindow>();
    if (!window || !window->controlWidget()) {
        m_control.reset();
        ComClassRegistry::freeUnusedModules();
        if (error) {
            *error = QStringLiteral("the control of class %1 has no window").arg(guidText(classId));
        }
        return false;
    }

    // The tab widget parents the page once it is added. m_page is a QPointer, so the caption
    // callback and releaseControl see null if the page is already gone.
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("ControlPage"));
    auto *layout = new QVBoxLayout(m_page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(window->controlWidget());
    const int index = m_pages->addTab(m_page, guidText(classId));
    m_pages->setCurrentIndex(index);
    // Resizes of the page reach eventFilter, which forwards them to the container as OnResize.
    m_page->installEventFilter(this);
    m_container = makeComObject<HostDockContainer>([this](const QString &caption) {
        if (m_page) {
            m_pages->setTabText(m_pages->indexOf(m_page), caption);
        }
    });

    // A refused owner is only reported: the page stays, and the dock events and implCreate still
    // follow. The control has its owner before OnDock, OnActivate and implCreate.
    const HResult docked = m_control->put_implOwner(m_container.as<IDispatch>().get());
    if (!HR::succeeded(docked)) {
        report(QStringLiteral("implOwner: %1").arg(resultText(docked)));
    }
    m_container->fire(DockableContainerEvents::OnDock);
    m_container->fire(DockableContainerEvents::OnActivate);
    qint32 result = 0;
    const HResult started = m_control->implCreate(m_application.as<IDispatch>().get(), &result);
    if (!HR::succeeded(started)) {
        report(QStringLiteral("implCreate: %1").arg(resultText(started)));
    }
    return true;
}

bool HostWindow::closeControl() {
    if (!m_control) {
        return true;
    }
    bool canClose = true;
    // canClose starts true, so only a successful call that answers false vetoes closing. A failing
    // call counts as consent.
    const HResult asked = m_control->implUserClose(&canClose);
    if (HR::succeeded(asked) && !canClose) {
        return false;
    }
    releaseControl();
    return true;
}

void HostWindow::releaseControl() {
    if (!m_control) {
        return;
    }
    if (m_container) {
        // OnClose is fired before implDestroy, and the container is closed after it.
        m_container->fire(DockableContainerEvents::OnClose);
    }
    const HResult destroyed = m_control->implDestroy();
    if (!HR::succeeded(destroyed)) {
        report(QStringLiteral("implDestroy: %1").arg(resultText(destroyed)));
    }
    if (m_container) {
        m_container->close();
    }
    // The control goes first: it deletes its window, which the page still holds.
    m_control.reset();
    m_container.reset();
    if (m_page) {
        // removeTab does not delete the page, so it is deleted here.
        m_pages->removeTab(m_pages->indexOf(m_page));
        delete m_page;
    }
    ComClassRegistry::freeUnusedModules();
}

void HostWindow::closeEvent(QCloseEvent *event) {
    // The Exit menu item calls close(), so it reaches the same veto.
    if (closeControl()) {
        event->accept();
    } else {
        event->ignore();
    }
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event) {
    // Only resizes of the current page count, and only while a container exists.
    if (watched == m_page && event->type() == QEvent::Resize && m_container) {
        m_container->fire(DockableContainerEvents::OnResize);
    }
    return QMainWindow::eventFilter(watched, event);
}
