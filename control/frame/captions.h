#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// How names are compared, sorted and tested for blankness, the same on every page.

// Russian collation (Ё with Е, letter case only breaking ties), the same on every machine
// whatever the process locale: trees, lists and pick lists of names all sort this way.
int compareCaptions(const QString &a, const QString &b);
void sortCaptions(QStringList &names);

// Blank as the stored settings count it: empty or plain spaces only, as the database's trim()
// sees it. A tab or a no-break space is text.
bool isBlankName(QStringView text);
// The text without its leading and trailing plain spaces (other white space stays).
QString trimSpaces(const QString &text);
