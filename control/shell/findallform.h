#pragma once

#include "control/textform/settingssearch.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// "Найти во всех страницах": a text box and the nodes and fields of every page that hold its
// text, one line each (page, node, field, value), page by page. The search runs on Enter or
// with the button; a double click on a line asks for its node (hitChosen) and closes the
// window. It changes nothing.
class FindAllForm : public QDialog {
    Q_OBJECT
public:
    using Search = std::function<QList<SettingsHit>(const QString &)>;
    FindAllForm(Search search, const QString &text, QWidget *parent = nullptr);

    QLineEdit *textBox() const { return FindText; }
    QTreeWidget *results() const { return FindResults; }
    // Searches for the text in the box and lists what it finds.
    void find();
    // The hit a line of the list stands for.
    const SettingsHit &hitOf(const QTreeWidgetItem *item) const;

    // The most lines listed; a search that finds more says how many it found.
    static constexpr int kListedHits = 5000;

Q_SIGNALS:
    void hitChosen(const SettingsHit &hit);

private:
    Search m_search;
    QList<SettingsHit> m_hits;
    QLineEdit *FindText = nullptr;
    QTreeWidget *FindResults = nullptr;
    QLabel *FoundLabel = nullptr;
};
