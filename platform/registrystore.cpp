/*
 * Keeps registry-style keys and values in JSON files, one file for each root. RegistryHive holds
 * one file's tree in memory: keys are found by their normalized, lowercased path and values by
 * lowercased name, and each keeps the spelling it was first given. parse and serialize convert the
 * hive to and from a document with a format name and a version. RegistryStore maps a root to its
 * file and rereads that file on every query. Each change runs through modify, which locks the
 * file, loads it, applies the change and replaces the file whole with owner-only rights.
 */
#include "registrystore.h"
#include "platform/outerror.h"
#include "platform/privatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>

namespace {

// Both must match on load; a file of another format or version is refused rather than read.
constexpr auto kFormat = "orvant-registry";
constexpr int kVersion = 1;

// A string value that is UTF-8 text with exactly one terminating zero is stored as readable
// text; any other data is stored as Base64, so that every byte pattern survives.
bool storableAsText(const RegistryValue &value) {
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) {
        return false;
    }
    const QByteArray &d = value.data;
    if (d.isEmpty() || d.back() != '\0') {
        return false;
    }
    const QByteArray text = d.left(d.size() - 1);
    return !text.contains('\0') && QString::fromUtf8(text).toUtf8() == text;
}

}  // namespace

// ---- RegistryHive ----------------------------------------------------------------------------

QString RegistryHive::normalizedPath(const QString &keyPath) {
    return keyPath.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
}

std::optional<RegistryHive> RegistryHive::parse(const QByteArray &bytes, QString *error) {
    RegistryHive hive;
    // An empty or blank file is an empty hive, the same as a missing file in RegistryStore::load.
    if (bytes.trimmed().isEmpty()) {
        return hive;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        setOutError(error, QStringLiteral("not a JSON object: %1").arg(parseError.errorString()));
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    if (root.value(u"format").toString() != QLatin1String(kFormat) ||
        root.value(u"version").toInt() != kVersion) {
        setOutError(error, QStringLiteral("not a registry store file of version %1").arg(kVersion));
        return std::nullopt;
    }
    const QJsonValue keys = root.value(u"keys");
    if (!keys.isArray()) {
        setOutError(error, QStringLiteral("\"keys\" is not an array"));
        return std::nullopt;
    }
    for (const QJsonValue &keyValue : keys.toArray()) {
        const QJsonObject key = keyValue.toObject();
        const QString path = normalizedPath(key.value(u"path").toString());
        // Each key must be an object with a values array and a path that is not empty after
        // normalizing. One bad key rejects the whole file, so a partly read hive is never
        // returned.
        if (!keyValue.isObject() || path.isEmpty() || !key.value(u"values").isArray()) {
            setOutError(error, QStringLiteral("a key without a path or a values array"));
            return std::nullopt;
        }
        // The key is created before its values, so a key with an empty values array still exists
        // after loading, along with each of its parents.
        hive.createKey(path);
        for (const QJsonValue &entryValue : key.value(u"values").toArray()) {
            const QJsonObject entry = entryValue.toObject();
            const QJsonValue type = entry.value(u"type");
            // The type must be a whole number in the unsigned 32-bit range: 1 passes, while 1.5,
            // -1 and 4294967296 are refused.
            if (!entryValue.isObject() || !entry.value(u"name").isString() || !type.isDouble() ||
                type.toDouble() < 0 || type.toDouble() > 0xFFFFFFFFu ||
                type.toDouble() != double(qint64(type.toDouble()))) {
                setOutError(error,
                            QStringLiteral("a value of key \"%1\" without name or type").arg(path));
                return std::nullopt;
            }
            RegistryValue value;
            value.type = quint32(type.toDouble());
            // A text value gets its terminating zero back, so it reads the same as the data
            // serialize started from.
            if (entry.value(u"string").isString()) {
                value.data = entry.value(u"string").toString().toUtf8();
                value.data.append('\0');
            } else if (entry.value(u"data").isString()) {
                const auto decoded =
                    QByteArray::fromBase64Encoding(entry.value(u"data").toString().toLatin1(),
                                                   QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded) {
                    setOutError(error, QStringLiteral("bad Base64 data in key \"%1\"").arg(path));
                    return std::nullopt;
                }
                value.data = *decoded;
            } else {
                setOutError(error, QStringLiteral("a value of key \"%1\" without data").arg(path));
                return std::nullopt;
            }
            // A duplicate name within a key, in any letter case, replaces the earlier value and
            // keeps the first spelling.
            hive.setValue(path, entry.value(u"name").toString(), value);
        }
    }
    return hive;
}

QByteArray RegistryHive::serialize() const {
    QJsonArray keys;
    for (const Key &key : m_keys) {
        QJsonArray values;
        for (const auto &[name, value] : key.values) {
            QJsonObject entry{{QStringLiteral("name"), name},
                              {QStringLiteral("type"), qint64(value.type)}};
            if (storableAsText(value)) {
                // The terminating zero is dropped here and put back by parse.
                entry.insert(u"string", QString::fromUtf8(value.data.left(value.data.size() - 1)));
            } else {
                entry.insert(u"data", QString::fromLatin1(value.data.toBase64()));
            }
            values.append(entry);
        }
        keys.append(
            QJsonObject{{QStringLiteral("path"), key.path}, {QStringLiteral("values"), values}});
    }
    const QJsonObject root{{QStringLiteral("format"), QLatin1String(kFormat)},
                           {QStringLiteral("version"), kVersion},
                           {QStringLiteral("keys"), keys}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool RegistryHive::keyExists(const QString &keyPath) const {
    return m_keys.contains(normalizedPath(keyPath).toLower());
}

// Each missing ancestor is created too: A\B\C adds a, a\b and a\b\c when absent, each under the
// spelling given now. Existing keys keep theirs.
void RegistryHive::createKey(const QString &keyPath) {
    const QStringList parts = normalizedPath(keyPath).split(u'\\', Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path = path.isEmpty() ? part : path + u'\\' + part;
        const QString id = path.toLower();
        if (!m_keys.contains(id)) {
            m_keys.insert(id, Key{path, {}});
        }
    }
}

// Removes the key and every key under it. A path of only backslashes, or one not present, changes
// nothing and answers false.
bool RegistryHive::deleteKey(const QString &keyPath) {
    const QString id = normalizedPath(keyPath).toLower();
    if (id.isEmpty() || !m_keys.contains(id)) {
        return false;
    }
    // The backslash in the prefix spares a sibling that only starts with the same letters:
    // deleting a\b leaves a\bc.
    const QString prefix = id + u'\\';
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        if (it.key() == id || it.key().startsWith(prefix)) {
            it = m_keys.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

std::optional<RegistryValue> RegistryHive::value(const QString &keyPath,
                                                 const QString &name) const {
    const auto key = m_keys.constFind(normalizedPath(keyPath).toLower());
    if (key == m_keys.cend()) {
        return std::nullopt;
    }
    const auto entry = key->values.constFind(name.toLower());
    if (entry == key->values.cend()) {
        return std::nullopt;
    }
    return entry->second;
}

void RegistryHive::setValue(const QString &keyPath, const QString &name,
                            const RegistryValue &value) {
    createKey(keyPath);
    // createKey above made the key exist, so this lookup finds it rather than inserting an empty
    // one.
    Key &key = m_keys[normalizedPath(keyPath).toLower()];
    auto entry = key.values.find(name.toLower());
    if (entry == key.values.end()) {
        key.values.insert(name.toLower(), {name, value});
    } else {
        entry->second = value;
    }
}

bool RegistryHive::deleteValue(const QString &keyPath, const QString &name) {
    const auto key = m_keys.find(normalizedPath(keyPath).toLower());
    // False when the key or the value is missing, which makes RegistryStore::deleteValue leave the
    // file unwritten.
    return key != m_keys.end() && key->values.remove(name.toLower()) > 0;
}

QStringList RegistryHive::valueNames(const QString &keyPath) const {
    QStringList names;
    const auto key = m_keys.constFind(normalizedPath(keyPath).toLower());
    if (key != m_keys.cend()) {
        for (const auto &entry : key->values) {
            names.append(entry.first);
        }
    }
    return names;
}

QStringList RegistryHive::subKeyNames(const QString &keyPath) const {
    const QString id = normalizedPath(keyPath).toLower();
    // An empty path lists the top-level keys: with an empty prefix, every path without a backslash
    // matches.
    const QString prefix = id.isEmpty() ? QString() : id + u'\\';
    QStringList names;
    for (const Key &key : m_keys) {
        // Matching uses the lowercased path, while the name returned keeps the stored spelling.
        // Only direct children count: under a, the key a\b is listed as b, and a\b\c is not
        // listed.
        const QString keyId = key.path.toLower();
        if (keyId.startsWith(prefix) && keyId.size() > prefix.size() &&
            !keyId.mid(prefix.size()).contains(u'\\')) {
            names.append(key.path.mid(prefix.size()));
        }
    }
    return names;
}

// ---- RegistryStore ---------------------------------------------------------------------------

RegistryStore::RegistryStore(const QString &userFile, const QString &machineFile)
    : m_userFile(userFile), m_machineFile(machineFile) {}

RegistryStore RegistryStore::fromEnvironment() {
    // With ORVANT_REGISTRY_DIR set, both roots live in that one directory as user.json and
    // machine.json. Otherwise the user file is under the user's configuration directory and the
    // machine file is in /etc.
    const QString dir = qEnvironmentVariable("ORVANT_REGISTRY_DIR");
    if (!dir.isEmpty()) {
        return RegistryStore(QDir(dir).filePath(QStringLiteral("user.json")),
                             QDir(dir).filePath(QStringLiteral("machine.json")));
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return RegistryStore(QDir(config).filePath(QStringLiteral("orvant/registry.json")),
                         QStringLiteral("/etc/orvant/registry.json"));
}

QString RegistryStore::fileName(RegistryRoot root) const {
    return root == RegistryRoot::CurrentUser ? m_userFile : m_machineFile;
}

// A missing file is an empty hive, not an error. An unreadable or malformed file gives nullopt,
// with the file name before the reason.
std::optional<RegistryHive> RegistryStore::load(RegistryRoot root, QString *error) const {
    QFile file(fileName(root));
    if (!file.exists()) {
        return RegistryHive();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setOutError(error, QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
        return std::nullopt;
    }
    QString reason;
    auto hive = RegistryHive::parse(file.readAll(), &reason);
    if (!hive) {
        setOutError(error, QStringLiteral("%1: %2").arg(file.fileName(), reason));
    }
    return hive;
}

std::optional<RegistryValue> RegistryStore::value(RegistryRoot root, const QString &keyPath,
                                                  const QString &name) const {
    // Reads and parses the whole file for this one value; a file that cannot be loaded reads as no
    // value.
    const auto hive = load(root);
    return hive ? hive->value(keyPath, name) : std::nullopt;
}

bool RegistryStore::keyExists(RegistryRoot root, const QString &keyPath) const {
    const auto hive = load(root);
    return hive && hive->keyExists(keyPath);
}

bool RegistryStore::modify(RegistryRoot root, const std::function<bool(RegistryHive &)> &change,
                           QString *error) {
    const QString path = fileName(root);
    // The directory is made first because the lock file and the temporary file of the write both
    // go beside the target.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        setOutError(error, QStringLiteral("cannot create the directory of %1").arg(path));
        return false;
    }
    // The lock is held from before the load until the function returns, so two processes cannot
    // both load the old contents and then overwrite each other's change. A lock older than 30
    // seconds counts as stale, and another holder is waited for up to 10 seconds.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000)) {
        setOutError(error, QStringLiteral("%1 is locked by another process").arg(path));
        return false;
    }
    auto hive = load(root, error);
    if (!hive) {
        return false;
    }
    // A change that answers false leaves the file as it was.
    if (!change(*hive)) {
        setOutError(error, QStringLiteral("nothing to change"));
        return false;
    }
    QString reason;
    // The whole hive is written again, replacing the file in one step.
    if (!PrivateFile::write(path, hive->serialize(), &reason)) {
        setOutError(error, QStringLiteral("%1: %2").arg(path, reason));
        return false;
    }
    return true;
}

bool RegistryStore::setValue(RegistryRoot root, const QString &keyPath, const QString &name,
                             const RegistryValue &value, QString *error) {
    // Checked before modify, so an empty path fails without creating the directory or taking the
    // lock.
    if (RegistryHive::normalizedPath(keyPath).isEmpty()) {
        setOutError(error, QStringLiteral("empty key path"));
        return false;
    }
    return modify(
        root,
        [&](RegistryHive &hive) {
            hive.setValue(keyPath, name, value);
            return true;
        },
        error);
}

bool RegistryStore::deleteValue(RegistryRoot root, const QString &keyPath, const QString &name,
                                QString *error) {
    // A missing key or value makes the change answer false, so nothing is written and the error
    // reads "nothing to change".
    return modify(
        root, [&](RegistryHive &hive) { return hive.deleteValue(keyPath, name); }, error);
}

bool RegistryStore::createKey(RegistryRoot root, const QString &keyPath, QString *error) {
    if (RegistryHive::normalizedPath(keyPath).isEmpty()) {
        setOutError(error, QStringLiteral("empty key path"));
        return false;
    }
    return modify(
        root,
        [&](RegistryHive &hive) {
            hive.createKey(keyPath);
            return true;
        },
        error);
}

bool RegistryStore::deleteKey(RegistryRoot root, const QString &keyPath, QString *error) {
    // Deleting a key also deletes its subkeys. An empty path matches no key and fails the same way
    // as a missing key.
    return modify(
        root, [&](RegistryHive &hive) { return hive.deleteKey(keyPath); }, error);
}
