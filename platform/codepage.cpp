#include "codepage.h"

#include <QHash>
#include <QStringDecoder>

namespace CodePage {

namespace {
constexpr auto kName = "windows-1251";
}

QByteArray toWindows1251(const QString &text) {
    // The reverse of the decoder, built once. ICU's encoder would substitute its own byte
    // (0x1A) for an unmappable character, which cannot be told apart from a real 0x1A.
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> map;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const QString c = fromWindows1251(QByteArray(1, char(b)));
            if (c.size() == 1 && c.at(0) != QChar::ReplacementCharacter) {
                map.insert(c.at(0).unicode(), char(b));
            }
        }
        return map;
    }();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            bytes.append(char(c.unicode()));
        } else {
            bytes.append(table.value(c.unicode(), '?'));
        }
    }
    return bytes;
}

QString fromWindows1251(const QByteArray &bytes) {
    QStringDecoder decoder(kName, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

bool isValidUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

}  // namespace CodePage
