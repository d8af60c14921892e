#pragma once

#include "platform/registrystore.h"

#include <QByteArray>
#include <QString>

// Registry access in the shape the server lists use: a root and one path that names a key and
// a value together, split at its last backslash ("Software\\Delvarn\\Orvant\\SP" is value "SP"
// of key "Software\\Delvarn\\Orvant"; a path ending in a backslash names the key's default
// value). A path without a backslash is rejected. Every function answers a success flag and
// never throws; writers can also say why they failed. The store is the one ORVANT_REGISTRY_DIR
// selects (RegistryStore::fromEnvironment).
//
// Strings are stored as UTF-8, the code page of this system, with a terminating zero byte.
namespace MiniReg {

// 1-based position of the last occurrence of `c` in `text`, 0 when absent.
int LastPos(QChar c, const QString &text);

bool RegSetValue(RegistryRoot root, const QString &path, quint32 type, const QByteArray &data,
                 QString *error = nullptr);
// Succeeds only when the value exists with exactly the expected type; `data` is then its bytes
// and otherwise left empty.
bool RegGetValue(RegistryRoot root, const QString &path, quint32 type, QByteArray &data);
bool RegSetString(RegistryRoot root, const QString &path, const QString &value,
                  QString *error = nullptr);
// Clears `value`, then reads a REG_SZ without its terminating zero.
bool RegGetString(RegistryRoot root, const QString &path, QString &value);
bool RegDelValue(RegistryRoot root, const QString &path, QString *error = nullptr);

}  // namespace MiniReg
