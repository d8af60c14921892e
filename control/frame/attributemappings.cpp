/*
 * Converts between stored mapping lines and the two-cell rows of the grids, lists the attribute
 * names not yet mapped, and recognizes reserved PDM attribute names.
 */
#include "attributemappings.h"

#include "control/frame/captions.h"

#include <algorithm>

namespace AttributeMappings {

QList<Row> rowsOf(const QStringList &lines) {
    QList<Row> rows;
    for (const QString &line : lines) {
        // Only the first "=" splits, so "A=B=C" gives "A" and "B=C".
        const qsizetype equals = line.indexOf(u'=');
        rows.append(equals < 0 ? Row{line, QString()}
                               : Row{line.left(equals), line.mid(equals + 1)});
    }
    return rows;
}

QStringList linesOf(const QList<Row> &rows) {
    QStringList lines;
    for (const Row &row : rows) {
        // Rows with a blank PDM attribute are not written back, so clearing a row's first cell
        // removes its line.
        if (!isBlankName(row.first)) {
            lines.append(row.first + u'=' + row.second);
        }
    }
    return lines;
}

QStringList candidates(const QStringList &names, const QStringList &mappedAttributes) {
    QStringList result;
    for (const QString &name : names) {
        const bool mapped =
            std::any_of(mappedAttributes.begin(), mappedAttributes.end(),
                        [&](const QString &attribute) { return attribute.startsWith(name); });
        if (!mapped) {
            result.append(name);
        }
    }
    return result;
}

bool isReservedName(const QString &attribute) {
    static const QStringList reserved = {"PRODUCT",   "%PRODUCT%",     "%TYPE%",
                                         "%VERSION%", "%MINQUANTITY%", "%MAXQUANTITY%"};
    // Uppercasing makes the match ignore case, so "%type%" counts as reserved.
    return reserved.contains(attribute.toUpper());
}

}  // namespace AttributeMappings
