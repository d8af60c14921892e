#pragma once

#include "platform/messageservice.h"

#include <QTest>

#include <memory>

// A scripted message service installed while the object lives, for tests that script boxes
// and dialogs per test function (made in init(), finished in cleanup()).
struct ScriptedScope {
    ScriptedScope() : scope(service) {}
    ScriptedMessageService service;
    MessageServiceScope scope;
};

// Uninstalls the service, then fails the test when a box or dialog came that nobody scripted
// or an answer was left unused. The checks come last so that a failure cannot leave the
// service installed for the next test.
inline void finishScript(std::unique_ptr<ScriptedScope> &script) {
    const int unscripted = script->service.unscriptedCount();
    const int pending = script->service.pendingAnswers();
    script.reset();
    QCOMPARE(unscripted, 0);
    QCOMPARE(pending, 0);
}
