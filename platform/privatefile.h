#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

// Files that hold credentials or settings (the reference data with its SQL logins, Data.ini,
// the registry store with the server lists, the CAPP database file, exported settings) belong
// to the account that writes them: they are made with mode 0600 whatever the umask, and a file
// found with a wider mode is narrowed when it is written again, with a note saying so.
namespace PrivateFile {

inline constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Replaces `fileName` whole or not at all: `fill` writes the new contents into a temporary
// file of the same directory, which takes the name at the end. The file gets `permissions`
// exactly; an existing file with more rights for its group or others than that is narrowed
// before the new contents are written, with a note (see setNoteHandler). False with the
// system's reason (without the file name) when the file cannot be written or `fill` fails.
bool write(const QString &fileName, const std::function<bool(QIODevice &)> &fill,
           QString *error = nullptr, QFileDevice::Permissions permissions = kOwnerOnly);
bool write(const QString &fileName, const QByteArray &bytes, QString *error = nullptr);

// Makes an empty file with mode 0600 for a library that fills it itself (SQLite gives its
// journal files the mode of the database). False with the reason when it exists already or
// cannot be made.
bool create(const QString &fileName, QString *error = nullptr);

// Where the notes about narrowed files go; an empty handler (the default) writes them to
// standard error after the program's name. The host shows them in its window.
using NoteHandler = std::function<void(const QString &note)>;
void setNoteHandler(NoteHandler handler);

// Permissions as the octal text chmod takes ("0600") and back; nullopt for a text that is not
// three or four octal digits of read, write and execute bits.
QString modeText(QFileDevice::Permissions permissions);
std::optional<QFileDevice::Permissions> modeFromText(const QString &text);

}  // namespace PrivateFile
