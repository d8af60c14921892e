/*
 * Checks the data packet, a table of typed columns carried in CBOR as a map of columns, a row
 * count and one data item per column. Round trips build a packet with appendRow and write it to
 * bytes. They then read it back with the streaming reader and with fromCbor over a parsed value,
 * and each result must equal the original. Malformed packets are hand-built with the writers
 * below, so most cases break one rule while the rest stays well formed.
 */
#include "platform/datapacket.h"

#include <QCborStreamWriter>
#include <QTest>

#include <functional>

using Column = DataPacket::Column;
using Type = DataPacket::ColumnType;
using Write = std::function<void(QCborStreamWriter &)>;

// Data packets as they travel: written, then read back by the stream reader and by the value
// reader; malformed packets refused by both.
class TestDataPacket : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsBackWhatWasWritten_data();
    void readsBackWhatWasWritten();
    void malformedIsRefused_data();
    void malformedIsRefused();
    void readersAndConversions();
    void rowsThatDoNotFitAreRefused_data();
    void rowsThatDoNotFitAreRefused();
};

// QFETCH needs a registered metatype for every data column type, so the list of columns must be
// declared before it can be a test column.
Q_DECLARE_METATYPE(QList<Column>)

namespace {

// Used where a cell border could fall between its two UTF-16 units.
const QString kSmile = QString::fromUtf8("\xF0\x9F\x98\x80");  // a surrogate pair in UTF-16

// Runs the writing step on a writer over an empty buffer and returns the bytes it produced,
// complete CBOR or not.
QByteArray encode(const Write &write) {
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    write(writer);
    return bytes;
}

void key(QCborStreamWriter &w, const char *name) {
    w.append(QLatin1String(name));
}

// Writes the columns key, then one two-item array of name and wire type name per column, spelt as
// in the cases: int, text, bytes or bool.
void columns(QCborStreamWriter &w, const QList<std::pair<const char *, const char *>> &list) {
    key(w, "columns");
    w.startArray(list.size());
    for (const auto &[name, type] : list) {
        w.startArray(2);
        w.append(QLatin1String(name));
        w.append(QLatin1String(type));
        w.endArray();
    }
    w.endArray();
}

// {"columns": [["C", type]], "rows": rows, "data": [<column>]}
QByteArray oneColumn(const char *type, quint64 rows, const Write &column) {
    // The map announces three entries, so the column writer must emit exactly one CBOR item for
    // the single data column to keep the map well formed.
    return encode([&](QCborStreamWriter &w) {
        w.startMap(3);
        columns(w, {{"C", type}});
        key(w, "rows");
        w.append(rows);
        key(w, "data");
        w.startArray(1);
        column(w);
        w.endArray();
        w.endMap();
    });
}

// Cell lengths as a column carries them: length + 1 (0: null) in unsigned LEB128.
QByteArray lengthBytes(const QList<qint64> &lengths) {
    QByteArray bytes;
    for (qint64 length : lengths) {
        quint64 value = quint64(length) + 1;  // unsigned: -1 (null) wraps to 0
        do {
            // Each byte holds seven bits, low bits first, with the top bit set while more bytes
            // follow. A length of 200 is stored as 201, giving 0xC9 then 0x01; a length of 2 gives
            // 0x03 and a null gives 0x00.
            bytes.append(char((value & 0x7F) | (value > 0x7F ? 0x80 : 0)));
            value >>= 7;
        } while (value);
    }
    return bytes;
}

// A text or bytes column: the joined string as raw bytes, then the lengths as bytes.
Write rawSlices(bool text, const QByteArray &joined, const QByteArray &lengths) {
    // Writes the column as a two-item array: all cells joined, then the encoded lengths. rawSlices
    // takes the length bytes as given, so broken encodings can be tested.
    return [=](QCborStreamWriter &w) {
        w.startArray(2);
        if (text) {
            w.appendTextString(joined.constData(), joined.size());  // not checked: may be bad
        } else {
            w.appendByteString(joined.constData(), joined.size());
        }
        w.append(lengths);
        w.endArray();
    };
}

Write slices(bool text, const QByteArray &joined, const QList<qint64> &lengths) {
    return rawSlices(text, joined, lengthBytes(lengths));
}

// The per-cell form used here for integer and boolean columns: one CBOR value per cell in a
// fixed-length array.
Write array(const QList<QCborValue> &items) {
    return [=](QCborStreamWriter &w) {
        w.startArray(items.size());
        for (const QCborValue &item : items) {
            item.toCbor(w);
        }
        w.endArray();
    };
}

bool streamRead(const QByteArray &bytes, DataPacket &packet, QString *error = nullptr) {
    QCborStreamReader reader(bytes);
    return DataPacket::read(reader, packet, error);
}

}  // namespace

void TestDataPacket::readsBackWhatWasWritten_data() {
    QTest::addColumn<QList<Column>>("columns");
    QTest::addColumn<QList<QVariantList>>("rows");
    const QVariant null;
    const QList<Column> all{{QStringLiteral("_ID"), Type::Integer},
                            {QStringLiteral("_TYPENAME"), Type::Text},
                            {QStringLiteral("_FLAG"), Type::Boolean},
                            {QStringLiteral("_ICON"), Type::Bytes}};
    QTest::newRow("no_columns_no_rows") << QList<Column>{} << QList<QVariantList>{};
    // With no columns there is no data to count, so the row count alone must carry the three rows
    // across.
    QTest::newRow("no_columns_three_rows") << QList<Column>{} << QList<QVariantList>{{}, {}, {}};
    QTest::newRow("columns_without_rows") << all << QList<QVariantList>{};
    QTest::newRow("every_type_with_nulls")
        << all
        << QList<QVariantList>{
               {1, QStringLiteral("Деталь"), true, QByteArray("\x89PNG\0x", 6)},
               {null, null, null, null},
               {qint64(INT64_MIN), QString(), false, QByteArray()},
               {qint64(INT64_MAX), QStringLiteral("Сборка"), null, QByteArray(1, '\0')}};
    QTest::newRow("surrogate_pairs_meet_at_cell_borders")
        << QList<Column>{{QStringLiteral("_NAME"), Type::Text}}
        << QList<QVariantList>{{kSmile}, {kSmile + kSmile}, {null}, {QString()}, {kSmile}};
    QTest::newRow("nul_and_quotes_in_text")
        << QList<Column>{{QStringLiteral("_NAME"), Type::Text}}
        << QList<QVariantList>{{QStringLiteral("a") + QChar(0) + QStringLiteral("\"b\";")}};
}

void TestDataPacket::readsBackWhatWasWritten() {
    QFETCH(QList<Column>, columns);
    QFETCH(QList<QVariantList>, rows);
    DataPacket packet(columns);
    for (const QVariantList &row : rows) {
        QVERIFY(packet.appendRow(row));
    }
    const QByteArray bytes = packet.toCbor().toCbor();
    DataPacket streamed;
    QString error;
    QVERIFY2(streamRead(bytes, streamed, &error), qPrintable(error));
    QCOMPARE(streamed, packet);
    DataPacket viaValue;
    QVERIFY2(DataPacket::fromCbor(QCborValue::fromCbor(bytes), viaValue, &error),
             qPrintable(error));
    QCOMPARE(viaValue, packet);
    QCOMPARE(streamed.rowCount(), rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < columns.size(); ++column) {
            const QVariant cell = rows[row][column];
            QCOMPARE(streamed.isNull(row, column), cell.isNull());
            QCOMPARE(streamed.value(row, column), cell);
            // The views show the same cells where they lie.
            if (columns[column].type == Type::Text) {
                QCOMPARE(streamed.textView(row, column), cell.toString());
            } else if (columns[column].type == Type::Bytes) {
                QCOMPARE(streamed.bytesView(row, column), cell.toByteArray());
            }
        }
    }
}

void TestDataPacket::malformedIsRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valueReaderRefuses");  // it does not care for the order of keys
    auto add = [](const char *name, const QByteArray &bytes, bool valueReaderRefuses = true) {
        QTest::newRow(name) << bytes << valueReaderRefuses;
    };
    add("not_a_map", encode([](QCborStreamWriter &w) {
            w.startArray(0);
            w.endArray();
        }));
    // One past INT64_MAX is still a valid CBOR unsigned integer, but it has no qint64 value.
    add("integer_above_int64", oneColumn("int", 1, [](QCborStreamWriter &w) {
            w.startArray(1);
            w.append(quint64(INT64_MAX) + 1);
            w.endArray();
        }));
    add("integer_below_int64", oneColumn("int", 1, [](QCborStreamWriter &w) {
            w.startArray(1);
            // QCborNegativeInteger(n) encodes -n, so 2^63 + 1 gives one below INT64_MIN.
            w.append(QCborNegativeInteger(quint64(INT64_MAX) + 2));
            w.endArray();
        }));
    add("text_in_int_column", oneColumn("int", 1, array({QStringLiteral("1")})));
    add("integer_in_bool_column", oneColumn("bool", 1, array({1})));
    // The cell count must equal the declared row count exactly, in either direction.
    add("fewer_cells_than_rows", oneColumn("int", 2, array({1})));
    add("more_cells_than_rows", oneColumn("int", 1, array({1, 2})));
    // An open-ended array gives no count up front, so the extra cell only shows while its items
    // are read.
    add("more_cells_in_an_open_ended_array", oneColumn("int", 1, [](QCborStreamWriter &w) {
            w.startArray();
            w.append(1);
            w.append(2);
            w.endArray();
        }));
    // The lengths would fit the text that replacing the bad bytes gives.
    add("bad_utf8_in_text", oneColumn("text", 1, slices(true, "\xD0\x94\xFF", {2})));
    // The lengths count UTF-16 units, as the kSmile cases show. A surrogate half written as UTF-8
    // must therefore be refused rather than read as one unit.
    add("utf8_of_a_surrogate_half", oneColumn("text", 1, slices(true, "\xED\xA0\x80", {1})));
    // The lengths must add up to the joined content exactly, neither overrunning it nor leaving
    // any of it over.
    add("length_beyond_the_text", oneColumn("text", 1, slices(true, "ab", {3})));
    add("lengths_short_of_the_text", oneColumn("text", 1, slices(true, "abc", {2})));
    add("lengths_short_of_the_bytes", oneColumn("bytes", 2, slices(false, "abc", {1, 1})));
    // A null's length adds nothing, so the 3 that follows still overruns the two bytes.
    add("length_beyond_the_bytes", oneColumn("bytes", 1, slices(false, "ab", {-1, 3})));
    // A length of INT64_MAX, stored as 2^63, must be refused as far too long for the text that is
    // left.
    add("huge_length", oneColumn("text", 2, slices(true, "ab", {1, INT64_MAX})));
    // The four UTF-8 bytes make one character of two UTF-16 units, and lengths of 1 and 1 put the
    // border between them.
    add("cell_ends_inside_a_surrogate_pair",
        oneColumn("text", 2, slices(true, kSmile.toUtf8(), {1, 1})));
    add("fewer_lengths_than_rows", oneColumn("text", 2, slices(true, "ab", {2})));
    add("more_lengths_than_rows", oneColumn("text", 1, slices(true, "ab", {1, 1})));
    add("text_for_a_bytes_column", oneColumn("bytes", 1, slices(true, "ab", {2})));
    add("lengths_as_an_array", oneColumn("text", 1, [](QCborStreamWriter &w) {
            w.startArray(2);
            w.append(QLatin1String("ab"));
            w.startArray(1);
            w.append(2);
            w.endArray();
            w.endArray();
        }));
    // 0x83 sets the continuation bit, but no byte follows it.
    add("length_cut_short", oneColumn("text", 1, rawSlices(true, "ab", QByteArray("\x83", 1))));
    // 0x83 then 0x00 spells the value 3 in two bytes where one is enough, so only the shortest
    // form is accepted.
    add("length_in_a_longer_form_than_needed",
        oneColumn("text", 1, rawSlices(true, "ab", QByteArray("\x83\x00", 2))));
    // Nine 0xFF bytes fill 63 bits, and the final 0x02 lands its bit at 64, past what 64 bits
    // hold.
    add("length_beyond_64_bits",
        oneColumn("text", 1, rawSlices(true, "ab", QByteArray(9, '\xFF') + QByteArray("\x02", 1))));
    // Ten continuation bytes before the last make eleven in all, more than any 64-bit value needs.
    add("length_of_eleven_bytes",
        oneColumn("text", 1,
                  rawSlices(true, "ab", QByteArray(10, '\x80') + QByteArray("\x01", 1))));
    add("third_item_after_the_lengths", oneColumn("text", 1, [](QCborStreamWriter &w) {
            w.startArray();
            w.append(QLatin1String("ab"));
            w.append(lengthBytes({2}));
            w.append(0);
            w.endArray();
        }));
    add("unknown_column_type", oneColumn("float", 1, array({1})));
    // The row count is one past INT_MAX, beyond what an int row index can reach.
    add("rows_beyond_int", oneColumn("int", quint64(INT_MAX) + 1, array({})));
    // Zero rows and one empty data array keep everything else consistent, so only the empty name
    // is wrong.
    add("column_without_name", encode([](QCborStreamWriter &w) {
            w.startMap(3);
            columns(w, {{"", "int"}});
            key(w, "rows");
            w.append(0);
            key(w, "data");
            array({QCborArray()})(w);
            w.endMap();
        }));
    add("fewer_columns_in_data", encode([](QCborStreamWriter &w) {
            w.startMap(3);
            columns(w, {{"A", "int"}, {"B", "int"}});
            key(w, "rows");
            w.append(0);
            key(w, "data");
            array({QCborArray()})(w);
            w.endMap();
        }));
    add("no_data", encode([](QCborStreamWriter &w) {
            w.startMap(2);
            columns(w, {{"A", "int"}});
            key(w, "rows");
            w.append(0);
            w.endMap();
        }));
    // The stream reader takes the map in one pass and needs the column types before any data, so
    // only it refuses this order.
    add("data_before_the_columns", encode([](QCborStreamWriter &w) {
            w.startMap(3);
            key(w, "rows");
            w.append(1);
            key(w, "data");
            array({QCborArray{1}})(w);
            columns(w, {{"A", "int"}});
            w.endMap();
        }),
        false);
    // The map announces four entries, with rows given twice. Only the stream reader is expected to
    // refuse the repeated key.
    add("rows_given_twice", encode([](QCborStreamWriter &w) {
            w.startMap(4);
            columns(w, {{"A", "int"}});
            key(w, "rows");
            w.append(1);
            key(w, "rows");
            w.append(1);
            key(w, "data");
            array({QCborArray{1}})(w);
            w.endMap();
        }),
        false);
}

void TestDataPacket::malformedIsRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valueReaderRefuses);
    DataPacket packet;
    QString error;
    QVERIFY(!streamRead(bytes, packet, &error));
    QVERIFY(!error.isEmpty());
    DataPacket viaValue;
    QCOMPARE(DataPacket::fromCbor(QCborValue::fromCbor(bytes), viaValue), !valueReaderRefuses);
}

void TestDataPacket::readersAndConversions() {
    DataPacket packet({{QStringLiteral("_ID"), Type::Integer},
                       {QStringLiteral("_TYPENAME"), Type::Text},
                       {QStringLiteral("_ICON"), Type::Bytes}});
    QVERIFY(packet.appendRow({7, QStringLiteral("12"), QByteArray("png")}));
    QVERIFY(packet.appendRow({QVariant(), QVariant(), QVariant()}));
    // A text with a lone surrogate half is kept as CBOR would carry it.
    QVERIFY(packet.appendRow({1, QString(QChar(0xD800)), QByteArray()}));

    // Names are looked up without regard to letter case, and an unknown name gives -1.
    QCOMPARE(packet.columnIndex(QStringLiteral("_typename")), 1);
    QCOMPARE(packet.columnIndex(QStringLiteral("_NONE")), -1);
    QCOMPARE(packet.integer(0, QStringLiteral("_ID")), 7);
    QCOMPARE(packet.text(0, 1), QStringLiteral("12"));
    QCOMPARE(packet.bytes(0, QStringLiteral("_ICON")), QByteArray("png"));
    // Another type converts as QVariant does; null, absent and out of range read empty.
    QCOMPARE(packet.integer(0, QStringLiteral("_TYPENAME")), 12);
    QCOMPARE(packet.text(0, QStringLiteral("_ID")), QStringLiteral("7"));
    QCOMPARE(packet.integer(1, 0), 0);
    QVERIFY(packet.text(1, 1).isNull());
    QVERIFY(packet.value(1, 2).isNull());
    QVERIFY(packet.text(0, QStringLiteral("_NONE")).isNull());
    // Row 3 is past the three rows and column 3 is past the three columns, so both count as
    // absent.
    QVERIFY(packet.value(3, 0).isNull());
    QVERIFY(packet.isNull(0, 3));
    // A view of a cell of another type, absent or out of range is empty.
    QVERIFY(packet.bytesView(0, 1).isEmpty());
    QVERIFY(packet.bytesView(0, 3).isEmpty());
    QVERIFY(packet.bytesView(3, 2).isEmpty());
    const QString lone(QChar(0xD800));
    // The expected text is whatever a CBOR round trip makes of the lone half, not the half itself.
    QCOMPARE(packet.text(2, 1), QCborValue::fromCbor(QCborValue(lone).toCbor()).toString());

    DataPacket streamed;
    QVERIFY(streamRead(packet.toCbor().toCbor(), streamed));
    QCOMPARE(streamed, packet);
}

void TestDataPacket::rowsThatDoNotFitAreRefused_data() {
    QTest::addColumn<QVariantList>("row");
    QTest::newRow("too_few_cells") << QVariantList{1};
    QTest::newRow("too_many_cells") << QVariantList{1, QStringLiteral("a"), true};
    QTest::newRow("text_for_integer") << QVariantList{QStringLiteral("1"), QStringLiteral("a")};
    QTest::newRow("integer_for_text") << QVariantList{1, 2};
    // A double is refused for an integer column even though QVariant could convert it.
    QTest::newRow("double_for_integer") << QVariantList{1.5, QStringLiteral("a")};
}

void TestDataPacket::rowsThatDoNotFitAreRefused() {
    QFETCH(QVariantList, row);
    DataPacket packet(
        {{QStringLiteral("_ID"), Type::Integer}, {QStringLiteral("_NAME"), Type::Text}});
    QVERIFY(packet.appendRow({1, QStringLiteral("kept")}));
    // A refused row leaves the packet untouched: one row, its cell unchanged, and it still
    // serializes to bytes that read back equal.
    QVERIFY(!packet.appendRow(row));
    QCOMPARE(packet.rowCount(), 1);
    QCOMPARE(packet.text(0, 1), QStringLiteral("kept"));
    DataPacket streamed;
    QVERIFY(streamRead(packet.toCbor().toCbor(), streamed));
    QCOMPARE(streamed, packet);
}

QTEST_GUILESS_MAIN(TestDataPacket)
#include "tst_datapacket.moc"
