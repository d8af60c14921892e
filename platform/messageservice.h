#pragma once

#include <QFlags>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// Every message box, input box and modal dialog of the product goes through one service, so
// that tests can answer them and check what was shown. The widget implementation lives in
// platform/widgets; ScriptedMessageService below answers from a script.

enum class MessageIcon { None, Information, Warning, Error, Question };

enum class MessageButton {
    NoButton = 0,
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
    Retry = 0x10,
    Abort = 0x20,
    Ignore = 0x40,
};
Q_DECLARE_FLAGS(MessageButtons, MessageButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MessageButtons)

struct MessageRequest {
    MessageIcon icon = MessageIcon::None;
    QString caption;
    QString text;
    MessageButtons buttons = MessageButton::Ok;
    MessageButton defaultButton = MessageButton::NoButton;  // none: the first of `buttons`
    QWidget *owner = nullptr;
};

struct InputRequest {
    QString caption;
    QString prompt;
    QString text;  // initial text
    QWidget *owner = nullptr;
};

class MessageService {
public:
    virtual ~MessageService() = default;

    virtual MessageButton message(const MessageRequest &request) = 0;
    // The edited text, or nullopt when the user cancelled.
    virtual std::optional<QString> inputText(const InputRequest &request) = 0;
    // Runs a modal dialog and answers its result code (QDialog::Accepted or Rejected).
    virtual int execDialog(QDialog &dialog) = 0;

    // The service in use. Before anything is installed it is a service that shows nothing and
    // answers every box with its default button and every dialog with Rejected, so that code
    // running without a user (the command-line tool, a test that forgot to script) never blocks.
    static MessageService &current();
    // Installs `service` (not owned); nullptr goes back to the silent one.
    static void install(MessageService *service);
};

// A service for tests and scripted runs: answers come from queues, every request is recorded.
// An unscripted box gets its default button, an unscripted dialog Rejected, and both are
// recorded as unexpected so that a test can fail on them.
class ScriptedMessageService : public MessageService {
public:
    struct Record {
        enum class Kind { Message, Input, Dialog } kind = Kind::Message;
        MessageRequest message;
        InputRequest input;
        bool scripted = true;
    };

    void answer(MessageButton button) { m_answers.append(button); }
    void answerInput(std::optional<QString> text) { m_inputs.append(std::move(text)); }
    // `handler` runs while the dialog would be shown; it may fill in fields and must answer
    // the result code.
    void answerDialog(std::function<int(QDialog &)> handler) {
        m_dialogs.append(std::move(handler));
    }

    MessageButton message(const MessageRequest &request) override;
    std::optional<QString> inputText(const InputRequest &request) override;
    int execDialog(QDialog &dialog) override;

    const QList<Record> &records() const { return m_records; }
    QList<MessageRequest> messages() const;
    int unscriptedCount() const;
    int pendingAnswers() const {
        return int(m_answers.size() + m_inputs.size() + m_dialogs.size());
    }
    void clear();

private:
    QList<MessageButton> m_answers;
    QList<std::optional<QString>> m_inputs;
    QList<std::function<int(QDialog &)>> m_dialogs;
    QList<Record> m_records;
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

// Installs a service for the lifetime of a scope and puts the previous one back.
class MessageServiceScope {
public:
    explicit MessageServiceScope(MessageService &service);
    ~MessageServiceScope();
    MessageServiceScope(const MessageServiceScope &) = delete;
    MessageServiceScope &operator=(const MessageServiceScope &) = delete;

private:
    MessageService *m_previous;
};

// The button a box answers when nobody picks one.
MessageButton defaultButtonOf(const MessageRequest &request);
