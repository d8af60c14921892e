#include "widgetmessageservice.h"

#include <QCloseEvent>
#include <QDialog>
#include <QInputDialog>
#include <QKeyEvent>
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

QMessageBox::StandardButton toQtButton(MessageButton button) {
    for (const auto &[ours, qt] : kButtons) {
        if (ours == button) {
            return qt;
        }
    }
    return QMessageBox::NoButton;
}

// A message box whose Escape key and close button do nothing when it has no escape button:
// QMessageBox would take No for them and so answer a Yes/No question unasked.
class Box : public QMessageBox {
public:
    Box(const MessageRequest &request, QMessageBox::Icon icon)
        : QMessageBox(icon,
                      request.caption.isEmpty() ? applicationTitle() : request.caption,
                      request.text, QMessageBox::NoButton, request.owner),
          m_escape(escapeButtonOf(request)) {
        for (const auto &[ours, qt] : kButtons) {
            if (request.buttons.testFlag(ours)) {
                addButton(qt);
            }
        }
        if (request.buttons == MessageButton::NoButton) {
            addButton(QMessageBox::Ok);
        }
        setDefaultButton(toQtButton(defaultButtonOf(request)));
        if (!request.details.isEmpty()) {
            setDetailedText(request.details);
        }
        if (m_escape) {
            setEscapeButton(toQtButton(*m_escape));
        } else {
            setWindowFlag(Qt::WindowCloseButtonHint, false);
        }
    }

protected:
    void keyPressEvent(QKeyEvent *event) override {
        if (!m_escape && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override {
        if (!m_escape) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    std::optional<MessageButton> m_escape;
};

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
    Box box(request, toQtIcon(request.icon));
    const int clicked = box.exec();
    for (const auto &[ours, qt] : kButtons) {
        if (clicked == qt) {
            return ours;
        }
    }
    // Ended otherwise (its owner went away): as if nobody had answered.
    return unattendedAnswerOf(request);
}

std::optional<QString> WidgetMessageService::inputText(const InputRequest &request) {
    bool ok = false;
    const QString caption = request.caption.isEmpty() ? applicationTitle() : request.caption;
    const QString text = QInputDialog::getText(request.owner, caption, request.prompt,
                                               QLineEdit::Normal, request.text, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

int WidgetMessageService::execDialog(QDialog &dialog) {
    return dialog.exec();
}
