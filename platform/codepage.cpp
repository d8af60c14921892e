#include "codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace CodePage {

namespace {
constexpr auto kName = "windows-1251";
}

QByteArray toWindows1251(const QString &text) {
    QStringEncoder encoder(kName, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    // The ICU converter substitutes unmappable characters with its own byte (0x1A); the
    // ANSI conversion writes '?', which is what a reader of these bytes expects.
    bytes.replace('\x1a', '?');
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
