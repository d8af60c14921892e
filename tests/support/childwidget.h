#pragma once

#include <QWidget>

// The child of `parent` named `name`; a test that names a child the form lacks stops at once.
template <typename T>
T *child(QWidget &parent, const char *name) {
    T *found = parent.findChild<T *>(QLatin1String(name));
    if (!found) {
        qFatal("no child %s of %s", name, qPrintable(parent.objectName()));
    }
    return found;
}
