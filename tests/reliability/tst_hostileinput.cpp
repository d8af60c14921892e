#include "control/connect/commonproc.h"
#include "control/connect/configlock.h"
#include "control/doccopy/widgets/adddoctypeform.h"
#include "control/doccopy/widgets/doccopypage.h"
#include "control/filters/filteredit.h"
#include "control/filters/widgets/filterpage.h"
#include "control/frame/attributemappings.h"
#include "control/frame/captions.h"
#include "control/frame/widgets/addattribform.h"
#include "control/frame/widgets/addfiltertypeform.h"
#include "control/frame/widgets/attributegrid.h"
#include "control/frame/widgets/nodetreemodel.h"
#include "control/integration/widgets/configpanels.h"
#include "control/integration/widgets/integrationpage.h"
#include "control/lists/widgets/kitlistpage.h"
#include "host/demodata.h"
#include "platform/messageservice.h"
#include "reliability/configsession.h"
#include "support/appserverprocess.h"
#include "support/childwidget.h"
#include "support/configurator.h"
#include "support/fakehostapplication.h"
#include "support/gridcells.h"
#include "support/pageviewfixture.h"
#include "support/referencescope.h"
#include "support/reliabilitysummary.h"
#include "support/scriptedscope.h"
#include "support/testdatabase.h"
#include "support/textimport.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>

// Hostile names typed where a user types on the pages: on "Настройка интеграции" the edits of
// the node panels, the Add-attribute dialog and the in-place editor of the attribute grids; on
// "Фильтры" a filter's name, in place and in the Add-filter box; on "Копирование документов"
// the document panel's edit and editable lists. Each is saved by its page into the CAPP
// database, loaded into a fresh page and read back from the widgets and from the tables; and
// the same names as the owner of the configuration lock in ORVANTD. Every case runs on SQLite
// and on PostgreSQL. And files of the text form of hostile shapes, read by the command-line
// tool, with its time and peak memory against the file's size.
class TestHostileInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void cleanupTestCase();
    void panelEdits_data();
    void panelEdits();
    void attributesTypedInTheDialog_data();
    void attributesTypedInTheDialog();
    void attributesPickedInPlace_data();
    void attributesPickedInPlace();
    void filterNames_data();
    void filterNames();
    void documentRuleEdits_data();
    void documentRuleEdits();
    void textFormRoundTrip_data();
    void textFormRoundTrip();
    void kitMappingCells_data();
    void kitMappingCells();
    void lockOwner_data();
    void lockOwner();
    void textFormFiles_data();
    void textFormFiles();

private:
    // What a case that passed tried; counted in cleanup() once its last check has run.
    struct Tried {
        QString input;
        QString engine;
        int paths = 0;   // values typed and read back
        int shaped = 0;  // of them, values the page's rules store other than typed
        bool lockOwner = false;
        bool lockRefused = false;  // a lock owner the lock table cannot hold
    };
    void triedValues(int paths, int shaped);
    void triedLockOwner(bool refused);
    void tried(int paths, int shaped, bool lockOwner, bool lockRefused);

    std::unique_ptr<ScriptedScope> m_script;
    std::optional<Tried> m_tried;
    QSet<QString> m_inputs;
    QStringList m_engines;
    int m_roundTrips = 0;
    int m_shaped = 0;
    int m_lockOwners = 0;
    int m_locksRefused = 0;
    int m_failed = 0;

    // The command-line tool on hostile files, measured.
    struct Measured {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        qint64 peakBytes = 0;
        double seconds = 0;
    };
    Measured runTool(const QStringList &arguments);
    // A data directory with the demo's settings and the demo application server, for commands
    // that log on; made at the first such command.
    QString demoDataDir();
    struct FileFigures {
        QString name;
        qint64 fileBytes = 0;
        double seconds = 0;
        double memoryRatio = 0;  // the peak above the tool's own, per byte of the file
    };
    QList<FileFigures> m_files;
    QTemporaryDir m_fileDir;
    std::unique_ptr<AppServerProcess> m_server;
    QHash<QString, qint64> m_baselines;  // the tool's peak for a command on a small file
};

namespace {

using Mapping = AttributeMappings::Row;

struct HostileInput {
    const char *name;  // names the data rows
    QString text;
};

// A long name repeats a run of the other hostile characters, so that every cut falls among
// them.
QString longName(int length) {
    const QString run = QStringLiteral("Ж'\";=|%1\\a ");
    QString text;
    while (text.size() < length) {
        text += run;
    }
    return text.left(length);
}

const QList<HostileInput> &hostileInputs() {
    static const QList<HostileInput> inputs = {
        {"single_quotes", QStringLiteral("O'Brien' or '1'='1")},
        {"double_quotes", QStringLiteral("\"Деталь\" \"\"x\"\"")},
        {"semicolons", QStringLiteral("a;b;;drop table ORVANTA1;--")},
        {"equals_signs", QStringLiteral("Код=KOD=x")},
        {"pipes", QStringLiteral("a|b||c|")},
        {"percent_signs", QStringLiteral("100% %1 %2 %%")},
        {"backslashes", QStringLiteral("C:\\temp\\шаблон.dot \\' \\\\")},
        {"cyrillic_and_latin", QStringLiteral("Деталь Detail ДСЕ-1 ёЁ")},
        {"leading_and_trailing_spaces", QStringLiteral("  Обозначение  ")},
        {"length_255", longName(255)},
        {"length_256", longName(256)},
        {"empty", QString()},
    };
    return inputs;
}

// Rows "<input>@<engine>" with the engine column; the input is found again by the row's name.
void addInputRows() {
    QTest::addColumn<QString>("engine");
    for (const HostileInput &input : hostileInputs()) {
        TestDatabase::addEngineRows(input.name);
    }
}

const HostileInput &currentInput() {
    const QString name = QString::fromLatin1(QTest::currentDataTag()).section(u'@', 0, 0);
    for (const HostileInput &input : hostileInputs()) {
        if (name == QLatin1String(input.name)) {
            return input;
        }
    }
    qFatal("no input %s", qPrintable(name));
}

// Replaces what `edit` holds by `text`, key by key, as a user does: select all, erase, type.
// Each key carries its own character (QTest::keyClicks sends Latin-1 only), with the key code
// a keyboard gives for it.
void retype(QLineEdit *edit, const QString &text) {
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    }
}

// The one-line edits of the node panels: the field each feeds and where the save puts it.
struct PanelEdit {
    ConfigNodeKind kind;
    const char *control;
    int maxLength;
    const char *table;
    const char *column;
    const char *row;  // the condition that finds the node's row
};
constexpr PanelEdit kPanelEdits[] = {
    {TechProc, "TechProc_Edit2", 3, "ORVANTA1", "TYPESAPR", "ID = 1"},
    {TechProc, "TechProc_Edit10", 255, "ORVANTA6", "TEMPLATE_NAME", "FID = 1"},
    {Oper, "Oper_Edit3", 50, "ORVANTA2", "OBJPRODUCTID", "FILESTR = 'op'"},
    {Oper, "Oper_Edit4", 100, "ORVANTA2", "DEFFIELDS", "FILESTR = 'op'"},
    {Per, "Per_Edit3", 50, "ORVANTA2", "OBJPRODUCTID", "FILESTR = 'per'"},
    {Per, "Per_Edit4", 100, "ORVANTA2", "DEFFIELDS", "FILESTR = 'per'"},
    {DSE, "DSE_Edit4", 25, "ORVANTA2", "DEFFIELDS", "FILESTR = 'dce'"},
    {Mater, "Mater_Edit3", 100, "ORVANTA4", "OBJPRODUCTID", "ID = 1"},
    {Mater, "Mater_Edit4", 100, "ORVANTA4", "DEFFIELDS", "ID = 1"},
};

// The two boxes of the Add-attribute dialog and the grids' in-place editor keep 50 characters.
constexpr int kAttributeLength = 50;

// A process with an operation, a step and a DSE with its material, each with values in its
// edits, and one mapping of each list on the process (owner key "1").
const char *const kFixture[] = {
    "insert into ORVANTA1 (ID, OBJTYPENAME, TYPESAPR) values (1, 'Техпроцесс', 'abc')",
    "insert into ORVANTA6 (FID, TEMPLATE_NAME) values (1, 'шаблон.dot')",
    "insert into ORVANTA2 (ID, ID_1, FID, FILESTR, OBJ_TYPE_PER, OBJTYPE, OBJPRODUCTID, "
    "DEFFIELDS, ITEM_CHILD) values (1, 'a2', 1, 'op', '', 'Операция', 'K', 'D', 0)",
    "insert into ORVANTA2 (ID, ID_1, FID, FILESTR, OBJ_TYPE_PER, OBJTYPE, OBJPRODUCTID, "
    "DEFFIELDS, ITEM_CHILD) values (2, 'a2', 1, 'per', '', 'Переход', 'K', 'D', 0)",
    "insert into ORVANTA2 (ID, ID_1, FID, FILESTR, OBJ_TYPE_PER, OBJTYPE, OBJPRODUCTID, "
    "DEFFIELDS, ITEM_CHILD) values (3, 'a2', 1, 'dce', '', 'Деталь', '', 'T', 0)",
    "insert into ORVANTA4 (ID, ID_1, FID, OBJTYPE, LINKTYPE, ISZAGOT, OBJPRODUCTID, DEFFIELDS) "
    "values (1, 'a4', '3a2', 'Материал', '', 0, 'K', 'D')",
    "insert into ORVANTA3 (ID, FID, ATTR_NAME, ATTR_FIELD) values (1, '1', 'Масса', 'MASSA')",
    "insert into ORVANTA5 (ID, FID, ATTR_NAME, ATTR_FIELD) values (1, '1', 'Количество', 'KOL')",
};
const Mapping kObjectMapping{QStringLiteral("Масса"), QStringLiteral("MASSA")};
const Mapping kLinkMapping{QStringLiteral("Количество"), QStringLiteral("KOL")};

// Empty when the fixture is in; otherwise the statement and the database's reason.
QString insertFixture(const QSqlDatabase &db) {
    for (const char *statement : kFixture) {
        QString error;
        if (!SqlDatabase::exec(db, QString::fromUtf8(statement), {}, &error)) {
            return QString::fromUtf8(statement) + QStringLiteral(": ") + error;
        }
    }
    return {};
}

// One configurator session on the test's database: the data module with the PDM and CAPP
// metadata that the fixture names, and the page loaded from the database.
struct Session {
    Session(const QSqlDatabase &db, const QStringList &gelvorAttributes) {
        proc.DBConnection = std::make_unique<TADOExistConnection>(db);
        proc.CurrentDB = QStringLiteral("ТЕСТ");
        for (const char *name : {"Техпроцесс", "Операция", "Переход", "Деталь", "Материал"}) {
            TOrvantElementType type;
            type.TypeName = QString::fromUtf8(name);
            proc.OrvantTypes.append(type);
        }
        // The Add-attribute dialog offers what is not mapped yet: "Объём" and "Длина".
        proc.OrvantTypes[0].AttributeNames = {QStringLiteral("Масса"), QStringLiteral("Объём")};
        for (const char *name : {"Количество", "Длина"}) {
            TOrvantAttrElement attribute;
            attribute.Name = QString::fromUtf8(name);
            proc.OrvantAttributes.append(attribute);
        }
        proc.GelvorAttributeNames = gelvorAttributes;
        fixture.load(proc);
    }
    // The page's Save-all step: the shown node committed, then the tables rewritten.
    bool saveIntegration() { return fixture.save(proc); }
    // The first node of `kind`, in tree order.
    ConfigNode *node(ConfigNodeKind kind) {
        ConfigNode *found = nullptr;
        const std::function<void(ConfigNode &)> walk = [&](ConfigNode &parent) {
            for (ConfigNode *child : parent.children()) {
                if (!found && child->data() && child->data()->Kind == kind) {
                    found = child;
                }
                walk(*child);
            }
        };
        walk(page.settings().tree().root());
        return found;
    }
    QLineEdit *edit(const PanelEdit &edit) {
        return child<QLineEdit>(*page.panels()->panel(edit.kind), edit.control);
    }

    TCommonProc proc;
    PageViewFixture<IntegrationSettings, IntegrationPage, TAddAttribForm> fixture;
    IntegrationPage &page = fixture.view;
};

// The values of an edit's column in its node's rows; a NULL stays an invalid variant.
QVariantList columnValues(const QSqlDatabase &db, const PanelEdit &edit) {
    QVariantList values;
    auto query = SqlDatabase::select(
        db,
        QStringLiteral("select %1 from %2 where %3")
            .arg(QLatin1String(edit.column), QLatin1String(edit.table), QLatin1String(edit.row)));
    while (query && query->next()) {
        values.append(query->isNull(0) ? QVariant() : query->value(0));
    }
    return values;
}

// The mappings stored for the process in ORVANTA3 or ORVANTA5, sorted.
QList<Mapping> storedMappings(const QSqlDatabase &db, const char *table) {
    QList<Mapping> rows;
    auto query =
        SqlDatabase::select(db,
                            QStringLiteral("select ATTR_NAME, ATTR_FIELD from %1 where FID = ?")
                                .arg(QLatin1String(table)),
                            {QStringLiteral("1")});
    while (query && query->next()) {
        rows.append({query->value(0).toString(), query->value(1).toString()});
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows a grid shows, sorted (the load does not promise the stored order).
QList<Mapping> shownMappings(const AttributeGrid *grid) {
    QList<Mapping> rows;
    for (int i = 0; i < grid->rowCount(); ++i) {
        rows.append({grid->attribute(i), grid->gelvorAttribute(i)});
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<Mapping> sorted(QList<Mapping> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Starts editing column 2 of `row` as a click on the cell does; the drop-down editor or null.
QComboBox *openCellEditor(AttributeGrid *grid, int row) {
    grid->setCurrentCell(row, 1);
    grid->editItem(grid->item(row, 1));
    QComboBox *editor = nullptr;  // editors that were closed are hidden, then deleted
    for (QComboBox *box : grid->viewport()->findChildren<QComboBox *>()) {
        if (!box->isHidden()) {
            editor = box;
        }
    }
    return editor;
}

// Ends editing with Enter: the delegate writes the editor's choice into the cell.
void closeCellEditor(QComboBox *editor) {
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::sendPostedEvents();  // the delegate commits after the key
}

// A mapping line "PDM attribute=CAPP attribute" is split at its first "=" when it is written:
// an "=" typed into the PDM attribute moves what follows it to the CAPP side.
Mapping writtenMapping(const QString &attribute, const QString &gelvorAttribute) {
    const QString line = attribute + u'=' + gelvorAttribute;
    const qsizetype equals = line.indexOf(u'=');
    return {line.left(equals), line.mid(equals + 1)};
}

}  // namespace

void TestHostileInput::init() {
    m_script = std::make_unique<ScriptedScope>();
}

void TestHostileInput::cleanup() {
    finishScript(m_script);
    if (QTest::currentTestFailed()) {
        ++m_failed;
    } else if (m_tried) {
        m_inputs.insert(m_tried->input);
        if (!m_engines.contains(m_tried->engine)) {
            m_engines.append(m_tried->engine);
        }
        m_roundTrips += m_tried->paths;
        m_shaped += m_tried->shaped;
        m_lockOwners += m_tried->lockOwner ? 1 : 0;
        m_locksRefused += m_tried->lockRefused ? 1 : 0;
    }
    m_tried.reset();
}

void TestHostileInput::tried(int paths, int shaped, bool lockOwner, bool lockRefused) {
    QFETCH(QString, engine);
    m_tried = Tried{
        QString::fromLatin1(currentInput().name), engine, paths, shaped, lockOwner, lockRefused};
}

void TestHostileInput::triedValues(int paths, int shaped) {
    tried(paths, shaped, false, false);
}

void TestHostileInput::triedLockOwner(bool refused) {
    tried(0, 0, true, refused);
}

void TestHostileInput::cleanupTestCase() {
    QStringList parts = {
        QString::number(m_inputs.size()) + QStringLiteral(" inputs tried on ") +
            (m_engines.isEmpty() ? QStringLiteral("no engine")
                                 : m_engines.join(QStringLiteral(" and "))),
        QString::number(m_roundTrips) +
            QStringLiteral(" values typed or picked on the pages or put through the text form, "
                           "saved, loaded into a fresh page and read back from it and from the "
                           "tables (") +
            QString::number(m_shaped) +
            QStringLiteral(" of them as the page's rules shape them: cut to the field's length, "
                           "trimmed, split at \"=\", refused when blank or too long)"),
        QString::number(m_lockOwners) +
            QStringLiteral(" lock owners locked, refused to another user and unlocked (") +
            QString::number(m_locksRefused) +
            QStringLiteral(" too long for ORVANTD's USERNAME on PostgreSQL: read-only instead)"),
        m_failed == 0 ? QStringLiteral("nothing lost")
                      : QString::number(m_failed) + QStringLiteral(" cases FAILED"),
    };
    QStringList files;
    for (const FileFigures &file : std::as_const(m_files)) {
        files.append(QStringLiteral("%1 (%2 MB) %3 s, %4 s per MB, memory %5 x the file")
                         .arg(file.name)
                         .arg(double(file.fileBytes) / (1 << 20), 0, 'f', 1)
                         .arg(file.seconds, 0, 'f', 2)
                         .arg(file.seconds * (1 << 20) / double(file.fileBytes), 0, 'f', 2)
                         .arg(file.memoryRatio, 0, 'f', 1));
    }
    const auto seconds = [&](const QString &name) {
        for (const FileFigures &file : std::as_const(m_files)) {
            if (file.name == name) {
                return file.seconds;
            }
        }
        return 0.0;
    };
    if (seconds(QStringLiteral("unknown_types_40000")) > 0 &&
        seconds(QStringLiteral("unknown_types_80000")) > 0) {
        files.append(QStringLiteral("twice the unknown types took %1 x the time")
                         .arg(seconds(QStringLiteral("unknown_types_80000")) /
                                  seconds(QStringLiteral("unknown_types_40000")),
                              0, 'f', 2));
    }
    if (!files.isEmpty()) {
        parts.append(QStringLiteral("the command-line tool on hostile files (the peak memory "
                                    "above its own on a small file): ") +
                     files.join(QStringLiteral("; ")));
    }
    reportReliability(QStringLiteral("hostile input"), parts.join(QStringLiteral(", ")));
}

void TestHostileInput::panelEdits_data() {
    addInputRows();
}

// Each panel edit gets the input typed over its value; the page's save writes it, a fresh
// page shows it: the input, cut to the edit's length.
void TestHostileInput::panelEdits() {
    QFETCH(QString, engine);
    const QString input = currentInput().text;
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    const QString fixture = insertFixture(database.db());
    QVERIFY2(fixture.isEmpty(), qPrintable(fixture));

    int shaped = 0;
    {
        Session session(database.db(), {});
        for (const PanelEdit &edit : kPanelEdits) {
            ConfigNode *node = session.node(edit.kind);
            QVERIFY2(node, edit.control);
            session.page.selectNode(node);
            QLineEdit *control = session.edit(edit);
            QCOMPARE(session.page.panels()->currentWidget(),
                     session.page.panels()->panel(edit.kind));
            QCOMPARE(control->maxLength(), edit.maxLength);
            retype(control, input);
            QCOMPARE(control->text(), input.left(edit.maxLength));
            shaped += input.size() > edit.maxLength ? 1 : 0;
        }
        QVERIFY(session.saveIntegration());
    }
    for (const PanelEdit &edit : kPanelEdits) {
        QCOMPARE(columnValues(database.db(), edit), QVariantList{input.left(edit.maxLength)});
    }

    Session reloaded(database.db(), {});
    QCOMPARE(reloaded.proc.ValidationErrors, QStringList());
    for (const PanelEdit &edit : kPanelEdits) {
        reloaded.page.selectNode(reloaded.node(edit.kind));
        QCOMPARE(reloaded.edit(edit)->text(), input.left(edit.maxLength));
    }
    triedValues(int(std::size(kPanelEdits)), shaped);
}

void TestHostileInput::attributesTypedInTheDialog_data() {
    addInputRows();
}

// "Добавить атрибут" and "Добавить атрибут связи" with the input typed into both boxes of the
// dialog: the boxes keep 50 characters, the page trims the spaces, the save splits the line at
// its first "=". An empty name is refused by the dialog, and the user cancels.
void TestHostileInput::attributesTypedInTheDialog() {
    QFETCH(QString, engine);
    const QString input = currentInput().text;
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    const QString fixture = insertFixture(database.db());
    QVERIFY2(fixture.isEmpty(), qPrintable(fixture));

    const QString typed = trimSpaces(input.left(kAttributeLength));
    const bool refused = typed.isEmpty();
    struct GridPath {
        const char *table;
        Mapping fixtureRow;
        AttributeGrid *(IntegrationPage::*grid)() const;
        void (IntegrationPage::*add)();
    };
    const GridPath paths[] = {
        {"ORVANTA3", kObjectMapping, &IntegrationPage::objectAttributes,
         &IntegrationPage::Add_AttributeButtonClick},
        {"ORVANTA5", kLinkMapping, &IntegrationPage::linkAttributes,
         &IntegrationPage::Add_LinkAttributeButtonClick},
    };
    const QList<Mapping> added =
        refused ? QList<Mapping>() : QList<Mapping>{writtenMapping(typed, typed)};
    {
        Session session(database.db(), {QStringLiteral("MASSA"), QStringLiteral("KOL")});
        for (const GridPath &path : paths) {
            m_script->service.answerDialog([&](QDialog &dialog) {
                retype(child<QComboBox>(dialog, "AttribsComboBox")->lineEdit(), input);
                retype(child<QComboBox>(dialog, "GelvorComboBox")->lineEdit(), input);
                child<QPushButton>(dialog, "OKButton")->click();
                if (dialog.result() != QDialog::Accepted) {
                    child<QPushButton>(dialog, "CancelButton")->click();
                }
                return dialog.result();
            });
            if (refused) {
                m_script->service.answer(MessageButton::Ok);
            }
            (session.page.*path.add)();
            QCOMPARE(shownMappings((session.page.*path.grid)()),
                     refused ? QList<Mapping>{path.fixtureRow}
                             : sorted({path.fixtureRow, {typed, typed}}));
        }
        QStringList boxes;
        for (const MessageRequest &box : m_script->service.messages()) {
            boxes.append(box.text);
        }
        QCOMPARE(boxes, refused ? QStringList(int(std::size(paths)),
                                              QStringLiteral("Не указан атрибут объекта ОРВАНТ."))
                                : QStringList());
        QVERIFY(session.saveIntegration());
    }
    for (const GridPath &path : paths) {
        QCOMPARE(storedMappings(database.db(), path.table), sorted(added + QList{path.fixtureRow}));
    }

    Session reloaded(database.db(), {});
    for (const GridPath &path : paths) {
        QCOMPARE(shownMappings((reloaded.page.*path.grid)()),
                 sorted(added + QList{path.fixtureRow}));
    }
    const bool exact = !refused && typed == input && !input.contains(u'=');
    triedValues(int(std::size(paths)), exact ? 0 : int(std::size(paths)));
}

void TestHostileInput::attributesPickedInPlace_data() {
    addInputRows();
}

// The CAPP side of the fixture's mappings chosen again in the grids' in-place editor, from a
// pick list that holds the input: the grid keeps 50 characters of it. After the reload, a
// visit to the cell that chooses nothing keeps what it holds, listed or not.
void TestHostileInput::attributesPickedInPlace() {
    QFETCH(QString, engine);
    const QString input = currentInput().text;
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    const QString fixture = insertFixture(database.db());
    QVERIFY2(fixture.isEmpty(), qPrintable(fixture));

    const QString picked = input.left(kAttributeLength);
    struct GridPath {
        const char *table;
        QString attribute;
        AttributeGrid *(IntegrationPage::*grid)() const;
    };
    const GridPath paths[] = {
        {"ORVANTA3", kObjectMapping.first, &IntegrationPage::objectAttributes},
        {"ORVANTA5", kLinkMapping.first, &IntegrationPage::linkAttributes},
    };
    const QStringList pickList = {QStringLiteral("MASSA"), input, QStringLiteral("KOL")};
    {
        Session session(database.db(), pickList);
        for (const GridPath &path : paths) {
            AttributeGrid *grid = (session.page.*path.grid)();
            QCOMPARE(grid->rowCount(), 1);
            QComboBox *editor = openCellEditor(grid, 0);
            QVERIFY2(editor, "no editor opened in column 2");
            const int item = editor->findText(input);
            QVERIFY(item >= 0);
            editor->setCurrentIndex(item);
            closeCellEditor(editor);
            QCOMPARE(grid->gelvorAttribute(0), picked);
        }
        QVERIFY(session.saveIntegration());
    }
    for (const GridPath &path : paths) {
        QCOMPARE(storedMappings(database.db(), path.table),
                 (QList<Mapping>{{path.attribute, picked}}));
    }

    Session reloaded(database.db(), pickList);
    for (const GridPath &path : paths) {
        AttributeGrid *grid = (reloaded.page.*path.grid)();
        QCOMPARE(shownMappings(grid), (QList<Mapping>{{path.attribute, picked}}));
        QComboBox *editor = openCellEditor(grid, 0);
        QVERIFY2(editor, "no editor opened in column 2");
        QCOMPARE(editor->currentText(), picked);
        closeCellEditor(editor);
        QCOMPARE(grid->gelvorAttribute(0), picked);
    }
    QVERIFY(reloaded.saveIntegration());
    for (const GridPath &path : paths) {
        QCOMPARE(storedMappings(database.db(), path.table),
                 (QList<Mapping>{{path.attribute, picked}}));
    }
    triedValues(int(std::size(paths)), picked == input ? 0 : int(std::size(paths)));
}

void TestHostileInput::filterNames_data() {
    addInputRows();
}

namespace {

// The page on the filters of the test's database, with one PDM type to put in them; a filter
// is stored only while it has a type.
struct FilterSession {
    explicit FilterSession(const QSqlDatabase &db) : reference(ReferenceData{}) {
        proc.DBConnection = std::make_unique<TADOExistConnection>(db);
        proc.CurrentDB = QStringLiteral("ТЕСТ");
        TOrvantElementType type;
        type.TypeName = QStringLiteral("Деталь");
        proc.OrvantTypes.append(type);
        fixture.load(proc);
    }
    QStringList captions() {
        QStringList names;
        for (const FilterNode *filter : fixture.settings.tree().root().children()) {
            names.append(filter->caption());
        }
        return names;
    }
    ReferenceScope reference;
    TCommonProc proc;
    PageViewFixture<FilterSettings, FilterPage, TAddFilterTypeForm> fixture;
    FilterPage &page = fixture.view;
};

// The visible in-place editor of a view, once editing has started.
QLineEdit *openEditor(QAbstractItemView *view) {
    for (QLineEdit *edit : view->viewport()->findChildren<QLineEdit *>()) {
        if (!edit->isHidden()) {
            return edit;
        }
    }
    return nullptr;
}

// The filter names in ORVANTF1, in the order of their IDs.
QStringList storedFilterNames(const QSqlDatabase &db) {
    QStringList names;
    auto query =
        SqlDatabase::select(db, QStringLiteral("select NAMEFILTER from ORVANTF1 order by ID"));
    while (query && query->next()) {
        names.append(query->value(0).toString());
    }
    return names;
}

}  // namespace

// The input typed over a filter's name in the tree's in-place editor (a filter name keeps 100
// characters; a blank one is refused with a box), and, after a "+", as the name of a new
// filter in the Add-filter box (255 characters): saved, loaded, shown again.
void TestHostileInput::filterNames() {
    QFETCH(QString, engine);
    const QString input = currentInput().text;
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTF1 (ID, NAMEFILTER) values (?, ?)"), 1,
                QStringLiteral("Фильтр"));
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTF5 (FID, GROUP_NAME) values (?, ?)"), 1,
                QStringLiteral("*"));
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTF2 (ID, FID, OBJNAME) values (?, ?, ?)"), 1, 1,
                QStringLiteral("Деталь"));

    const bool refused = isBlankName(input.left(100));
    const QString renamed = refused ? QStringLiteral("Фильтр") : input.left(100);
    const QString added = (u'+' + input).left(255);
    {
        FilterSession session(database.db());
        QTreeView *tree = session.page.treeView();
        const QModelIndex index =
            session.page.viewIndexOf(session.fixture.settings.tree().root().child(0));
        tree->setCurrentIndex(index);
        tree->edit(index);
        QLineEdit *editor = openEditor(tree);
        QVERIFY(editor);
        retype(editor, input);
        if (refused) {
            m_script->service.answer(MessageButton::Ok);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::sendPostedEvents();  // the delegate commits after the key
        QCOMPARE(m_script->service.messages().size(), refused ? 1 : 0);

        m_script->service.answerInput(u'+' + input);
        child<QAction>(session.page, "AddFilter_FilterButton")->trigger();
        QCOMPARE(session.captions(), (QStringList{renamed, added}));
        addParentTypes(*session.fixture.settings.tree().root().child(1),
                       {QStringLiteral("Деталь")});
        QVERIFY(session.fixture.save(session.proc));
    }
    QCOMPARE(storedFilterNames(database.db()), (QStringList{renamed, added}));
    FilterSession reloaded(database.db());
    QCOMPARE(reloaded.captions(), (QStringList{renamed, added}));
    const int shaped =
        (input.size() > 100 ? 1 : 0) + (refused ? 1 : 0) + (input.size() + 1 > 255 ? 1 : 0);
    triedValues(2, shaped);
}

void TestHostileInput::documentRuleEdits_data() {
    addInputRows();
}

namespace {

// The edits of the document panel that take typed text, with the column each feeds; all keep
// 100 characters. Listed in panel order: a class filter or class typed refills the lists below.
struct DocumentEdit {
    const char *control;
    const char *column;
};
constexpr DocumentEdit kDocumentEdits[] = {
    {"CopyDocsEdit_05", "EXTENSION"},
    {"CopyDocsCombo_06", "VFILTER_NAME"},
    {"CopyDocsCombo_07", "VCLASS"},
    {"CopyDocsCombo_08", "VATTRIBUTE_FILE"},
    {"CopyDocsCombo_09", "VATTRIBUTE_FILENAME"},
    {"CopyDocsCombo_10", "VATTRIBUTE_DATE"},
    {"CopyDocsCombo_11", "VATTRIBUTE_CAPTION"},
    {"CopyDocsCombo_19", "VATTRIBUTE_LOCATION"},
};
constexpr int kDocumentEditLength = 100;

// One object type with one document type, and the metadata that names them.
struct DocCopySession {
    explicit DocCopySession(const QSqlDatabase &db) {
        proc.DBConnection = std::make_unique<TADOExistConnection>(db);
        proc.CurrentDB = QStringLiteral("ТЕСТ");
        TOrvantElementType object;
        object.TypeName = QStringLiteral("Деталь");
        object.LinkNames = {QStringLiteral("Документ ДСЕ")};
        TOrvantElementType document;
        document.TypeName = QStringLiteral("Чертёж");
        document.IsDocument = true;
        proc.OrvantTypes = {object, document};
        TOrvantLinkType link;
        link.Name = QStringLiteral("Документ ДСЕ");
        proc.OrvantLinks.append(link);
        proc.GelvorClasses = {{QStringLiteral("Документ"), {{QStringLiteral("Файл"), {}}}}};
        proc.GelvorFilters = {{QStringLiteral("Документы"), {QStringLiteral("Документ")}}};
        fixture.load(proc);
    }
    DocCopyNode *document() { return fixture.settings.tree().root().child(0)->child(0); }
    QLineEdit *edit(const DocumentEdit &edit) {
        if (auto *line = page.findChild<QLineEdit *>(QLatin1String(edit.control))) {
            return line;
        }
        auto *box = child<QComboBox>(page, edit.control);
        return box ? box->lineEdit() : nullptr;
    }
    TCommonProc proc;
    PageViewFixture<DocCopySettings, DocCopyPage, TAddDocTypeForm> fixture;
    DocCopyPage &page = fixture.view;
};

}  // namespace

// The input typed into every text the document panel takes: saved into ORVANTA11 as typed (cut
// to 100 characters), loaded, shown again.
void TestHostileInput::documentRuleEdits() {
    QFETCH(QString, engine);
    const QString input = currentInput().text;
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTA10 (ID, OBJTYPE, PARENTOBJ, OBJPRODUCTID, "
                               "DSELINKNAME) values (?, ?, ?, ?, ?)"),
                1, QStringLiteral("Деталь"), QStringLiteral("Документ"),
                QStringLiteral("Документ ДСЕ"), QString());
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTA11 (ID, FID, OBJNAME, EXTENSION, VFILTER_NAME, "
                               "VCLASS, VATTRIBUTE_FILE) values (?, ?, ?, ?, ?, ?, ?)"),
                1, 1, QStringLiteral("Чертёж"), QStringLiteral("dwg"), QStringLiteral("Документы"),
                QStringLiteral("Документ"), QStringLiteral("Файл"));

    const QString expected = input.left(kDocumentEditLength);
    {
        DocCopySession session(database.db());
        session.page.selectNode(session.document());
        for (const DocumentEdit &edit : kDocumentEdits) {
            QLineEdit *line = session.edit(edit);
            QVERIFY2(line, edit.control);
            QCOMPARE(line->maxLength(), kDocumentEditLength);
            retype(line, input);
            QCOMPARE(line->text(), expected);
        }
        QVERIFY(session.fixture.save(session.proc));
    }
    for (const DocumentEdit &edit : kDocumentEdits) {
        auto query = SqlDatabase::select(
            database.db(),
            QStringLiteral("select %1 from ORVANTA11").arg(QLatin1String(edit.column)));
        QVERIFY(query && query->next());
        QCOMPARE(query->value(0).toString(), expected);
        QVERIFY(!query->next());
    }
    DocCopySession reloaded(database.db());
    QCOMPARE(reloaded.proc.ValidationErrors, QStringList());
    reloaded.page.selectNode(reloaded.document());
    for (const DocumentEdit &edit : kDocumentEdits) {
        QCOMPARE(reloaded.edit(edit)->text(), expected);
    }
    const int edits = int(std::size(kDocumentEdits));
    triedValues(edits, input.size() > kDocumentEditLength ? edits : 0);
}

void TestHostileInput::textFormRoundTrip_data() {
    addInputRows();
}

// The input in fields of every page (a mapping's name and its CAPP side, a filter's name, a
// document rule's extension, a kitting class, a change list attribute), saved, exported as text
// and imported into an empty database: exported again, the text is the same, and so are the
// tables. A text longer than its column (255 characters) or a mapping without a name cannot
// be held by the tables: the import refuses it and writes nothing.
void TestHostileInput::textFormRoundTrip() {
    QFETCH(QString, engine);
    const QString input = currentInput().text;
    const ConfigShape shape{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    TestDatabase original(engine);
    ORVANT_REQUIRE_DB(original);
    QString error;
    QVERIFY2(generateConfig(original.db(), shape, &error), qPrintable(error));
    GeneratedSession source(original.db(), shape);
    source.load();
    ConfigNode *process = source.page.tree().root().child(0);
    process->data()->ObjectAttributes.append(QStringLiteral("Атрибут=") + input);
    process->data()->LinkAttributes.append(input + QStringLiteral("=ПОЛЕ"));
    FilterNode *filter = source.filters.tree().root().child(0);
    filter->data()->Name = input;
    filter->setCaption(input);
    source.docCopy.tree().root().child(0)->child(0)->data()->EXTENSION = input;
    source.kitList.list().root().child(0)->data()->PackageClass = input;
    source.changeList.list().root().child(0)->data()->PdmLocationAttrName = input;
    constexpr int kValues = 6;
    const QByteArray text = SettingsText::text(SettingsText::document(source.pageSet, {}));
    const bool refused = input.size() > 255 || isBlankName(input.section(u'=', 0, 0));
    if (!refused) {  // the tables to compare with
        QVERIFY(source.save([] {}));
    }

    TestDatabase empty(engine);
    ORVANT_REQUIRE_DB(empty);
    GeneratedSession target(empty.db(), shape);
    target.load();
    const QStringList emptyTables = dumpSettingsTables(empty);
    const bool imported = importSettingsText(target.proc, text, error);
    QVERIFY2(imported != refused, qPrintable(error));
    if (refused) {
        QCOMPARE(dumpSettingsTables(empty), emptyTables);
    } else {
        GeneratedSession reloaded(empty.db(), shape);
        reloaded.load();
        QCOMPARE(SettingsText::text(SettingsText::document(reloaded.pageSet, {})), text);
        QCOMPARE(dumpSettingsTables(empty), dumpSettingsTables(original));
    }
    triedValues(kValues, refused ? kValues : 0);
}

void TestHostileInput::kitMappingCells_data() {
    addInputRows();
}

namespace {

// The kit list page on a database holding one entry with one mapping "Масса=M".
struct KitSession {
    explicit KitSession(const QSqlDatabase &db) {
        proc.DBConnection = std::make_unique<TADOExistConnection>(db);
        proc.CurrentDB = QStringLiteral("ТЕСТ");
        TOrvantElementType type;
        type.TypeName = QStringLiteral("Деталь");
        proc.OrvantTypes.append(type);
        TOrvantAttrElement attribute;
        attribute.Name = QStringLiteral("Масса");
        proc.OrvantAttributes.append(attribute);
        proc.GelvorClasses = {{QStringLiteral("Комплект"), {{QStringLiteral("M"), {}}}}};
        proc.GelvorAttributeNames = {QStringLiteral("M")};
        settings.load(proc);
        page.afterLoad(proc);
    }
    // Types `text` into a cell key by key and ends the edit with Enter.
    void type(int column, const QString &text) {
        QComboBox *editor = openCellEditor(*page.grid(), 0, column);
        QVERIFY(editor && editor->isEditable());
        retype(editor->lineEdit(), text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();  // a refusal is told once the editor has closed
    }
    QStringList lines() { return settings.list().root().child(0)->data()->Attributes; }

    TCommonProc proc;
    KitListSettings settings;
    TAddFilterTypeForm addType;
    TAddAttribForm addAttribute;
    KitListPage page{settings, addType, addAttribute};
};

}  // namespace

// The input typed into both cells of a kit entry's mapping (the grid's editor keeps 50
// characters): the CAPP side takes it as typed; the PDM side refuses a "=" with a box and keeps
// its name, and a blank name drops the mapping. Saved, loaded into a fresh page, read back.
void TestHostileInput::kitMappingCells() {
    QFETCH(QString, engine);
    const QString typed = currentInput().text.left(50);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    ORVANT_EXEC(database.db(), QStringLiteral("insert into ORVANT_PACK values (?, ?, ?)"), 1,
                QStringLiteral("Деталь"), QStringLiteral("Комплект"));
    ORVANT_EXEC(database.db(), QStringLiteral("insert into ORVANTA3 values (?, ?, ?, ?)"), 1,
                QStringLiteral("1pack"), QStringLiteral("Масса"), QStringLiteral("M"));
    const bool refused = typed.contains(u'=');
    const QString name = refused ? QStringLiteral("Масса") : typed;
    const QStringList expected =
        isBlankName(name) ? QStringList() : QStringList{name + u'=' + typed};
    {
        KitSession session(database.db());
        session.type(1, typed);
        if (refused) {
            m_script->service.answer(MessageButton::Ok);
        }
        session.type(0, typed);
        QCOMPARE(m_script->service.messages().size(), refused ? 1 : 0);
        session.page.beforeSave();
        QCOMPARE(session.lines(), expected);
        SaveRun run;
        QVERIFY(session.settings.save(session.proc, run));
    }
    KitSession reloaded(database.db());
    QCOMPARE(reloaded.lines(), expected);
    QCOMPARE(reloaded.page.grid()->rowCount(), int(expected.size()));
    if (!expected.isEmpty()) {
        QCOMPARE(reloaded.page.grid()->attribute(0), name);
        QCOMPARE(reloaded.page.grid()->gelvorAttribute(0), typed);
    }
    const int shaped = (currentInput().text.size() > 50 ? 2 : 0) + (refused ? 1 : 0) +
                       (expected.isEmpty() ? 1 : 0);
    triedValues(2, std::min(shaped, 2));
}

void TestHostileInput::lockOwner_data() {
    addInputRows();
}

namespace {

// ORVANTD as "USERNAME|PARAMNAME" rows, sorted.
QStringList lockTable(const QSqlDatabase &db) {
    QStringList rows;
    auto query = SqlDatabase::select(db, QStringLiteral("select USERNAME, PARAMNAME from ORVANTD"));
    while (query && query->next()) {
        rows.append(query->value(0).toString() + u'|' + query->value(1).toString());
    }
    rows.sort();
    return rows;
}

QStringList sortedRows(QStringList rows) {
    rows.sort();
    return rows;
}

// The USERNAME column of ORVANTD is 100 characters wide (the statement that creates it is
// fixed); PostgreSQL refuses a longer value where SQLite keeps it.
constexpr int kLockUserWidth = 100;

}  // namespace

// The input as the user name of the administrator who takes the lock: the lock row names them
// exactly, another administrator is refused with that name, unlocking removes that row and no
// other, not even a lock row of a name that differs by a wildcard, and no table goes.
void TestHostileInput::lockOwner() {
    QFETCH(QString, engine);
    const QString user = currentInput().text;
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);

    FakeHostApplication host;
    Configurator bystander(database.db(), QStringLiteral("Петров"));
    QVERIFY(IsTablesLocked(bystander.proc).isEmpty());  // creates ORVANTD
    const QStringList tables = SqlDatabase::tableNames(database.db());
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTD (USERNAME, PARAMNAME, PARAMVALUE) "
                               "values (?, ?, ?)"),
                QStringLiteral("Петров"), QStringLiteral("Other"), QStringLiteral("x"));

    Configurator me(database.db(), user, &host);
    const LockDecision decision = lockDecision(me.proc);
    const bool fits = !database.isPostgres() || user.size() <= kLockUserWidth;
    if (fits) {
        QVERIFY2(decision.editable, qPrintable(decision.warning));
        QVERIFY(me.proc.TablesLocked);
        QCOMPARE(lockTable(database.db()),
                 sortedRows({QStringLiteral("Петров|Other"), user + QStringLiteral("|Locked")}));
        QCOMPARE(IsTablesLocked(me.proc), QString());  // the lock is recognised as its own

        Configurator other(database.db(), QStringLiteral("Петров"));
        const LockDecision refused = lockDecision(other.proc);
        QVERIFY(!refused.editable);
        QVERIFY(!other.proc.TablesLocked);
        QCOMPARE(refused.caption, QStringLiteral("Ошибка"));
        auto stamp = SqlDatabase::select(
            database.db(),
            QStringLiteral("select PARAMVALUE from ORVANTD where PARAMNAME = 'Locked'"));
        QVERIFY(stamp && stamp->next());
        QCOMPARE(refused.warning, QStringLiteral("Заблокировано на изменение пользователем \"") +
                                      user + QStringLiteral("\"\r\nот ") +
                                      stamp->value(0).toString() +
                                      QStringLiteral(". Данные доступны только для чтения."));
        QCOMPARE(host.diagnostics, QStringList());
    } else {
        QVERIFY(!decision.editable);
        QVERIFY(!me.proc.TablesLocked);
        QCOMPARE(decision.caption, QStringLiteral("База данных"));
        // The database's reason follows: the name does not fit the column.
        QVERIFY(!decision.writeError.isEmpty());
        QCOMPARE(decision.warning, QStringLiteral("Невозможно заблокировать на изменение таблицы - "
                                                  "структура открывается только для чтения!\r\n"
                                                  "Причина: ") +
                                       decision.writeError);
        QCOMPARE(host.diagnostics,
                 QStringList{"OrvantXConfig: Невозможно заблокировать таблицы (LockTables)."});
        QCOMPARE(lockTable(database.db()), QStringList{QStringLiteral("Петров|Other")});
    }

    // A later lock row of a look-alike name; unlocking leaves it and the other user's row.
    const QString lookalike = user.left(20) + u'%';
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTD (USERNAME, PARAMNAME, PARAMVALUE) "
                               "values (?, ?, ?)"),
                lookalike, QStringLiteral("Locked"), QStringLiteral("y"));
    QVERIFY(UnLockTables(me.proc));
    QCOMPARE(lockTable(database.db()),
             sortedRows({QStringLiteral("Петров|Other"), lookalike + QStringLiteral("|Locked")}));
    QCOMPARE(IsTablesLocked(me.proc),
             QStringLiteral("Заблокировано на изменение пользователем \"") + lookalike +
                 QStringLiteral("\"\r\nот y. Данные доступны только для чтения."));
    QCOMPARE(SqlDatabase::tableNames(database.db()), tables);
    triedLockOwner(!fits);
}

namespace {

// A hostile settings file, written as the tool reads it, of one page of integration groups: a
// chain `depth` deep of captions of `captionLength` characters with `children` children under
// the innermost group (an unknown field in each when `bad`), and `unknownTypes` kit entries of
// types no PDM database has.
struct HostileFile {
    const char *name;
    const char *command;  // "diff" (of the file with itself) or "import" (--dry-run)
    int depth;
    int captionLength;
    int children;
    bool bad;
    const char *version;
    int unknownTypes;
    int exitCode;
    int lines;            // on standard output (import) or standard error (diff)
    const char *message;  // in the first line
};
constexpr HostileFile kHostileFiles[] = {
    {"deep_chain", "diff", 400, 10000, 0, false, "1", 0, 0, 0, ""},
    {"deep_chain_every_group_bad", "diff", 400, 10000, 0, true, "1", 0, 7, 101,
     "unknown field \"Bad\""},
    {"wide_caption_over_bad_children", "diff", 1, 1000000, 400, true, "1", 0, 7, 101,
     "unknown field \"Bad\""},
    {"version_4294967297", "diff", 1, 10, 0, false, "4294967297", 0, 7, 1,
     "written by a newer version (4294967297; this one reads 1) at line 1, column "},
    {"version_1e300", "diff", 1, 10, 0, false, "1e300", 0, 7, 1,
     "the field \"version\" must be a whole number from 1 to 1, found 1e300 at line 1"},
    {"unknown_types_40000", "import", 0, 0, 0, false, "1", 40000, 1, 40000,
     "Тип \"Нет такого типа 0\" не найден в базе данных \"ТЕХНОЛОГИЯ\""},
    {"unknown_types_80000", "import", 0, 0, 0, false, "1", 80000, 1, 80000,
     "Тип \"Нет такого типа 0\" не найден в базе данных \"ТЕХНОЛОГИЯ\""},
};

QByteArray hostileFileText(const HostileFile &file) {
    QByteArray text = "{\"format\": \"orvant-settings\", \"version\": " + QByteArray(file.version) +
                      ", \"integration\": [";
    const QByteArray bad = file.bad ? ", \"Bad\": 1" : "";
    for (int level = 0; level < file.depth; ++level) {
        const QByteArray start = "Ж" + QByteArray::number(level) + '-';
        text += "\n{\"caption\": \"" + start +
                QByteArray(file.captionLength - QString::fromUtf8(start).size(), 'x') + '"' + bad +
                ", \"children\": [";
    }
    for (int i = 0; i < file.children; ++i) {
        text += (i > 0 ? ",\n{\"caption\": \"" : "\n{\"caption\": \"") + QByteArray::number(i) +
                '"' + bad + '}';
    }
    for (int level = 0; level < file.depth; ++level) {
        text += "]}";
    }
    text += "],\n\"filters\": [], \"documentCopy\": [], \"changeList\": [], \"kitList\": [";
    for (int i = 0; i < file.unknownTypes; ++i) {
        text += (i > 0 ? ",\n" : "\n") + QByteArray("{\"type\": \"Нет такого типа ") +
                QByteArray::number(i) + "\", \"packageClass\": \"\", \"attributes\": []}";
    }
    return text + "]}\n";
}

}  // namespace

TestHostileInput::Measured TestHostileInput::runTool(const QStringList &arguments) {
    const QString report = m_fileDir.filePath(QStringLiteral("measured.txt"));
    QFile::remove(report);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANT_REGISTRY_DIR"),
                       m_fileDir.filePath(QStringLiteral("registry")));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ORVANT_MEASURED_RUN),
                  QStringList{report, QStringLiteral(ORVANT_CLI_PROGRAM)} + arguments);
    Measured run;
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    QFile figures(report);
    if (figures.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> numbers = figures.readAll().simplified().split(' ');
        run.peakBytes = numbers.value(0).toLongLong() * 1024;
        run.seconds = numbers.value(1).toDouble() / 1000;
    }
    return run;
}

QString TestHostileInput::demoDataDir() {
    const QString dir = m_fileDir.filePath(QStringLiteral("data"));
    if (!m_server) {
        m_server = std::make_unique<AppServerProcess>();
        if (!m_server->importFile(demoPdmDescriptionFile()).isEmpty() || !m_server->start() ||
            !DemoData::write(dir, {m_server->connectionString(), {}})) {
            return {};
        }
    }
    return dir;
}

void TestHostileInput::textFormFiles_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kHostileFiles)); ++i) {
        QTest::newRow(kHostileFiles[i].name) << i;
    }
}

// The command-line tool reads hostile files of the text form: a chain of groups 400 deep with
// captions of 10,000 characters, a caption of a million characters over 400 bad children, a
// version past 32 bits or out of any integer's range, tens of thousands of types the PDM
// database lacks. It answers as it should, with at most 101 problem lines, in a time and a
// peak memory in proportion to the file (printed; memory asserted within 64 times the file,
// where paths that copy their ancestors' captions took gigabytes).
void TestHostileInput::textFormFiles() {
    QFETCH(int, index);
    const HostileFile &hostile = kHostileFiles[index];
    QVERIFY(m_fileDir.isValid());
    const QString file = m_fileDir.filePath(QLatin1String(hostile.name) + ".json");
    const QByteArray text = hostileFileText(hostile);
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(text) == text.size());
    }
    const bool import = QLatin1String(hostile.command) == QLatin1String("import");
    QStringList arguments = {QStringLiteral("diff"), file, file};
    const QString small = m_fileDir.filePath(QStringLiteral("small.json"));
    if (import) {
        const QString data = demoDataDir();
        QVERIFY2(!data.isEmpty(), "no demo data directory with the demo application server");
        arguments = {QStringLiteral("import"), file, QStringLiteral("--dry-run"),
                     QStringLiteral("--data-dir"), data};
    }
    const QString command = QLatin1String(hostile.command);
    if (!m_baselines.contains(command)) {
        QFile out(small);
        const QByteArray empty = hostileFileText({"small", "", 0, 0, 0, false, "1", 0, 0, 0, ""});
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(empty) == empty.size());
        out.close();
        QStringList smallArguments = arguments;
        smallArguments.replaceInStrings(file, small);
        const Measured baseline = runTool(smallArguments);
        QVERIFY2(baseline.exitCode == 0, baseline.err.constData());
        m_baselines.insert(command, baseline.peakBytes);
    }

    const Measured run = runTool(arguments);
    QCOMPARE(run.exitCode, hostile.exitCode);
    const QByteArray &said = import ? run.out : run.err;
    const QList<QByteArray> lines =
        said.isEmpty() ? QList<QByteArray>() : said.trimmed().split('\n');
    QCOMPARE(lines.size(), hostile.lines);
    if (hostile.lines > 0) {
        QVERIFY2(QString::fromUtf8(lines.first()).contains(QString::fromUtf8(hostile.message)),
                 lines.first().left(300).constData());
    }
    if (hostile.lines == 101) {
        QVERIFY2(lines.last().endsWith(QByteArray("… и ещё ") +
                                       QByteArray::number(hostile.depth + hostile.children - 100)),
                 lines.last().constData());
    }
    if (!import) {
        for (const QByteArray &line : lines) {
            QVERIFY2(QString::fromUtf8(line).size() <= 600 + file.size(),
                     line.left(300).constData());
        }
    }
    if (text.size() < (512 << 10)) {
        return;  // too small for figures: the tool's own memory and start dominate
    }
    const qint64 above = run.peakBytes - m_baselines.value(command);
    const double memoryRatio = double(above) / double(text.size());
    m_files.append({QLatin1String(hostile.name), text.size(), run.seconds, memoryRatio});
    QVERIFY2(memoryRatio <= 64,
             qPrintable(QStringLiteral("peak %1 MB above the tool's own for a file of %2 MB")
                            .arg(above >> 20)
                            .arg(text.size() >> 20)));
}

QTEST_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
