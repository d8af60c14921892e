/*
 * Checks a filter tree and then writes it into the five ORVANT filter tables through
 * rewriteTables, which gets the table list and a writer callback. Both checks run before
 * rewriteTables is called, so a refused save issues no statement. The callback walks the tree
 * depth-first. It writes a filter row in ORVANTF1 with its group rows in ORVANTF5, then parent
 * types in ORVANTF2, links in ORVANTF3 and child types in ORVANTF4, each keyed by the id of the
 * row above it. Nodes with nothing below them are reported through run.skip and get no row.
 */
#include "filtersave.h"

#include "control/frame/pagesettings.h"
#include "control/frame/tablerewrite.h"

namespace {

// Builds the failure text passed with each insert; the table name is read as Latin-1.
QString failureLine(const char *table) {
    return QStringLiteral("Ошибка записи в таблицу %1.\r\n").arg(QLatin1String(table));
}

// A filter is written only when it has at least one parent type and carries a data record; other
// filters are skipped on save, not refused.
bool isWritten(const FilterNode &filter) {
    return filter.childCount() > 0 && filter.data();
}

// A filter stored without group rows comes back offered to all groups: one whose choice is
// empty would widen from no group to every group, so the save is refused instead.
const FilterNode *filterWithoutGroups(const FilterTree &tree) {
    // Only filters that would be written are checked, so an empty filter with no groups is skipped
    // and does not block the save; the first offender in display order is returned so its name can
    // go into the message.
    for (const FilterNode *filter : tree.root().children()) {
        if (isWritten(*filter) && !filter->data()->AllGroups && filter->data()->Groups.isEmpty()) {
            return filter;
        }
    }
    return nullptr;
}

}  // namespace

Outcome<> SaveFilterTree(TCommonProc &proc, const FilterTree &tree, SaveRun &run) {
    // An empty tree is refused before any table is touched.
    if (tree.isEmpty()) {
        return refusePageSave(run, QStringLiteral("Внимание! Не указаны данные на вкладке "
                                                  "\"Фильтры ОРВАНТ-Технолог\"\r\nСохранение "
                                                  "отсутствующих данных невозможно."));
    }
    if (const FilterNode *filter = filterWithoutGroups(tree)) {
        return refusePageSave(
            run, QStringLiteral("Внимание! Для фильтра \"%1\" не выбрана ни одна группа "
                                "пользователей.\r\nОтметьте группы или \"Фильтр доступен "
                                "всем группам пользователей\". Фильтры не сохранены.")
                     .arg(filter->data()->Name));
    }
    // The list runs from ORVANTF5 down to ORVANTF1, so each table comes before the table its FID
    // column refers to.
    return rewriteTables(
        proc, run, {"ORVANTF5", "ORVANTF4", "ORVANTF3", "ORVANTF2", "ORVANTF1"},
        [&](TableWriter &writer) {
            // The failure texts are built once and reused for every row and every later save.
            static const QString f1 = failureLine("ORVANTF1");
            static const QString f2 = failureLine("ORVANTF2");
            static const QString f3 = failureLine("ORVANTF3");
            static const QString f4 = failureLine("ORVANTF4");
            static const QString f5 = failureLine("ORVANTF5");
            // Each counter numbers its table over the whole tree, not per parent, and advances
            // only after its row is written, so skipped nodes leave no gaps. Example: two filters
            // with 2 and 3 written parent types give ORVANTF2 ids 1–2, then 3–5.
            qint32 filterId = 1;
            qint32 parentId = 1;
            qint32 linkId = 1;
            qint32 childId = 1;
            for (const FilterNode *filter : tree.root().children()) {
                if (!isWritten(*filter)) {
                    run.skip(*filter, QStringLiteral("в фильтре нет ни одного типа объекта"));
                    continue;
                }
                const TFilterNodeData &data = *filter->data();
                writer.insert(QStringLiteral("insert into ORVANTF1 (ID, NAMEFILTER) values (?, ?)"),
                              {filterId, data.Name}, f1);
                // With AllGroups set, one row holding kAllGroups is written and Groups is ignored;
                // otherwise one row is written per listed name, duplicates included.
                const QStringList groups =
                    data.AllGroups ? QStringList{QLatin1String(kAllGroups)} : data.Groups;
                for (const QString &group : groups) {
                    writer.insert(
                        QStringLiteral("insert into ORVANTF5 (FID, GROUP_NAME) values (?, ?)"),
                        {filterId, group}, f5);
                }
                for (const FilterNode *parent : filter->children()) {
                    // A parent type without links is skipped without using up an ORVANTF2 id; a
                    // filter whose parent types are all skipped still gets its ORVANTF1 and group
                    // rows.
                    if (parent->childCount() == 0) {
                        run.skip(*parent, QStringLiteral("у типа объекта нет ни одной связи"));
                        continue;
                    }
                    writer.insert(
                        QStringLiteral("insert into ORVANTF2 (ID, FID, OBJNAME) values (?, ?, ?)"),
                        {parentId, filterId, parent->data()->Name}, f2);
                    for (const FilterNode *link : parent->children()) {
                        if (link->childCount() == 0) {
                            run.skip(*link, QStringLiteral("у связи нет ни одного типа объекта"));
                            continue;
                        }
                        writer.insert(QStringLiteral("insert into ORVANTF3 (ID, FID, LINKNAME) "
                                                     "values (?, ?, ?)"),
                                      {linkId, parentId, link->data()->Name}, f3);
                        // Child types are leaves and are written without any emptiness check.
                        for (const FilterNode *child : link->children()) {
                            writer.insert(QStringLiteral("insert into ORVANTF4 (ID, FID, OBJNAME) "
                                                         "values (?, ?, ?)"),
                                          {childId, linkId, child->data()->Name}, f4);
                            ++childId;
                        }
                        ++linkId;
                    }
                    ++parentId;
                }
                ++filterId;
            }
        });
}
