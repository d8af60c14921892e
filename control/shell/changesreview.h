#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

// The window that shows what a Save-all would change, as readable lines (page by page and node
// by node, indented). Read-only; closed with its button.
class ChangesReviewForm : public QDialog {
    Q_OBJECT
public:
    explicit ChangesReviewForm(const QStringList &changes, QWidget *parent = nullptr);

    QPlainTextEdit *text() const { return ChangesText; }

private:
    QPlainTextEdit *ChangesText = nullptr;
};
