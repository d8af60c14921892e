/*
 * Builds the forecast of what a Save-all will change. skippedPlaces turns the nodes a save passes
 * over into per-page trees of row paths. pendingChanges merges the edits from settingsChanges with
 * each page's refusal and table deletions, in page order. deletionSummary condenses the deletions
 * into one line per page.
 */
#include "pendingchanges.h"

#include "control/frame/tree.h"
#include "control/pages/pagelist.h"

namespace {

// How many of a page's report lines a deletion names; the report itself has them all.
constexpr qsizetype kReasonLines = 3;

// Collects row numbers from the node up to, but not including, the parentless root, prepending
// each so the path reads from the top: a node at row 2 under a top-level node at row 0 gives [0,
// 2].
QList<int> rowsOf(const TreeNode &node) {
    QList<int> rows;
    for (const TreeNode *level = &node; level->parentNode(); level = level->parentNode()) {
        rows.prepend(level->row());
    }
    return rows;
}

// With five report lines, the reason lists the first three joined by "; " and then says two more
// lines remain. With none, it falls back to a fixed text about rows the load did not show.
QString deletionReason(const QStringList &reportLines) {
    if (reportLines.isEmpty()) {
        return QStringLiteral("строки, которые загрузка не показала на странице (повторы или "
                              "строки без владельца)");
    }
    QString reason = QStringLiteral("по отчёту проверки: ") +
                     reportLines.first(std::min(kReasonLines, reportLines.size()))
                         .join(QStringLiteral("; "));
    if (reportLines.size() > kReasonLines) {
        reason += QStringLiteral("; и ещё строк отчёта: %1").arg(reportLines.size() - kReasonLines);
    }
    return reason;
}

QList<SettingsChange> deletionsOf(int page, const SettingsPages::PageForecast &forecast) {
    QList<SettingsChange> changes;
    const QString caption = QString::fromUtf8(pageList()[size_t(page)].caption);
    for (const SettingsPages::TableRowsDeleted &table : forecast.deleted) {
        // One change per table: before holds the table name and after holds the row count as text,
        // which deletionSummary adds back up.
        changes.append({SettingsChange::Kind::RowsDeleted, page, caption, {}, {}, {}, table.table,
                        QString::number(table.rows), deletionReason(forecast.reasons)});
    }
    return changes;
}

}  // namespace

QHash<QString, SkippedPlaces> skippedPlaces(
    const std::array<QList<SaveRun::SkippedNode>, SettingsPages::SlotCount> &skipped) {
    QHash<QString, SkippedPlaces> places;
    for (const PageEntry &entry : pageList()) {
        for (const SaveRun::SkippedNode &node : skipped[size_t(entry.slot)]) {
            // Each node's path is added to the tree of its page's key; a page with no skipped
            // nodes gets no entry.
            places[QLatin1String(entry.key)].add(rowsOf(*node.node), node.reason);
        }
    }
    return places;
}

QHash<QString, SkippedPlaces> skippedPlaces(const SettingsPages::Forecast &forecast) {
    std::array<QList<SaveRun::SkippedNode>, SettingsPages::SlotCount> skipped;
    for (size_t slot = 0; slot < forecast.size(); ++slot) {
        skipped[slot] = forecast[slot].skipped;
    }
    return skippedPlaces(skipped);
}

QList<SettingsChange> pendingChanges(const QJsonObject &stored, const QJsonObject &current,
                                     const SettingsPages::Forecast &forecast,
                                     const QHash<QString, QString> &renamed) {
    const QList<SettingsChange> edits =
        settingsChanges(stored, current, skippedPlaces(forecast), renamed);
    QList<SettingsChange> changes;
    // next walks edits once. This relies on settingsChanges listing them by page in pageList
    // order, so each page takes its run of edits between its refusal and its deletions.
    qsizetype next = 0;
    int page = 0;
    for (const PageEntry &entry : pageList()) {
        const SettingsPages::PageForecast &own = forecast[size_t(entry.slot)];
        if (!own.refused.isEmpty()) {
            changes.append({SettingsChange::Kind::PageNotSaved, page,
                            QString::fromUtf8(entry.caption), {}, {}, {}, {}, {}, own.refused});
        }
        for (; next < edits.size() && edits[next].page == page; ++next) {
            changes.append(edits[next]);
        }
        changes.append(deletionsOf(page, own));
        ++page;
    }
    return changes;
}

QStringList deletionSummary(const QList<SettingsChange> &deletions) {
    QStringList lines;
    // Groups runs of consecutive deletions of the same page, so deletions must come page by page,
    // as pendingDeletions gives them. Tables of 3 and 4 rows on one page give a total of 7,
    // followed by both tables.
    for (qsizetype i = 0; i < deletions.size();) {
        const int page = deletions[i].page;
        qint64 rows = 0;
        QStringList tables;
        for (; i < deletions.size() && deletions[i].page == page; ++i) {
            rows += deletions[i].after.toLongLong();
            tables.append(deletions[i].before + QStringLiteral(": ") + deletions[i].after);
        }
        lines.append(QStringLiteral("«%1»: строк будет удалено: %2 (%3)")
                         .arg(QString::fromUtf8(pageList()[size_t(page)].caption))
                         .arg(rows)
                         .arg(tables.join(QStringLiteral(", "))));
    }
    return lines;
}

QList<SettingsChange> pendingDeletions(const SettingsPages::Forecast &forecast) {
    QList<SettingsChange> changes;
    int page = 0;
    for (const PageEntry &entry : pageList()) {
        changes.append(deletionsOf(page++, forecast[size_t(entry.slot)]));
    }
    return changes;
}
