// Lookups and unscrambling of any text terminate; a loaded string builds a string that loads
// to the same fields; scrambling round-trips every Windows-1251 password.
#include "control/servers/connectionstring.h"
#include "platform/codepage.h"

#include <QRegularExpression>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const char *key :
         {"DisplayName", "ConnectionType", "Host", "Port", "User", "Password", "Proxy"}) {
        vrAddConnection::GetConnParamValue(text, QString::fromLatin1(key));
    }
    vrAddConnection::DeCrypt(text);

    const QString password = CodePage::fromWindows1251(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (vrAddConnection::DeCrypt(vrAddConnection::EnCrypt(password)) != password) {
        std::abort();
    }

    ConnectionParams loaded = ConnectionParams::fromConnectionString(text);
    loaded.trim();
    const QString built = loaded.toConnectionString();
    // Values holding a separator cannot survive a string; the editor refuses to build those.
    const bool clean = !(loaded.address + loaded.port + loaded.url + loaded.user + loaded.proxy)
                            .contains(QRegularExpression(QStringLiteral("[|=;]"))) &&
                       !loaded.password.contains(QChar(0));
    if (clean && loaded.type != ConnectionParams::Dcom) {
        ConnectionParams again = ConnectionParams::fromConnectionString(built);
        again.trim();
        if (again.type != loaded.type || again.toConnectionString() != built) {
            std::abort();
        }
    }
    return 0;
}
