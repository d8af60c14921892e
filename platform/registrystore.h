#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A per-user and a machine-wide store of keys and typed values, standing in for the
// registry. Key and value names compare without regard to case and keep the spelling they
// were created with. Each root is one JSON file; every operation reads it afresh, so two
// processes see each other's writes, and every write replaces the file atomically under a
// lock file, so a reader never sees half a file.
//
// Location: the directory named by ORVANT_REGISTRY_DIR (files user.json and machine.json),
// otherwise the user's configuration directory and /etc/orvant.

enum class RegistryRoot { CurrentUser, LocalMachine };

// The value types keep their registry numbers so that stored files read the same anywhere.
enum RegValueType : quint32 {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
};

struct RegistryValue {
    quint32 type = REG_NONE;
    QByteArray data;
    bool operator==(const RegistryValue &) const = default;
};

// One root's content in memory: keys by path, each with its values.
class RegistryHive {
public:
    struct Key {
        QString path;  // as first written
        QMap<QString, std::pair<QString, RegistryValue>>
            values;  // lower-case name -> (name, value)
    };

    // Parses a stored file; an empty array is an empty hive. nullopt with a reason for
    // anything that is not a well-formed store file.
    static std::optional<RegistryHive> parse(const QByteArray &bytes, QString *error = nullptr);
    QByteArray serialize() const;

    // Key paths are split at backslashes; empty segments are dropped ("A\\B\" is "A\B").
    static QString normalizedPath(const QString &keyPath);

    bool keyExists(const QString &keyPath) const;
    void createKey(const QString &keyPath);  // with every missing parent
    bool deleteKey(const QString &keyPath);  // with its subkeys; false when missing
    std::optional<RegistryValue> value(const QString &keyPath, const QString &name) const;
    void setValue(const QString &keyPath, const QString &name, const RegistryValue &value);
    bool deleteValue(const QString &keyPath, const QString &name);
    QStringList valueNames(const QString &keyPath) const;
    QStringList subKeyNames(const QString &keyPath) const;
    bool isEmpty() const { return m_keys.isEmpty(); }

private:
    QMap<QString, Key> m_keys;  // lower-case normalized path -> key
};

class RegistryStore {
public:
    RegistryStore(const QString &userFile, const QString &machineFile);
    static RegistryStore fromEnvironment();

    QString fileName(RegistryRoot root) const;

    // Readers: a missing file or key gives nothing; a corrupt file gives nothing with a reason.
    std::optional<RegistryHive> load(RegistryRoot root, QString *error = nullptr) const;
    std::optional<RegistryValue> value(RegistryRoot root, const QString &keyPath,
                                       const QString &name) const;
    bool keyExists(RegistryRoot root, const QString &keyPath) const;

    // Writers: read, change and replace the file under its lock, with mode 0600 (its server
    // lists hold logons; PrivateFile). A corrupt file is left as it is and the write fails, so
    // that nothing in it is lost.
    bool setValue(RegistryRoot root, const QString &keyPath, const QString &name,
                  const RegistryValue &value, QString *error = nullptr);
    bool deleteValue(RegistryRoot root, const QString &keyPath, const QString &name,
                     QString *error = nullptr);
    bool createKey(RegistryRoot root, const QString &keyPath, QString *error = nullptr);
    bool deleteKey(RegistryRoot root, const QString &keyPath, QString *error = nullptr);

    // Runs `change` on the hive and saves it when it returns true. The building block of the
    // writers above, for callers that change several entries at once.
    bool modify(RegistryRoot root, const std::function<bool(RegistryHive &)> &change,
                QString *error = nullptr);

private:
    QString m_userFile;
    QString m_machineFile;
};
