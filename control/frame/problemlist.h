#pragma once

#include <QString>
#include <QStringList>

#include <concepts>

// The problems a reading finds, one line each: the first kKept of them with their text, the
// rest only counted, so that a file with a problem in every one of its nodes costs no more
// memory and output than its first lines. A line is worded only when it is kept.
class ProblemList {
public:
    static constexpr qsizetype kKept = 100;

    bool isEmpty() const { return m_count == 0; }
    // Every problem found, kept or only counted.
    qsizetype count() const { return m_count; }

    void add(const QString &line);
    // Adds the line `word()` makes, calling it only when the line is kept.
    template <std::invocable Word>
    void add(Word &&word) {
        if (m_lines.size() < kKept) {
            m_lines.append(word());
        }
        ++m_count;
    }
    // Adds the problems of `other` after these, as if they had been found here.
    void append(const ProblemList &other);

    // The kept lines, followed by "… и ещё N" when N more were found.
    QStringList lines() const;

private:
    QStringList m_lines;
    qsizetype m_count = 0;
};
