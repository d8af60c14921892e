/*
 * Tests the server connection-string helpers. ConnectionParams writes and parses '|'-separated
 * Key=Value strings for DCOM, socket and web connections, and a bare computer name for DCOM.
 * GetConnParamValue looks up one key in such a string. EnCrypt and DeCrypt turn a password into
 * the Base64 text stored under Password and back. The cases pin the lookup's edge rules, Base64
 * padding and line wrapping, which fields the loader keeps or derives, and how trim() and
 * isValid() treat blanks.
 */
#include "control/servers/connectionstring.h"

#include <QTest>

using vrAddConnection::DeCrypt;
using vrAddConnection::EnCrypt;
using vrAddConnection::GetConnParamValue;

class TestConnectionString : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void socketString();
    void webStrings();
    void lookup_data();
    void lookup();
    void scrambling_data();
    void scrambling();
    void longPasswordsWrapAt76();
    void deCryptIgnoresGarbage_data();
    void deCryptIgnoresGarbage();
    void loadingKeepsOrDerives_data();
    void loadingKeepsOrDerives();
    void trimAndValidate_data();
    void trimAndValidate();
};

void TestConnectionString::socketString() {
    ConnectionParams p;
    p.type = ConnectionParams::Socket;
    p.address = QStringLiteral("srv");
    p.port = QStringLiteral("4804");
    // The alias is address and port joined by ':' and is written as DisplayName. Reading the
    // string back must give an equal object.
    QCOMPARE(p.alias(), QStringLiteral("srv:4804"));
    QCOMPARE(p.toConnectionString(),
             QStringLiteral("DisplayName=srv:4804|ConnectionType=1|Host=srv|Port=4804"));
    QCOMPARE(ConnectionParams::fromConnectionString(p.toConnectionString()), p);

    // Percent signs are text, not places for the next value.
    p.address = QStringLiteral("s%2v%1");
    p.port = QStringLiteral("%3");
    QCOMPARE(p.toConnectionString(),
             QStringLiteral("DisplayName=s%2v%1:%3|ConnectionType=1|Host=s%2v%1|Port=%3"));
}

void TestConnectionString::webStrings() {
    ConnectionParams p;
    p.type = ConnectionParams::Web;
    p.url = QStringLiteral("http://srv/orvant");
    p.user = QStringLiteral("ivanov");
    p.password = QString();
    // An empty password still writes an empty "Password=" item, and no Proxy item is written while
    // useProxy is off.
    QCOMPARE(p.toConnectionString(),
             QStringLiteral("DisplayName=http://srv/orvant|ConnectionType=2|"
                            "Host=http://srv/orvant|User=ivanov|Password="));
    p.useProxy = true;
    p.url = QStringLiteral("http://srv/%2");
    p.proxy = QStringLiteral("proxy:%1");
    p.password = QStringLiteral("секрет");
    // Only the start and the end are checked: the middle holds the scrambled password, not the
    // plain text. The '%' sequences in URL and proxy must come through unchanged.
    const QString withProxy = p.toConnectionString();
    QVERIFY(withProxy.startsWith(QStringLiteral("DisplayName=http://srv/%2|ConnectionType=2|")));
    QVERIFY(withProxy.endsWith(QStringLiteral("|Proxy=proxy:%1")));
    const ConnectionParams loaded = ConnectionParams::fromConnectionString(withProxy);
    QCOMPARE(loaded, p);
    QVERIFY(loaded.useProxy);
    // Looking up Password gives the plain text, so the lookup unscrambles that key.
    QCOMPARE(GetConnParamValue(withProxy, QStringLiteral("Password")), QStringLiteral("секрет"));
}

void TestConnectionString::lookup_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const QString socket =
        QStringLiteral("DisplayName=srv:4804|ConnectionType=1|Host=srv|Port=4804");
    QTest::newRow("port") << socket << "Port"
                          << "4804";
    QTest::newRow("host") << socket << "Host"
                          << "srv";
    QTest::newRow("keys_are_case_sensitive") << socket << "port"
                                             << "";
    QTest::newRow("missing_key") << socket << "Proxy"
                                 << "";
    // A bare DCOM computer name has no Key=Value items, so every key looks up empty.
    QTest::newRow("dcom_name_has_no_keys") << "SERVER1"
                                           << "ConnectionType"
                                           << "";
    // DisplayName's value contains "Port=1", but the lookup matches whole items by key, so the
    // real Port item wins.
    QTest::newRow("display_name_mentioning_port")
        << "DisplayName=Port=1|ConnectionType=1|Host=h|Port=2"
        << "Port"
        << "2";
    // Keys match whole, not as substrings: "Host=Portal" does not answer "Port".
    QTest::newRow("host_containing_key_text") << "Host=Portal|Port=5"
                                              << "Port"
                                              << "5";
    QTest::newRow("empty_items_skipped") << "||Host=a||Port=7|"
                                         << "Port"
                                         << "7";
    // The value runs from the first run of '=' to the next '=', so "Host=a=b" gives "a" and
    // "Host==a" gives "a". This is also why a Base64 password loses its '=' padding in a lookup.
    QTest::newRow("value_cut_at_next_equals") << "Host=a=b"
                                              << "Host"
                                              << "a";
    QTest::newRow("doubled_equals_one_separator") << "Host==a"
                                                  << "Host"
                                                  << "a";
    QTest::newRow("blanks_trimmed") << "Host=  a b  |Port=1"
                                    << "Host"
                                    << "a b";
    QTest::newRow("empty_value") << "User=|Port=1"
                                 << "User"
                                 << "";
    QTest::newRow("first_item_wins") << "Port=1|Port=2"
                                     << "Port"
                                     << "1";
    QTest::newRow("stray_equals_item") << "=|Port=3"
                                       << "Port"
                                       << "3";
    // An item without '=' has no value, so "Port" gives an empty result even though the word is
    // there.
    QTest::newRow("key_without_equals") << "Port|Host=x"
                                        << "Port"
                                        << "";
}

void TestConnectionString::lookup() {
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCOMPARE(GetConnParamValue(text, key), value);
}

void TestConnectionString::scrambling_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("scrambled");
    // Each row is checked both ways, and once more inside a full connection string.
    QTest::newRow("empty") << ""
                           << "";
    // 'a' ^ 0xD6 = 0xB7 -> "tw==": padded, and the lookup cuts the padding off.
    QTest::newRow("one_byte_padded_twice") << "a"
                                           << "tw==";
    // Two bytes become three Base64 characters plus one '='; three bytes need no padding.
    QTest::newRow("two_bytes_padded_once") << "ab"
                                           << "t7Q=";
    QTest::newRow("three_bytes_unpadded") << "abc"
                                          << "t7S1";
    // Non-ASCII text is turned into a single-byte code page before scrambling, so one Cyrillic
    // letter is one byte and pads twice.
    QTest::newRow("cyrillic_is_windows1251") << "Я"
                                             << "CQ==";  // 0xDF ^ 0xD6 = 0x09
}

void TestConnectionString::scrambling() {
    QFETCH(QString, password);
    QFETCH(QString, scrambled);
    QCOMPARE(EnCrypt(password), scrambled);
    QCOMPARE(DeCrypt(scrambled), password);
    // Through a whole connection string, where the reader stops at the first "=".
    const QString text =
        QStringLiteral("DisplayName=u|ConnectionType=2|Host=u|User=x|Password=") + scrambled;
    // The lookup cuts the '=' padding off here, yet the password still comes back, so the padding
    // is not needed to read it.
    QCOMPARE(GetConnParamValue(text, QStringLiteral("Password")), password);
}

void TestConnectionString::longPasswordsWrapAt76() {
    const QString password(60, u'x');  // 60 bytes -> 80 Base64 characters
    const QString scrambled = EnCrypt(password);
    // The output is wrapped with CRLF after 76 characters, so 80 characters become 76 + 2 + 4 =
    // 82. DeCrypt must skip the break.
    QCOMPARE(scrambled.size(), 82);
    QCOMPARE(scrambled.mid(76, 2), QStringLiteral("\r\n"));
    QCOMPARE(DeCrypt(scrambled), password);
}

void TestConnectionString::deCryptIgnoresGarbage_data() {
    QTest::addColumn<QString>("scrambled");
    QTest::addColumn<QString>("password");
    // Characters outside the Base64 alphabet, spaces and CR/LF are skipped. In "t7S1t" the lone
    // leftover character cannot make a whole byte and is dropped. Input that is all garbage gives
    // an empty password.
    QTest::newRow("garbage_between") << "t!7#S 1"
                                     << "abc";
    QTest::newRow("line_breaks") << "t7\r\nS1"
                                 << "abc";
    QTest::newRow("lone_last_char_dropped") << "t7S1t"
                                            << "abc";
    QTest::newRow("only_garbage") << "!!**"
                                  << "";
}

void TestConnectionString::deCryptIgnoresGarbage() {
    QFETCH(QString, scrambled);
    QFETCH(QString, password);
    QCOMPARE(DeCrypt(scrambled), password);
}

void TestConnectionString::loadingKeepsOrDerives_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("alias");
    QTest::newRow("dcom") << "SERVER1" << int(ConnectionParams::Dcom) << "SERVER1";
    // DisplayName is not kept on load: the alias is worked out again from Host and Port, so
    // "ignored" gives "h:7".
    QTest::newRow("socket") << "DisplayName=ignored|ConnectionType=1|Host=h|Port=7"
                            << int(ConnectionParams::Socket) << "h:7";
    QTest::newRow("web_no_proxy") << "DisplayName=x|ConnectionType=2|Host=http://h|User=u|Password="
                                  << int(ConnectionParams::Web) << "http://h";
    // An unknown ConnectionType leaves the starting object as it was, so the alias is still the
    // "before" computer set in the runner and the type stays the default Dcom.
    QTest::newRow("unknown_type_changes_nothing")
        << "ConnectionType=9|Host=h" << int(ConnectionParams::Dcom) << "before";
}

void TestConnectionString::loadingKeepsOrDerives() {
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QString, alias);
    ConnectionParams before;
    before.computer = QStringLiteral("before");
    // The second argument is the starting value; a string the loader cannot use returns that value
    // unchanged.
    const ConnectionParams p = ConnectionParams::fromConnectionString(text, before);
    QCOMPARE(int(p.type), type);
    QCOMPARE(p.alias(), alias);
    // None of these strings has a Proxy item, so useProxy stays off.
    QVERIFY(!p.useProxy);
}

void TestConnectionString::trimAndValidate_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("first");  // computer, address or URL
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("useProxy");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("string");
    // type uses the numbers 0 for DCOM, 1 for socket and 2 for web. A field that is blank after
    // trimming, a port that is empty or not a number, or a proxy switched on but blank all make
    // the parameters invalid.
    QTest::newRow("dcom_trimmed") << 0 << "  SRV "
                                  << "" << false << "" << true << "SRV";
    QTest::newRow("dcom_blank") << 0 << "   "
                                << "" << false << "" << false << "";
    QTest::newRow("socket_trimmed")
        << 1 << " h "
        << " 5 " << false << "" << true << "DisplayName=h:5|ConnectionType=1|Host=h|Port=5";
    QTest::newRow("socket_port_not_number") << 1 << "h"
                                            << "x" << false << "" << false << "";
    QTest::newRow("socket_port_empty") << 1 << "h"
                                       << "" << false << "" << false << "";
    QTest::newRow("socket_address_empty") << 1 << ""
                                          << "1" << false << "" << false << "";
    QTest::newRow("web_proxy_missing") << 2 << "http://h"
                                       << "" << true << "  " << false << "";
    // With useProxy off the blank proxy is not checked and no Proxy item is written.
    QTest::newRow("web_proxy_off")
        << 2 << " http://h "
        << "" << false << "" << true
        << "DisplayName=http://h|ConnectionType=2|Host=http://h|User=|Password=";
}

void TestConnectionString::trimAndValidate() {
    QFETCH(int, type);
    QFETCH(QString, first);
    QFETCH(QString, port);
    QFETCH(bool, useProxy);
    QFETCH(QString, proxy);
    QFETCH(bool, valid);
    QFETCH(QString, string);
    ConnectionParams p;
    p.type = ConnectionParams::Type(type);
    // The text goes into computer, address and URL alike, so whichever type the row picks finds
    // its own field filled.
    p.computer = p.address = p.url = first;
    p.port = port;
    p.useProxy = useProxy;
    p.proxy = proxy;
    // trim() runs before isValid(), so blanks alone never count as a value, and valid strings show
    // the trimmed fields.
    p.trim();
    QCOMPARE(p.isValid(), valid);
    if (valid) {
        QCOMPARE(p.toConnectionString(), string);
    }
}

QTEST_GUILESS_MAIN(TestConnectionString)
#include "tst_connectionstring.moc"
