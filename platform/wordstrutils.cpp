/*
 * Counts, locates and extracts words in one scan of the characters. A new word starts at each
 * non-delimiter that follows a delimiter or the start of the text. ExtractWord reuses WordPosition
 * and runs on to the next delimiter or the end.
 */
#include "wordstrutils.h"

namespace WordStrUtils {

int WordCount(const QString &text, const QString &delimiters) {
    int count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool delimiter = delimiters.contains(c);
        if (!delimiter && !inWord) {
            ++count;
        }
        inWord = !delimiter;
    }
    return count;
}

int WordPosition(int n, const QString &text, const QString &delimiters) {
    int count = 0;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool delimiter = delimiters.contains(text.at(i));
        if (!delimiter && !inWord && ++count == n) {
            return int(i) + 1;
        }
        inWord = !delimiter;
    }
    return 0;
}

QString ExtractWord(int n, const QString &text, const QString &delimiters) {
    const int position = WordPosition(n, text, delimiters);
    if (position == 0) {
        return {};
    }
    qsizetype end = position - 1;
    while (end < text.size() && !delimiters.contains(text.at(end))) {
        ++end;
    }
    // Example: text "a;bc", n 2, delimiters ";": WordPosition returns 3, end stops at 4, so mid(2,
    // 2) gives "bc".
    return text.mid(position - 1, end - position + 1);
}

}  // namespace WordStrUtils
