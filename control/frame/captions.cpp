/*
 * Names are ordered by one Russian collator, built once and shared by every comparison, so sorting
 * and single comparisons always agree; blankness and trimming look only at the plain space.
 */
#include "captions.h"

#include <QCollator>

#include <algorithm>

namespace {

const QCollator &russianCollator() {
    // A function-local static is initialized once, even when several threads reach it first
    // together.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
        c.setCaseSensitivity(Qt::CaseSensitive);  // case decides only between equal letters
        return c;
    }();
    return collator;
}

}  // namespace

int compareCaptions(const QString &a, const QString &b) {
    return russianCollator().compare(a, b);
}

void sortCaptions(QStringList &names) {
    // Names the collator finds equal keep their given order.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return compareCaptions(a, b) < 0; });
}

bool isBlankName(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; });
}

QString trimSpaces(const QString &text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ') {
        ++first;
    }
    while (last > first && text[last - 1] == u' ') {
        --last;
    }
    // Returns the text itself when nothing is cut; " ab " gives mid(1, 2), that is "ab".
    return first == 0 && last == text.size() ? text : text.mid(first, last - first);
}
