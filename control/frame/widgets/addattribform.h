#pragma once

#include <QDialog>

class QComboBox;
class QLabel;

// The Add-attribute dialog: a PDM attribute (chosen or typed) and the CAPP class attribute it
// feeds. One instance serves every page that maps attributes.
class TAddAttribForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddAttribForm(QWidget *owner = nullptr);

    // Fills both boxes (sorted, first item selected) and the prompt, and runs the dialog.
    int ExecuteDialog(const QString &prompt, const QStringList &attributes,
                      const QStringList &gelvorAttributes);

    // What was chosen, as typed (the caller trims the spaces).
    QString attribute() const;
    QString gelvorAttribute() const;

private:
    void OKButtonClick();

    QLabel *CaptionLabel = nullptr;
    QComboBox *AttribsComboBox = nullptr;
    QComboBox *GelvorComboBox = nullptr;
};
