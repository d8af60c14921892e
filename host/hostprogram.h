#pragma once

#include "host/hostsession.h"

#include <QString>
#include <QUuid>

class QWidget;

// The host program's run with its window: what main() does once the options are read.
namespace HostProgram {

// Exit codes of the program.
enum Exit { Ok = 0, Usage = 1, BadData = 2, BadModule = 3, RegistrationFailed = 4 };

// The host's own name: the title of its window and the caption of boxes that name none.
inline constexpr auto kTitle = "ГЕЛЬВОР";

struct WindowRun {
    HostOptions session;
    QUuid classId;
    bool closeAfterStart = false;
    QString screenshotFile;  // a picture of the window once the control has started
};

// Makes the running application speak as the host: Qt's Russian texts and the host's title.
void setUpApplication();

// Whether the windows of this run are seen by anybody (no offscreen or minimal platform).
bool displayShowsWindows();

// Reports a failure of the start and answers `exitCode`: a line "orvant-host: <text>" on
// standard error and, with `box`, an error box of the message service owned by `owner` (a
// desktop launcher shows no standard error).
int reportStartFailure(int exitCode, const QString &text, QWidget *owner, bool box);

// Opens the session and shows the host window; once it is drawn, creates and starts the
// control in it (so that the control's progress window and boxes stand on their owner), and
// runs the window until it is closed. Failures of the start are reported as above (boxes with
// `failureBoxes`). Answers the exit code.
int runWindow(const WindowRun &run, bool failureBoxes);

}  // namespace HostProgram
