/*
 * Builds, reads and writes table packets stored column by column: each column's Cells record holds
 * a null flag per row and either 64-bit numbers or one concatenated string with running end
 * offsets. appendRow checks a whole row before adding any of it, and the accessors cut cells out
 * of that storage by row. toCbor writes the wire map, while read (from a stream) and fromCbor
 * (from a value tree) rebuild a packet through the Reading helpers. Those helpers add a cell only
 * when it keeps its column consistent, and finally check that each column holds exactly the row
 * count. Both readers reset the packet first, so a failure leaves a partly filled packet.
 */
#include "datapacket.h"

#include "platform/outerror.h"
#include "platform/rpcframing.h"

#include <QCborArray>
#include <QCborMap>

#include <array>
#include <climits>
#include <optional>

namespace {

using Type = DataPacket::ColumnType;

// Order matters: readColumns passes these names to Rpc::readKeyword in this order and maps the
// returned index back through this array.
constexpr std::array<std::pair<Type, const char *>, 4> kTypeNames{{
    {Type::Integer, "int"},
    {Type::Text, "text"},
    {Type::Boolean, "bool"},
    {Type::Bytes, "bytes"},
}};

// Declared lengths are only a claim of the sender: room is made for at most this many cells
// up front, the rest grows as cells actually arrive.
constexpr qsizetype kReserveLimit = 1 << 16;

// Matches a wire type name exactly, case included; an unknown name gives no type, which
// columnsFrom refuses.
std::optional<Type> typeOf(QStringView name) {
    for (const auto &[type, typeName] : kTypeNames) {
        if (name == QLatin1String(typeName)) {
            return type;
        }
    }
    return std::nullopt;
}

// The fallback after the loop is reached only for a value outside the four enumerators.
QString nameOf(Type type) {
    for (const auto &[t, name] : kTypeNames) {
        if (t == type) {
            return QString::fromLatin1(name);
        }
    }
    return QStringLiteral("text");
}

// Null fits any column; otherwise the QVariant's type must match exactly, so a QString "5" does
// not fit an integer column and an int does not fit a bool column.
bool fits(Type type, const QVariant &cell) {
    if (cell.isNull()) {
        return true;
    }
    switch (type) {
        case Type::Integer:
            return cell.typeId() == QMetaType::Int || cell.typeId() == QMetaType::LongLong;
        case Type::Text:
            return cell.typeId() == QMetaType::QString;
        case Type::Boolean:
            return cell.typeId() == QMetaType::Bool;
        case Type::Bytes:
            return cell.typeId() == QMetaType::QByteArray;
    }
    return false;
}

// Text and bytes columns keep their cells as slices of one string delimited by `ends`; the other
// two use `numbers`.
bool isSliced(Type type) {
    return type == Type::Text || type == Type::Bytes;
}

// CBOR integers reach 64 bits of magnitude in either sign; those beyond qint64 are not
// integers of a packet (the value reader makes them doubles).
bool fitsInt64(const QCborStreamReader &reader) {
    if (reader.isUnsignedInteger()) {
        return quint64(reader.toUnsignedInteger()) <= quint64(INT64_MAX);
    }
    // Subtracting 1 from the magnitude maps -1 to 0 and -2^63 to INT64_MAX, the last value
    // accepted; any larger magnitude exceeds it.
    return reader.isNegativeInteger() &&
           quint64(reader.toNegativeInteger()) - 1 <= quint64(INT64_MAX);
}

// An array item whose length, when the sender gave it, is `count`; entered.
bool enterArray(QCborStreamReader &reader, qsizetype count) {
    // An indefinite-length array passes without a count check; readNumbers, addSlices and complete
    // then hold it to the row count cell by cell.
    return reader.isArray() && (!reader.isLengthKnown() || reader.length() == quint64(count)) &&
           reader.enterContainer();
}

// The cell lengths of a text or bytes column travel as one byte string, a cell's length + 1
// (0: a null cell) in unsigned LEB128: seven bits a byte, low bits first, the top bit set on
// all bytes but the last. A CBOR integer per cell would cost the stream reader more than the
// cell itself; Qt has no reader of this form, so it is written out here.
void appendLength(QByteArray &out, std::optional<qsizetype> length) {
    // Worked example: length 200 is stored as 201 = 0xC9; the low seven bits 0x49 with the top bit
    // give C9, then 201 >> 7 = 1 gives 01. A null cell is the single byte 00, an empty cell 01.
    quint64 value = length ? quint64(*length) + 1 : 0;
    // The do-while writes at least one byte, so a value of 0 is never an empty run.
    do {
        const char low = char(value & 0x7F);
        value >>= 7;
        out.append(value ? char(low | 0x80) : low);
    } while (value);
}

// The next length, refusing a form cut short, one beyond 64 bits and one longer than needed
// (so that a length has one form only).
bool readLength(const char *&next, const char *end, std::optional<quint64> &length) {
    quint64 value = 0;
    for (int shift = 0;; shift += 7) {
        // Ten bytes carry up to 70 bits; an eleventh byte (shift 70) or running out of input
        // fails.
        if (next == end || shift > 63) {
            return false;
        }
        const quint8 byte = quint8(*next++);
        // At shift 63 only bit 63 is left, so the tenth byte may be only 0 or 1; this also refuses
        // a set continuation bit there.
        if (shift == 63 && byte > 1) {
            return false;
        }
        value |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80)) {
            // A final 00 after other bytes adds nothing: 81 00 would also mean 1, which
            // appendLength writes as 01.
            if (byte == 0 && shift > 0) {
                return false;
            }
            break;
        }
    }
    // The stored value is length + 1: 0 gives a null cell, 1 an empty cell, 201 a cell of 200.
    length = value ? std::optional<quint64>(value - 1) : std::nullopt;
    return true;
}

}  // namespace

// Checks both readers share: a cell is added only when it keeps the column consistent.
struct DataPacket::Reading {
    static void reserve(Cells &cells, Type type, int rows) {
        // A packet claiming INT_MAX rows reserves only kReserveLimit entries; the strings
        // themselves are not reserved.
        const qsizetype n = qMin<qsizetype>(rows, kReserveLimit);
        (isSliced(type) ? cells.ends : cells.numbers).reserve(n);
        cells.null.reserve(size_t(n));
    }

    static void addNumber(Cells &cells, std::optional<qint64> value) {
        // A null number stores 0, so that equal packets compare equal field by field.
        cells.numbers.append(value.value_or(0));
        cells.null.push_back(!value);
    }

    // A cell of `length` (none: null) after the cells so far. It must lie within the column's
    // string and, in text, must not end between the two halves of a surrogate pair: each cell
    // has to be text of its own.
    static bool addSlice(Cells &cells, Type type, std::optional<quint64> length) {
        // A new cell starts where the previous one ended, so cells must be added strictly in row
        // order.
        const qsizetype start = cells.ends.isEmpty() ? 0 : cells.ends.last();
        const qsizetype total = type == Type::Text ? cells.text.size() : cells.bytes.size();
        // The comparison runs before any addition, so a huge claimed length cannot overflow start
        // + length; e.g. 5 units of text with 3 already used leaves room for 2.
        if (length.value_or(0) > quint64(total - start)) {
            return false;
        }
        const qsizetype end = start + qsizetype(length.value_or(0));
        // An end at 0 or at the string's end cannot split a pair; elsewhere, a high surrogate
        // right before a low one at `end` would put the pair across two cells.
        if (type == Type::Text && end > 0 && end < total && cells.text[end - 1].isHighSurrogate() &&
            cells.text[end].isLowSurrogate()) {
            return false;
        }
        cells.ends.append(end);
        cells.null.push_back(!length);
        return true;
    }

    static bool complete(const Cells &cells, Type type, int rows) {
        // Exactly `rows` null flags are required; for text and bytes the last end must also reach
        // the string's end, so no unclaimed characters trail the last cell. With zero rows the
        // string must then be empty.
        if (qsizetype(cells.null.size()) != rows) {
            return false;
        }
        const qsizetype end = cells.ends.isEmpty() ? 0 : cells.ends.last();
        return type == Type::Text    ? end == cells.text.size()
               : type == Type::Bytes ? end == cells.bytes.size()
                                     : true;
    }

    // ---- from a stream

    static bool readColumns(QCborStreamReader &reader, QList<Column> &columns) {
        if (!reader.isArray() || !reader.enterContainer()) {
            return false;
        }
        while (reader.hasNext()) {
            QString name;
            // Each column is a [name, type] array with a non-empty name; a declared length other
            // than 2 fails in enterArray.
            if (!enterArray(reader, 2) || !reader.hasNext() || !Rpc::readText(reader, name) ||
                name.isEmpty() || !reader.hasNext()) {
                return false;
            }
            const int type = Rpc::readKeyword(
                reader, {QLatin1String(kTypeNames[0].second), QLatin1String(kTypeNames[1].second),
                         QLatin1String(kTypeNames[2].second), QLatin1String(kTypeNames[3].second)});
            // A negative index is an unknown type name; hasNext() after the type means the pair
            // has a third item.
            if (type < 0 || reader.hasNext() || !reader.leaveContainer()) {
                return false;
            }
            columns.append({name, kTypeNames[size_t(type)].first});
        }
        return reader.leaveContainer();
    }

    static bool readNumbers(QCborStreamReader &reader, Type type, int rows, Cells &cells) {
        if (!enterArray(reader, rows)) {
            return false;
        }
        while (reader.hasNext()) {
            // Checked before each cell, so an array with more than `rows` items fails here; too
            // few items are caught by complete.
            if (qsizetype(cells.null.size()) == rows) {
                return false;
            }
            if (reader.isNull()) {
                addNumber(cells, std::nullopt);
            } else if (type == Type::Integer && fitsInt64(reader)) {
                addNumber(cells, reader.toInteger());
            } else if (type == Type::Boolean && reader.isBool()) {
                addNumber(cells, reader.toBool());
            } else {
                return false;
            }
            if (!reader.next()) {
                return false;
            }
        }
        return reader.leaveContainer();
    }

    static bool readSlices(QCborStreamReader &reader, Type type, int rows, Cells &cells) {
        // The pair's first item is the column's whole string; the second must be a byte string
        // holding the lengths.
        if (!enterArray(reader, 2) || !reader.hasNext() ||
            !(type == Type::Text ? Rpc::readText(reader, cells.text)
                                 : Rpc::readBytes(reader, cells.bytes)) ||
            !reader.hasNext() || !reader.isByteArray()) {
            return false;
        }
        // The lengths of a few hundred rows are read without a buffer of their own.
        const qsizetype size = reader.isLengthKnown() ? reader.currentStringChunkSize() : -1;
        if (size >= 0 && size <= 512) {
            char lengths[512];
            // The first call reads the whole chunk; the second must then report EndOfString, which
            // also moves the reader past the string.
            if (reader.readStringChunk(lengths, size).status != QCborStreamReader::Ok ||
                reader.readStringChunk(nullptr, 0).status != QCborStreamReader::EndOfString ||
                !addSlices(cells, type, rows, QByteArrayView(lengths, size))) {
                return false;
            }
        } else {
            QByteArray lengths;
            if (!Rpc::readBytes(reader, lengths) || !addSlices(cells, type, rows, lengths)) {
                return false;
            }
        }
        // A third item in the pair fails.
        return !reader.hasNext() && reader.leaveContainer();
    }

    // The cells of a text or bytes column from their lengths, after the column's string.
    static bool addSlices(Cells &cells, Type type, int rows, QByteArrayView lengths) {
        const char *next = lengths.data();
        const char *const end = next + lengths.size();
        while (next != end) {
            std::optional<quint64> length;
            // More lengths than rows fail here; fewer are left to the caller's complete check.
            if (qsizetype(cells.null.size()) == rows || !readLength(next, end, length) ||
                !addSlice(cells, type, length)) {
                return false;
            }
        }
        return true;
    }

    static bool readData(QCborStreamReader &reader, DataPacket &packet, QString *error) {
        // Runs only after columns and rows have been read, since the item count and each column's
        // cell count come from them.
        if (!enterArray(reader, packet.m_columns.size())) {
            setOutError(error, QStringLiteral("the data must hold one item per column"));
            return false;
        }
        for (qsizetype c = 0; c < packet.m_columns.size(); ++c) {
            const Type type = packet.m_columns[c].type;
            Cells &cells = packet.m_cells[c];
            reserve(cells, type, packet.m_rowCount);
            // Each column is checked by complete right after its cells, so the error names the
            // first column that does not match.
            if (!reader.hasNext() ||
                !(isSliced(type) ? readSlices(reader, type, packet.m_rowCount, cells)
                                 : readNumbers(reader, type, packet.m_rowCount, cells)) ||
                !complete(cells, type, packet.m_rowCount)) {
                setOutError(error, columnError(packet.m_columns[c].name));
                return false;
            }
        }
        if (reader.hasNext() || !reader.leaveContainer()) {
            setOutError(error, QStringLiteral("the data must hold one item per column"));
            return false;
        }
        return true;
    }

    static QString columnError(const QString &name) {
        return QStringLiteral("the cells of column %1 do not match its type and the row count")
            .arg(name);
    }

    // ---- from a value

    static bool columnsFrom(const QCborValue &value, QList<Column> &columns) {
        if (!value.isArray()) {
            return false;
        }
        for (const QCborValue &column : value.toArray()) {
            // Name and type are read before the shape is checked; the condition below refuses any
            // item that is not a two-item array with a string name and a known type.
            const QString name = column[0].toString();
            const auto type = typeOf(column[1].toString());
            if (!column.isArray() || column.toArray().size() != 2 || !column[0].isString() ||
                name.isEmpty() || !type) {
                return false;
            }
            columns.append({name, *type});
        }
        return true;
    }

    static bool cellsFrom(const QCborValue &value, Type type, int rows, Cells &cells) {
        if (!isSliced(type)) {
            const QCborArray items = value.toArray();
            // The array must hold exactly `rows` items, so more or fewer cells are refused here.
            if (!value.isArray() || items.size() != rows) {
                return false;
            }
            for (const QCborValue &item : items) {
                if (item.isNull()) {
                    addNumber(cells, std::nullopt);
                } else if (type == Type::Integer && item.isInteger()) {
                    addNumber(cells, item.toInteger());
                } else if (type == Type::Boolean && item.isBool()) {
                    addNumber(cells, item.toBool());
                } else {
                    return false;
                }
            }
            return true;
        }
        const QCborArray pair = value.toArray();
        const QCborValue all = pair.at(0);
        // Text columns need a text string first and bytes columns a byte string; the lengths are a
        // byte string in both.
        if (!value.isArray() || pair.size() != 2 || !pair.at(1).isByteArray() ||
            (type == Type::Text ? !all.isString() : !all.isByteArray())) {
            return false;
        }
        if (type == Type::Text) {
            cells.text = all.toString();
        } else {
            cells.bytes = all.toByteArray();
        }
        // Fewer lengths than rows pass here and are caught by the caller's complete check.
        return addSlices(cells, type, rows, pair.at(1).toByteArray());
    }
};

DataPacket::DataPacket(QList<Column> columns)
    : m_columns(std::move(columns)), m_cells(m_columns.size()) {}

int DataPacket::columnIndex(const QString &name) const {
    for (int i = 0; i < m_columns.size(); ++i) {
        // When names differ only in case, the first matching column wins.
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

bool DataPacket::appendRow(const QVariantList &cells) {
    // m_rowCount is an int, so INT_MAX rows is the most a packet can hold.
    if (cells.size() != m_columns.size() || m_rowCount == INT_MAX) {
        return false;
    }
    // Every cell is checked before any is added, so a refused row leaves all columns unchanged.
    for (int i = 0; i < cells.size(); ++i) {
        if (!fits(m_columns[i].type, cells[i])) {
            return false;
        }
    }
    for (int i = 0; i < cells.size(); ++i) {
        const QVariant &cell = cells[i];
        Cells &column = m_cells[i];
        const bool null = cell.isNull();
        switch (m_columns[i].type) {
            case Type::Integer:
            case Type::Boolean:
                // Booleans go in as 0 or 1 through toLongLong; null stores 0.
                Reading::addNumber(column,
                                   null ? std::nullopt : std::optional<qint64>(cell.toLongLong()));
                break;
            case Type::Text:
            case Type::Bytes:
                if (null) {
                    // This call cannot fail: after appended rows the previous end is the string's
                    // end, so the empty slice fits and the surrogate check cannot trigger.
                    Reading::addSlice(column, m_columns[i].type, std::nullopt);
                    break;
                }
                if (m_columns[i].type == Type::Text) {
                    // Text travels as UTF-8: a lone surrogate half is stored as what arrives.
                    const QString text = cell.toString();
                    // Well-formed text skips the UTF-8 round trip; other text is stored in its
                    // round-tripped form.
                    column.text += text.isValidUtf16() ? text : QString::fromUtf8(text.toUtf8());
                    // The end is the new total length, e.g. cells "ab" then "cde" give ends 2 and
                    // 5.
                    column.ends.append(column.text.size());
                } else {
                    column.bytes += cell.toByteArray();
                    column.ends.append(column.bytes.size());
                }
                column.null.push_back(false);
                break;
        }
    }
    ++m_rowCount;
    return true;
}

bool DataPacket::valid(int row, int column) const {
    return row >= 0 && row < m_rowCount && column >= 0 && column < m_columns.size();
}

bool DataPacket::isNull(int row, int column) const {
    // An out-of-range row or column counts as null, so value() returns an invalid QVariant for it.
    return !valid(row, column) || m_cells[column].null[size_t(row)];
}

QStringView DataPacket::textView(int row, int column) const {
    if (!valid(row, column) || m_columns[column].type != Type::Text) {
        return {};
    }
    // A null cell has the same end as the previous one, so its view is empty.
    return slice(row, column);
}

QByteArrayView DataPacket::bytesView(int row, int column) const {
    if (!valid(row, column) || m_columns[column].type != Type::Bytes) {
        return {};
    }
    const Cells &cells = m_cells[column];
    // A cell runs from the previous row's end to its own; e.g. ends 2, 2, 5 give row 1 nothing and
    // row 2 the range 2 to 5.
    const qsizetype start = row == 0 ? 0 : cells.ends[row - 1];
    return QByteArrayView(cells.bytes).sliced(start, cells.ends[row] - start);
}

QStringView DataPacket::slice(int row, int column) const {
    const Cells &cells = m_cells[column];
    const qsizetype start = row == 0 ? 0 : cells.ends[row - 1];
    return QStringView(cells.text).sliced(start, cells.ends[row] - start);
}

QVariant DataPacket::value(int row, int column) const {
    if (isNull(row, column)) {
        return {};
    }
    const Cells &cells = m_cells[column];
    switch (m_columns[column].type) {
        case Type::Integer:
            return cells.numbers[row];
        case Type::Boolean:
            // Bool cells read back as bool, not as the stored 0 or 1.
            return cells.numbers[row] != 0;
        case Type::Text:
            return slice(row, column).toString();
        case Type::Bytes:
            return bytes(row, column);
    }
    return {};
}

QVariant DataPacket::value(int row, const QString &column) const {
    return value(row, columnIndex(column));
}

qint64 DataPacket::integer(int row, int column) const {
    if (valid(row, column) && !isSliced(m_columns[column].type)) {
        // Number columns are read directly, so a null cell gives its stored 0 and a bool cell 0 or
        // 1; other types go through QVariant conversion.
        return m_cells[column].numbers[row];
    }
    return value(row, column).toLongLong();
}

QString DataPacket::text(int row, int column) const {
    if (valid(row, column) && m_columns[column].type == Type::Text) {
        // A null cell returns a null QString rather than the empty string its slice would give.
        return isNull(row, column) ? QString() : slice(row, column).toString();
    }
    return value(row, column).toString();
}

QByteArray DataPacket::bytes(int row, int column) const {
    if (valid(row, column) && m_columns[column].type == Type::Bytes) {
        const Cells &cells = m_cells[column];
        const qsizetype start = row == 0 ? 0 : cells.ends[row - 1];
        return cells.bytes.mid(start, cells.ends[row] - start);
    }
    return value(row, column).toByteArray();
}

qint64 DataPacket::integer(int row, const QString &column) const {
    // An unknown name gives index -1, which valid refuses, so the cell reads as 0.
    return integer(row, columnIndex(column));
}

QString DataPacket::text(int row, const QString &column) const {
    // An unknown name gives index -1, which valid refuses, so the cell reads as an empty string.
    return text(row, columnIndex(column));
}

QByteArray DataPacket::bytes(int row, const QString &column) const {
    // An unknown name gives index -1, which valid refuses, so the cell reads as empty bytes.
    return bytes(row, columnIndex(column));
}

QCborValue DataPacket::toCbor() const {
    QCborArray columns;
    QCborArray data;
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
        const Type type = m_columns[c].type;
        const Cells &cells = m_cells[c];
        columns.append(QCborArray{m_columns[c].name, nameOf(type)});
        if (isSliced(type)) {
            // Lengths are rebuilt from the ends; e.g. ends 2, 2, 5 with row 1 null give the bytes
            // 03 00 04.
            QByteArray lengths;
            for (int row = 0; row < m_rowCount; ++row) {
                const qsizetype start = row == 0 ? 0 : cells.ends[row - 1];
                appendLength(lengths, cells.null[size_t(row)]
                                          ? std::nullopt
                                          : std::optional<qsizetype>(cells.ends[row] - start));
            }
            data.append(type == Type::Text ? QCborArray{cells.text, lengths}
                                           : QCborArray{cells.bytes, lengths});
            continue;
        }
        QCborArray items;
        for (int row = 0; row < m_rowCount; ++row) {
            if (cells.null[size_t(row)]) {
                items.append(QCborValue(nullptr));
            } else if (type == Type::Integer) {
                items.append(cells.numbers[row]);
            } else {
                items.append(cells.numbers[row] != 0);
            }
        }
        data.append(items);
    }
    // read accepts "data" only after "columns" and "rows", so this key order is one it can read
    // back.
    return QCborMap{{QStringLiteral("columns"), columns},
                    {QStringLiteral("rows"), m_rowCount},
                    {QStringLiteral("data"), data}};
}

bool DataPacket::read(QCborStreamReader &reader, DataPacket &packet, QString *error) {
    // Resetting first means old rows never mix with new ones.
    packet = DataPacket();
    auto bad = [&](const QString &why) {
        setOutError(error, why);
        return false;
    };
    if (!reader.isMap() || !reader.enterContainer()) {
        return bad(QStringLiteral("a data packet must be a map"));
    }
    bool haveColumns = false;
    bool haveRows = false;
    bool haveData = false;
    while (reader.hasNext()) {
        const int key = Rpc::readKeyword(
            reader, {QLatin1String("columns"), QLatin1String("rows"), QLatin1String("data")});
        // Each key is accepted once, and "data" only after both "columns" and "rows".
        if (key == 0 && !haveColumns) {
            if (!Reading::readColumns(reader, packet.m_columns)) {
                return bad(QStringLiteral("a column without name or with an unknown type"));
            }
            packet.m_cells.resize(packet.m_columns.size());
            haveColumns = true;
        } else if (key == 1 && !haveRows) {
            // A negative, non-integer or too-large count is refused before the cast.
            if (!reader.isUnsignedInteger() || reader.toUnsignedInteger() > quint64(INT_MAX)) {
                return bad(QStringLiteral("the row count must be a count"));
            }
            packet.m_rowCount = int(reader.toUnsignedInteger());
            // The results of next() and leaveContainer() are not checked here; a stream error
            // shows in lastError() after the loop.
            reader.next();
            haveRows = true;
        } else if (key == 2 && haveColumns && haveRows && !haveData) {
            if (!Reading::readData(reader, packet, error)) {
                return false;
            }
            haveData = true;
        } else {
            return bad(QStringLiteral("an unexpected or repeated key in a data packet"));
        }
    }
    reader.leaveContainer();
    // haveData implies that columns and rows were read as well.
    if (!haveData || reader.lastError() != QCborError::NoError) {
        return bad(QStringLiteral("a data packet needs columns, rows and data"));
    }
    return true;
}

bool DataPacket::fromCbor(const QCborValue &value, DataPacket &packet, QString *error) {
    packet = DataPacket();
    // Lookups on a value that is not a map yield values that fail the type checks below.
    const QCborValue columns = value[QStringLiteral("columns")];
    const QCborValue rows = value[QStringLiteral("rows")];
    const QCborValue data = value[QStringLiteral("data")];
    if (!value.isMap() || !columns.isArray() || !rows.isInteger() || !data.isArray()) {
        setOutError(error, QStringLiteral("a data packet needs columns, rows and data"));
        return false;
    }
    if (!Reading::columnsFrom(columns, packet.m_columns)) {
        setOutError(error, QStringLiteral("a column without name or with an unknown type"));
        return false;
    }
    packet.m_cells.resize(packet.m_columns.size());
    // The row count must lie in 0..INT_MAX before the int cast, and the item count is compared
    // with the columns just read.
    if (rows.toInteger() < 0 || rows.toInteger() > INT_MAX ||
        data.toArray().size() != packet.m_columns.size()) {
        setOutError(error, QStringLiteral("the data must hold one item per column"));
        return false;
    }
    packet.m_rowCount = int(rows.toInteger());
    for (qsizetype c = 0; c < packet.m_columns.size(); ++c) {
        const Type type = packet.m_columns[c].type;
        // The whole tree is already in memory, so each column's item is taken by index, and
        // complete enforces the row count.
        if (!Reading::cellsFrom(data.toArray().at(c), type, packet.m_rowCount, packet.m_cells[c]) ||
            !Reading::complete(packet.m_cells[c], type, packet.m_rowCount)) {
            setOutError(error, Reading::columnError(packet.m_columns[c].name));
            return false;
        }
    }
    return true;
}
