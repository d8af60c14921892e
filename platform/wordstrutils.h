#pragma once

#include <QString>

// Word functions over a set of delimiter characters. A word is a maximal run of characters
// that are not delimiters; positions are 1-based, as the callers count them.
namespace WordStrUtils {

// The delimiter set is given as the characters of a string, e.g. ";" or "|".
int WordCount(const QString &text, const QString &delimiters);
// Position of the first character of the n-th word; 0 when there are fewer than n words.
int WordPosition(int n, const QString &text, const QString &delimiters);
// The n-th word; empty when there is none.
QString ExtractWord(int n, const QString &text, const QString &delimiters);

}  // namespace WordStrUtils
