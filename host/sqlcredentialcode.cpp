/*
 * Implements the two layers described with SqlCredentialCode: a hexadecimal key applied by XOR to
 * the Windows-1251 bytes of a text, and the three-digit decimal form of the coded text. encode and
 * decode share hexBytes and xorWithKey, so the same key undoes its own coding; storedText chains
 * encode under kKey with toDigitCode.
 */
#include "sqlcredentialcode.h"

#include "platform/codepage.h"

namespace {

// The bytes of an even number of hexadecimal digits; nullopt for anything else.
std::optional<QByteArray> hexBytes(const QString &text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    // Every character is checked before fromHex runs, so fromHex only ever sees valid digits; an
    // empty text passes and gives no bytes.
    for (const QChar c : text) {
        const bool hex =
            (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex) {
            return std::nullopt;
        }
    }
    return QByteArray::fromHex(text.toLatin1());
}

QByteArray xorWithKey(QByteArray bytes, const QByteArray &key) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The key wraps around: with a 9-byte key, byte 9 uses key[0] again. The key must not be
        // empty, since i % 0 is undefined; both callers reject an empty key.
        bytes[i] = char(bytes[i] ^ key[i % key.size()]);
    }
    return bytes;
}

}  // namespace

std::optional<QString> SqlCredentialCode::encode(const QString &plain, const QString &key) {
    const auto keyBytes = hexBytes(key);
    if (!keyBytes || keyBytes->isEmpty()) {
        return std::nullopt;
    }
    // The hexadecimal output is upper-cased to give the coded form; decode accepts either case.
    return QString::fromLatin1(xorWithKey(CodePage::toWindows1251(plain), *keyBytes).toHex())
        .toUpper();
}

std::optional<QString> SqlCredentialCode::decode(const QString &coded, const QString &key) {
    const auto keyBytes = hexBytes(key);
    const auto codedBytes = hexBytes(coded);
    if (!keyBytes || keyBytes->isEmpty() || !codedBytes) {
        return std::nullopt;
    }
    return CodePage::fromWindows1251(xorWithKey(*codedBytes, *keyBytes));
}

QString SqlCredentialCode::toDigitCode(const QString &text) {
    QString digits;
    for (const char byte : CodePage::toWindows1251(text)) {
        // The byte goes through quint8 so that 0xF0 gives "240" rather than a negative number;
        // "4F" becomes "052" for '4' and "070" for 'F'.
        digits += QStringLiteral("%1").arg(int(quint8(byte)), 3, 10, QChar(u'0'));
    }
    return digits;
}

QString SqlCredentialCode::storedText(const QString &plain) {
    return toDigitCode(encode(plain, QLatin1String(kKey)).value_or(QString()));
}
