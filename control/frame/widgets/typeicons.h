#pragma once

#include <QHash>
#include <QIcon>

class QImage;
struct TCommonProc;

// The icons of PDM types for the views that show them, one icon per picture: thousands of
// types show a few hundred pictures, and views ask for them while painting. A picture is the
// image itself (a type's picture in the type image list of a load, or one the type hierarchy
// gave); an index into that list and a type's name lead to it. Every page and dialog showing
// type icons holds one.
class TypeIcons {
public:
    // The metadata of a new load (null: none; every icon looked up by index or name is then
    // empty). The icons made before are dropped.
    void reset(const TCommonProc *proc);
    // The icon of picture `index` of the type image list; empty when there is none.
    QIcon picture(int index) const;
    // The icon of the last type of that exact name; empty when none has one.
    QIcon of(const QString &typeName) const;
    // The icon of a picture; empty for a null image.
    QIcon of(const QImage &picture) const;

private:
    const TCommonProc *m_proc = nullptr;
    mutable QHash<qint64, QIcon> m_icons;    // by the picture's QImage::cacheKey()
    mutable QHash<QString, int> m_pictures;  // a type name's picture index
};
