#pragma once

#include <QJsonObject>
#include <QStringList>

// The differences between two settings documents (the text form), page by page and node by
// node, as lines a person reads (in the interface's language, since the control shows them
// too): a node added or removed, a field changed with its old and new value, items added to or
// removed from a list, an order changed. Nodes are matched by
// their caption (the type of a list entry), a repeated caption by its place among its
// namesakes. Empty when the settings are the same.
QStringList diffSettings(const QJsonObject &from, const QJsonObject &to);
