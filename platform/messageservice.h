#pragma once

#include "platform/outcome.h"

#include <QFlags>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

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
    QString caption;  // empty: the application's title
    QString text;
    MessageButtons buttons = MessageButton::Ok;
    // None: the first (affirmative) of `buttons`, see defaultButtonOf().
    MessageButton defaultButton = MessageButton::NoButton;
    QWidget *owner = nullptr;
    // More to read on request (a box shows it behind a button); empty: none.
    QString details = QString();
    // Captions of buttons that say what they do instead of the standard words; a button keeps
    // its role (default, escape, answer) whatever it is called.
    QList<std::pair<MessageButton, QString>> buttonTexts = {};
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
    // answers every box as nobody would (unattendedAnswerOf) and every dialog with Rejected, so
    // that code running without a user (the command-line tool, a test that forgot to script)
    // never blocks.
    static MessageService &current();
    // Installs `service` (not owned); nullptr goes back to the silent one.
    static void install(MessageService *service);
};

// A service for tests and scripted runs: answers come from queues, every request is recorded.
// An unscripted box gets the unattended answer, an unscripted dialog Rejected, and both are
// recorded as unexpected so that a test can fail on them.
class ScriptedMessageService : public MessageService {
public:
    struct Record {
        enum class Kind { Message, Input, Dialog } kind = Kind::Message;
        MessageRequest message;
        InputRequest input;
        bool scripted = true;
        int ignoredEscapes = 0;  // Escape pressed on a box that has no escape button
    };

    void answer(MessageButton button) { m_answers.append({Key::None, button}); }
    // The user presses Enter: the box's default button answers.
    void pressEnter() { m_answers.append({Key::Enter, MessageButton::NoButton}); }
    // The user presses Escape: the box's escape button answers. A box without one stays, and
    // the next answer of the script is taken.
    void pressEscape() { m_answers.append({Key::Escape, MessageButton::NoButton}); }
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
    enum class Key { None, Enter, Escape };
    struct Answer {
        Key key;
        MessageButton button;
    };
    QList<Answer> m_answers;
    QList<std::optional<QString>> m_inputs;
    QList<std::function<int(QDialog &)>> m_dialogs;
    QList<Record> m_records;
};

// A service for runs without a user (scripts): every box is written to standard error as
// "<application>: <caption>: <text>" and given the unattended answer, every input box and
// dialog is declined, so that nothing waits.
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

// The box that presents `problem` in a window owned by `owner`: an error icon for a failed
// request, a warning for a failed or refused save, both captioned "Ошибка"; an information icon
// and "Проверка" for a check.
MessageRequest messageOf(const Problem &problem, QWidget *owner);

// The button Enter answers: the request's default, else the first of its buttons in the order a
// box lays them out (OK, Yes, Abort, Retry, Ignore, No, Cancel), the affirmative one.
MessageButton defaultButtonOf(const MessageRequest &request);
// The button Escape and the title bar's close button answer: Cancel where the box has one, the
// only button of a box with one. Other boxes (Yes and No) have none: they must be answered.
std::optional<MessageButton> escapeButtonOf(const MessageRequest &request);
// The answer of a box that nobody is there to answer: its escape button, else its default. A
// retry question is then cancelled rather than asked again for ever.
MessageButton unattendedAnswerOf(const MessageRequest &request);

// The application's title: the caption of boxes that name none of their own. The program sets
// it (the host its window's name); until then it is the application's name.
QString applicationTitle();
void setApplicationTitle(const QString &title);

// Installs Qt's own Russian translations (the standard buttons of boxes and dialogs, the
// system's error texts), the language of the interface, into the running application. False
// when they are not installed on this machine.
bool installQtTranslations();
