#include "tablerewrite.h"

#include "control/connect/commonproc.h"
#include "control/frame/attributestore.h"
#include "control/frame/pagesettings.h"
#include "schema/attributeowners.h"

namespace {

// A statement of the rewrite failed: the rewrite stops, rolls back and says why.
struct RewriteFailed {
    QString reason;
};

}  // namespace

Outcome<> refusePageSave(SaveRun &run, const QString &text) {
    if (run.dryRun) {
        run.pageRefused = text;
    }
    return Problem{Problem::Kind::Check, text};
}

Outcome<> ClearTable(TCommonProc &proc, const QString &table, const QString &condition) {
    QString error;
    // The name is one of the product's own table names; it cannot be a bound value.
    const QString sql = QStringLiteral("delete from ") + table +
                        (condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition);
    // Within a save's transaction the next tables are still tried after a failure.
    if (proc.DBConnection->execTolerated(sql, {}, &error)) {
        return {};
    }
    return Problem{Problem::Kind::Error, QStringLiteral("Не могу записать данные в таблицу \"") +
                                             table + QStringLiteral("\" (#CLR)\r\n") + error};
}

QString TableWriter::tableOf(const QString &sql) {
    // Rows come by the thousand with the same few statements: each is looked at once.
    return m_tables.answer(sql, [](const QString &statement) {
        return statement.section(u' ', 2, 2);  // "insert into TABLE (..."
    });
}

void TableWriter::insert(const QString &sql, const QVariantList &values,
                         const QString &failureLine) {
    if (m_run.dryRun) {
        ++m_run.rowsByTable[tableOf(sql)];
        return;
    }
    if (!failureLine.isEmpty()) {
        m_knownStatements.answer(sql, [&](const QString &statement) {
            m_failureLines.insert(tableOf(statement), failureLine);
            return true;
        });
    }
    QString error;
    if (!m_proc.DBConnection->exec(sql, values, &error)) {
        throw RewriteFailed{reasonOf(error, failureLine)};
    }
}

QString TableWriter::reasonOf(const QString &error, const QString &failureLine) const {
    // A table's bulk write reports "copy into TABLE: <the database's text>".
    static const QString bulkWrite = QStringLiteral("copy into ");
    if (error.startsWith(bulkWrite)) {
        const QString table = error.mid(bulkWrite.size()).section(u':', 0, 0).section(u' ', 0, 0);
        return m_failureLines.value(table) + error;
    }
    return failureLine + error;
}

void TableWriter::objectAttributes(const QString &key, const QStringList &lines) {
    if (m_run.dryRun) {
        m_run.rowsByTable[QStringLiteral("ORVANTA3")] += attributeRowCount(lines);
        return;
    }
    QString error;
    if (!SaveAttributes(m_proc, m_run.NextA3Id, QStringLiteral("ORVANTA3"), key, lines, &error)) {
        throw RewriteFailed{error};
    }
}

void TableWriter::linkAttributes(const QString &key, const QStringList &lines) {
    if (m_run.dryRun) {
        m_run.rowsByTable[QStringLiteral("ORVANTA5")] += attributeRowCount(lines);
        return;
    }
    QString error;
    if (!SaveAttributes(m_proc, m_run.NextA5Id, QStringLiteral("ORVANTA5"), key, lines, &error)) {
        throw RewriteFailed{error};
    }
}

namespace {

// The highest ID of the ORVANTA3 rows that meet `condition` (all rows without one); 0 when
// there are none.
qint32 highestA3Id(TCommonProc &proc, const QString &condition) {
    QString error;
    auto rows = proc.DBConnection->select(
        QStringLiteral("select max(ID) from ORVANTA3") +
            (condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition),
        {}, &error);
    if (!rows || !rows->next()) {
        throw RewriteFailed{error};
    }
    return rows->value(0).toInt();
}

}  // namespace

void TableWriter::ownObjectAttributes(AttributeOwners::Writer owner) {
    if (m_run.dryRun) {
        return;  // numbers matter only to rows written
    }
    m_a3Owner = owner;
    const QString before = AttributeOwners::rowsBefore(owner);
    // Unless every writer before this one has written its rows in this run (then they end
    // just below the run's number), they may have kept rows of higher numbers.
    if (!before.isEmpty() && m_run.a3WritersSaved < owner) {
        m_run.NextA3Id = std::max(m_run.NextA3Id, highestA3Id(m_proc, before) + 1);
    }
    m_a3Start = m_run.NextA3Id;
}

void TableWriter::finish() {
    if (!m_a3Owner) {
        return;
    }
    // Counted now; forgotten with the rest of the run's numbers if the commit fails.
    m_run.a3WritersSaved = m_run.a3WritersSaved == *m_a3Owner ? *m_a3Owner + 1 : 0;
    const QString after = AttributeOwners::rowsAfter(*m_a3Owner);
    if (after.isEmpty() || m_run.NextA3Id == m_a3Start) {
        return;
    }
    // The new rows are m_a3Start .. NextA3Id - 1. When a later row has one of those numbers,
    // every later row from m_a3Start on moves up by one amount, above every number in the
    // table: they keep their order (a load reads an owner's mappings in the order of their
    // numbers) and no number is used twice. One statement whatever the case, so that a save
    // always runs the same statements; its subqueries do not depend on the row, so the
    // engines run them once, the first before looking at any row.
    const qint32 last = m_run.NextA3Id - 1;
    QString error;
    if (!m_proc.DBConnection->exec(
            QStringLiteral("update ORVANTA3 set ID = ID + (select case when max(ID) > ? then "
                           "max(ID) else ? end from ORVANTA3) + 1 - ? where exists (select 1 "
                           "from ORVANTA3 where (%1) and ID >= ? and ID <= ?) and (%1) and "
                           "ID >= ?")
                .arg(after),
            {last, last, m_a3Start, m_a3Start, last, m_a3Start}, &error)) {
        throw RewriteFailed{error};
    }
}

Outcome<> rewriteTables(TCommonProc &proc, SaveRun &run, const QList<TableToClear> &tables,
                        const std::function<void(TableWriter &writer)> &write) {
    if (run.refusal) {
        return Problem{Problem::Kind::Refused, run.refusal->text()};
    }
    if (run.dryRun) {
        TableWriter writer(proc, run);
        write(writer);
        return {};
    }
    // On PostgreSQL the rows of each table go in bulk; the statement hook still sees every row.
    // Whatever ends the rewrite before its commit, the transaction is rolled back.
    SettingsWrite transaction(proc);
    if (!transaction.begin(TADOExistConnection::Inserts::Bulk)) {
        if (transaction.refusal()) {
            run.refusal = transaction.refusal();
            return Problem{Problem::Kind::Refused, run.refusal->text()};
        }
        return Problem{Problem::Kind::SaveFailed, transaction.error()};
    }
    Problems clearFailures;
    for (const TableToClear &table : tables) {
        clearFailures += ClearTable(proc, table.table, table.condition).problems();
    }
    if (!clearFailures.isEmpty()) {
        transaction.rollback();
        return clearFailures;
    }
    const SaveRun before = run;
    TableWriter writer(proc, run);
    try {
        write(writer);
        writer.finish();
        if (!transaction.markWritten() || !transaction.commit()) {
            throw RewriteFailed{writer.reasonOf(transaction.error())};
        }
    } catch (const RewriteFailed &failure) {
        transaction.rollback();
        run = before;
        return Problem{Problem::Kind::SaveFailed, failure.reason};
    }
    return {};
}
