/*
 * Splits each path into a key and a value name at its last backslash and passes the parts to the
 * registry store that the environment selects, one store lookup per call. RegSetString writes
 * strings as UTF-8 bytes with a trailing zero, and RegGetString removes it; reads check the stored
 * type against the requested one.
 */
#include "minireg.h"

#include "platform/outerror.h"

namespace MiniReg {

namespace {

struct KeyAndValue {
    QString key;
    QString value;
};

std::optional<KeyAndValue> splitPath(const QString &path) {
    // For "A\B\SP" the last backslash is at 0-based index 3, so LastPos gives 4, left(3) is "A\B"
    // and mid(4) is "SP".
    const int slash = LastPos(u'\\', path);
    if (slash == 0) {
        return std::nullopt;
    }
    KeyAndValue parts{path.left(slash - 1), path.mid(slash)};
    // A key for which normalizedPath gives empty text is rejected the same way as a path with no
    // backslash.
    if (RegistryHive::normalizedPath(parts.key).isEmpty()) {
        return std::nullopt;
    }
    return parts;
}

}  // namespace

int LastPos(QChar c, const QString &text) {
    // lastIndexOf gives -1 when the character is absent, so adding 1 yields 0 then and 1-based
    // positions otherwise.
    return int(text.lastIndexOf(c)) + 1;
}

bool RegSetValue(RegistryRoot root, const QString &path, quint32 type, const QByteArray &data,
                 QString *error) {
    const auto parts = splitPath(path);
    if (!parts) {
        setOutError(error, QStringLiteral("\"%1\" names no key").arg(path));
        return false;
    }
    return RegistryStore::fromEnvironment().setValue(root, parts->key, parts->value,
                                                     RegistryValue{type, data}, error);
}

bool RegGetValue(RegistryRoot root, const QString &path, quint32 type, QByteArray &data) {
    // Cleared first, so every failure path leaves data empty.
    data.clear();
    const auto parts = splitPath(path);
    if (!parts) {
        return false;
    }
    const auto stored = RegistryStore::fromEnvironment().value(root, parts->key, parts->value);
    // A value stored under another type counts as absent.
    if (!stored || stored->type != type) {
        return false;
    }
    data = stored->data;
    return true;
}

bool RegSetString(RegistryRoot root, const QString &path, const QString &value,
                  QString *error) {
    QByteArray data = value.toUtf8();
    // The zero byte is stored as part of the data, as REG_SZ values carry it.
    data.append('\0');
    return RegSetValue(root, path, REG_SZ, data, error);
}

bool RegGetString(RegistryRoot root, const QString &path, QString &value) {
    value.clear();
    QByteArray data;
    if (!RegGetValue(root, path, REG_SZ, data)) {
        return false;
    }
    // Only the terminating zero is dropped: a value stored without one keeps its last
    // character (the raw registry call would lose it).
    if (data.endsWith('\0')) {
        data.chop(1);
    }
    value = QString::fromUtf8(data);
    return true;
}

bool RegDelValue(RegistryRoot root, const QString &path, QString *error) {
    const auto parts = splitPath(path);
    if (!parts) {
        setOutError(error, QStringLiteral("\"%1\" names no key").arg(path));
        return false;
    }
    return RegistryStore::fromEnvironment().deleteValue(root, parts->key, parts->value, error);
}

}  // namespace MiniReg
