#include "progressform.h"

#include "control/connect/remoteconnection.h"
#include "platform/widgets/windowpaint.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

// Above its owner as the owner's transient window, below the boxes the load shows meanwhile
// (the retry question of the logon, say), which stand on the same owner. Without an owner it
// stays on top of everything.
TOrvantTex_LoadForm::TOrvantTex_LoadForm(QWidget *owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint |
                           (owner ? Qt::WindowFlags() : Qt::WindowStaysOnTopHint)),
      m_owner(owner) {
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Загрузка данных ..."));
    setFixedSize(320, 50);
    // A raised panel: without a border of its own the window would melt into its owner.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    outer->addWidget(panel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(7, 3, 7, 3);
    layout->setSpacing(2);
    StateLabel = new QLabel(this);
    StateLabel->setObjectName(QStringLiteral("StateLabel"));
    StateLabel->setFixedWidth(305);
    layout->addWidget(StateLabel);
    PB1 = new QProgressBar(this);
    PB1->setObjectName(QStringLiteral("PB1"));
    PB1->setRange(0, 10);
    PB1->setTextVisible(false);
    layout->addWidget(PB1);
}

void TOrvantTex_LoadForm::setStep(int position, const QString &text) {
    // The bar repaints itself at once on a new value; the step is drawn whole instead.
    setUpdatesEnabled(false);
    PB1->setValue(position);
    StateLabel->setText(text);
    setUpdatesEnabled(true);
    if (isVisible()) {
        WindowPaint::drawNow(this);
    }
}

void TOrvantTex_LoadForm::showNow() {
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // The window stays above its owner; neither owns the other as an object, so whichever goes
    // first the other is left intact.
    if (m_owner && !isVisible()) {
        QWidget *ownerWindow = m_owner->window();
        if (!ownerWindow->windowHandle()) {
            ownerWindow->winId();
        }
        if (!windowHandle()) {
            create();
        }
        windowHandle()->setTransientParent(ownerWindow->windowHandle());
    }
    WindowPaint::showNow(this);
    // While the server is waited for, the window stays drawn.
    AppServerSocket::setWaitHook([this] { WindowPaint::drawNow(this); });
}

TOrvantTex_LoadForm::~TOrvantTex_LoadForm() {
    AppServerSocket::setWaitHook({});
}

void TOrvantTex_LoadForm::finish() {
    AppServerSocket::setWaitHook({});
    if (isVisible()) {
        // The input held back meanwhile reaches only windows that this one blocks, which drop
        // it.
        QCoreApplication::processEvents();
        hide();
    }
}

QString TOrvantTex_LoadForm::stateText() const {
    return StateLabel->text();
}

int TOrvantTex_LoadForm::position() const {
    return PB1->value();
}
