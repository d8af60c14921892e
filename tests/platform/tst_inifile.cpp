/*
 * Checks the INI reader and writer on bytes and on disk. IniDocument reads sections and keys
 * case-insensitively. writeString edits only the line it touches or adds one, keeping the file's
 * line breaks, byte-order mark and code page, and bytes returns the edited file. IniFile does the
 * same against a path and sees a file created after it was constructed. Entries that would change
 * how the file splits into lines are refused without editing anything.
 */
#include "platform/codepage.h"
#include "platform/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestIniFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_data();
    void read();
    void readBool_data();
    void readBool();
    void write_data();
    void write();
    void refusesEntriesThatBreakLines_data();
    void refusesEntriesThatBreakLines();
    void windows1251FileStaysWindows1251();
    void fileOnDisk();
};

namespace {
// Built for the read cases: SP also set in another section, a padded key, a later duplicate spelt
// in lower case, quoted and half-quoted values, a line with no equals sign, and a second section
// named like the first but for case.
const QByteArray kSample =
    "; settings of the configurator\r\n"
    "[Other]\r\n"
    "SP=wrong\r\n"
    "\r\n"
    "[OrvantX]\r\n"
    "  LoginPrompt = 1  \r\n"
    "SP=DisplayName=srv:4804|ConnectionType=1|Host=srv|Port=4804\r\n"
    "no equals sign here\r\n"
    "DefaultDB=\"База 1\"\r\n"
    "sp=second one loses\r\n"
    "Quoted='x'\r\n"
    "Half=\"x\r\n"
    "\r\n"
    "[orvantx]\r\n"
    "LCD=1\r\n";
}  // namespace

void TestIniFile::read_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");  // "<default>" when absent
    QTest::newRow("section_case_insensitive")
        << "ORVANTX"
        << "SP"
        << "DisplayName=srv:4804|ConnectionType=1|Host=srv|Port=4804";
    // The later lower-case sp line is never returned, because the first matching key wins.
    QTest::newRow("key_case_insensitive_first_wins")
        << "OrvantX"
        << "sp"
        << "DisplayName=srv:4804|ConnectionType=1|Host=srv|Port=4804";
    QTest::newRow("blanks_trimmed") << "OrvantX"
                                    << "LoginPrompt"
                                    << "1";
    QTest::newRow("double_quotes_dropped") << "OrvantX"
                                           << "DefaultDB"
                                           << "База 1";
    QTest::newRow("single_quotes_dropped") << "OrvantX"
                                           << "Quoted"
                                           << "x";
    QTest::newRow("unmatched_quote_kept") << "OrvantX"
                                          << "Half"
                                          << "\"x";
    QTest::newRow("line_without_equals_never_matches") << "OrvantX"
                                                       << "no equals sign here"
                                                       << "<default>";
    // LCD is set only in the second, lower-case section, so only the first section of a name is
    // searched.
    QTest::newRow("second_section_of_same_name_not_read") << "OrvantX"
                                                          << "LCD"
                                                          << "<default>";
    QTest::newRow("missing_section") << "Nothing"
                                     << "SP"
                                     << "<default>";
    QTest::newRow("comment_is_not_a_key") << "OrvantX"
                                          << "; settings of the configurator"
                                          << "<default>";
}

void TestIniFile::read() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const IniDocument doc(kSample);
    QCOMPARE(doc.readString(section, key, QStringLiteral("<default>")), value);
}

void TestIniFile::readBool_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("result");
    // Only a whole number counts: zero is false and any other number is true. Text, empty or
    // missing values give the default.
    QTest::newRow("one") << QByteArray("LCD=1") << false << true;
    QTest::newRow("zero") << QByteArray("LCD=0") << true << false;
    QTest::newRow("other_number_true") << QByteArray("LCD=2") << false << true;
    QTest::newRow("text_gives_default") << QByteArray("LCD=yes") << false << false;
    QTest::newRow("empty_gives_default") << QByteArray("LCD=") << true << true;
    QTest::newRow("missing_gives_default") << QByteArray("Other=1") << true << true;
}

void TestIniFile::readBool() {
    QFETCH(QByteArray, line);
    QFETCH(bool, defaultValue);
    QFETCH(bool, result);
    const IniDocument doc("[OrvantX]\n" + line + "\n");
    QCOMPARE(doc.readBool(QStringLiteral("OrvantX"), QStringLiteral("LCD"), defaultValue), result);
}

void TestIniFile::write_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // Section and key are found in lower case, yet only that line changes. The file's spelling SP
    // and every other byte stay.
    QTest::newRow("replace_keeps_other_bytes")
        << kSample << "orvantx"
        << "sp"
        << "srv2"
        << QByteArray(kSample).replace(
               "SP=DisplayName=srv:4804|ConnectionType=1|Host=srv|Port=4804", "SP=srv2");
    // The new key goes right after the section's last entry, before the blank line that separates
    // it from [B].
    QTest::newRow("new_key_after_last_line_of_section")
        << QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n") << "A"
        << "z"
        << "3" << QByteArray("[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
    // The file's CR LF breaks are reused for the added header and entry.
    QTest::newRow("new_section_appended_with_file_line_breaks")
        << QByteArray("[A]\r\nx=1\r\n") << "OrvantX"
        << "SP"
        << "srv" << QByteArray("[A]\r\nx=1\r\n[OrvantX]\r\nSP=srv\r\n");
    // The missing break after the last line is added first, in the file's own LF style.
    QTest::newRow("no_final_line_break") << QByteArray("[A]\nx=1") << "A"
                                         << "y"
                                         << "2" << QByteArray("[A]\nx=1\ny=2\n");
    QTest::newRow("new_section_in_file_without_final_break")
        << QByteArray("[A]\nx=1") << "B"
        << "y"
        << "2" << QByteArray("[A]\nx=1\n[B]\ny=2\n");
    // With no line in the file to copy a break from, LF is used.
    QTest::newRow("empty_file") << QByteArray() << "OrvantX"
                                << "LCD"
                                << "1" << QByteArray("[OrvantX]\nLCD=1\n");
    // The line is rewritten from the key as the file spells it, so its padding goes and the case
    // of DefaultDB stays.
    QTest::newRow("key_spelling_kept") << QByteArray("[a]\r\n  DefaultDB = old \r\n") << "A"
                                       << "defaultdb"
                                       << "Новая" << QByteArray("[a]\r\nDefaultDB=Новая\r\n");
    // A byte-order mark before the first header stays in place and does not hide that header.
    QTest::newRow("bom_kept") << QByteArray("\xEF\xBB\xBF[A]\nx=1\n") << "A"
                              << "x"
                              << "2" << QByteArray("\xEF\xBB\xBF[A]\nx=2\n");
    // An empty value is written as key= and reads back empty, not as the fallback.
    QTest::newRow("empty_value") << QByteArray("[A]\nx=1\n") << "A"
                                 << "x"
                                 << "" << QByteArray("[A]\nx=\n");
}

void TestIniFile::write() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    IniDocument doc(before);
    QString error;
    QVERIFY2(doc.writeString(section, key, value, &error), qPrintable(error));
    QCOMPARE(doc.bytes(), after);
    QCOMPARE(doc.readString(section, key, QStringLiteral("<default>")), value);
}

// Each row, once written, would read back as something else: a key split at an equals sign, a new
// line or section, a header cut short at the bracket, a comment, a header, or no key at all.
void TestIniFile::refusesEntriesThatBreakLines_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("empty_key") << "A"
                               << ""
                               << "1";
    QTest::newRow("blank_key") << "A"
                               << "  "
                               << "1";
    QTest::newRow("equals_in_key") << "A"
                                   << "a=b"
                                   << "1";
    QTest::newRow("line_break_in_value") << "A"
                                         << "k"
                                         << "1\r\n[B]";
    QTest::newRow("line_break_in_key") << "A"
                                       << "k\nx"
                                       << "1";
    QTest::newRow("bracket_in_section") << "A]x"
                                        << "k"
                                        << "1";
    // Blanks are trimmed before the line is read, so the leading space does not stop ; from
    // starting a comment.
    QTest::newRow("key_reads_as_comment") << "A"
                                          << " ;k"
                                          << "1";
    QTest::newRow("key_reads_as_header") << "A"
                                         << "[k"
                                         << "1";
    // The decoder drops a byte-order mark that starts a line.
    QTest::newRow("key_starts_with_byte_order_mark") << "A"
                                                     << "\x0b\uFEFFk"
                                                     << "1";
}

// A refused write sets an error and leaves the bytes as they were.
void TestIniFile::refusesEntriesThatBreakLines() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    IniDocument doc("[A]\nx=1\n");
    QString error;
    QVERIFY(!doc.writeString(section, key, value, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(doc.bytes(), QByteArray("[A]\nx=1\n"));
}

// The Name bytes are Windows-1251, not UTF-8, and the document reads them back as that code page.
// The value written into the same file must then be encoded the same way.
void TestIniFile::windows1251FileStaysWindows1251() {
    const QByteArray before =
        "[OrvantX]\r\nName=" + CodePage::toWindows1251(QStringLiteral("Технолог")) +
        "\r\nDefaultDB=x\r\n";
    IniDocument doc(before);
    QCOMPARE(doc.readString(QStringLiteral("OrvantX"), QStringLiteral("Name")),
             QStringLiteral("Технолог"));
    QVERIFY(doc.writeString(QStringLiteral("OrvantX"), QStringLiteral("DefaultDB"),
                            QStringLiteral("База")));
    QCOMPARE(doc.bytes(),
             QByteArray(before).replace(
                 "DefaultDB=x", "DefaultDB=" + CodePage::toWindows1251(QStringLiteral("База"))));
}

void TestIniFile::fileOnDisk() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.ini"));
    IniFile ini(path);
    QVERIFY(!ini.exists());
    QCOMPARE(ini.readString(QStringLiteral("OrvantX"), QStringLiteral("SP"), QStringLiteral("d")),
             QStringLiteral("d"));
    QVERIFY(!ini.readBool(QStringLiteral("OrvantX"), QStringLiteral("LoginPrompt"), false));

    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kSample);
    file.close();

    QString error;
    QVERIFY2(ini.writeBool(QStringLiteral("OrvantX"), QStringLiteral("LoginPrompt"), false, &error),
             qPrintable(error));
    // False is stored as 0, as the expected bytes show, so reading it with a default of true gives
    // false.
    QVERIFY(!ini.readBool(QStringLiteral("OrvantX"), QStringLiteral("LoginPrompt"), true));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the LoginPrompt line changes, losing its padding, and every other byte of the sample
    // stays.
    QCOMPARE(file.readAll(), QByteArray(kSample).replace("  LoginPrompt = 1  ", "LoginPrompt=0"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
