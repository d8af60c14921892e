#pragma once

#include <functional>

class QWidget;

// Runs what a user's command does (a page's toolbar or menu command, a handler of a dialog) so
// that no failure gets into the event loop, where it would end the host's process: a failure
// (the application server lost or refusing, a host call that raised) ends the command and is
// shown in an error box on `owner`; what the pages hold stays as the command left it. A lost
// connection the user gave up restoring (HR::Abort) was told by its retry box and is not told
// again. True when the command ran to its end.
bool runUserCommand(QWidget *owner, const std::function<void()> &command);
