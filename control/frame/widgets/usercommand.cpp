/*
 * Runs a command inside a try block and returns true when it finishes. A ComError other than
 * HR::Abort, any std::exception and any other thrown value each show an error box on owner through
 * the current MessageService. An HR::Abort failure returns false silently.
 */
#include "usercommand.h"

#include "control/connect/remoteconnection.h"
#include "platform/messageservice.h"

#include <exception>

namespace {

void showFailure(QWidget *owner, const QString &text) {
    MessageService::current().message({.icon = MessageIcon::Error,
                                       .caption = QStringLiteral("Ошибка"),
                                       .text = text,
                                       .buttons = MessageButton::Ok,
                                       .owner = owner});
}

}  // namespace

bool runUserCommand(QWidget *owner, const std::function<void()> &command) {
    try {
        command();
        return true;
    } catch (const ComError &failure) {
        if (failure.result() != HR::Abort) {
            showFailure(owner, failure.message());
        }
    } catch (const std::exception &failure) {
        showFailure(owner, QString::fromUtf8(failure.what()));
    } catch (...) {
        showFailure(owner, QStringLiteral("Команда прервана неизвестной ошибкой"));
    }
    return false;
}
