#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The report of configuration entries that no longer match the PDM database, shown after a
// load that found any.
class TValidationErrorsForm : public QDialog {
    Q_OBJECT
public:
    explicit TValidationErrorsForm(QWidget *owner = nullptr);

    // Fills the report for database `currentDB` and shows it modally. With `offerNameMap` it
    // also offers to map the missing names; true when the user asked for that.
    bool Execute(const QString &currentDB, const QStringList &messages, bool offerNameMap = false);

    QString summary() const;
    QString log() const;

private:
    QLabel *ErrLogo = nullptr;
    QLabel *ErrMsg = nullptr;
    QPlainTextEdit *ErrLog = nullptr;
    QPushButton *NameMapButton = nullptr;
    static constexpr int kNameMapAsked = 2;  // the dialog's result for the name map button
};
