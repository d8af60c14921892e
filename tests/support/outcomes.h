#pragma once

#include "platform/messageservice.h"
#include "platform/outcome.h"

// Shows each problem of `outcome` as the window does (a box through the message service in
// use), so that a test scripts and checks the boxes; whether it succeeded.
inline bool presented(const Outcome<> &outcome, QWidget *owner = nullptr) {
    for (const Problem &problem : outcome.problems()) {
        MessageService::current().message(messageOf(problem, owner));
    }
    return outcome.ok();
}
