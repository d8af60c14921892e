/*
 * Converts between the connection editor's fields and the connection string format, and scrambles
 * the password that a web connection stores. EnCrypt XORs each Windows-1251 byte with a fixed key
 * and Base64-encodes the result; DeCrypt filters the text down to the Base64 alphabet, decodes it
 * and XORs it back. fromConnectionString reads every key through GetConnParamValue, which
 * unscrambles Password, so ConnectionParams holds the password plain and toConnectionString
 * scrambles it again on the way out.
 */
#include "connectionstring.h"

#include "platform/codepage.h"
#include "platform/wordstrutils.h"

#include <QByteArray>

namespace vrAddConnection {

namespace {

constexpr char kScrambleKey = char(0xD6);
constexpr int kMimeLineLength = 76;

// XOR with the same key undoes itself, so one helper serves both directions.
QByteArray xorBytes(QByteArray bytes) {
    for (char &b : bytes) {
        b = char(b ^ kScrambleKey);
    }
    return bytes;
}

// '=' and the line-break characters fall outside this set, so DeCrypt drops padding and CR LF
// before decoding.
bool isBase64Char(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'+' || c == u'/';
}

}  // namespace

QString GetConnParamValue(const QString &connectionString, const QString &key) {
    const QString items = QStringLiteral("|");
    const QString equals = QStringLiteral("=");
    const int count = WordStrUtils::WordCount(connectionString, items);
    // The word helpers count from 1, so the items run from 1 to count.
    for (int i = 1; i <= count; ++i) {
        const QString item = WordStrUtils::ExtractWord(i, connectionString, items);
        // The key is everything before the first '='; an item with no '=' is all key.
        if (item.section(u'=', 0, 0) != key) {
            continue;
        }
        // The value is the second '='-separated word, so anything after a further '=' is lost.
        const QString value = WordStrUtils::ExtractWord(2, item, equals).trimmed();
        return key == u"Password" ? DeCrypt(value) : value;
    }
    return {};
}

QString EnCrypt(const QString &password) {
    const QByteArray encoded = xorBytes(CodePage::toWindows1251(password)).toBase64();
    QByteArray wrapped;
    // Example: 100 encoded characters become 76, CR LF, then the other 24; empty input gives no
    // lines at all.
    for (qsizetype i = 0; i < encoded.size(); i += kMimeLineLength) {
        if (i > 0) {
            wrapped += "\r\n";
        }
        wrapped += encoded.mid(i, kMimeLineLength);
    }
    return QString::fromLatin1(wrapped);
}

QString DeCrypt(const QString &scrambled) {
    QByteArray alphabetOnly;
    for (const QChar c : scrambled) {
        if (isBase64Char(c)) {
            alphabetOnly.append(char(c.unicode()));
        }
    }
    // A last group of one character carries no whole byte and is dropped.
    if (alphabetOnly.size() % 4 == 1) {
        alphabetOnly.chop(1);
    }
    return CodePage::fromWindows1251(xorBytes(QByteArray::fromBase64(alphabetOnly)));
}

}  // namespace vrAddConnection

QString ConnectionParams::alias() const {
    switch (type) {
        case Socket:
            return QStringLiteral("%1:%2").arg(address, port);
        case Web:
            return url;
        case Dcom:
            break;
    }
    return computer;
}

QString ConnectionParams::toConnectionString() const {
    switch (type) {
        case Socket:
            // One multi-argument arg(): a chained one would read a "%2" typed in a field as
            // a place for the next value.
            return QStringLiteral("DisplayName=%1|ConnectionType=%2|Host=%3|Port=%4")
                .arg(alias(), QString::number(int(Socket)), address, port);
        case Web: {
            // The web alias is the URL itself, so DisplayName and Host carry the same text.
            QString text = QStringLiteral("DisplayName=%1|ConnectionType=%2|Host=%3")
                               .arg(alias(), QString::number(int(Web)), url);
            // User and Password are always written, even when empty; an empty password gives
            // "Password=" because EnCrypt returns empty text.
            text += QStringLiteral("|User=%1|Password=%2")
                        .arg(user, vrAddConnection::EnCrypt(password));
            if (useProxy) {
                text += QStringLiteral("|Proxy=%1").arg(proxy);
            }
            return text;
        }
        case Dcom:
            break;
    }
    // A DCOM string is the bare computer name, which fromConnectionString reads back as DCOM
    // because it has no ConnectionType.
    return computer;
}

ConnectionParams ConnectionParams::fromConnectionString(const QString &connectionString,
                                                        ConnectionParams base) {
    using vrAddConnection::GetConnParamValue;
    const QString type = GetConnParamValue(connectionString, QStringLiteral("ConnectionType"));
    // With no ConnectionType item the whole string, not a value of it, becomes the computer.
    if (type.isEmpty()) {
        base.type = Dcom;
        base.computer = connectionString;
    } else if (type == u"1") {
        base.type = Socket;
        base.address = GetConnParamValue(connectionString, QStringLiteral("Host"));
        base.port = GetConnParamValue(connectionString, QStringLiteral("Port"));
    } else if (type == u"2") {
        base.type = Web;
        base.url = GetConnParamValue(connectionString, QStringLiteral("Host"));
        base.proxy = GetConnParamValue(connectionString, QStringLiteral("Proxy"));
        base.user = GetConnParamValue(connectionString, QStringLiteral("User"));
        base.password = GetConnParamValue(connectionString, QStringLiteral("Password"));
        // Whether a proxy is used is not stored in the string; it follows from a non-empty Proxy
        // value.
        base.useProxy = !base.proxy.isEmpty();
    }
    return base;
}

ConnectionParams ConnectionParams::fromConnectionString(const QString &connectionString) {
    return fromConnectionString(connectionString, ConnectionParams());
}

void ConnectionParams::trim() {
    for (QString *field : {&computer, &address, &port, &url, &proxy, &user, &password}) {
        *field = field->trimmed();
    }
}

bool ConnectionParams::isValid() const {
    switch (type) {
        case Dcom:
            return !computer.isEmpty();
        case Socket: {
            bool numeric = false;
            // numeric says whether the whole text parses as an integer: "4804" passes, while "48a"
            // and "" fail.
            port.toInt(&numeric);
            return numeric && !address.isEmpty() && !port.isEmpty();
        }
        case Web:
            // With the proxy box ticked, an empty proxy makes the web connection unusable.
            return !url.isEmpty() && !(useProxy && proxy.isEmpty());
    }
    return false;
}
