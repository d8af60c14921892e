#include "strictjson.h"

#include "control/frame/jsonreader.h"

#include <QSet>

#include <algorithm>
#include <vector>

// Written by hand: QJsonDocument, the JSON reader of Qt, merges repeated keys and lets control
// characters through without a word, and neither Qt nor the standard library has a reader that
// reports them. The text has been read by QJsonDocument already, so this only walks its
// strings and brackets; it checks no other syntax.

namespace {

// The text of the string that starts with the quote at `open`, its escapes decoded into UTF-16
// as QJsonDocument decodes them (a \u escape is one UTF-16 unit, so that a lone surrogate stays
// itself).
QString decodedString(QByteArrayView json, qsizetype open) {
    QString text;
    qsizetype from = open + 1;
    qsizetype i = from;
    for (; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] != '\\') {
            continue;
        }
        text += QString::fromUtf8(json.sliced(from, i - from));
        const char escape = i + 1 < json.size() ? json[i + 1] : '\\';
        i += 1;
        switch (escape) {
        case 'b':
            text += u'\b';
            break;
        case 'f':
            text += u'\f';
            break;
        case 'n':
            text += u'\n';
            break;
        case 'r':
            text += u'\r';
            break;
        case 't':
            text += u'\t';
            break;
        case 'u': {
            bool ok = false;
            const qsizetype digits = std::min<qsizetype>(4, json.size() - i - 1);
            const ushort unit = json.sliced(i + 1, digits).toByteArray().toUShort(&ok, 16);
            text += QChar(ok ? unit : 0xFFFD);
            i += 4;
            break;
        }
        default:  // \" \\ \/
            text += QLatin1Char(escape);
            break;
        }
        from = std::min(i + 1, json.size());
    }
    const qsizetype end = std::min(i, json.size());
    text += QString::fromUtf8(json.sliced(from, std::max<qsizetype>(end - from, 0)));
    return text;
}

class Scanner {
public:
    explicit Scanner(QByteArrayView json) : m_json(json) {}

    StrictJsonScan run() {
        for (qsizetype i = 0; i < m_json.size(); ++i) {
            switch (m_json[i]) {
            case '{':
                m_open.push_back({true, true, {}});
                break;
            case '[':
                m_open.push_back({false, false, {}});
                break;
            case '}':
            case ']':
                if (!m_open.empty()) {
                    if (m_open.back().object) {
                        checkKeys(m_open.back().keys);
                    }
                    m_open.pop_back();
                }
                break;
            case ',':
                if (!m_open.empty() && m_open.back().object) {
                    m_open.back().expectKey = true;
                }
                break;
            case '"':
                i = string(i);
                break;
            default:  // white space, ':', numbers, true, false, null
                break;
            }
        }
        return m_scan;
    }

private:
    struct Key {
        size_t hash;
        qsizetype offset;  // of its opening quote
    };
    struct Open {
        bool object;
        bool expectKey;         // the next string is a key
        std::vector<Key> keys;  // of an object
    };

    void found(qsizetype offset, const QString &text) {
        if (!m_scan.problem || offset < m_scan.problem->offset) {
            m_scan.problem = StrictJsonProblem{offset, text};
        }
    }

    // Checks the string whose quote is at `open`; returns the offset of its closing quote.
    qsizetype string(qsizetype open) {
        bool escaped = false;
        qsizetype i = open + 1;
        for (; i < m_json.size() && m_json[i] != '"'; ++i) {
            const auto byte = uchar(m_json[i]);
            if (byte == 0) {
                found(i, QStringLiteral("a NUL character in a text"));
            } else if (byte < 0x20) {
                found(i, QStringLiteral("a control character (U+%1) written as it is in a text")
                             .arg(QString::number(byte, 16).toUpper().rightJustified(4, u'0')));
            } else if (byte == '\\') {
                escaped = true;
                escape(i);
                ++i;  // the escaped character (for \u, the hex digits that follow are plain)
            }
        }
        i = std::min(i, m_json.size());
        if (!m_open.empty() && m_open.back().object && m_open.back().expectKey) {
            m_open.back().expectKey = false;
            const QString key = escaped ? decodedString(m_json, open)
                                        : QString::fromUtf8(m_json.sliced(open + 1, i - open - 1));
            m_open.back().keys.push_back({qHash(key), open});
            if (m_open.size() == 1 && key == u"version") {
                qsizetype value = m_json.indexOf(':', i) + 1;
                while (value > 0 && value < m_json.size() &&
                       (m_json[value] == ' ' || m_json[value] == '\t' || m_json[value] == '\r' ||
                        m_json[value] == '\n')) {
                    ++value;
                }
                m_scan.versionOffset = value;
            }
        }
        return i;
    }

    // Checks the escape whose backslash is at `at`: Qt's reader takes any character after a
    // backslash as itself, also a control character.
    void escape(qsizetype at) {
        if (at + 1 >= m_json.size()) {
            return;
        }
        const auto escaped = uchar(m_json[at + 1]);
        if (escaped < 0x20) {
            found(at + 1, QStringLiteral("a control character (U+%1) written as it is in a text")
                              .arg(QString::number(escaped, 16).toUpper().rightJustified(4, u'0')));
        } else if (!QByteArrayView("\"\\/bfnrtu").contains(char(escaped))) {
            found(at, escaped < 0x80 ? QStringLiteral("\"\\%1\" is no escape of JSON")
                                           .arg(QLatin1Char(char(escaped)))
                                     : QStringLiteral("a backslash before a character that JSON "
                                                      "does not escape"));
        } else if (m_json.sliced(at).startsWith("\\u0000")) {
            found(at, QStringLiteral("a NUL character (\\u0000) in a text"));
        }
    }

    // Finds the first key of an object (in the text's order) that repeats an earlier one.
    void checkKeys(std::vector<Key> &keys) {
        std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
            return a.hash != b.hash ? a.hash < b.hash : a.offset < b.offset;
        });
        for (size_t first = 0; first < keys.size();) {
            size_t end = first + 1;
            while (end < keys.size() && keys[end].hash == keys[first].hash) {
                ++end;
            }
            if (end - first > 1) {
                // Keys of the same hash, in the text's order: the first that is seen again.
                QSet<QString> seen;
                for (size_t k = first; k < end; ++k) {
                    const QString key = decodedString(m_json, keys[k].offset);
                    if (seen.contains(key)) {
                        found(keys[k].offset,
                              QStringLiteral("the key \"%1\" appears twice in one object")
                                  .arg(shortened(key)));
                        break;
                    }
                    seen.insert(key);
                }
            }
            first = end;
        }
    }

    QByteArrayView m_json;
    std::vector<Open> m_open;
    StrictJsonScan m_scan;
};

}  // namespace

StrictJsonScan scanStrictJson(QByteArrayView json) {
    return Scanner(json).run();
}
