#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QImage>

#include <unordered_map>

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
    struct Hash {
        using is_transparent = void;
        size_t operator()(QByteArrayView bytes) const { return qHash(bytes); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(QByteArrayView a, QByteArrayView b) const { return a == b; }
    };
    std::unordered_map<QByteArray, QImage, Hash, Equal> m_decoded;
};
