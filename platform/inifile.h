#pragma once

#include <QByteArray>
#include <QString>

// Ini text with the semantics of the Windows profile functions: section and key names compare
// without regard to case, blanks around names and values are ignored, a value between a pair
// of matching quotes loses them, the first section and the first key of a name win, and lines
// that are neither a section header nor "key=value" are kept but never match.
//
// Writing one key replaces only that key's line (or inserts one line, or appends the section)
// and leaves every other byte of the text as it was. The text stays in its own encoding: UTF-8
// when it is valid UTF-8, otherwise Windows-1251 (files written by older tools).
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    const QByteArray &bytes() const { return m_bytes; }

    bool contains(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = {}) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // Booleans are stored as 0 and 1; any other integer reads as true, a non-number as default.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Fails (and changes nothing) for names or values that would break the line structure:
    // an empty key, a line break anywhere, "=" in a key or one that starts with ";" or "[",
    // "]" in a section name.
    bool writeString(const QString &section, const QString &key, const QString &value,
                     QString *error = nullptr);
    bool writeBool(const QString &section, const QString &key, bool value,
                   QString *error = nullptr);

private:
    QByteArray m_bytes;
};

// An ini file on disk, read afresh for every call as the profile functions do. A missing file
// reads as empty; a write creates it. Writes replace the file atomically, with mode 0600: the
// file names application servers and databases (PrivateFile).
class IniFile {
public:
    explicit IniFile(QString fileName) : m_fileName(std::move(fileName)) {}

    const QString &fileName() const { return m_fileName; }
    bool exists() const;

    // The file's content; nullopt-like failure is reported through `error` and gives an empty
    // document, which reads every key as its default.
    IniDocument read(QString *error = nullptr) const;

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = {}) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    bool writeString(const QString &section, const QString &key, const QString &value,
                     QString *error = nullptr);
    bool writeBool(const QString &section, const QString &key, bool value,
                   QString *error = nullptr);

private:
    bool write(const IniDocument &document, QString *error);
    QString m_fileName;
};
