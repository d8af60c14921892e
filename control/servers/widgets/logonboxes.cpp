/*
 * Points the logon's callbacks at this window's dialogs: the server-list editor, a retry question
 * that answers true only for Retry, and problem boxes.
 */
#include "logonboxes.h"

#include "control/connect/commonproc.h"
#include "control/connect/logon.h"
#include "control/servers/widgets/selectspform.h"
#include "platform/messageservice.h"

void presentInBoxes(TCommonProc &proc) {
    proc.EditServers = [] { RegSPList::EditServers(); };
    // The lambdas capture proc by reference, so proc must outlive them.
    proc.askRetry = [&proc](const QString &text) {
        return MessageService::current().message(retryQuestion(text, proc.hostWindow())) ==
               MessageButton::Retry;
    };
    proc.tellProblem = [&proc](const Problem &problem) {
        MessageService::current().message(messageOf(problem, proc.hostWindow()));
    };
}
