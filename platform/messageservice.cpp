/*
 * Routes every box, input box and dialog through one replaceable service held in a global pointer,
 * with a silent service standing in while none is installed. defaultButtonOf and escapeButtonOf
 * work out what Enter and Escape answer from a request's buttons, and unattendedAnswerOf combines
 * the two for the silent, console and scripted services. The scripted service takes queued answers
 * in order and records every request. MessageServiceScope installs a service for the length of a
 * scope and then restores the previous pointer.
 */
#include "messageservice.h"

#include "platform/com.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Shows nothing: boxes get their default button, input boxes and dialogs are cancelled.
class SilentMessageService : public MessageService {
public:
    MessageButton message(const MessageRequest &request) override {
        return unattendedAnswerOf(request);
    }
    std::optional<QString> inputText(const InputRequest &) override { return std::nullopt; }
    int execDialog(QDialog &) override { return 0; }
};

SilentMessageService g_silent;
MessageService *g_current = nullptr;
// Setting an empty title makes applicationTitle() fall back to the application's name again.
QString g_applicationTitle;

// The buttons in the order a box lays them out, the affirmative ones first.
constexpr std::array kLayoutOrder{MessageButton::Ok,    MessageButton::Yes,    MessageButton::Abort,
                                  MessageButton::Retry, MessageButton::Ignore, MessageButton::No,
                                  MessageButton::Cancel};

}  // namespace

// With buttons Yes|No and no default, the answer is Yes, which comes before No in kLayoutOrder. An
// empty button set gives Ok.
MessageButton defaultButtonOf(const MessageRequest &request) {
    if (request.defaultButton != MessageButton::NoButton) {
        return request.defaultButton;
    }
    for (const MessageButton button : kLayoutOrder) {
        if (request.buttons.testFlag(button)) {
            return button;
        }
    }
    return MessageButton::Ok;
}

std::optional<MessageButton> escapeButtonOf(const MessageRequest &request) {
    if (request.buttons.testFlag(MessageButton::Cancel)) {
        return MessageButton::Cancel;
    }
    // Only the seven buttons of kLayoutOrder are counted. Ok alone counts 1 and answers Ok, while
    // Yes|No counts 2 and has no escape, so unattendedAnswerOf falls back to Yes.
    const auto shown = std::count_if(kLayoutOrder.begin(), kLayoutOrder.end(),
                                     [&](MessageButton b) { return request.buttons.testFlag(b); });
    if (shown <= 1) {
        return defaultButtonOf(request);  // the only button, or the OK a box without any shows
    }
    return std::nullopt;
}

MessageButton unattendedAnswerOf(const MessageRequest &request) {
    return escapeButtonOf(request).value_or(defaultButtonOf(request));
}

QString applicationTitle() {
    return g_applicationTitle.isEmpty() ? QCoreApplication::applicationName() : g_applicationTitle;
}

void setApplicationTitle(const QString &title) {
    g_applicationTitle = title;
}

bool installQtTranslations() {
    auto *app = QCoreApplication::instance();
    if (!app) {
        return false;
    }
    // Parented to the application, the translator is released only after loading succeeds; when
    // loading fails, the unique_ptr deletes it.
    auto translator = std::make_unique<QTranslator>(app);
    // The locale is fixed to Russian whatever the system's locale is.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(translator.release());  // the application owns it
    return true;
}

MessageService &MessageService::current() {
    return g_current ? *g_current : g_silent;
}

void MessageService::install(MessageService *service) {
    g_current = service;
}

MessageButton ScriptedMessageService::message(const MessageRequest &request) {
    Record record;
    record.kind = Record::Kind::Message;
    record.message = request;
    // The record may be read after the module that asked is unloaded.
    record.message.caption = ownedCopy(request.caption);
    record.message.text = ownedCopy(request.text);
    std::optional<MessageButton> answer;
    // Answers are taken in order until one yields a button. For a Yes|No box and the queue Escape,
    // No, the Escape finds no escape button and is counted, and then No answers. An empty queue
    // leaves the box unscripted.
    while (!answer && !m_answers.isEmpty()) {
        const Answer next = m_answers.takeFirst();
        switch (next.key) {
            case Key::None:
                answer = next.button;
                break;
            case Key::Enter:
                answer = defaultButtonOf(request);
                break;
            case Key::Escape:
                answer = escapeButtonOf(request);
                if (!answer) {
                    ++record.ignoredEscapes;
                }
                break;
        }
    }
    record.scripted = answer.has_value();
    m_records.append(record);
    return answer.value_or(unattendedAnswerOf(request));
}

std::optional<QString> ScriptedMessageService::inputText(const InputRequest &request) {
    Record record;
    record.kind = Record::Kind::Input;
    record.input = request;
    record.input.caption = ownedCopy(request.caption);
    record.input.prompt = ownedCopy(request.prompt);
    record.input.text = ownedCopy(request.text);
    // A queued nullopt still counts as scripted and answers as a cancelled input.
    record.scripted = !m_inputs.isEmpty();
    m_records.append(record);
    return record.scripted ? m_inputs.takeFirst() : std::nullopt;
}

int ScriptedMessageService::execDialog(QDialog &dialog) {
    Record record;
    record.kind = Record::Kind::Dialog;
    record.scripted = !m_dialogs.isEmpty();
    m_records.append(record);
    // The handler's return is the dialog's result. An unscripted dialog gets 0, which is
    // QDialog::Rejected.
    return record.scripted ? m_dialogs.takeFirst()(dialog) : 0;
}

QList<MessageRequest> ScriptedMessageService::messages() const {
    QList<MessageRequest> result;
    for (const Record &record : m_records) {
        if (record.kind == Record::Kind::Message) {
            result.append(record.message);
        }
    }
    return result;
}

int ScriptedMessageService::unscriptedCount() const {
    return int(std::count_if(m_records.begin(), m_records.end(),
                             [](const Record &r) { return !r.scripted; }));
}

void ScriptedMessageService::clear() {
    m_answers.clear();
    m_inputs.clear();
    m_dialogs.clear();
    m_records.clear();
}

// The raw pointer is saved, not current(), so a scope opened while nothing was installed restores
// nullptr and with it the silent service. Nested scopes must end in reverse order.
MessageServiceScope::MessageServiceScope(MessageService &service) : m_previous(g_current) {
    MessageService::install(&service);
}

MessageServiceScope::~MessageServiceScope() {
    MessageService::install(m_previous);
}

namespace {

void writeToConsole(const QString &caption, const QString &text) {
    QString line = QCoreApplication::applicationName() + QStringLiteral(": ") + caption +
                   QStringLiteral(": ") + text;
    // "\r\n" is replaced before a lone "\n", so "a\r\nb" becomes "a / b" instead of keeping a
    // "\r".
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" / "))
        .replace(u'\n', QStringLiteral(" / "));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

}  // namespace

MessageButton ConsoleMessageService::message(const MessageRequest &request) {
    // The details follow a line break, which writeToConsole turns into " / ".
    writeToConsole(request.caption, request.details.isEmpty()
                                        ? request.text
                                        : request.text + u'\n' + request.details);
    return unattendedAnswerOf(request);
}

std::optional<QString> ConsoleMessageService::inputText(const InputRequest &request) {
    writeToConsole(request.caption, request.prompt);
    return std::nullopt;
}

int ConsoleMessageService::execDialog(QDialog &) {
    writeToConsole(QStringLiteral("dialog"), QStringLiteral("declined"));
    return 0;
}

MessageRequest messageOf(const Problem &problem, QWidget *owner) {
    MessageRequest request;
    // Any kind the switch does not name keeps the None icon. Only Check gets the check caption.
    switch (problem.kind) {
        case Problem::Kind::Error:
            request.icon = MessageIcon::Error;
            break;
        case Problem::Kind::SaveFailed:
        case Problem::Kind::Refused:
            request.icon = MessageIcon::Warning;
            break;
        case Problem::Kind::Check:
            request.icon = MessageIcon::Information;
            break;
    }
    request.caption = problem.kind == Problem::Kind::Check ? QStringLiteral("Проверка")
                                                           : QStringLiteral("Ошибка");
    request.text = problem.text;
    request.owner = owner;
    return request;
}
