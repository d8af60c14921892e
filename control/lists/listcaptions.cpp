/*
 * Maps a field key of an exported kit or change entry to the caption the pages show for that
 * field.
 */
#include "listcaptions.h"

QString kitFieldCaption(const QJsonObject &, const QString &key) {
    if (key == QLatin1String("type")) {
        return QString::fromUtf8(kKitListCaptions.list);
    }
    if (key == QLatin1String("packageClass")) {
        return QString::fromUtf8(kPackageClassCaption);
    }
    if (key == QLatin1String("attributes")) {
        return QString::fromUtf8(kKitListCaptions.attribute);
    }
    return {};
}

// "attributes" is checked first because it has no column; any other key gets the caption at its
// column's index, so column i gets kChangeCaptions[i].
QString changeFieldCaption(const QJsonObject &, const QString &key) {
    if (key == QLatin1String("attributes")) {
        return QString::fromUtf8(kChangeListCaptions.attribute);
    }
    for (size_t i = 0; i < std::size(kChangeColumns); ++i) {
        if (key == QLatin1String(kChangeColumns[i].key)) {
            return QString::fromUtf8(kChangeCaptions[i]);
        }
    }
    return {};
}
