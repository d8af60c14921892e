#pragma once

#include "support/outcomes.h"

// For widget tests only.
#include "control/connect/commonproc.h"
#include "control/frame/pagesettings.h"

// A page's data, the dialog it borrows and its widgets, as the form makes them, for tests that
// drive one page: the load and save run as in the form's sequence (data, then widgets).
template <typename Settings, typename View, typename Dialog>
struct PageViewFixture {
    void load(TCommonProc &proc) {
        presented(settings.load(proc));
        view.afterLoad(proc);
    }
    bool save(TCommonProc &proc) {
        view.beforeSave();
        SaveRun run;
        return presented(settings.save(proc, run));
    }
    void release() {
        view.beforeRelease();
        settings.release();
    }

    Settings settings;
    Dialog dialog;
    View view{settings, dialog};
};
