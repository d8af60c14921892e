#include "attributestore.h"

#include "control/connect/commonproc.h"
#include "control/frame/captions.h"
#include "control/frame/tablerows.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <string>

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
    m_lines.clear();
    m_lines.reserve(owners);
    // Rows come in runs of one owner: a run's lines are gathered, then stored in a list of
    // their exact size (owners whose rows are scattered get theirs appended). Each line is
    // decoded once, from the name and value joined as UTF-8.
    QByteArray owner;
    QStringList run;
    const auto storeRun = [&] {
        if (run.isEmpty()) {
            return;
        }
        QStringList &lines = m_lines[QString::fromUtf8(owner)];
        if (lines.isEmpty()) {
            lines = QStringList(run.cbegin(), run.cend());
        } else {
            lines.append(run);
        }
        run.clear();  // keeps its room for the next run
    };
    std::string line;
    QString error;
    qint64 rows = 0;
    const bool read = proc.DBConnection->forEachRowUtf8(
        selectInStoredOrder(proc, QStringLiteral("FID, ATTR_NAME, ATTR_FIELD"), table, "ID",
                            condition),
        [&](const QByteArrayView *cells) {
            ++rows;
            const QByteArrayView name = cells[1];
            if (name.isNull() || blankUtf8(name)) {
                return;
            }
            if (cells[0] != owner || owner.isNull() != cells[0].isNull()) {
                storeRun();
                owner = cells[0].toByteArray();
            }
            line.assign(name.data(), size_t(name.size()));  // keeps the buffer
            line += '=';
            if (!cells[2].isEmpty()) {
                line.append(cells[2].data(), size_t(cells[2].size()));
            }
            run.append(pool.text(QByteArrayView(line.data(), qsizetype(line.size()))));
        },
        &error);
    storeRun();
    if (!read) {
        m_lines.clear();
        recordLoadFailure(proc, table, error);
        return false;
    }
    proc.RowsRead[table] += rows;
    return true;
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
