#include "typeicons.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"

#include <QPixmap>

void TypeIcons::reset(const TCommonProc *proc) {
    m_proc = proc;
    m_icons.clear();
    m_pictures.clear();
}

QIcon TypeIcons::of(const QImage &picture) const {
    if (picture.isNull()) {
        return QIcon();
    }
    // The image lists share their images: one picture keeps one key however often it is listed.
    auto icon = m_icons.constFind(picture.cacheKey());
    if (icon == m_icons.cend()) {
        icon = m_icons.insert(picture.cacheKey(), QIcon(QPixmap::fromImage(picture)));
    }
    return *icon;
}

QIcon TypeIcons::picture(int index) const {
    if (!m_proc || index < 0 || index >= m_proc->OrvantTypesImageList.size()) {
        return QIcon();
    }
    return of(m_proc->OrvantTypesImageList[index]);
}

QIcon TypeIcons::of(const QString &typeName) const {
    if (!m_proc) {
        return QIcon();
    }
    // Looking a type up by name walks the type list: each name is looked up once.
    auto index = m_pictures.constFind(typeName);
    if (index == m_pictures.cend()) {
        index = m_pictures.insert(typeName, GetTypeImageListIndexByName(*m_proc, typeName));
    }
    return picture(*index);
}
