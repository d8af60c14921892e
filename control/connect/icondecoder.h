#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>

// An icon as the image lists keep it: the colour of the top-left pixel becomes transparent.
// A null image when the bytes are no image.
QImage iconFromBytes(const QByteArray &bytes);

// Icons from their bytes, each distinct picture decoded once: types share a few pictures.
class IconDecoder {
public:
    QImage icon(const QByteArray &bytes);
    void clear() { m_decoded.clear(); }

private:
    QHash<QByteArray, QImage> m_decoded;
};
