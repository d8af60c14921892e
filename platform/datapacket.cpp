#include "datapacket.h"

#include "platform/outerror.h"

#include <QCborArray>
#include <QCborMap>

#include <array>
#include <type_traits>

namespace {

constexpr std::array<std::pair<DataPacket::ColumnType, const char *>, 4> kTypeNames{{
    {DataPacket::ColumnType::Integer, "int"},
    {DataPacket::ColumnType::Text, "text"},
    {DataPacket::ColumnType::Boolean, "bool"},
    {DataPacket::ColumnType::Bytes, "bytes"},
}};

bool fits(DataPacket::ColumnType type, const QVariant &cell) {
    if (cell.isNull()) {
        return true;
    }
    switch (type) {
        case DataPacket::ColumnType::Integer:
            return cell.typeId() == QMetaType::Int || cell.typeId() == QMetaType::LongLong;
        case DataPacket::ColumnType::Text:
            return cell.typeId() == QMetaType::QString;
        case DataPacket::ColumnType::Boolean:
            return cell.typeId() == QMetaType::Bool;
        case DataPacket::ColumnType::Bytes:
            return cell.typeId() == QMetaType::QByteArray;
    }
    return false;
}

QCborValue cellToCbor(const QVariant &cell) {
    if (cell.isNull()) {
        return QCborValue(nullptr);
    }
    switch (cell.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            return QCborValue(cell.toLongLong());
        case QMetaType::Bool:
            return QCborValue(cell.toBool());
        case QMetaType::QByteArray:
            return QCborValue(cell.toByteArray());
        default:
            return QCborValue(cell.toString());
    }
}

std::optional<QVariant> cellFromCbor(DataPacket::ColumnType type, const QCborValue &cell) {
    if (cell.isNull()) {
        return QVariant();
    }
    switch (type) {
        case DataPacket::ColumnType::Integer:
            return cell.isInteger() ? std::optional<QVariant>(QVariant(cell.toInteger()))
                                    : std::nullopt;
        case DataPacket::ColumnType::Text:
            return cell.isString() ? std::optional<QVariant>(QVariant(cell.toString()))
                                   : std::nullopt;
        case DataPacket::ColumnType::Boolean:
            return cell.isBool() ? std::optional<QVariant>(QVariant(cell.toBool())) : std::nullopt;
        case DataPacket::ColumnType::Bytes:
            return cell.isByteArray() ? std::optional<QVariant>(QVariant(cell.toByteArray()))
                                      : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

int DataPacket::columnIndex(const QString &name) const {
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

bool DataPacket::appendRow(const QVariantList &cells) {
    if (cells.size() != m_columns.size()) {
        return false;
    }
    for (int i = 0; i < cells.size(); ++i) {
        if (!fits(m_columns[i].type, cells[i])) {
            return false;
        }
    }
    m_rows.append(cells);
    return true;
}

QVariant DataPacket::value(int row, int column) const {
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size()) {
        return {};
    }
    return m_rows[row][column];
}

QVariant DataPacket::value(int row, const QString &column) const {
    return value(row, columnIndex(column));
}

qint64 DataPacket::integer(int row, const QString &column) const {
    return value(row, column).toLongLong();
}

QString DataPacket::text(int row, const QString &column) const {
    return value(row, column).toString();
}

QByteArray DataPacket::bytes(int row, const QString &column) const {
    return value(row, column).toByteArray();
}

QCborValue DataPacket::toCbor() const {
    QCborArray columns;
    for (const Column &column : m_columns) {
        const char *type = "text";
        for (const auto &[t, name] : kTypeNames) {
            if (t == column.type) {
                type = name;
            }
        }
        columns.append(QCborMap{{QStringLiteral("name"), column.name},
                                {QStringLiteral("type"), QString::fromLatin1(type)}});
    }
    QCborArray rows;
    for (const QVariantList &row : m_rows) {
        QCborArray cells;
        for (const QVariant &cell : row) {
            cells.append(cellToCbor(cell));
        }
        rows.append(cells);
    }
    return QCborMap{{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}};
}

bool DataPacket::fromCbor(const QCborValue &value, DataPacket &packet, QString *error) {
    packet = DataPacket();
    const QCborValue columns = value[QStringLiteral("columns")];
    const QCborValue rows = value[QStringLiteral("rows")];
    if (!value.isMap() || !columns.isArray() || !rows.isArray()) {
        setOutError(error, QStringLiteral("a data packet needs a columns and a rows array"));
        return false;
    }
    for (const QCborValue &column : columns.toArray()) {
        const QString name = column[QStringLiteral("name")].toString();
        const QString typeName = column[QStringLiteral("type")].toString();
        auto type = std::find_if(kTypeNames.begin(), kTypeNames.end(), [&](const auto &t) {
            return typeName == QLatin1String(t.second);
        });
        if (!column.isMap() || name.isEmpty() || type == kTypeNames.end()) {
            setOutError(error, QStringLiteral("a column without name or with an unknown type"));
            return false;
        }
        packet.m_columns.append({name, type->first});
    }
    for (const QCborValue &row : rows.toArray()) {
        if (!row.isArray() || row.toArray().size() != packet.m_columns.size()) {
            setOutError(error, QStringLiteral("a row does not match the columns"));
            return false;
        }
        QVariantList cells;
        const QCborArray cborCells = row.toArray();
        for (int i = 0; i < cborCells.size(); ++i) {
            const auto cell = cellFromCbor(packet.m_columns[i].type, cborCells.at(i));
            if (!cell) {
                setOutError(error, QStringLiteral("a cell of column %1 has another type")
                                       .arg(packet.m_columns[i].name));
                return false;
            }
            cells.append(*cell);
        }
        packet.m_rows.append(cells);
    }
    return true;
}

namespace {

// Reads a whole text (QString) or byte string (QByteArray) item; false when the item is
// something else or malformed (bad UTF-8). A definite-length string comes as one chunk, which
// is taken without copying.
template <typename String>
bool readWhole(QCborStreamReader &reader, String &out) {
    constexpr bool text = std::is_same_v<String, QString>;
    if (text ? !reader.isString() : !reader.isByteArray()) {
        return false;
    }
    out.clear();
    for (bool first = true;; first = false) {
        auto chunk = [&] {
            if constexpr (text) {
                return reader.readString();
            } else {
                return reader.readByteArray();
            }
        }();
        if (chunk.status != QCborStreamReader::Ok) {
            return chunk.status == QCborStreamReader::EndOfString;
        }
        if (first) {
            out = std::move(chunk.data);
        } else {
            out += chunk.data;
        }
    }
}

bool readCell(QCborStreamReader &reader, DataPacket::ColumnType type, QVariant &cell) {
    if (reader.isNull()) {
        cell = QVariant();
        return reader.next();
    }
    switch (type) {
        case DataPacket::ColumnType::Integer:
            // CBOR integers reach 64 bits of magnitude in either sign; those beyond qint64
            // are not integers of a packet (the value reader makes them doubles).
            if (reader.isUnsignedInteger()
                    ? quint64(reader.toUnsignedInteger()) > quint64(INT64_MAX)
                    : !reader.isNegativeInteger() ||
                          quint64(reader.toNegativeInteger()) - 1 > quint64(INT64_MAX)) {
                return false;
            }
            cell = qint64(reader.toInteger());
            return reader.next();
        case DataPacket::ColumnType::Boolean:
            if (!reader.isBool()) {
                return false;
            }
            cell = reader.toBool();
            return reader.next();
        case DataPacket::ColumnType::Text: {
            QString text;
            if (!readWhole(reader, text)) {
                return false;
            }
            cell = text;
            return true;
        }
        case DataPacket::ColumnType::Bytes: {
            QByteArray bytes;
            if (!readWhole(reader, bytes)) {
                return false;
            }
            cell = bytes;
            return true;
        }
    }
    return false;
}

}  // namespace

bool DataPacket::read(QCborStreamReader &reader, DataPacket &packet, QString *error) {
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
    while (reader.hasNext()) {
        QString key;
        if (!readWhole(reader, key)) {
            return bad(QStringLiteral("a data packet key must be text"));
        }
        if (key == u"columns" && !haveColumns) {
            if (!reader.isArray() || !reader.enterContainer()) {
                return bad(QStringLiteral("columns must be an array"));
            }
            while (reader.hasNext()) {
                const QCborValue column = QCborValue::fromCbor(reader);
                const QString name = column[QStringLiteral("name")].toString();
                const QString typeName = column[QStringLiteral("type")].toString();
                const auto type = std::find_if(
                    kTypeNames.begin(), kTypeNames.end(),
                    [&](const auto &t) { return typeName == QLatin1String(t.second); });
                if (!column.isMap() || name.isEmpty() || type == kTypeNames.end()) {
                    return bad(QStringLiteral("a column without name or with an unknown type"));
                }
                packet.m_columns.append({name, type->first});
            }
            reader.leaveContainer();
            haveColumns = true;
        } else if (key == u"rows" && haveColumns && !haveRows) {
            if (!reader.isArray() || !reader.enterContainer()) {
                return bad(QStringLiteral("rows must be an array"));
            }
            while (reader.hasNext()) {
                if (!reader.isArray() || !reader.enterContainer()) {
                    return bad(QStringLiteral("a row must be an array"));
                }
                QVariantList cells;
                cells.reserve(packet.m_columns.size());
                while (reader.hasNext()) {
                    if (cells.size() == packet.m_columns.size()) {
                        return bad(QStringLiteral("a row does not match the columns"));
                    }
                    QVariant cell;
                    if (!readCell(reader, packet.m_columns[cells.size()].type, cell)) {
                        return bad(QStringLiteral("a cell of column %1 has another type")
                                       .arg(packet.m_columns[cells.size()].name));
                    }
                    cells.append(cell);
                }
                reader.leaveContainer();
                if (cells.size() != packet.m_columns.size()) {
                    return bad(QStringLiteral("a row does not match the columns"));
                }
                packet.m_rows.append(cells);
            }
            reader.leaveContainer();
            haveRows = true;
        } else {
            return bad(QStringLiteral("unexpected key \"%1\" in a data packet").arg(key));
        }
    }
    reader.leaveContainer();
    if (!haveColumns || !haveRows || reader.lastError() != QCborError::NoError) {
        return bad(QStringLiteral("a data packet needs a columns and a rows array"));
    }
    return true;
}
