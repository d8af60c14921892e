#include "attributestore.h"

#include "control/connect/commonproc.h"
#include "control/frame/captions.h"
#include "control/frame/tablerows.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace {

// The name of a mapping line: the text before its first "=".
QStringView nameOf(const QString &line) {
    const qsizetype equals = line.indexOf(u'=');
    return equals < 0 ? QStringView(line) : QStringView(line).left(equals);
}

bool blankUtf8(QByteArrayView name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

QString insertAttributeSql(const QString &table) {
    return QStringLiteral("insert into %1 (ID,FID,ATTR_NAME,ATTR_FIELD) values (?,?,?,?)")
        .arg(table);
}

}  // namespace

void LoadAttributes(TCommonProc &proc, const QString &table, const QString &key,
                    QStringList &list) {
    list.clear();
    QString error;
    auto rows =
        proc.DBConnection->select(selectInStoredOrder(proc, QStringLiteral("ATTR_NAME, ATTR_FIELD"),
                                                      table, "ID", QStringLiteral("FID = ?")),
                                  {key}, &error);
    if (!rows) {
        recordLoadFailure(proc, table, error);
        return;
    }
    while (rows->next()) {
        const QString name = rows->value(0).toString();
        if (!isBlankName(name)) {
            list.append(name + u'=' + rows->value(1).toString());
        }
    }
}

bool AttributeLines::read(TCommonProc &proc, const QString &table, TextPool &pool, qsizetype owners,
                          const QString &condition) {
    // SQLite reads a table in the order its rows were written. PostgreSQL promises no order:
    // there the rows are read as they come, with their IDs, and each owner's lines are put in
    // ID order here rather than by the server, which sorts a large table on disk while rows
    // written by a save mostly come back in order already. An ID that is not an integer leaves
    // the order to the server.
    if (proc.DBConnection->database().driverName() == u"QPSQL") {
        QString sql = QStringLiteral("select ID, FID, ATTR_NAME, ATTR_FIELD from ") + table;
        if (!condition.isEmpty()) {
            sql += QStringLiteral(" where ") + condition;
        }
        const Read read = readLines(proc, sql, table, pool, owners, true);
        if (read != Read::KeyNotNumber) {
            return read == Read::Done;
        }
    }
    return readLines(proc,
                     selectInStoredOrder(proc, QStringLiteral("FID, ATTR_NAME, ATTR_FIELD"), table,
                                         "ID", condition),
                     table, pool, owners, false) == Read::Done;
}

AttributeLines::Read AttributeLines::readLines(TCommonProc &proc, const QString &sql,
                                               const QString &table, TextPool &pool,
                                               qsizetype owners, bool withIds) {
    m_lines.clear();
    m_lines.reserve(owners);
    // With the IDs read, the IDs of each owner's lines, as the server orders them: NULL after
    // every number (no 32-bit ID reaches the largest 64-bit one).
    QHash<QString, std::vector<qint64>> idsOf;
    if (withIds) {
        idsOf.reserve(owners);
    }
    // Rows come in runs of one owner: a run's lines are gathered, then stored in a list of
    // their exact size (owners whose rows are scattered get theirs appended). Each line is
    // decoded once, from the name and value joined as UTF-8.
    QByteArray owner;
    QStringList run;
    std::vector<qint64> runIds;
    const auto storeRun = [&] {
        if (run.isEmpty()) {
            return;
        }
        const QString key = QString::fromUtf8(owner);
        QStringList &lines = m_lines[key];
        if (lines.isEmpty()) {
            lines = QStringList(run.cbegin(), run.cend());
        } else {
            lines.append(run);
        }
        run.clear();  // keeps its room for the next run
        if (withIds) {
            std::vector<qint64> &ids = idsOf[key];
            ids.insert(ids.end(), runIds.cbegin(), runIds.cend());
            runIds.clear();
        }
    };
    const qsizetype first = withIds ? 1 : 0;  // the FID's column
    std::string line;
    QString error;
    qint64 rows = 0;
    bool numbered = true;
    const bool read = proc.DBConnection->forEachRowUtf8(
        sql,
        [&](const QByteArrayView *cells) {
            ++rows;
            const QByteArrayView fid = cells[first];
            const QByteArrayView name = cells[first + 1];
            const QByteArrayView field = cells[first + 2];
            if (name.isNull() || blankUtf8(name) || !numbered) {
                return;
            }
            qint64 id = std::numeric_limits<qint64>::max();
            if (withIds && !cells[0].isNull()) {
                const auto [end, failure] =
                    std::from_chars(cells[0].data(), cells[0].data() + cells[0].size(), id);
                if (failure != std::errc() || end != cells[0].data() + cells[0].size() ||
                    id == std::numeric_limits<qint64>::max()) {
                    numbered = false;
                    return;
                }
            }
            if (fid != owner || owner.isNull() != fid.isNull()) {
                storeRun();
                owner = fid.toByteArray();
            }
            line.assign(name.data(), size_t(name.size()));  // keeps the buffer
            line += '=';
            if (!field.isEmpty()) {
                line.append(field.data(), size_t(field.size()));
            }
            run.append(pool.text(QByteArrayView(line.data(), qsizetype(line.size()))));
            if (withIds) {
                runIds.push_back(id);
            }
        },
        &error);
    storeRun();
    if (!read) {
        m_lines.clear();
        recordLoadFailure(proc, table, error);
        return Read::Failed;
    }
    if (!numbered) {
        m_lines.clear();
        return Read::KeyNotNumber;
    }
    // Almost always a check that an owner's lines are in order already; equal IDs keep the
    // order read.
    for (auto ids = idsOf.cbegin(); ids != idsOf.cend(); ++ids) {
        if (std::is_sorted(ids->cbegin(), ids->cend())) {
            continue;
        }
        std::vector<qsizetype> order(ids->size());
        std::iota(order.begin(), order.end(), qsizetype(0));
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return (*ids)[size_t(a)] < (*ids)[size_t(b)];
        });
        QStringList &lines = m_lines[ids.key()];
        QStringList ordered;
        ordered.reserve(lines.size());
        for (const qsizetype i : order) {
            ordered.append(lines[i]);
        }
        lines = std::move(ordered);
    }
    proc.RowsRead[table] += rows;
    return Read::Done;
}

qsizetype attributeRowCount(const QStringList &lines) {
    return std::count_if(lines.cbegin(), lines.cend(),
                         [](const QString &line) { return !isBlankName(nameOf(line)); });
}

bool SaveAttributes(TCommonProc &proc, qint32 &rowNumber, const QString &table, const QString &key,
                    const QStringList &lines, QString *error) {
    if (lines.isEmpty()) {
        return true;
    }
    // The table is one of the product's own names; it cannot be a bound value. The texts of
    // the usual two are made once: the statement cache finds a text again by its identity.
    static const QString a3 = insertAttributeSql(QStringLiteral("ORVANTA3"));
    static const QString a5 = insertAttributeSql(QStringLiteral("ORVANTA5"));
    const QString sql = table == u"ORVANTA3"   ? a3
                        : table == u"ORVANTA5" ? a5
                                               : insertAttributeSql(table);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView name = nameOf(lines[i]);
        if (isBlankName(name)) {
            continue;
        }
        // The value of the first line with this name.
        QString value;
        for (const QString &line : lines) {
            if (nameOf(line) == name) {
                value = line.size() > name.size() ? line.mid(name.size() + 1) : QString();
                break;
            }
        }
        if (!proc.DBConnection->exec(sql, {rowNumber + qint32(i), key, name.toString(), value},
                                     error)) {
            return false;
        }
    }
    rowNumber += qint32(lines.size());
    return true;
}
