// PostgreSQL through libpq, under a QtSql connection: the connection's handle, the rows of a
// query read as a COPY to the client, and COPY from the client with rows in its text format.

#include "sqldatabase.h"
#include "platform/outerror.h"
#include "platform/sqldatabase_p.h"

#include <QLocale>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QStringEncoder>

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace SqlDatabase {

namespace {

// The server's text for a failed step (its message with the detail and context lines).
QString postgresError(PGconn *connection, const PGresult *result) {
    // Prefers the result's own message, which carries the server's detail and context lines; with
    // no result, or one with an empty message, it falls back to the connection's last error.
    const char *text = result ? PQresultErrorMessage(result) : "";
    if (!*text) {
        text = PQerrorMessage(connection);
    }
    return QString::fromUtf8(text).trimmed();
}

// Reads what the connection still owes of an earlier query, as QtSql does before each of its
// own: its forward-only queries leave the end of their results unread.
void finishPending(PGconn *connection) {
    // PQgetResult answers null once the connection has nothing more for the pending query, so the
    // loop ends by itself after the last result.
    while (PGresult *result = PQgetResult(connection)) {
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            break;  // cannot happen between our steps; would not end
        }
    }
}

// Splits one row of COPY's text format into its cells, in place: fields end at tabs, "\N" is
// a NULL, escapes are undone (a cell only gets shorter).
void splitCopyRow(char *line, qsizetype size, std::vector<QByteArrayView> &cells) {
    // Each view points into `line` itself, so the cells stay valid only until that buffer is
    // freed.
    cells.clear();
    char *end = line + size;
    // The row's newline ends the last field and is not part of it: the row a TAB b NEWLINE gives
    // the cells "a" and "b".
    if (end > line && end[-1] == '\n') {
        --end;
    }
    // `field` is left on the tab that ended the previous cell, and the loop's increment steps past
    // it. A row that ends in a tab gives a last, empty cell.
    for (char *field = line;; ++field) {
        auto *stop = static_cast<char *>(std::memchr(field, '\t', size_t(end - field)));
        if (!stop) {
            stop = end;
        }
        // A cell with no backslash is taken as it stands, without copying; otherwise only the
        // bytes from the first backslash on need decoding.
        auto *escape = static_cast<char *>(std::memchr(field, '\\', size_t(stop - field)));
        if (!escape) {
            cells.emplace_back(field, stop - field);
        } else if (stop - field == 2 && field[1] == 'N') {
            // The two bytes backslash and N make a NULL, a default (null) view. An empty field
            // gives a non-null view of length zero instead, so isNull tells the two apart.
            cells.emplace_back();
        } else {
            // Decoding writes behind the read position: every escape takes at least two bytes and
            // yields one, so `out` never passes `in`. The bytes before the first backslash stay
            // where they are.
            char *out = escape;
            for (const char *in = escape; in < stop;) {
                // A backslash that is the field's last byte has nothing to escape and is kept as
                // it is.
                if (*in != '\\' || in + 1 == stop) {
                    *out++ = *in++;
                    continue;
                }
                const char c = in[1];
                in += 2;
                switch (c) {
                    case 'b':
                        *out++ = '\b';
                        break;
                    case 'f':
                        *out++ = '\f';
                        break;
                    case 'n':
                        *out++ = '\n';
                        break;
                    case 'r':
                        *out++ = '\r';
                        break;
                    case 't':
                        *out++ = '\t';
                        break;
                    case 'v':
                        *out++ = '\v';
                        break;
                    case 'x': {
                        int value = 0;
                        // Up to two hex digits follow: backslash x 4 1 gives 0x41, that is 'A'. A
                        // non-digit ends the number early.
                        for (int digits = 0; digits < 2 && in < stop && std::isxdigit(uchar(*in));
                             ++digits, ++in) {
                            value = value * 16 + (std::isdigit(uchar(*in))
                                                      ? *in - '0'
                                                      : std::tolower(uchar(*in)) - 'a' + 10);
                        }
                        *out++ = char(value);
                        break;
                    }
                    default:
                        if (c >= '0' && c <= '7') {
                            int value = c - '0';
                            // One to three octal digits: backslash 1 0 1 gives 1, then 1*8+0 = 8,
                            // then 8*8+1 = 65, that is 'A'.
                            for (int digits = 1;
                                 digits < 3 && in < stop && *in >= '0' && *in <= '7';
                                 ++digits, ++in) {
                                value = value * 8 + (*in - '0');
                            }
                            *out++ = char(value);
                        } else {
                            *out++ = c;  // the backslash, or a character that needs none
                        }
                }
            }
            // The cell runs from its start to the last byte decoded; the bytes from there to the
            // tab are left unused.
            cells.emplace_back(field, out - field);
        }
        if (stop == end) {
            break;
        }
        field = stop;
    }
}

// Appends `text` as a field of COPY's text format: UTF-8, with the backslash and the
// characters that end a field or a row escaped.
void appendCopyText(QByteArray &data, const QString &text) {
    const qsizetype start = data.size();
    const qsizetype most = start + text.size() * 3;  // UTF-8 of a UTF-16 unit: 3 bytes at most
    // Growth at least doubles the capacity, so appending many fields costs amortised linear time
    // rather than a reallocation per field.
    if (data.capacity() < most) {
        data.reserve(std::max(most, data.capacity() * 2));
    }
    // The buffer is sized for the worst case. The encoder then writes straight into it, and the
    // excess is cut off below.
    data.resize(most);
    QStringEncoder encoder(QStringEncoder::Utf8);
    char *const end = encoder.appendToBuffer(data.data() + start, text);
    const auto special = [](char c) { return c == '\\' || c == '\n' || c == '\r' || c == '\t'; };
    // Most text holds none of the four special bytes and is finished with one truncation. From the
    // first such byte on, the rest is copied out and re-appended with escapes.
    char *const first = std::find_if(data.data() + start, end, special);
    if (first == end) {
        data.truncate(end - data.constData());
        return;
    }
    // The copy is needed because the bytes go back into the buffer they are read from. For
    // example, a TAB b keeps "a", then appends backslash t and b.
    const QByteArray rest(first, end - first);
    data.truncate(first - data.constData());
    for (const char c : rest) {
        switch (c) {
            case '\\':
                data.append("\\\\", 2);
                break;
            case '\n':
                data.append("\\n", 2);
                break;
            case '\r':
                data.append("\\r", 2);
                break;
            case '\t':
                data.append("\\t", 2);
                break;
            default:
                data.append(c);
        }
    }
}

// 24 bytes hold any 64-bit integer in decimal (at most 20 digits and a sign), so to_chars has room
// for both types used here.
template <typename Integer>
void appendInteger(QByteArray &data, Integer value) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    data.append(digits, end - digits);
}

}  // namespace

namespace Private {

// Null unless `db` is an open PostgreSQL connection whose driver hands out its handle under one of
// the two type names accepted here.
PGconn *postgresHandle(const QSqlDatabase &db) {
    if (!isPostgres(db) || !db.isOpen() || !db.driver()) {
        return nullptr;
    }
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 &&
                              qstrcmp(handle.typeName(), "PGconn*") != 0)) {
        return nullptr;
    }
    // The variant holds the pointer itself, so its data is read as a pointer to a PGconn pointer.
    return *static_cast<PGconn *const *>(handle.constData());
}

// Calls `columns` once with the description of the result columns, then `row` once for each row,
// with as many cells as described, before returning. False with the server's reason if the query
// cannot be prepared, cannot be copied, or the copy fails midway.
bool forEachPostgresRow(PGconn *connection, const QString &sql, QString *error,
                        const std::function<void(const PGresult *)> &columns,
                        const std::function<void(const QByteArrayView *cells)> &row) {
    // Results left by an earlier QtSql query must be read before a new request can go out on this
    // connection.
    finishPending(connection);
    // Trailing semicolons are stripped because the query is wrapped in parentheses below: " select
    // 1;; " becomes "select 1".
    QByteArray query = sql.toUtf8().trimmed();
    while (query.endsWith(';')) {
        query.chop(1);
    }
    // Prepared (unnamed) first: it checks the query as written, so that a failure reads as
    // the query's own, and describes its columns.
    PGresult *result = PQprepare(connection, "", query.constData(), 0, nullptr);
    if (PQresultStatus(result) == PGRES_COMMAND_OK) {
        PQclear(result);
        // The unnamed statement is only described; the rows come from the COPY below, so the query
        // runs once.
        result = PQdescribePrepared(connection, "");
    }
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        setOutError(error, postgresError(connection, result));
        PQclear(result);
        return false;
    }
    // The description is cleared right after this call, so `columns` must take what it needs while
    // it runs.
    columns(result);
    const int count = PQnfields(result);
    PQclear(result);
    // Rows then arrive as COPY text, one line per row, instead of as a result held whole in
    // memory.
    result = PQexec(connection, "copy (" + query + ") to stdout");
    if (PQresultStatus(result) != PGRES_COPY_OUT) {
        setOutError(error, postgresError(connection, result));
        PQclear(result);
        return false;
    }
    PQclear(result);
    std::vector<QByteArrayView> cells;
    char *line = nullptr;
    int size = 0;
    // Should `row` throw, the rest is read away so that the connection can take the next query.
    auto drain = qScopeGuard([&] {
        PQfreemem(line);
        while (PQgetCopyData(connection, &line, 0) > 0) {
            PQfreemem(line);
        }
        finishPending(connection);
    });
    // PQgetCopyData blocks here (its last argument is 0). It answers the row's length, -1 when the
    // copy is over and -2 on failure. `line` is allocated by libpq and freed after each row.
    while ((size = PQgetCopyData(connection, &line, 0)) > 0) {
        splitCopyRow(line, size, cells);
        cells.resize(size_t(count));  // a short row (none in COPY's output) reads NULLs
        row(cells.data());
        PQfreemem(line);
        line = nullptr;
    }
    // Reached only when the loop ended without an exception, so the guard's draining is not
    // needed.
    drain.dismiss();
    QString failure;
    // -2 is a failure on the connection. -1, the normal end, leaves the server's verdict to the
    // results read below.
    if (size == -2) {
        failure = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    }
    // The first failure is kept, but every result is still read so that the connection has nothing
    // left pending.
    while ((result = PQgetResult(connection))) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && failure.isEmpty()) {
            failure = postgresError(connection, result);
        }
        PQclear(result);
    }
    if (!failure.isEmpty()) {
        setOutError(error, failure);
        return false;
    }
    return true;
}

// `table` and `columns` go into the statement as written: "(id, name)" as `columns` gives "copy T
// (id, name) from stdin". On success the connection is in COPY mode until endCopy.
bool startCopy(PGconn *connection, const QString &table, const QString &columns, QString *error) {
    finishPending(connection);
    const QByteArray sql = "copy " + table.toUtf8() +
                           (columns.isEmpty() ? QByteArray() : ' ' + columns.toUtf8()) +
                           " from stdin";
    PGresult *result = PQexec(connection, sql.constData());
    const bool started = PQresultStatus(result) == PGRES_COPY_IN;
    if (!started) {
        setOutError(error, postgresError(connection, result));
    }
    PQclear(result);
    return started;
}

// Sends 64 KiB pieces because PQputCopyData takes an int length: 200000 bytes go as 65536, 65536,
// 65536 and 3392. It stops at the first piece not accepted and leaves the reason for endCopy to
// collect.
bool sendCopy(PGconn *connection, QByteArrayView data) {
    constexpr qsizetype kChunk = 64 * 1024;
    for (qsizetype at = 0; at < data.size(); at += kChunk) {
        if (PQputCopyData(connection, data.data() + at, int(std::min(kChunk, data.size() - at))) !=
            1) {
            return false;
        }
    }
    return true;
}

// A non-null `abandon` asks the server to fail the copy with that text, so nothing is written and
// the answer is false. The answer is true only when the server reported the COPY done and no
// failure was seen.
bool endCopy(PGconn *connection, QString *error, const char *abandon) {
    QString failure;
    if (PQputCopyEnd(connection, abandon) != 1) {
        failure = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    }
    bool written = false;
    while (PGresult *result = PQgetResult(connection)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK) {
            written = true;
        } else if (failure.isEmpty() || status != PGRES_COPY_IN) {
            failure = postgresError(connection, result);  // the server's reason comes last
        }
        PQclear(result);
        if (status == PGRES_COPY_IN) {
            break;  // the end could not be sent: nothing more will come
        }
    }
    // With no result and no failure recorded, libpq's last connection error is the only reason
    // left.
    if (!written || !failure.isEmpty()) {
        setOutError(error,
                    failure.isEmpty() ? QString::fromUtf8(PQerrorMessage(connection)) : failure);
        return false;
    }
    return true;
}

// endCopy is called even when a piece was not sent, so the end of the copy and its results are
// still read. The reason given is the one endCopy finds.
bool sendAndEndCopy(PGconn *connection, QByteArrayView data, QString *error) {
    const bool sent = sendCopy(connection, data);
    const bool ended = endCopy(connection, error);
    return sent && ended;
}

// These are the types appendCopyRow writes as COPY text; UnknownType is the type of an invalid
// QVariant, which is written as NULL.
bool bulkType(int type) {
    switch (type) {
        case QMetaType::UnknownType:
        case QMetaType::QString:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

void appendCopyRow(QByteArray &data, const QVariantList &values) {
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0) {
            data.append('\t');
        }
        const QVariant &value = values[i];
        // The stored type chooses the form, so only an invalid QVariant becomes NULL; a null
        // QString goes as an empty text.
        switch (value.typeId()) {
            case QMetaType::UnknownType:
                data.append("\\N", 2);
                break;
            case QMetaType::QString:
                appendCopyText(data, *static_cast<const QString *>(value.constData()));
                break;
            case QMetaType::Bool:
                data.append(value.toBool() ? "true" : "false");
                break;
            // Unsigned types go through quint64, so values above the signed 64-bit range keep
            // their digits.
            case QMetaType::UInt:
            case QMetaType::ULong:
            case QMetaType::ULongLong:
            case QMetaType::UShort:
                appendInteger(data, value.toULongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float: {
                const double number = value.toDouble();
                // Infinities are spelled as PostgreSQL reads them. Other numbers take the shortest
                // digits that read back to the same double: 0.1 is written as "0.1".
                data.append(std::isinf(number)
                                ? QByteArray(number < 0 ? "-Infinity" : "Infinity")
                                : QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
                break;
            }
            default:
                // The signed integer types of bulkType land here, converted with toLongLong.
                appendInteger(data, value.toLongLong());
        }
    }
    data.append('\n');
}

}  // namespace Private

}  // namespace SqlDatabase
