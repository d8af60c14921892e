#pragma once

// For widget tests only.
#include "support/childwidget.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QModelIndexList>
#include <QString>
#include <QTreeView>

// The indexes of a tree model's first column in tree order, each node before its children.
inline QModelIndexList treeIndexes(const QAbstractItemModel &model,
                                   const QModelIndex &parent = {}) {
    QModelIndexList indexes;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        indexes.append(index);
        indexes.append(treeIndexes(model, index));
    }
    return indexes;
}

// The first node in tree order showing `text`; invalid when none does.
inline QModelIndex findNode(const QAbstractItemModel &model, const QString &text) {
    for (const QModelIndex &index : treeIndexes(model)) {
        if (index.data().toString() == text) {
            return index;
        }
    }
    return {};
}

// Ticks or unticks a node as a click on its tick box does.
inline void setTick(QAbstractItemModel &model, const QModelIndex &index, bool on) {
    model.setData(index, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

inline bool isTicked(const QModelIndex &index) {
    return index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

// The model of the Add-type dialog's tree of types.
inline QAbstractItemModel &typesOf(QDialog &dialog) {
    return *child<QTreeView>(dialog, "TypesTreeView")->model();
}
