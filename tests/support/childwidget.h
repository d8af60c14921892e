#pragma once

#include <QComboBox>
#include <QStringList>
#include <QTest>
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

// Chooses `item` in a list box as a user does: the box shows it and tells its owner.
inline void chooseItem(QComboBox &box, const QString &item) {
    const int index = box.findText(item);
    QVERIFY2(index >= 0, qPrintable(item));
    box.setCurrentIndex(index);
    Q_EMIT box.activated(index);
}

// The texts a list box offers, in order.
inline QStringList itemTexts(const QComboBox &box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) {
        texts.append(box.itemText(i));
    }
    return texts;
}
