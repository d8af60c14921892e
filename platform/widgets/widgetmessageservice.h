#pragma once

#include "platform/messageservice.h"

// Shows boxes, input boxes and dialogs with Qt Widgets, modal to their owner window.
class WidgetMessageService : public MessageService {
public:
    MessageButton message(const MessageRequest &request) override;
    std::optional<QString> inputText(const InputRequest &request) override;
    int execDialog(QDialog &dialog) override;
};
