/*
 * Reads and edits ini text in place. Parsed splits the raw bytes into physical lines and answers
 * lookups over them, and IniDocument builds a fresh Parsed for every read and write. Each write
 * makes exactly one edit to the byte array (it replaces a line's text, inserts one line or appends
 * a section), using offsets taken before that edit, and then returns. IniFile rereads its file for
 * every call and writes the whole text back through PrivateFile.
 */
#include "inifile.h"
#include "platform/outerror.h"
#include "platform/privatefile.h"

#include "codepage.h"

#include <QFile>

#include <optional>
#include <vector>

namespace {

// One physical line: where its text starts and ends in the byte array, and where the line
// (with its line break) ends.
struct Line {
    qsizetype begin = 0;
    qsizetype textEnd = 0;
    qsizetype end = 0;
    bool hasBreak = false;  // false only for a last line without "\n"
};

// One choice of encoding covers the whole text, so an edited line is written back in the file's
// own encoding.
struct Codec {
    bool utf8 = true;
    QString decode(const QByteArray &bytes) const {
        return utf8 ? QString::fromUtf8(bytes) : CodePage::fromWindows1251(bytes);
    }
    QByteArray encode(const QString &text) const {
        return utf8 ? text.toUtf8() : CodePage::toWindows1251(text);
    }
};

class Parsed {
public:
    explicit Parsed(const QByteArray &bytes) : m_bytes(bytes) {
        // Validity is judged over the whole array, so one non-UTF-8 byte anywhere makes every line
        // decode and encode as Windows-1251.
        m_codec.utf8 = CodePage::isValidUtf8(bytes);
        // A leading UTF-8 byte-order mark is skipped, so it never becomes part of the first line's
        // name, and edits leave it in place.
        qsizetype pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        while (pos < bytes.size()) {
            const qsizetype nl = bytes.indexOf('\n', pos);
            Line line;
            line.begin = pos;
            line.end = nl < 0 ? bytes.size() : nl + 1;
            line.textEnd = nl < 0 ? bytes.size() : nl;
            line.hasBreak = nl >= 0;
            // For "a=1\r\n" at position 0, the newline is at 4, so end is 5 and textEnd drops from
            // 4 to 3 over the "\r", which leaves the text "a=1".
            if (line.textEnd > line.begin && bytes.at(line.textEnd - 1) == '\r') {
                --line.textEnd;
            }
            m_lines.push_back(line);
            pos = line.end;
        }
    }

    const Codec &codec() const { return m_codec; }
    const std::vector<Line> &lines() const { return m_lines; }

    QString text(const Line &line) const {
        return m_codec.decode(m_bytes.mid(line.begin, line.textEnd - line.begin));
    }

    // The section name when the line is a header.
    std::optional<QString> sectionName(const Line &line) const {
        // Any line whose trimmed text starts with "[" is a header. Without a "]" the name runs to
        // the end of the line, so "[abc" names "abc".
        const QString t = text(line).trimmed();
        if (!t.startsWith(u'[')) {
            return std::nullopt;
        }
        const qsizetype close = t.indexOf(u']');
        return t.mid(1, close < 0 ? -1 : close - 1).trimmed();
    }

    // Key and raw value when the line is "key=value" (comments never are).
    std::optional<std::pair<QString, QString>> keyValue(const Line &line) const {
        // Only the first "=" splits the line, so a value may itself contain "=". A line starting
        // with ";" is a comment even if it has one.
        const QString t = text(line);
        const qsizetype eq = t.indexOf(u'=');
        if (eq < 0 || t.trimmed().startsWith(u';')) {
            return std::nullopt;
        }
        return std::pair{t.left(eq).trimmed(), t.mid(eq + 1).trimmed()};
    }

    // Index of the header line of the first section of that name, or -1.
    qsizetype findSection(const QString &section) const {
        // Names are trimmed and compared without regard to case, and the first match wins, so a
        // later section of the same name is never read or written.
        for (size_t i = 0; i < m_lines.size(); ++i) {
            const auto name = sectionName(m_lines[i]);
            if (name && name->compare(section.trimmed(), Qt::CaseInsensitive) == 0) {
                return qsizetype(i);
            }
        }
        return -1;
    }

    // First line after the section's body (the next header or the end).
    qsizetype sectionEnd(qsizetype header) const {
        // Blank lines and comments belong to the section. For the last section the result is the
        // line count.
        qsizetype i = header + 1;
        while (i < qsizetype(m_lines.size()) && !sectionName(m_lines[size_t(i)])) {
            ++i;
        }
        return i;
    }

    qsizetype findKey(qsizetype header, const QString &key) const {
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i) {
            const auto kv = keyValue(m_lines[size_t(i)]);
            if (kv && kv->first.compare(key.trimmed(), Qt::CaseInsensitive) == 0) {
                return i;
            }
        }
        return -1;
    }

    // Quotes come off only when the first and last characters are the same quote: "\"abc\"" gives
    // abc, while "'abc\"" and a lone quote stay as they are.
    std::optional<QString> value(const QString &section, const QString &key) const {
        const qsizetype header = findSection(section);
        const qsizetype line = header < 0 ? -1 : findKey(header, key);
        if (line < 0) {
            return std::nullopt;
        }
        QString v = keyValue(m_lines[size_t(line)])->second;
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) {
            v = v.mid(1, v.size() - 2);
        }
        return v;
    }

    // The first line that has a break decides: two bytes past the text mean "\r\n" and one means
    // "\n". A text without any break gets "\n".
    QByteArray lineBreak() const {
        for (const Line &line : m_lines) {
            if (line.end > line.textEnd) {
                return line.end - line.textEnd == 2 ? QByteArray("\r\n") : QByteArray("\n");
            }
        }
        return "\n";
    }

private:
    // This is a reference only, so a Parsed must not outlive its bytes, and its offsets are stale
    // once those bytes change.
    const QByteArray &m_bytes;
    Codec m_codec;
    std::vector<Line> m_lines;
};

bool hasLineBreak(const QString &text) {
    return text.contains(u'\n') || text.contains(u'\r');
}

}  // namespace

// ---- IniDocument -----------------------------------------------------------------------------

bool IniDocument::contains(const QString &section, const QString &key) const {
    return Parsed(m_bytes).value(section, key).has_value();
}

QString IniDocument::readString(const QString &section, const QString &key,
                                const QString &defaultValue) const {
    return Parsed(m_bytes).value(section, key).value_or(defaultValue);
}

int IniDocument::readInteger(const QString &section, const QString &key, int defaultValue) const {
    bool ok = false;
    // An absent key reads as an empty string, which fails toInt just as "yes" does, so both give
    // the default.
    const int value = readString(section, key).toInt(&ok);
    return ok ? value : defaultValue;
}

bool IniDocument::readBool(const QString &section, const QString &key, bool defaultValue) const {
    // The default goes in as 1 or 0, so a missing or non-numeric value gives back defaultValue,
    // while "2" or "-1" reads as true.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniDocument::writeString(const QString &section, const QString &key, const QString &value,
                              QString *error) {
    // A key line must not read as a comment or a section header either, nor start with a
    // byte-order mark, which decoding drops.
    const QString trimmedKey = key.trimmed();
    if (trimmedKey.isEmpty() || trimmedKey.startsWith(u';') || trimmedKey.startsWith(u'[') ||
        trimmedKey.startsWith(QChar(0xFEFF)) ||
        key.contains(u'=') || hasLineBreak(key) || hasLineBreak(section) ||
        section.contains(u']') || hasLineBreak(value)) {
        setOutError(error, QStringLiteral("invalid ini entry [%1] %2").arg(section, key));
        return false;
    }
    const Parsed parsed(m_bytes);
    // Added lines take the break style of the existing text.
    const QByteArray eol = parsed.lineBreak();
    const auto &lines = parsed.lines();
    const qsizetype header = parsed.findSection(section);
    if (header < 0) {
        QByteArray tail;
        // Without this break, the new header would join a last line that has none.
        if (!m_bytes.isEmpty() && !m_bytes.endsWith('\n')) {
            tail += eol;
        }
        // For example, an empty document given section "db", key "host" and value "x" becomes
        // "[db]\nhost=x\n".
        tail += parsed.codec().encode(u'[' + section.trimmed() + u']') + eol;
        tail += parsed.codec().encode(trimmedKey + u'=' + value) + eol;
        m_bytes += tail;
        return true;
    }
    const qsizetype keyLine = parsed.findKey(header, key);
    if (keyLine >= 0) {
        // Keep the key as it is spelled in the file; replace only the text of this line.
        const Line &line = lines[size_t(keyLine)];
        const QString existingKey = parsed.keyValue(line)->first;
        // Only the text span is replaced, so the line's own break, "\r\n" or none, stays as it
        // was.
        m_bytes.replace(line.begin, line.textEnd - line.begin,
                        parsed.codec().encode(existingKey + u'=' + value));
        return true;
    }
    // A new key goes after the section's last non-blank line, before the blank lines that
    // separate it from the next section.
    qsizetype last = header;
    // With [s] at 0, "a=1" at 1, a blank line at 2 and [t] at 3, last becomes 1 and the new line
    // goes ahead of the blank one. An empty body leaves last at the header.
    for (qsizetype i = header + 1; i < parsed.sectionEnd(header); ++i) {
        if (!parsed.text(lines[size_t(i)]).trimmed().isEmpty()) {
            last = i;
        }
    }
    const Line &after = lines[size_t(last)];
    QByteArray insert = parsed.codec().encode(trimmedKey + u'=' + value) + eol;
    if (!after.hasBreak) {  // the last line of a file without a final line break
        insert.prepend(eol);
    }
    m_bytes.insert(after.end, insert);
    return true;
}

bool IniDocument::writeBool(const QString &section, const QString &key, bool value,
                            QString *error) {
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"), error);
}

// ---- IniFile ---------------------------------------------------------------------------------

bool IniFile::exists() const {
    return QFile::exists(m_fileName);
}

// A missing file is not an error: it gives an empty document and leaves error untouched, so a
// first write creates the file.
IniDocument IniFile::read(QString *error) const {
    QFile file(m_fileName);
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setOutError(error, QStringLiteral("%1: %2").arg(m_fileName, file.errorString()));
        return {};
    }
    return IniDocument(file.readAll());
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const {
    // Read errors are dropped here, so an unreadable file reads every key as its default.
    return read().readString(section, key, defaultValue);
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const {
    return read().readBool(section, key, defaultValue);
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value,
                          QString *error) {
    QString readError;
    IniDocument document = read(&readError);
    // A failed read stops the write. Otherwise the empty document it returns would replace the
    // file with this one key alone.
    if (!readError.isEmpty()) {
        setOutError(error, readError);
        return false;
    }
    // The file is written only when the edit succeeded, so an invalid entry leaves it untouched.
    return document.writeString(section, key, value, error) && write(document, error);
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value, QString *error) {
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"), error);
}

bool IniFile::write(const IniDocument &document, QString *error) {
    QString reason;
    if (!PrivateFile::write(m_fileName, document.bytes(), &reason)) {
        setOutError(error, QStringLiteral("%1: %2").arg(m_fileName, reason));
        return false;
    }
    return true;
}
