#include "widgetmessageservice.h"

#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<MessageButton, QMessageBox::StandardButton>, 7> kButtons{{
    {MessageButton::Ok, QMessageBox::Ok},
    {MessageButton::Cancel, QMessageBox::Cancel},
    {MessageButton::Yes, QMessageBox::Yes},
    {MessageButton::No, QMessageBox::No},
    {MessageButton::Retry, QMessageBox::Retry},
    {MessageButton::Abort, QMessageBox::Abort},
    {MessageButton::Ignore, QMessageBox::Ignore},
}};

QMessageBox::Icon toQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

MessageButton WidgetMessageService::message(const MessageRequest &request) {
    QMessageBox box(toQtIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    request.owner);
    for (const auto &[ours, qt] : kButtons) {
        if (request.buttons.testFlag(ours)) {
            box.addButton(qt);
        }
    }
    const MessageButton preferred = defaultButtonOf(request);
    for (const auto &[ours, qt] : kButtons) {
        if (ours == preferred) {
            box.setDefaultButton(qt);
        }
    }
    const int clicked = box.exec();
    for (const auto &[ours, qt] : kButtons) {
        if (clicked == qt) {
            return ours;
        }
    }
    // Closed with Escape or the title bar: the cancelling button if there is one.
    if (request.buttons.testFlag(MessageButton::Cancel)) {
        return MessageButton::Cancel;
    }
    return request.buttons.testFlag(MessageButton::No) ? MessageButton::No : preferred;
}

std::optional<QString> WidgetMessageService::inputText(const InputRequest &request) {
    bool ok = false;
    const QString text = QInputDialog::getText(request.owner, request.caption, request.prompt,
                                               QLineEdit::Normal, request.text, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

int WidgetMessageService::execDialog(QDialog &dialog) {
    return dialog.exec();
}
