#pragma once

#include <QString>
#include <QStringList>

// Several names held in one text, separated by ";" (group lists, linked types).
namespace SemicolonList {

enum class Quoting {
    AsNeeded,  // only items with a blank, a control character, '"' or ';'
    Always,    // every item (the group lists)
};

// Items joined by ";" with none after the last. A list of one empty item is written as two
// double quotes so that it reads back as one item; an empty list is the empty text.
QString write(const QStringList &items, Quoting quoting = Quoting::AsNeeded);

// Reads what write() writes, and more: blanks separate unquoted items just as ";" does, a
// quoted item runs to its matching quote with doubled quotes standing for one, and a ";"
// that ends the text adds one more, empty, item. An unclosed quote runs to the end.
QStringList read(const QString &text);

}  // namespace SemicolonList
