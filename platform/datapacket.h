#pragma once

#include <QByteArray>
#include <QCborStreamReader>
#include <QCborValue>
#include <QList>
#include <QString>
#include <QVariant>

// A table result of the application server: typed columns and rows. Cells are null or a
// value of the column's type. On the wire it is a CBOR map
//   {"columns": [{"name": "_ID", "type": "int"}, ...], "rows": [[1, "Деталь", ...], ...]}.
class DataPacket {
public:
    enum class ColumnType { Integer, Text, Boolean, Bytes };
    struct Column {
        QString name;
        ColumnType type = ColumnType::Text;
        bool operator==(const Column &) const = default;
    };

    DataPacket() = default;
    explicit DataPacket(QList<Column> columns) : m_columns(std::move(columns)) {}

    const QList<Column> &columns() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()); }
    // Column index by name, without regard to case; -1 when absent.
    int columnIndex(const QString &name) const;

    // Appends a row; false (and nothing appended) when it does not fit the columns.
    bool appendRow(const QVariantList &cells);
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &column) const;
    // Convenience readers: a null or absent cell reads as 0, false, empty.
    qint64 integer(int row, const QString &column) const;
    QString text(int row, const QString &column) const;
    QByteArray bytes(int row, const QString &column) const;

    QCborValue toCbor() const;
    // Reads a packet straight from a CBOR stream positioned on it, without building a
    // QCborValue tree first (metadata loads read thousands of packets). On failure the reader
    // may stand anywhere inside the packet.
    static bool read(QCborStreamReader &reader, DataPacket &packet, QString *error = nullptr);
    // nullopt-like: an invalid packet gives false with a reason.
    static bool fromCbor(const QCborValue &value, DataPacket &packet, QString *error = nullptr);

    bool operator==(const DataPacket &) const = default;

private:
    QList<Column> m_columns;
    QList<QVariantList> m_rows;
};
