/*
 * Maps a filter node's field key to its caption for the user, empty for unlisted keys.
 */
#include "filtercaptions.h"

QString filterFieldCaption(const QJsonObject &, const QString &key) {
    if (key == QLatin1String("groups")) {
        return QString::fromUtf8(kFilterGroupsCaption);
    }
    if (key == QLatin1String("name")) {
        return QString::fromUtf8(kFilterNameCaption);
    }
    return {};
}
