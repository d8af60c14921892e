/*
 * Lines past the first kKept are only counted, whether added here or merged from another list.
 */
#include "problemlist.h"

void ProblemList::add(const QString &line) {
    add([&] { return line; });
}

void ProblemList::append(const ProblemList &other) {
    for (const QString &line : other.m_lines) {
        if (m_lines.size() < kKept) {
            m_lines.append(line);
        }
    }
    m_count += other.m_count;
}

QStringList ProblemList::lines() const {
    QStringList lines = m_lines;
    if (m_count > m_lines.size()) {
        // E.g. 130 found and 100 kept add the line "… и ещё 30".
        lines.append(QStringLiteral("… и ещё %1").arg(m_count - m_lines.size()));
    }
    return lines;
}
