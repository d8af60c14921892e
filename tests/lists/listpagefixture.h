#pragma once

#include "support/outcomes.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/frame/pagesettings.h"
#include "control/frame/widgets/addattribform.h"
#include "control/frame/widgets/addfiltertypeform.h"
#include "control/frame/widgets/attributegrid.h"
#include "control/lists/widgets/typelistpage.h"
#include "support/appserverprocess.h"
#include "support/childwidget.h"
#include "support/gridcells.h"
#include "support/testdatabase.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

// A list page on a CAPP database (a SQLite file), with the metadata of the real application
// server's database "ТЕСТ" (attributes Обозначение, Наименование, Масса; Сборка links by
// Состав, Чертёж by Документ ДСЕ) and a small CAPP class model. Loads, saves and releases as
// the form's sequence does (data, then widgets).
template <typename Settings, typename Page>
struct LoadedListPage {
    LoadedListPage(const AppServerProcess &server, const QStringList &rows)
        : database(QString::fromLatin1(TestDatabase::kSqlite)) {
        for (const QString &row : rows) {
            QVERIFY2(SqlDatabase::exec(database.db(), row), qPrintable(row));
        }
        proc.DBConnection = std::make_unique<TADOExistConnection>(database.db());
        logOnToTestDatabase(proc, server);
        if (QTest::currentTestFailed()) {
            return;
        }
        LoadOrvantTypes(proc);
        LoadOrvantLinks(proc);
        LoadOrvantAttributes(proc);
        proc.GelvorClasses = {
            {QStringLiteral("Комплект"), {{QStringLiteral("ОБОЗНАЧЕНИЕ"), {}}}},
            {QStringLiteral("Извещение"),
             {{QStringLiteral("Местоположение"), {}}, {QStringLiteral("Файл"), {}}}},
            {QStringLiteral("Изменение"), {{QStringLiteral("Адрес"), {}}}},
        };
        proc.GelvorAttributeNames = {QStringLiteral("ОБОЗНАЧЕНИЕ"),
                                     QStringLiteral("Местоположение"), QStringLiteral("Файл"),
                                     QStringLiteral("Адрес")};
        load();
    }
    void load() {
        presented(settings.load(proc));
        page.afterLoad(proc);
    }
    bool save() {
        page.beforeSave();
        SaveRun run;
        return presented(settings.save(proc, run));
    }
    void release() {
        page.beforeRelease();
        settings.release();
    }

    auto *entry(const QString &caption) { return settings.list().root().ChildNodeExists(caption); }
    QStringList captions() {
        QStringList texts;
        for (const auto *node : settings.list().root().children()) {
            texts.append(node->caption());
        }
        return texts;
    }
    QAction *action(const char *name) { return child<QAction>(page, name); }
    QComboBox *box(const char *name) { return child<QComboBox>(page, name); }
    // Chooses an item as a user does.
    void choose(const char *name, const QString &item) { chooseItem(*box(name), item); }
    QStringList items(const char *name) { return itemTexts(*box(name)); }
    // Types a text into a grid cell and ends the edit with Enter, as a user does.
    void typeIntoCell(int row, int column, const QString &text) {
        QComboBox *editor = openCellEditor(*page.grid(), row, column);
        QVERIFY(editor && editor->isEditable());
        editor->lineEdit()->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();  // a refusal is told once the editor has closed
    }
    QStringList gridLines() {
        QStringList lines;
        for (int row = 0; row < page.grid()->rowCount(); ++row) {
            lines.append(page.grid()->attribute(row) + u'=' + page.grid()->gelvorAttribute(row));
        }
        return lines;
    }
    // The mapping rows of ORVANTA3 as "FID:name=field", in ID order.
    QStringList storedMappings() {
        QSqlQuery query(database.db());
        QStringList rows;
        if (!query.exec(
                QStringLiteral("select FID, ATTR_NAME, ATTR_FIELD from ORVANTA3 order by ID"))) {
            return {QStringLiteral("<cannot read ORVANTA3>")};
        }
        while (query.next()) {
            rows.append(query.value(0).toString() + u':' + query.value(1).toString() + u'=' +
                        query.value(2).toString());
        }
        return rows;
    }

    TestDatabase database;
    TCommonProc proc;
    Settings settings;
    TAddFilterTypeForm addType;
    TAddAttribForm addAttribute;
    Page page{settings, addType, addAttribute};
};

// Starts the server with the database of testPdmDescription(), for a test case's start.
inline void startTestServer(AppServerProcess &server) {
    qputenv("ORVANT_REGISTRY_DIR", QByteArray("/nonexistent-registry"));
    QCOMPARE(server.import(testPdmDescription()), QString());
    QVERIFY2(server.start(), qPrintable(server.error()));
}

// The captions of a toolbar's or menu's actions, "|" for a separator.
inline QStringList actionTexts(const QList<QAction *> &actions) {
    QStringList captions;
    for (const QAction *action : actions) {
        captions.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    return captions;
}

// An Add-attribute dialog answer: the texts typed into its two boxes, then OK.
inline std::function<int(QDialog &)> typeAttribute(const QString &attribute,
                                                   const QString &gelvorAttribute) {
    return [attribute, gelvorAttribute](QDialog &dialog) -> int {
        child<QComboBox>(dialog, "AttribsComboBox")->setEditText(attribute);
        child<QComboBox>(dialog, "GelvorComboBox")->setEditText(gelvorAttribute);
        child<QPushButton>(dialog, "OKButton")->click();
        return dialog.result();
    };
}
