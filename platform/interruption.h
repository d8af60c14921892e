#pragma once

#include <QObject>

#include <functional>

// SIGINT and SIGTERM end the programs as a normal close does: the transaction that is running
// is rolled back (every statement of a transaction fails once a stop was asked for, see
// TADOExistConnection), the lock row is removed and nothing waits for a user. A second signal
// ends the process at once, as if no handler were installed.
namespace Interruption {

// Installs the handlers of SIGINT and SIGTERM; later calls change nothing.
void install();
// The signal that asked the program to stop; 0 while none has.
int requested();
// Calls `handler` from the event loop of `context`'s thread once a signal asks the program to
// stop (at once when one already has), after install(). One handler per program: the window's
// close. A program without an event loop asks requested().
void onRequest(QObject *context, std::function<void()> handler);
// The stop as the signal would ask it (without changing what a second signal does), and its
// end, for tests of what follows in one process.
void request(int signal);
void resetForTests();

}  // namespace Interruption
