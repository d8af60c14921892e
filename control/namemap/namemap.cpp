/*
 * Gathers the PDM names known to the loaded metadata and ranks candidate replacements for a
 * missing name. knownNames gives a sorted list with each name once, and looseName normalises names
 * for comparison. suggestedReplacements compares loose forms with editDistance, a Levenshtein
 * distance computed one row at a time that stops once it passes a limit. It keeps candidates
 * within a limit set by the name's length, closest first.
 */
#include "namemap.h"

#include <algorithm>
#include <vector>

QStringList knownNames(const TCommonProc &proc, MissingName::Kind kind) {
    QStringList names;
    if (kind == MissingName::Kind::Link) {
        for (const TOrvantLinkType &link : proc.OrvantLinks) {
            names << link.Name << link.InverseName;
        }
    } else if (kind == MissingName::Kind::Type) {
        for (const TOrvantElementType &type : proc.OrvantTypes) {
            names << type.TypeName;
        }
    }
    // Drops empty names, such as a link's empty inverse name.
    names.removeAll(QString());
    names.sort();
    // After sorting, equal names are adjacent; a name that is both one link's name and another's
    // inverse appears once.
    names.removeDuplicates();
    return names;
}

QString looseName(QStringView name) {
    QString loose = name.toString().simplified().toCaseFolded();
    loose.replace(u'ё', u'е');
    return loose;
}

namespace {

// The edit distance of two names when it is at most `limit`, else limit + 1; one row of the
// table at a time.
qsizetype editDistance(QStringView a, QStringView b, qsizetype limit) {
    // The length gap alone is a lower bound on the distance: lengths 3 and 7 with limit 2 return 3
    // at once.
    if (std::abs(a.size() - b.size()) > limit) {
        return limit + 1;
    }
    std::vector<qsizetype> row(size_t(b.size() + 1));
    for (qsizetype j = 0; j <= b.size(); ++j) {
        row[size_t(j)] = j;
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        qsizetype rowBest = row[0];
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1,
                                       diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
            rowBest = std::min(rowBest, row[size_t(j)]);
        }
        // When every cell of a row exceeds the limit, later rows cannot drop below it, so the
        // search stops early.
        if (rowBest > limit) {
            return limit + 1;
        }
    }
    return std::min(row.back(), limit + 1);
}

}  // namespace

QStringList suggestedReplacements(const QString &missing, const QStringList &candidates,
                                  qsizetype limit) {
    const QString loose = looseName(missing);
    // A loose name of 12 characters allows distance 4; one of 5 characters allows 2.
    const qsizetype maxDistance = std::max<qsizetype>(2, loose.size() / 3);
    struct Suggestion {
        qsizetype distance;
        QString name;
    };
    std::vector<Suggestion> suggestions;
    for (const QString &candidate : candidates) {
        const qsizetype distance = editDistance(loose, looseName(candidate), maxDistance);
        if (distance <= maxDistance) {
            suggestions.push_back({distance, candidate});
        }
    }
    // A stable sort keeps the candidates' given order among equal distances; distance 0, loosely
    // equal names, comes first.
    std::stable_sort(suggestions.begin(), suggestions.end(),
                     [](const Suggestion &a, const Suggestion &b) { return a.distance < b.distance; });
    QStringList names;
    for (const Suggestion &suggestion : suggestions) {
        // At most limit names; for example, the default limit of 5 keeps the five best.
        if (names.size() == limit) {
            break;
        }
        names.append(suggestion.name);
    }
    return names;
}

QString removeNameText() {
    return QStringLiteral("удалить");
}
