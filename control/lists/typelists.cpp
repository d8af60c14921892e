/*
 * Checks a PDM attribute cell for "=" and for a name already used in another row.
 */
#include "typelists.h"

#include "control/frame/captions.h"

QString mappedAttributeProblem(const QString &attribute, const QStringList &otherAttributes) {
    if (attribute.contains(u'=')) {
        return QStringLiteral("Имя атрибута ОРВАНТ не может содержать знак \"=\".");
    }
    // Blank names skip the duplicate check, so several unfilled rows may coexist.
    if (!isBlankName(attribute) && otherAttributes.contains(attribute)) {
        return QStringLiteral("Атрибут \"%1\" уже есть в списке.").arg(attribute);
    }
    return {};
}
