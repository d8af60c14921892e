#include "widgetmessageservice.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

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

// Some texts are written for boxes that lay tab runs out at fixed tab stops
// ("%TYPE%\t\t\t- ..." lines up under "%MinQuantity%\t\t- ..."). With a proportional font the
// runs do not line up, so such a text is shown as a table: each line with tabs a row, its
// tab-separated parts the cells. Null for a text without tabs.
QString tabColumnsAsTable(const QString &text) {
    if (!text.contains(u'\t')) {
        return {};
    }
    QString html;
    bool inTable = false;
    for (const QString &line : QString(text).remove(u'\r').split(u'\n')) {
        const QStringList cells = line.split(u'\t', Qt::SkipEmptyParts);
        if (line.contains(u'\t') && !cells.isEmpty()) {
            if (!inTable) {
                html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">");
                inTable = true;
            }
            html += QStringLiteral("<tr>");
            for (const QString &cell : cells) {
                html += QStringLiteral("<td style=\"white-space:pre; padding-right:12px\">") +
                        cell.toHtmlEscaped() + QStringLiteral("</td>");
            }
            html += QStringLiteral("</tr>");
            continue;
        }
        if (inTable) {
            html += QStringLiteral("</table>");
            inTable = false;
        }
        html += QStringLiteral("<p style=\"margin:0; white-space:pre-wrap\">") +
                (line.isEmpty() ? QStringLiteral("&nbsp;") : line.toHtmlEscaped()) +
                QStringLiteral("</p>");
    }
    if (inTable) {
        html += QStringLiteral("</table>");
    }
    return html;
}

// The widest run without a space a box shows whole on a screen `available` pixels wide: a third
// of it, and no more than fits one line of the text beside the icon of a box that QMessageBox
// lays out at its usual width (half the screen, at most 500 pixels).
int longestRunWidth(const QRect &available) {
    return qBound(160, available.width() / 3, 400);
}

// A name without a space in it can be wider than the screen (a caption of several hundred
// characters in a delete question). Such a run of `text` is shown elided in its middle to
// `width` pixels, so that the box keeps a readable width; spaces, tabs and line breaks stay as
// they are. Null when every run fits.
QString elideLongRuns(const QString &text, const QFontMetrics &metrics, int width) {
    QString shown;
    bool elided = false;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        const bool space = text[start].isSpace();
        while (end < text.size() && text[end].isSpace() == space) {
            ++end;
        }
        const QString run = text.sliced(start, end - start);
        if (!space && metrics.horizontalAdvance(run) > width) {
            shown += metrics.elidedText(run, Qt::ElideMiddle, width);
            elided = true;
        } else {
            shown += run;
        }
        start = end;
    }
    return elided ? shown : QString();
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
                QAbstractButton *added = addButton(qt);
                for (const auto &[button, caption] : request.buttonTexts) {
                    if (button == ours) {
                        added->setText(caption);
                    }
                }
            }
        }
        if (request.buttons == MessageButton::NoButton) {
            addButton(QMessageBox::Ok);
        }
        // Texts are plain: a name typed with "<b>" in it is shown as typed, not as markup.
        setTextFormat(Qt::PlainText);
        QString text = request.text;
        QString details = request.details;
        const auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (const QString elided = elideLongRuns(text, label ? label->fontMetrics() : fontMetrics(),
                                                 longestRunWidth(screen()->availableGeometry()));
            !elided.isNull()) {
            // The whole text is read behind the details button, before the box's own details.
            details = QString(text).remove(u'\r') +
                      (details.isEmpty() ? QString() : QStringLiteral("\n\n") + details);
            text = elided;
            setText(text);
        }
        if (const QString table = tabColumnsAsTable(text); !table.isNull()) {
            setTextFormat(Qt::RichText);
            setText(table);
        }
        setDefaultButton(toQtButton(defaultButtonOf(request)));
        if (!details.isEmpty()) {
            setDetailedText(details);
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
