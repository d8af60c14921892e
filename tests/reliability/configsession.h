#pragma once

#include "control/connect/commonproc.h"
#include "control/frame/settingspages.h"
#include "control/integration/configedit.h"
#include "control/integration/integrationsettings.h"
#include "control/pages/pagelist.h"
#include "support/configgenerator.h"
#include "support/testdatabase.h"

#include <QJsonDocument>
#include <QTest>

// The configurator's data module and every page of the page list on a test database holding a
// generated configuration, without widgets: what a Save-all and a load run on.
struct ConfigSession {
    explicit ConfigSession(const QSqlDatabase &db, const ConfigShape &shape) {
        attachGeneratedConfig(proc, db, shape);
        pageSet.attach(pages);
    }
    QByteArray json() const {
        return QJsonDocument(page.toJson().toArray()).toJson(QJsonDocument::Compact);
    }
    // Saves the integration page alone, as the first page of a Save-all does.
    bool saveIntegration() {
        SaveRun run;
        return page.save(proc, run);
    }
    // Edits a user could make: a process copied, an object deleted, a mapping added.
    void edit() {
        ConfigTree &tree = page.tree();
        ConfigNode *first = tree.root().child(0);
        QVERIFY(PasteNode(tree, first, first));
        ConfigNode *routes = first->ChildNodeExists(QStringLiteral("Маршруты"));
        QVERIFY(routes && routes->childCount() > 0);
        DeleteNode(*routes->child(0));
        ConfigNode *operations = first->ChildNodeExists(QStringLiteral("Операции"));
        QVERIFY(operations && operations->childCount() > 0);
        operations->child(0)->data()->ObjectAttributes.append(
            QStringLiteral("Новый O'Neil=ПОЛЕ; 1"));
    }

    TCommonProc proc;
    PageSet pageSet;
    IntegrationSettings &page = pageSet.page<IntegrationSettings>(SettingsPages::Integration);
    SettingsPages pages;
};

// Every row of the six integration tables, each table sorted.
inline QStringList dumpConfigTables(const TestDatabase &database) {
    QStringList rows;
    for (const char *table :
         {"ORVANTA1", "ORVANTA2", "ORVANTA3", "ORVANTA4", "ORVANTA5", "ORVANTA6"}) {
        for (const QString &row : database.dump(QLatin1String(table))) {
            rows.append(QLatin1String(table) + QStringLiteral(": ") + row);
        }
    }
    return rows;
}

// The settings the tables hold, loaded into a fresh page.
inline QByteArray reloadedJson(TCommonProc &proc) {
    IntegrationSettings page;
    page.load(proc);
    return QJsonDocument(page.toJson().toArray()).toJson(QJsonDocument::Compact);
}
