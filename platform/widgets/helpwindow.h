#pragma once

#include <QDialog>

// One help topic in a window of its own. The product's help is a set of short pages keyed by
// help context; a dialog's help button shows its page modal to the dialog, through the message
// service, so that tests see which topic was asked for.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    HelpWindow(int context, const QString &title, const QString &html, QWidget *owner);
    int context() const { return m_context; }
    QString html() const { return m_html; }

    // Shows the topic and returns when the user closes it.
    static void showTopic(int context, const QString &title, const QString &html, QWidget *owner);

private:
    int m_context;
    QString m_html;
};
