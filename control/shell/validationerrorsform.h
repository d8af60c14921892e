#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

// The report of configuration entries that no longer match the PDM database, shown after a
// load that found any.
class TValidationErrorsForm : public QDialog {
    Q_OBJECT
public:
    explicit TValidationErrorsForm(QWidget *owner = nullptr);

    // Fills the report for database `currentDB` and shows it modally.
    void Execute(const QString &currentDB, const QStringList &messages);

    QString summary() const;
    QString log() const;

private:
    QLabel *ErrLogo = nullptr;
    QLabel *ErrMsg = nullptr;
    QPlainTextEdit *ErrLog = nullptr;
};
