#pragma once

#include <QByteArray>
#include <QString>

// Windows-1251 bytes for the few places where bytes are the contract (password scrambling,
// character codes, byte lengths). Everything else keeps text as QString.
namespace CodePage {

// Characters that Windows-1251 cannot represent become '?', as the ANSI conversion does.
QByteArray toWindows1251(const QString &text);
QString fromWindows1251(const QByteArray &bytes);

// True when the bytes are well-formed UTF-8 (an empty array is).
bool isValidUtf8(const QByteArray &bytes);

}  // namespace CodePage
