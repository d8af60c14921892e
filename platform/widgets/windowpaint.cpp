/*
 * Makes a window visible and drawn while the caller keeps the user-interface thread busy. showNow
 * polls the window's exposure in 5 ms steps until the deadline and runs only non-input events
 * meanwhile. It then hands over to drawNow for a synchronous repaint.
 */
#include "windowpaint.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace WindowPaint {

void showNow(QWidget *window, int maxWaitMs) {
    window->show();
    const QDeadlineTimer deadline(maxWaitMs);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (window->windowHandle() && !window->windowHandle()->isExposed() &&
           !deadline.hasExpired()) {
        QThread::msleep(5);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    drawNow(window);
}

void drawNow(QWidget *window) {
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace WindowPaint
