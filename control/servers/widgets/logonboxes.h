#pragma once

struct TCommonProc;

// How the logon and a configuration session reach the user of a window: the server-list dialog
// for a retry, the retry question and every problem told as boxes owned by the host window,
// through the message service in use when they come.
void presentInBoxes(TCommonProc &proc);
