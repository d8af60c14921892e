#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

// Answers about strings, remembered by the string's characters and length rather than by its
// text: a load asks about the same few shared strings (names decoded once and shared)
// thousands of times, and a pointer hashes faster than a text. A copy of every string asked
// about is held, so that its characters are never freed and taken by another string. Not for
// strings made with QString::fromRawData, whose characters their owner may change.
template <typename Answer>
class SharedTextMemo {
public:
    template <typename Compute>
    Answer answer(const QString &text, Compute compute) {
        const std::pair key(text.constData(), text.size());
        if (const auto known = m_answers.constFind(key); known != m_answers.cend()) {
            return *known;
        }
        const Answer computed = compute(text);
        m_answers.insert(key, computed);
        m_held.append(text);
        return computed;
    }

private:
    QHash<std::pair<const QChar *, qsizetype>, Answer> m_answers;
    QList<QString> m_held;
};
