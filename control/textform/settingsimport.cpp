#include "settingsimport.h"

#include "control/connect/commonproc.h"
#include "control/frame/pagesettings.h"
#include "control/pages/pagelist.h"
#include "control/textform/settingsdiff.h"
#include "platform/sqldatabase.h"
#include "schema/cappschema.h"

#include <QJsonObject>
#include <QScopeGuard>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// Values longer than their column allows (SQLite keeps them; PostgreSQL would refuse the save).
QStringList tooLong(const QSqlDatabase &db) {
    QStringList lines;
    for (const QString &table : CappSchema::tableNames()) {
        const QList<CappSchema::TextColumn> columns = CappSchema::textColumns(table);
        if (columns.isEmpty()) {
            continue;
        }
        // One pass over the table for all its text columns.
        QStringList names;
        QStringList tooWide;
        for (const CappSchema::TextColumn &column : columns) {
            names.append(column.name);
            tooWide.append(QStringLiteral("length(%1) > %2").arg(column.name).arg(column.width));
        }
        auto rows = SqlDatabase::select(
            db, QStringLiteral("select %1 from %2 where %3")
                    .arg(names.join(u','), table, tooWide.join(QStringLiteral(" or "))));
        while (rows && rows->next()) {
            for (int c = 0; c < columns.size(); ++c) {
                const QString value = rows->value(c).toString();
                if (value.size() > columns[c].width) {
                    lines.append(QStringLiteral("%1.%2: \"%3…\" (%4 characters) is longer than "
                                                "the column allows (%5)")
                                     .arg(table, columns[c].name, value.left(40))
                                     .arg(value.size())
                                     .arg(columns[c].width));
                }
            }
        }
    }
    return lines;
}

// Saves the pages that are not empty through `saving`'s connection as a Save-all saves them,
// then reads them back through `reading` (a trial copy of the data module on the same database,
// which keeps the report of the read) as a load reads them, and compares. The problems of the
// saves and of the read become the trial's.
ImportTrial saveAndReadBack(TCommonProc &saving, TCommonProc &reading, const PageSet &pages) {
    ImportTrial trial;

    SaveRun run;
    QList<SettingsPages::Slot> unsaved;  // their tables keep what they held: nothing to compare
    for (const PageEntry &entry : pageList()) {
        PageSettings &page = *pages.settings(entry.slot);
        if (page.isEmpty()) {
            trial.emptyPages.append(QString::fromUtf8(entry.caption));
            continue;
        }
        if (const Outcome<> saved = page.save(saving, run); !saved) {
            unsaved.append(entry.slot);
            trial.saveFailed = true;
            trial.problems.append(
                QStringLiteral("the page \"%1\" could not be saved: %2")
                    .arg(QString::fromUtf8(entry.caption), saved.problems().constLast().text));
        }
    }
    const QSqlDatabase db = saving.DBConnection->database();
    // PostgreSQL refuses a text longer than its column when it is saved; SQLite keeps it.
    if (db.driverName() == QLatin1String("QSQLITE")) {
        trial.problems += tooLong(db);
    }
    // Only the pages written are read back: the tables of an empty one keep what they held.
    // Each page read back is compared on another thread while the next one is read; only a
    // page that differs is turned to JSON and worded line by line.
    PageSet loaded;
    QList<QFuture<QStringList>> differences;
    const auto waitForComparisons = qScopeGuard([&] {
        for (QFuture<QStringList> &difference : differences) {
            difference.waitForFinished();
        }
    });
    for (const PageEntry &entry : pageList()) {
        const PageSettings &given = *pages.settings(entry.slot);
        if (given.isEmpty()) {
            continue;
        }
        PageSettings &back = *loaded.settings(entry.slot);
        // A table that cannot be read back is among the load failures, told below.
        (void)back.load(reading);
        if (unsaved.contains(entry.slot)) {
            continue;
        }
        differences.append(QtConcurrent::run([&given, &back, key = QLatin1String(entry.key)] {
            QStringList lines;
            if (!given.sameSettings(back)) {
                lines = diffSettings(QJsonObject{{key, given.toJson()}},
                                     QJsonObject{{key, back.toJson()}});
            }
            return lines;
        }));
    }
    trial.mismatches = reading.ValidationErrors;
    for (const QString &failure : std::as_const(reading.LoadFailures)) {
        trial.problems.append(QStringLiteral("read back: ") + failure);
    }
    // Differences matter only when every name was found again.
    if (trial.mismatches.isEmpty()) {
        for (QFuture<QStringList> &difference : differences) {
            for (const QString &line : difference.result()) {
                trial.problems.append(QStringLiteral("would not come back as given: ") + line);
            }
        }
    }
    return trial;
}

}  // namespace

ImportTrial tryImport(TCommonProc &proc, const PageSet &pages) {
    ImportTrial trial;
    const QString name = QStringLiteral("orvant-import-") + QUuid::createUuid().toString();
    {
        QString error;
        QSqlDatabase scratch =
            SqlDatabase::open(CappDatabaseParams::sqlite(QStringLiteral(":memory:")), name, &error);
        if (!scratch.isOpen() || !CappSchema::create(scratch, &error)) {
            trial.problems.append(QStringLiteral("no scratch database for the trial: ") + error);
            SqlDatabase::close(name);
            return trial;
        }
        // The scratch database holds neither the lock row nor the marker of proc's database:
        // the trial's data module has neither.
        const std::unique_ptr<TCommonProc> scratchProc =
            proc.trialCopy(std::make_unique<TADOExistConnection>(scratch));
        trial = saveAndReadBack(*scratchProc, *scratchProc, pages);
    }
    SqlDatabase::close(name);
    return trial;
}

ImportTrial writeImported(TCommonProc &proc, const PageSet &pages) {
    SettingsWrite transaction(proc);
    if (!transaction.begin(TADOExistConnection::Inserts::Bulk, true)) {
        ImportTrial trial;
        trial.refusal = transaction.refusal();
        if (!trial.refusal) {
            trial.saveFailed = true;
            trial.problems.append(QStringLiteral("the save could not begin: ") +
                                  transaction.error());
        }
        return trial;
    }
    // The read back goes through a second data module on the same connection, inside the
    // transaction: its report is its own.
    const std::unique_ptr<TCommonProc> reading =
        proc.trialCopy(std::make_unique<TADOExistConnection>(proc.DBConnection->database()));
    ImportTrial trial = saveAndReadBack(proc, *reading, pages);
    if (!trial.mismatches.isEmpty() || !trial.problems.isEmpty()) {
        transaction.rollback();
        return trial;
    }
    if (!transaction.markWritten() || !transaction.commit()) {
        trial.saveFailed = true;
        trial.problems.append(QStringLiteral("the save could not be committed: ") +
                              transaction.error());
        return trial;
    }
    trial.written = true;
    return trial;
}
