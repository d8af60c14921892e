#pragma once

#include <QHashFunctions>

#include <unordered_map>

// A hash map keyed by an owning string (QString, QByteArray) and looked up by a view of one, such
// as a cell of a data packet, without making a key first.
template <typename View>
struct ViewHash {
    using is_transparent = void;
    size_t operator()(View view) const { return qHash(view); }
};

template <typename View>
struct ViewEqual {
    using is_transparent = void;
    bool operator()(View a, View b) const { return a == b; }
};

template <typename Key, typename View, typename Value>
using ViewKeyedMap = std::unordered_map<Key, Value, ViewHash<View>, ViewEqual<View>>;
