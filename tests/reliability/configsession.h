#pragma once

#include "control/connect/commonproc.h"
#include "control/doccopy/doccopyedit.h"
#include "control/doccopy/doccopysettings.h"
#include "control/filters/filteredit.h"
#include "control/filters/filtersettings.h"
#include "control/frame/attributestore.h"
#include "control/frame/settingspages.h"
#include "control/integration/configedit.h"
#include "control/integration/integrationsettings.h"
#include "control/lists/listsettings.h"
#include "control/pages/pagelist.h"
#include "control/session/configsession.h"
#include "platform/messageservice.h"
#include "schema/attributeowners.h"
#include "support/configgenerator.h"
#include "support/testdatabase.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

// A configuration session on a test database holding a generated configuration, without
// widgets: what a Save-all and a load run on. Its parts are named as the tests use them.
struct GeneratedSession {
    explicit GeneratedSession(const QSqlDatabase &db, const ConfigShape &shape) {
        attachGeneratedConfig(proc, db, shape);
        // Problems are boxes, as the window shows them, for the tests to script and check.
        proc.tellProblem = [](const Problem &problem) {
            MessageService::current().message(messageOf(problem, nullptr));
        };
    }
    // Every page's settings.
    QByteArray json() const {
        return QJsonDocument(pageSet.toJson()).toJson(QJsonDocument::Compact);
    }
    // Every page, on the generated metadata.
    void load() { session.loadPages(); }
    // Saves every page, as Save-all does; `between` runs before and after each page.
    SettingsPages::SaveOutcome save(const std::function<void()> &between = {}) {
        return session.save(between);
    }
    // Saves the integration page alone, as the first page of a Save-all does.
    bool saveIntegration() {
        SaveRun run;
        return bool(page.save(proc, run));
    }
    // Edits a user could make on every page: a process copied, an object deleted, a mapping
    // added; a filter copied, a parent type deleted, a filter's groups changed; a document rule
    // pasted, one deleted, one changed; a kit entry's mapping added, another entry deleted; a
    // change entry's field cleared and a mapping dropped.
    void edit() {
        ConfigTree &tree = page.tree();
        ConfigNode *first = tree.root().child(0);
        QVERIFY(pasteConfigNode(tree, first, first));
        ConfigNode *routes = first->ChildNodeExists(QStringLiteral("Маршруты"));
        QVERIFY(routes && routes->childCount() > 0);
        deleteNode(*routes->child(0));
        ConfigNode *operations = first->ChildNodeExists(QStringLiteral("Операции"));
        QVERIFY(operations && operations->childCount() > 0);
        operations->child(0)->data()->ObjectAttributes.append(
            QStringLiteral("Новый O'Neil=ПОЛЕ; 1"));

        FilterTree &filterTree = filters.tree();
        QVERIFY(filterTree.root().childCount() > 1);
        FilterNode *filter = filterTree.root().child(0);
        CopyNode(*filter, filterTree.root());
        QVERIFY(filter->childCount() > 0);
        deleteFilterNode(*filter->child(0));
        TFilterNodeData &groups = *filterTree.root().child(1)->data();
        groups.AllGroups = false;
        groups.Groups = QStringList{QStringLiteral("Новая \"группа\"; 2")};

        DocCopyTree &documents = docCopy.tree();
        QVERIFY(documents.root().childCount() > 1);
        DocCopyNode *object = documents.root().child(0);
        QVERIFY(pasteDocCopyNode(documents, *object, *object));
        documents.root().sortChildren(true);  // a pasted object is sorted in at the next load
        QVERIFY(object->childCount() > 0);
        deleteDocCopyNode(documents, *object->child(0));
        TDocCopyNodeData &document = *documents.root().child(1)->child(0)->data();
        document.VACTION_EDIT = -1;
        document.LINKEDOBJECTS = QStringLiteral("\"O'Neil; x\";Тип");

        KitList &kits = kitList.list();
        QVERIFY(kits.root().childCount() > 1);
        kits.root().child(0)->data()->Attributes.append(QStringLiteral("%TYPE%=Тип 'новый'"));
        deleteTypeEntries(kits, {kits.root().child(1)});
        ChangeList &changes = changeList.list();
        QVERIFY(changes.root().childCount() > 1);
        TChangingNodeData &change = *changes.root().child(1)->data();
        change.PdmLocationAttrName.clear();
        change.Attributes.removeFirst();
    }

    ConfigSession session;
    TCommonProc &proc = session.start();
    PageSet &pageSet = session.pageSet();
    SettingsPages &pages = session.pages();
    IntegrationSettings &page = pageSet.page<IntegrationSettings>(PageSlots::Integration);
    FilterSettings &filters = pageSet.page<FilterSettings>(PageSlots::Filters);
    DocCopySettings &docCopy = pageSet.page<DocCopySettings>(PageSlots::DocCopy);
    KitListSettings &kitList = pageSet.page<KitListSettings>(PageSlots::Kit);
    ChangeListSettings &changeList = pageSet.page<ChangeListSettings>(PageSlots::Changes);
};

// The tables of each page; `ownRows` selects the page's rows of a table pages share.
struct PageTables {
    SettingsPages::Slot slot;
    QStringList tables;
};
inline const QList<PageTables> &pageTables() {
    static const QList<PageTables> tables = {
        {PageSlots::Integration,
         {"ORVANTA1", "ORVANTA2", "ORVANTA3 where " + AttributeOwners::integrationRows(),
          "ORVANTA4", "ORVANTA5", "ORVANTA6"}},
        {PageSlots::Filters, {"ORVANTF1", "ORVANTF2", "ORVANTF3", "ORVANTF4", "ORVANTF5"}},
        {PageSlots::DocCopy, {"ORVANTA10", "ORVANTA11"}},
        {PageSlots::Kit, {"ORVANT_PACK", "ORVANTA3 where " + AttributeOwners::kitRows()}},
        {PageSlots::Changes,
         {"ORVANT_CHANGINGS", "ORVANTA3 where " + AttributeOwners::changeListRows()}},
    };
    return tables;
}

// Every row of a page's tables, each table sorted.
inline QStringList dumpPageTables(const TestDatabase &database, SettingsPages::Slot slot) {
    QStringList rows;
    for (const PageTables &page : pageTables()) {
        if (page.slot != slot) {
            continue;
        }
        for (const QString &table : page.tables) {
            for (const QString &row : database.dump(table)) {
                rows.append(table.section(u' ', 0, 0) + QStringLiteral(": ") + row);
            }
        }
    }
    return rows;
}

// Dumped page rows with the ID of every ORVANTA3 row left out, sorted: a writer of ORVANTA3
// gives later writers' rows fresh numbers when its rows need theirs, and after a writer that
// failed the later ones number on after the rows it kept.
inline QStringList withoutA3Ids(QStringList rows) {
    static const QRegularExpression a3Id(QStringLiteral("^ORVANTA3: [0-9]+\\|"));
    for (QString &row : rows) {
        row.replace(a3Id, QStringLiteral("ORVANTA3: |"));
    }
    rows.sort();
    return rows;
}

// Every row of every page's tables.
inline QStringList dumpSettingsTables(const TestDatabase &database) {
    QStringList rows;
    for (const PageTables &page : pageTables()) {
        rows += dumpPageTables(database, page.slot);
    }
    return rows;
}

// The settings the tables hold, loaded into fresh pages.
inline QByteArray reloadedJson(TCommonProc &proc) {
    PageSet pages;
    for (const PageEntry &entry : pageList()) {
        pages.settings(entry.slot)->load(proc);
    }
    return QJsonDocument(pages.toJson()).toJson(QJsonDocument::Compact);
}
