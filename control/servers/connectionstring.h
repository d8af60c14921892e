#pragma once

#include <QString>

// One connection to an application server as a string: "key=value" items joined by "|"
// (socket and web kinds), or a bare computer name (DCOM kind). Values must contain neither
// "|" nor "=" nor ";": the lookup cuts a value at the next "=", and server lists join strings
// with ";".
namespace vrAddConnection {

// The value of the first item whose key equals `key` exactly (case-sensitive), blanks trimmed;
// empty when absent. "Password" values come back unscrambled.
QString GetConnParamValue(const QString &connectionString, const QString &key);

// Password scrambling: the Windows-1251 bytes of the password, each XOR 0xD6, in MIME Base64
// (a CR LF after every 76 characters). An empty password gives the empty text.
QString EnCrypt(const QString &password);
// The inverse. Characters outside the Base64 alphabet are ignored, so padding cut off by the
// lookup and line breaks do not matter; a final group of two or three characters gives one
// or two bytes.
QString DeCrypt(const QString &scrambled);

}  // namespace vrAddConnection

// The fields of the connection editor as a value: what a string loads into and builds from.
struct ConnectionParams {
    enum Type { Dcom = 0, Socket = 1, Web = 2 };
    static constexpr int kDefaultPort = 4804;

    Type type = Dcom;
    QString computer;                              // DCOM
    QString address;                               // socket
    QString port = QString::number(kDefaultPort);  // socket, as typed
    QString url;                                   // web
    QString user;
    QString password;  // plain
    bool useProxy = false;
    QString proxy;

    // The display name: the computer, "address:port" or the URL.
    QString alias() const;
    // The connection string of the selected type.
    QString toConnectionString() const;
    // Loads a string as the editor does: no "ConnectionType" means a DCOM computer name, "1" a
    // socket, "2" web (the proxy box follows the proxy field); any other type leaves `base`
    // unchanged.
    static ConnectionParams fromConnectionString(const QString &connectionString,
                                                 ConnectionParams base);
    static ConnectionParams fromConnectionString(const QString &connectionString);

    // Removes leading and trailing blanks from every field, whatever the type.
    void trim();
    // Whether the fields of the selected type make a usable connection (after trim()).
    bool isValid() const;

    bool operator==(const ConnectionParams &) const = default;
};
