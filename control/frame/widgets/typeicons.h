#pragma once

#include <QHash>
#include <QIcon>

struct TCommonProc;

// The icons of PDM types by name, from the type image list of a load, each made once: views
// ask for them while painting.
class TypeIcons {
public:
    // The metadata of a new load (null: none; every icon is then empty).
    void reset(const TCommonProc *proc);
    // The icon of the last type of that exact name; empty when none has one.
    QIcon of(const QString &typeName) const;

private:
    const TCommonProc *m_proc = nullptr;
    mutable QHash<QString, QIcon> m_icons;
};
