#pragma once

class QWidget;

// Drawing windows during long work on the user-interface thread, which does not return to the
// event loop until the work is done. Meanwhile pending events other than the user's input run
// (paint, expose and resize events of every window): clicks and keys wait until the work is
// over instead of reaching what is half made.
namespace WindowPaint {

// Shows `window` and returns once the window system has mapped it (waiting `maxWaitMs` at
// most: until then nothing drawn is seen) and it has been drawn.
void showNow(QWidget *window, int maxWaitMs = 1000);
// Repaints `window` now and lets pending events other than user input run.
void drawNow(QWidget *window);

}  // namespace WindowPaint
