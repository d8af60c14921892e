/*
 * Shows one help topic's HTML in a text browser with a Close button. The dialog keeps the topic's
 * context and HTML so they can be read back. showTopic builds the dialog on the stack, runs it
 * through the current message service, and returns when the user closes it.
 */
#include "helpwindow.h"

#include "platform/messageservice.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpWindow::HelpWindow(int context, const QString &title, const QString &html, QWidget *owner)
    : QDialog(owner), m_context(context), m_html(html) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Справка: ") + title);
    resize(480, 360);
    auto *layout = new QVBoxLayout(this);
    auto *text = new QTextBrowser(this);
    // Clicking a link opens it outside the window instead of navigating within it.
    text->setOpenExternalLinks(true);
    text->setHtml(html);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button emits rejected, which closes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void HelpWindow::showTopic(int context, const QString &title, const QString &html, QWidget *owner) {
    HelpWindow window(context, title, html, owner);
    MessageService::current().execDialog(window);
}
