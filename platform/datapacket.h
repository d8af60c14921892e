#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCborStreamReader>
#include <QCborValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <vector>

// A table result of the application server: typed columns and rows. Cells are null or a
// value of the column's type. The cells are kept column by column, and so they travel: on the
// wire a packet is a CBOR map
//   {"columns": [["_ID", "int"], ["_TYPENAME", "text"], ...],
//    "rows": 2,
//    "data": [[1, 2], ["ДетальСборка", h'0707'], ...]}
// with one item per column in "data":
//   int, bool     an array of one cell per row (the value or null);
//   text, bytes   a pair: all cells one after another as one text (byte) string, and a byte
//                 string of the cells' lengths + 1 (0 for a null cell) in unsigned LEB128;
//                 text lengths count UTF-16 code units.
// A reader takes a column in one pass, a text column with one UTF-8 conversion.
class DataPacket {
public:
    enum class ColumnType { Integer, Text, Boolean, Bytes };
    struct Column {
        QString name;
        ColumnType type = ColumnType::Text;
        bool operator==(const Column &) const = default;
    };

    DataPacket() = default;
    explicit DataPacket(QList<Column> columns);

    const QList<Column> &columns() const { return m_columns; }
    int rowCount() const { return m_rowCount; }
    // Column index by name, without regard to case; -1 when absent.
    int columnIndex(const QString &name) const;

    // Appends a row; false (and nothing appended) when it does not fit the columns.
    bool appendRow(const QVariantList &cells);
    // Null, or out of range.
    bool isNull(int row, int column) const;
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &column) const;
    // Convenience readers: a null or absent cell reads as 0, false, empty; a cell of another
    // type is converted as QVariant converts it. By index for loops over many rows.
    qint64 integer(int row, int column) const;
    QString text(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    // A text cell without copying it, valid while the packet lives unchanged; empty for a
    // cell that is null, absent or not text.
    QStringView textView(int row, int column) const;
    // The same for a bytes cell; empty also for a cell of another type (no conversion).
    QByteArrayView bytesView(int row, int column) const;
    qint64 integer(int row, const QString &column) const;
    QString text(int row, const QString &column) const;
    QByteArray bytes(int row, const QString &column) const;

    QCborValue toCbor() const;
    // Reads a packet straight from a CBOR stream positioned on it, without building a
    // QCborValue tree first (metadata loads read thousands of packets). On failure the reader
    // may stand anywhere inside the packet.
    static bool read(QCborStreamReader &reader, DataPacket &packet, QString *error = nullptr);
    // The same from a CBOR value; an invalid packet gives false with a reason.
    static bool fromCbor(const QCborValue &value, DataPacket &packet, QString *error = nullptr);

    bool operator==(const DataPacket &) const = default;

private:
    // The cells of one column. Every row has an entry in `null`; a null cell holds 0 or
    // nothing, so that equal packets are stored alike.
    struct Cells {
        QList<qint64> numbers;  // int and bool columns (bool as 0 or 1)
        QString text;           // text column: the cells one after another
        QByteArray bytes;       // bytes column: likewise
        QList<qsizetype> ends;  // text and bytes columns: where each cell ends
        std::vector<bool> null;
        bool operator==(const Cells &) const = default;
    };
    struct Reading;  // the two readers' shared checks

    bool valid(int row, int column) const;
    QStringView slice(int row, int column) const;

    QList<Column> m_columns;
    QList<Cells> m_cells;  // one per column
    int m_rowCount = 0;
};
