#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// A node of the settings, or one of its fields, that holds a text searched for.
struct SettingsHit {
    int page = 0;     // in pageList()
    QList<int> rows;  // the node's place: its row on each level of the page's tree from the top
    QString path;     // the names of the nodes down to it, " / " between them
    QString field;    // the field's key in the text form; empty for the node's name
    QString caption;  // the field as the page's panels name it ("Название" for the node's name)
    QString value;  // the name or value that holds the text (one item of a list field)

    bool operator==(const SettingsHit &) const = default;
};

// Every node whose name, and every field whose value, contains `text` (TextMatch: letter case
// and Ё against Е not told apart), page by page in pageList() order and node by node in the
// order the pages show them, in `settings` (the text form, PageSet::toJson()): a node's name
// first, then its fields in the order of their keys. A field the page names no caption for
// (a node's kind, its children) is not searched. Nothing for an empty text.
QList<SettingsHit> findInSettings(const QJsonObject &settings, const QString &text);
