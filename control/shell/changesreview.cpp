/*
 * Builds a read-only text window that shows the given change lines one per line, or a single
 * no-changes line when the list is empty, with one close button.
 */
#include "changesreview.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ChangesReviewForm::ChangesReviewForm(const QStringList &changes, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ChangesReviewForm"));
    setWindowTitle(QStringLiteral("Несохранённые изменения"));
    auto *layout = new QVBoxLayout(this);
    ChangesText = new QPlainTextEdit(this);
    ChangesText->setObjectName(QStringLiteral("ChangesText"));
    ChangesText->setReadOnly(true);
    // Long names and values wrap, at a word boundary where there is one.
    ChangesText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ChangesText->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // An empty list gets a fixed message instead of a blank box.
    ChangesText->setPlainText(changes.isEmpty() ? QStringLiteral("Изменений нет.")
                                                : changes.join(u'\n'));
    layout->addWidget(ChangesText);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setDefault(true);
    // The close button has RejectRole, so the dialog always ends through reject(); Enter presses
    // it because it is the default.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 420);
}
