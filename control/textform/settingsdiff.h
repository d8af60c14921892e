#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The nodes of one page that a save passes over, by their place in the page's tree (the row
// of each level from the top), each with the reason in the user's words.
class SkippedPlaces {
public:
    void add(const QList<int> &rows, const QString &reason);
    bool isEmpty() const { return m_children.isEmpty(); }

    // The places under the node at `row` of this level; null when none lies there.
    const SkippedPlaces *child(int row) const;
    // Why the node itself is passed over; empty when it is not.
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
    QHash<int, std::shared_ptr<SkippedPlaces>> m_children;
};

// One difference between two settings documents (the text form), or one thing a save would do
// that the settings do not show.
struct SettingsChange {
    enum class Kind {
        NodeAdded,
        NodeRemoved,
        NodesReordered,  // the children of the place
        FieldChanged,    // before / after
        ItemAdded,       // an item of a list field (after)
        ItemRemoved,     // (before)
        ItemsReordered,  // a list field's items in another order, or repeated
        NotSaved,        // a node the save passes over (reason)
        RowsDeleted,     // rows of a table the load left out, deleted by the save (before:
                         // the table, after: the number of rows; reason)
        PageNotSaved,    // the whole page (reason)
    };
    Kind kind;
    int page;          // in pageList()
    QString place;     // the page, then the names of the nodes down to the node
    QString node;      // the same without the page; empty for the page itself
    QString field;     // the field's key in the text form
    QString caption;   // the field as the page's panels name it (the key when they do not)
    QString before;    // values as shown: a text in quotes, a number, (нет)
    QString after;
    QString reason;
};

// The differences between two settings documents (the text form), page by page and node by
// node in the order the pages show them: a node added or removed, a field changed with its old
// and new value, items added to or removed from a list, an order changed. Nodes are matched by
// their caption (the type of a list entry), a repeated caption by its place among its
// namesakes. A node of `to` that `skipped` (by the page's key) names is told as not saved
// instead of compared. A node of `from` named by a key of `renamed` (the names a name map
// replaced) is the node of its value in `to`, and its new name is told as a changed field.
// Empty when the settings are the same.
QList<SettingsChange> settingsChanges(const QJsonObject &from, const QJsonObject &to,
                                      const QHash<QString, SkippedPlaces> &skipped = {},
                                      const QHash<QString, QString> &renamed = {});

// The changes as lines, one each, in a stable form for scripts: "place: field: было X, стало
// Y", "place: добавлено", … (the interface's language, since the control shows them too).
QStringList changeLines(const QList<SettingsChange> &changes);
// The changes as a person reads them: each page's caption, then each node's place with its
// fields under it by the captions the page shows, indented; was and is now side by side.
QStringList readableChangeLines(const QList<SettingsChange> &changes);

// changeLines(settingsChanges(from, to)).
QStringList diffSettings(const QJsonObject &from, const QJsonObject &to);

// `settings` without the nodes `skipped` names: what a save of them writes.
QJsonObject withoutSkipped(const QJsonObject &settings,
                           const QHash<QString, SkippedPlaces> &skipped);

// The field of a node of the text form that names it: its caption, or the type of a list
// entry; empty when it has none.
QString identityKey(const QJsonObject &node);
