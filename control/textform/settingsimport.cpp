#include "settingsimport.h"

#include "control/connect/commonproc.h"
#include "control/frame/pagesettings.h"
#include "control/pages/pagelist.h"
#include "control/textform/settingsdiff.h"
#include "platform/messageservice.h"
#include "platform/sqldatabase.h"
#include "schema/cappschema.h"

#include <QJsonObject>
#include <QUuid>

#include <utility>

namespace {

// Values longer than their column allows (SQLite keeps them; PostgreSQL would refuse the save).
QStringList tooLong(const QSqlDatabase &db) {
    QStringList lines;
    for (const QString &table : CappSchema::tableNames()) {
        for (const CappSchema::TextColumn &column : CappSchema::textColumns(table)) {
            auto rows = SqlDatabase::select(
                db, QStringLiteral("select %1 from %2 where length(%1) > ?").arg(column.name, table),
                {column.width});
            while (rows && rows->next()) {
                const QString value = rows->value(0).toString();
                lines.append(QStringLiteral("%1.%2: \"%3…\" (%4 characters) is longer than the "
                                            "column allows (%5)")
                                 .arg(table, column.name, value.left(40))
                                 .arg(value.size())
                                 .arg(column.width));
            }
        }
    }
    return lines;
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
        // The trial's boxes ("nothing to save on this page") are for nobody.
        ScriptedMessageService quiet;
        const MessageServiceScope quietScope(quiet);
        auto connection = std::make_unique<TADOExistConnection>(scratch);
        std::swap(proc.DBConnection, connection);
        const QStringList validationErrors = std::exchange(proc.ValidationErrors, {});
        const QStringList loadFailures = std::exchange(proc.LoadFailures, {});

        SaveRun run;
        PageSet loaded;
        for (const PageEntry &entry : pageList()) {
            PageSettings &page = *pages.settings(entry.slot);
            if (page.toJson().toArray().isEmpty()) {
                trial.emptyPages.append(QString::fromUtf8(entry.caption));
                continue;
            }
            if (!page.save(proc, run)) {
                trial.problems.append(QStringLiteral("the page \"%1\" could not be saved: %2")
                                          .arg(QString::fromUtf8(entry.caption),
                                               quiet.messages().isEmpty()
                                                   ? QString()
                                                   : quiet.messages().last().text));
            }
        }
        trial.problems += tooLong(scratch);
        for (const PageEntry &entry : pageList()) {
            loaded.settings(entry.slot)->load(proc);
        }
        trial.mismatches = proc.ValidationErrors;
        for (const QString &failure : std::as_const(proc.LoadFailures)) {
            trial.problems.append(QStringLiteral("read back: ") + failure);
        }
        if (trial.mismatches.isEmpty()) {
            QJsonObject given = pages.toJson();
            QJsonObject back = loaded.toJson();
            for (const PageEntry &entry : pageList()) {
                if (trial.emptyPages.contains(QString::fromUtf8(entry.caption))) {
                    given.remove(QLatin1String(entry.key));
                    back.remove(QLatin1String(entry.key));
                }
            }
            for (const QString &line : diffSettings(given, back)) {
                trial.problems.append(QStringLiteral("would not come back as given: ") + line);
            }
        }

        std::swap(proc.DBConnection, connection);
        proc.ValidationErrors = validationErrors;
        proc.LoadFailures = loadFailures;
    }
    SqlDatabase::close(name);
    return trial;
}
