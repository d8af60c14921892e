#include "privatefile.h"

#include "platform/outerror.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <sys/stat.h>

#include <cstdio>

namespace {

constexpr QFileDevice::Permissions kGroupAndOthers =
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

PrivateFile::NoteHandler &noteHandler() {
    static PrivateFile::NoteHandler handler;
    return handler;
}

void note(const QString &text) {
    if (const auto &handler = noteHandler()) {
        handler(text);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                 text.toLocal8Bit().constData());
}

// The octal digit of one class of rights (owner, group or others) at `shift`.
int modeDigit(QFileDevice::Permissions permissions, int shift) {
    return int(permissions.toInt() >> shift) & 7;
}

}  // namespace

namespace PrivateFile {

bool write(const QString &fileName, const std::function<bool(QIODevice &)> &fill, QString *error,
           QFileDevice::Permissions permissions) {
    const QFileInfo existing(fileName);
    if (existing.exists()) {
        const QFileDevice::Permissions current = existing.permissions();
        if (current & kGroupAndOthers & ~permissions) {
            // Narrowed before anything is written: the temporary file takes the mode of the
            // file it replaces when it is opened.
            QFile::setPermissions(fileName, permissions);
            // In the interface's language: the host shows it in its message pane.
            note(QStringLiteral("%1: файл могли читать или изменять другие пользователи (права "
                                "%2); теперь он записан с правами %3")
                     .arg(fileName, modeText(current), modeText(permissions)));
        }
    }
    QSaveFile file(fileName);
    // A new temporary file is made with the process's umask: with a narrow one for that moment
    // nobody else can open it before its mode is set and read what is written into it later.
    // (Another thread that makes a file meanwhile gets the narrow mask too, never a wider one.)
    const mode_t previousMask = ::umask(0077);
    const bool opened = file.open(QIODevice::WriteOnly);
    ::umask(previousMask);
    if (!opened || !file.setPermissions(permissions) || !fill(file) || !file.commit()) {
        setOutError(error, file.errorString().isEmpty() ? QStringLiteral("cannot be written")
                                                        : file.errorString());
        return false;
    }
    return true;
}

bool write(const QString &fileName, const QByteArray &bytes, QString *error) {
    return write(
        fileName, [&](QIODevice &file) { return file.write(bytes) == bytes.size(); }, error);
}

bool create(const QString &fileName, QString *error) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
        setOutError(error, file.errorString());
        return false;
    }
    return true;
}

void setNoteHandler(NoteHandler handler) {
    noteHandler() = std::move(handler);
}

QString modeText(QFileDevice::Permissions permissions) {
    return QStringLiteral("0%1%2%3")
        .arg(modeDigit(permissions, 12))
        .arg(modeDigit(permissions, 4))
        .arg(modeDigit(permissions, 0));
}

std::optional<QFileDevice::Permissions> modeFromText(const QString &text) {
    static const QRegularExpression form(QStringLiteral("^0?([0-7])([0-7])([0-7])$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int owner = match.captured(1).toInt();
    const int group = match.captured(2).toInt();
    const int others = match.captured(3).toInt();
    // The owner's rights are also the rights of the user who runs the program and owns it.
    return QFileDevice::Permissions::fromInt((owner << 12) | (owner << 8) | (group << 4) | others);
}

}  // namespace PrivateFile
