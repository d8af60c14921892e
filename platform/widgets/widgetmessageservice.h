#pragma once

#include "platform/messageservice.h"

// Shows boxes, input boxes and dialogs with Qt Widgets, modal to their owner window.
class WidgetMessageService : public MessageService {
public:
    MessageButton message(const MessageRequest &request) override;
    std::optional<QString> inputText(const InputRequest &request) override;
    int execDialog(QDialog &dialog) override;
};

// A service for runs without a user (scripts): every box is written to standard error as
// "<application>: <caption>: <text>" and answered with its default button, every input box
// and dialog is declined, so that nothing waits.
class ConsoleMessageService : public MessageService {
public:
    MessageButton message(const MessageRequest &request) override;
    std::optional<QString> inputText(const InputRequest &request) override;
    int execDialog(QDialog &dialog) override;
};
