#include "interruption.h"

#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> g_requested = 0;
// The handler writes a byte here; the read end wakes the event loop (a signal handler may
// not call into Qt).
int g_pipe[2] = {-1, -1};

// Async-signal-safe: an atomic and a write.
void record(int signal) {
    int expected = 0;
    g_requested.compare_exchange_strong(expected, signal);
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    }
}

void handleSignal(int signal) {
    // Whichever comes next, SIGINT or SIGTERM, ends the process at once.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGINT, &fallback, nullptr);
    ::sigaction(SIGTERM, &fallback, nullptr);
    record(signal);
}

}  // namespace

namespace Interruption {

void install() {
    static const bool installed = [] {
        if (::pipe(g_pipe) == 0) {
            for (int fd : g_pipe) {
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
                ::fcntl(fd, F_SETFL, O_NONBLOCK);
            }
        }
        struct sigaction action = {};
        action.sa_handler = handleSignal;
        sigemptyset(&action.sa_mask);
        // Blocking calls go on after the handler.
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
        return true;
    }();
    Q_UNUSED(installed);
}

int requested() {
    return g_requested.load();
}

void request(int signal) {
    record(signal);
}

void resetForTests() {
    g_requested = 0;
}

void onRequest(QObject *context, std::function<void()> handler) {
    auto shared = std::make_shared<std::function<void()>>(std::move(handler));
    if (requested() != 0) {
        QTimer::singleShot(0, context, [shared] { (*shared)(); });
        return;
    }
    if (g_pipe[0] < 0) {
        return;
    }
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, shared] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        notifier->setEnabled(false);
        (*shared)();
    });
}

}  // namespace Interruption
