#include "typeicons.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"

void TypeIcons::reset(const TCommonProc *proc) {
    m_proc = proc;
    m_icons.clear();
}

QIcon TypeIcons::of(const QString &typeName) const {
    if (!m_proc) {
        return QIcon();
    }
    if (const auto cached = m_icons.constFind(typeName); cached != m_icons.cend()) {
        return *cached;
    }
    const int index = GetTypeImageListIndexByName(*m_proc, typeName);
    const QIcon icon = index >= 0 && index < m_proc->OrvantTypesImageList.size()
                           ? QIcon(QPixmap::fromImage(m_proc->OrvantTypesImageList[index]))
                           : QIcon();
    m_icons.insert(typeName, icon);
    return icon;
}
