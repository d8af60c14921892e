#pragma once

#include "control/connect/commonproc.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// Lists every PDM name the loaded settings use and the open database lacks, with where it is
// used, and lets the administrator pick a replacement of the same kind for each (suggestions
// first) or drop it ("удалить"). Accepted, map() holds the answers; nothing else changes.
class NameMapDialog : public QDialog {
    Q_OBJECT
public:
    NameMapDialog(const TCommonProc &proc, QWidget *owner = nullptr);

    NameMap map() const;

    // The replacement chooser of a row, in the order of proc.MissingNames.
    QComboBox *replacementBox(int row) const;
    int rowCount() const;

private:
    // Marks the rows whose text is neither empty, a name of their kind nor "удалить", and
    // allows applying only when there is none and some row has an answer.
    void checkAnswers();

    struct Row {
        MissingName::Kind kind;
        QString name;
        QComboBox *replacement;
    };
    QList<Row> m_rows;
    std::array<QStringList, 3> m_known;  // by kind
    QTableWidget *m_table = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_apply = nullptr;
};
