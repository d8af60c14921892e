#pragma once

#include "platform/viewkeyedmap.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

// An icon as the image lists keep it: the colour of the top-left pixel becomes transparent.
// A null image when the bytes are no image.
QImage iconFromBytes(const QByteArray &bytes);

// Icons from their bytes, each distinct picture decoded once: types share a few pictures.
class IconDecoder {
public:
    // Looked up by the bytes where they lie (a cell of a data packet), copied only when new.
    QImage icon(QByteArrayView bytes);
    void clear() { m_decoded.clear(); }

private:
    ViewKeyedMap<QByteArray, QByteArrayView, QImage> m_decoded;
};
