#include "attributeowners.h"

#include <QStringList>

namespace {

// The suffix test: the key ends in `suffix`, compared with letter case. substr() counts
// characters on both engines; a key shorter than the suffix can never equal it.
QString endsWith(const char *suffix) {
    return QStringLiteral("substr(FID, length(FID) - %1) = '%2'")
        .arg(qsizetype(qstrlen(suffix)) - 1)
        .arg(QLatin1String(suffix));
}

}  // namespace

namespace AttributeOwners {

QString kitRows() {
    return endsWith("pack");
}

QString changeListRows() {
    return endsWith("chg");
}

QString integrationRows() {
    return QStringLiteral("FID is null or not (%1 or %2)").arg(kitRows(), changeListRows());
}

QString rowsOf(Writer writer) {
    switch (writer) {
        case Integration:
            return integrationRows();
        case Kit:
            return kitRows();
        case ChangeList:
            return changeListRows();
    }
    return {};
}

QString rowsBefore(Writer writer) {
    QStringList rows;
    for (int w = Integration; w < writer; ++w) {
        rows.append(u'(' + rowsOf(Writer(w)) + u')');
    }
    return rows.join(QStringLiteral(" or "));
}

QString rowsAfter(Writer writer) {
    QStringList rows;
    for (int w = writer + 1; w <= ChangeList; ++w) {
        rows.append(u'(' + rowsOf(Writer(w)) + u')');
    }
    return rows.join(QStringLiteral(" or "));
}

}  // namespace AttributeOwners
