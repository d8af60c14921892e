#include "tablerows.h"

#include "control/connect/commonproc.h"

#include <algorithm>
#include <charconv>
#include <limits>

size_t TextPool::Hash::operator()(std::string_view text) const noexcept {
    // The standard library's byte hash: on the short names of a load it measured faster than
    // Qt's (the large integration load about 7 % faster).
    return std::hash<std::string_view>()(text);
}

QString TextPool::text(QByteArrayView utf8) {
    if (utf8.isEmpty()) {
        return QString();
    }
    const std::string_view key(utf8.data(), size_t(utf8.size()));
    if (const auto found = m_texts.find(key); found != m_texts.end()) {
        return found->second;
    }
    return m_texts.emplace(std::string(key), QString::fromUtf8(utf8)).first->second;
}

void recordLoadFailure(TCommonProc &proc, const QString &table, const QString &error) {
    proc.LoadFailures.append(table + QStringLiteral(": ") + error);
}

QString selectInStoredOrder(const TCommonProc &proc, const QString &columns, const QString &table,
                            const char *key, const QString &condition) {
    QString sql = QStringLiteral("select ") + columns + QStringLiteral(" from ") + table;
    if (!condition.isEmpty()) {
        sql += QStringLiteral(" where ") + condition;
    }
    // SQLite reads a table in the order its rows were written; PostgreSQL promises no order,
    // and a resave of settings read in another order would renumber them.
    if (proc.DBConnection->database().driverName() == u"QPSQL") {
        sql += QStringLiteral(" order by ") + QLatin1String(key);
    }
    return sql;
}

bool TableRows::read(TCommonProc &proc, const QString &table, const char *key) {
    // PostgreSQL promises no order; the rows are put in key order here rather than by the
    // server, which sorts a large table on disk (its working memory is small by default) while
    // rows written by a save mostly come back in order already. A key that is not a number
    // leaves the order to the server.
    if (proc.DBConnection->database().driverName() == u"QPSQL") {
        if (!readRows(proc, QStringLiteral("select * from ") + table, table)) {
            return false;
        }
        if (putInKeyOrder(key)) {
            proc.RowsRead[table] += m_rows;
            return true;
        }
    }
    if (!readRows(proc, selectInStoredOrder(proc, QStringLiteral("*"), table, key), table)) {
        return false;
    }
    proc.RowsRead[table] += m_rows;
    return true;
}

bool TableRows::readRows(TCommonProc &proc, const QString &sql, const QString &table) {
    m_rows = 0;
    m_bytes.clear();
    m_cells.clear();
    m_known.clear();
    QString error;
    const bool read = proc.DBConnection->forEachRowUtf8(
        sql,
        [&](const QByteArrayView *cells) {
            // The column names arrive before the first row.
            for (qsizetype c = 0; c < m_columns.size(); ++c) {
                const QByteArrayView cell = cells[c];
                m_cells.emplace_back(qint32(m_bytes.size()),
                                     cell.isNull() ? -1 : qint32(cell.size()));
                m_bytes.append(cell.data(), size_t(cell.size()));
            }
            ++m_rows;
        },
        &error, &m_columns);
    if (!read) {
        m_rows = 0;
        m_cells.clear();
        recordLoadFailure(proc, table, error);
        return false;
    }
    for (QString &column : m_columns) {
        column = column.toUpper();
    }
    return true;
}

bool TableRows::putInKeyOrder(const char *key) {
    const int column = columnIndex(key);
    if (column < 0) {
        return false;
    }
    // As the server's ascending order: NULL after every number (no 32-bit key reaches the
    // largest 64-bit one); equal keys keep the order read.
    std::vector<std::pair<qint64, int>> keys;
    keys.reserve(size_t(m_rows));
    bool inOrder = true;
    for (int row = 0; row < m_rows; ++row) {
        const QByteArrayView bytes = cell(row, key);
        qint64 value = std::numeric_limits<qint64>::max();
        if (!bytes.isNull()) {
            const auto [end, error] =
                std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
            if (error != std::errc() || end != bytes.data() + bytes.size() ||
                value == std::numeric_limits<qint64>::max()) {
                return false;
            }
        }
        inOrder = inOrder && (keys.empty() || keys.back().first <= value);
        keys.emplace_back(value, row);
    }
    if (inOrder) {
        return true;
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    const size_t width = size_t(m_columns.size());
    std::vector<std::pair<qint32, qint32>> ordered;
    ordered.reserve(m_cells.size());
    for (const auto &[value, row] : keys) {
        const auto first = m_cells.cbegin() + qsizetype(size_t(row) * width);
        ordered.insert(ordered.end(), first, first + qsizetype(width));
    }
    m_cells = std::move(ordered);
    return true;
}

int TableRows::columnIndex(const char *column) const {
    for (const auto &[name, index] : m_known) {
        if (name == column) {
            return index;
        }
    }
    const int index = int(m_columns.indexOf(QLatin1String(column)));
    m_known.emplace_back(column, index);
    return index;
}

QByteArrayView TableRows::cell(int row, const char *column) const {
    const int index = columnIndex(column);
    if (index < 0) {
        return QByteArrayView();
    }
    const auto [start, length] = m_cells[size_t(row) * size_t(m_columns.size()) + size_t(index)];
    return length < 0 ? QByteArrayView() : QByteArrayView(m_bytes.data() + start, length);
}

QString TableRows::text(int row, const char *column) const {
    return m_pool.text(cell(row, column));
}

QString TableRows::key(int row, const char *column) const {
    const QByteArrayView bytes = cell(row, column);
    return bytes.isEmpty() ? QString() : QString::fromUtf8(bytes);
}

qint32 TableRows::integer(int row, const char *column) const {
    const QByteArrayView bytes = cell(row, column).trimmed();
    qint32 value = 0;
    const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
    return error == std::errc() && end == bytes.data() + bytes.size() ? value : 0;
}

std::optional<qint32> TableRows::optionalInteger(int row, const char *column) const {
    if (cell(row, column).isNull()) {
        return std::nullopt;
    }
    return integer(row, column);
}

namespace {

// The integer a key cell holds; none for NULL and for a cell that holds no integer.
std::optional<qint64> keyNumber(QByteArrayView cell) {
    if (cell.isNull()) {
        return std::nullopt;
    }
    const QByteArrayView bytes = cell.trimmed();
    qint64 value = 0;
    const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
    if (error != std::errc() || end != bytes.data() + bytes.size() || bytes.isEmpty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

RowGroups TableRows::groupedBy(const char *column) const {
    RowGroups groups;
    for (int i = 0; i < m_rows; ++i) {
        const QByteArrayView bytes = cell(i, column);
        if (!bytes.isNull()) {
            groups.m_groups[std::string_view(bytes.data(), size_t(bytes.size()))].push_back(i);
        }
    }
    return groups;
}

NumberGroups TableRows::groupedByNumber(const char *column) const {
    NumberGroups groups;
    for (int i = 0; i < m_rows; ++i) {
        if (const std::optional<qint64> key = keyNumber(cell(i, column))) {
            groups.m_groups[*key].push_back(i);
        }
    }
    return groups;
}

std::span<const int> RowGroups::rows(QByteArrayView key) const {
    const auto group = m_groups.find(std::string_view(key.data(), size_t(key.size())));
    return group == m_groups.end() ? std::span<const int>() : std::span<const int>(group->second);
}

std::span<const int> NumberGroups::rows(QByteArrayView id) const {
    const auto group = m_groups.find(keyNumber(id).value_or(0));
    return group == m_groups.end() ? std::span<const int>() : std::span<const int>(group->second);
}
