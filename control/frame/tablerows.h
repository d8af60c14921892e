#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TCommonProc;

// The texts of one load, each distinct text decoded once and shared: type, link and attribute
// names and mapping lines repeat across thousands of rows, and a shared QString costs its
// characters once.
class TextPool {
public:
    QString text(QByteArrayView utf8);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept;
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_texts;
};

// A table the load could not read, with the database's reason: the configurator then stays
// read-only, since a save would replace the rows that were not read by nothing.
void recordLoadFailure(TCommonProc &proc, const QString &table, const QString &error);

// The SQL that reads the rows of a table (those that meet `condition`, when given) in the
// order they were written: SQLite returns that order by itself; PostgreSQL is asked for it by
// `key` (the table's running number).
QString selectInStoredOrder(const TCommonProc &proc, const QString &columns, const QString &table,
                            const char *key, const QString &condition = {});

// Rows of one table grouped by the bytes of a text key column, each group in the order read:
// the rows a `where column = 'key'` finds, so a NULL cell is in no group. The groups refer to the
// table's cells: they live no longer than the TableRows that made them.
class RowGroups {
public:
    // The rows whose key cell holds `key`; none when no row does.
    std::span<const int> rows(QByteArrayView key) const;
    std::span<const int> rows(const QString &key) const {
        return rows(QByteArrayView(key.toUtf8()));
    }

private:
    friend class TableRows;
    std::unordered_map<std::string_view, std::vector<int>> m_groups;
};

// Rows of one table grouped by the number in an integer key column (an owner's ID), each group
// in the order read: the rows a `where column = n` finds, so a NULL cell, or one that holds no
// integer, is in no group.
class NumberGroups {
public:
    // The rows owned by the row whose ID cell is `id`, the ID taken as an integer: NULL, or a
    // cell that holds no integer, is 0.
    std::span<const int> rows(QByteArrayView id) const;

private:
    friend class TableRows;
    std::unordered_map<qint64, std::vector<int>> m_groups;
};

// One table read once, its cells kept as UTF-8 in one block, looked up by column name (an
// absent column reads as empty): the loaders take the texts they need and group rows by an
// owner column, whatever the size of the table.
class TableRows {
public:
    explicit TableRows(TextPool &pool) : m_pool(pool) {}

    // Every row of `table` in stored order, as selectInStoredOrder gives it (on PostgreSQL the
    // rows are ordered by `key` here, or by the server when a key is not a number). False when
    // the table cannot be read; the failure is recorded.
    bool read(TCommonProc &proc, const QString &table, const char *key);

    int size() const { return m_rows; }
    // The text of a cell, shared with the same text of every other cell read into the same
    // pool; NULL reads as empty.
    QString text(int row, const char *column) const;
    // The text of a cell of its own, for keys and numbers that hardly repeat.
    QString key(int row, const char *column) const;
    // The number in a cell; NULL or not a number reads as 0.
    qint32 integer(int row, const char *column) const;
    // The same, with NULL (or an absent column) as no value.
    std::optional<qint32> optionalInteger(int row, const char *column) const;
    // The bytes of a cell as read (UTF-8), kept as long as the table; NULL is a null view.
    QByteArrayView cell(int row, const char *column) const;
    // Rows grouped by a text key column (its cells compared as bytes).
    RowGroups groupedBy(const char *column) const;
    // Rows grouped by the number in an integer key column.
    NumberGroups groupedByNumber(const char *column) const;

private:
    bool readRows(TCommonProc &proc, const QString &sql, const QString &table);
    // Orders the rows read by the number in `key`; false when a cell is not a number.
    bool putInKeyOrder(const char *key);
    int columnIndex(const char *column) const;

    TextPool &m_pool;
    QStringList m_columns;  // upper case
    int m_rows = 0;
    std::string m_bytes;  // its append of a few bytes is a copy, not a general insert
    // Start and length of every cell in m_bytes, row by row; a length of -1 is NULL.
    std::vector<std::pair<qint32, qint32>> m_cells;
    // Column names come from the loaders' literals: each is looked up by name once, then
    // found by its address.
    mutable std::vector<std::pair<const char *, int>> m_known;
};
