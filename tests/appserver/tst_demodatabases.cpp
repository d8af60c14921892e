#include "host/demodata.h"
#include "platform/inifile.h"
#include "platform/sqldatabase.h"
#include "support/appserverprocess.h"
#include "support/toolrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>

// The two demo PDM databases, the first and the same after an upgrade that renamed a few types
// and a link, served together by the real application server; the demo settings loaded by
// orvant-config against each.
class TestDemoDatabases : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstVersionIsOpenedByDefaultAndLacksNothing();
    void secondVersionLacksExactlyTheRenamedNames();
    void mapOfTheRenamedNamesBringsTheSettingsOver();
    void droppingANameNeedsLeaveToDeleteItsRows();

private:
    using Run = ToolRun;
    Run run(const QStringList &arguments);
    QString dataDir() const { return m_dir->filePath(QStringLiteral("data")); }
    // How many values of the demo's settings tables are `name`, as a whole text or as an item
    // of a ";" list.
    int valuesNaming(const QString &name);

    AppServerProcess m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_firstName;
    QString m_secondName;
    QStringList m_renamed;  // "kind name" of every type and link of the first the second lacks
    // The same as pairs: the kind ("type" or "link"), the first's name and the second's.
    QList<std::array<QString, 3>> m_renames;
    // Points the demo at the second database.
    void openSecondVersion();
    // Runs map-names with a map file of `text`.
    Run mapNames(const QByteArray &text, const QStringList &options);
};

namespace {

const QString kCappConnection = QStringLiteral("demo-databases-test");

QString secondDescriptionFile() {
    return QFileInfo(demoPdmDescriptionFile()).dir().filePath(QStringLiteral("pdm-demo-2.json"));
}

QJsonObject description(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The texts under `keys` of every entry of a part of a description, e.g. the link names with
// their inverse names.
QSet<QString> namesOf(const QJsonObject &database, const QString &part, const QStringList &keys) {
    QSet<QString> names;
    for (const QJsonValue entry : database.value(part).toArray()) {
        for (const QString &key : keys) {
            names.insert(entry.toObject().value(key).toString());
        }
    }
    names.remove(QString());
    return names;
}

// The PDM database an export names as the one its settings were read with.
QString databaseOf(const QByteArray &exported) {
    return QJsonDocument::fromJson(exported).object().value(QStringLiteral("database")).toString();
}

}  // namespace

void TestDemoDatabases::initTestCase() {
    const QJsonObject first = description(demoPdmDescriptionFile());
    const QJsonObject second = description(secondDescriptionFile());
    m_firstName = first.value(QStringLiteral("name")).toString();
    m_secondName = second.value(QStringLiteral("name")).toString();
    QVERIFY(!m_firstName.isEmpty());
    QVERIFY(!m_secondName.isEmpty());
    QVERIFY(m_firstName != m_secondName);

    const QStringList typeKeys{QStringLiteral("name")};
    const QStringList linkKeys{QStringLiteral("name"), QStringLiteral("inverse")};
    const QSet<QString> secondTypes = namesOf(second, QStringLiteral("types"), typeKeys);
    const QSet<QString> secondLinks = namesOf(second, QStringLiteral("links"), linkKeys);
    qsizetype types = 0;
    for (const QString &type : namesOf(first, QStringLiteral("types"), typeKeys)) {
        if (!secondTypes.contains(type)) {
            m_renamed.append(QStringLiteral("type ") + type);
            ++types;
        }
    }
    for (const QString &link : namesOf(first, QStringLiteral("links"), {QStringLiteral("name")})) {
        if (!secondLinks.contains(link)) {
            m_renamed.append(QStringLiteral("link ") + link);
        }
    }
    m_renamed.sort();
    // Nothing but the names changed: the entries stand in the same order in both.
    for (const char *part : {"types", "links"}) {
        const QJsonArray before = first.value(QLatin1String(part)).toArray();
        const QJsonArray after = second.value(QLatin1String(part)).toArray();
        QCOMPARE(before.size(), after.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            const QString name = before[i][QStringLiteral("name")].toString();
            if (name != after[i][QStringLiteral("name")].toString()) {
                m_renames.append({QLatin1String(part) == u"types" ? QStringLiteral("type")
                                                                  : QStringLiteral("link"),
                                  name, after[i][QStringLiteral("name")].toString()});
            }
        }
    }
    QCOMPARE(m_renames.size(), 4);
    // The upgrade renamed three types and one link, and added nothing else.
    QCOMPARE(types, 3);
    QCOMPARE(m_renamed.size(), 4);
    QCOMPARE(secondTypes.size(), namesOf(first, QStringLiteral("types"), typeKeys).size());

    QVERIFY(m_server.importFile(demoPdmDescriptionFile()).isEmpty());
    QVERIFY(m_server.importFile(secondDescriptionFile()).isEmpty());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestDemoDatabases::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QString error;
    QVERIFY2(DemoData::write(dataDir(), {m_server.connectionString(), {}}, &error),
             qPrintable(error));
}

void TestDemoDatabases::cleanup() {
    if (QSqlDatabase::contains(kCappConnection)) {
        SqlDatabase::close(kCappConnection);
    }
}

TestDemoDatabases::Run TestDemoDatabases::run(const QStringList &arguments) {
    return runTool(QStringLiteral(ORVANT_CLI_PROGRAM), arguments, dataDir(),
                   m_dir->filePath(QStringLiteral("registry")));
}

int TestDemoDatabases::valuesNaming(const QString &name) {
    const QSqlDatabase db =
        QSqlDatabase::contains(kCappConnection)
            ? QSqlDatabase::database(kCappConnection)
            : SqlDatabase::open(CappDatabaseParams::sqlite(
                                    QDir(dataDir()).filePath(QStringLiteral("capp.sqlite"))),
                                kCappConnection);
    int count = 0;
    for (const QString &table : SqlDatabase::tableNames(db)) {
        auto rows = SqlDatabase::select(db, QStringLiteral("select * from %1").arg(table));
        while (rows && rows->next()) {
            for (int column = 0; column < rows->record().count(); ++column) {
                count += int(rows->value(column).toString().split(u';').count(name));
            }
        }
    }
    return count;
}

// The demo as `scripts/demo` lays it out, with both databases on the server: the control opens
// the first, and the demo settings name nothing it lacks.
void TestDemoDatabases::firstVersionIsOpenedByDefaultAndLacksNothing() {
    const Run exported = run({QStringLiteral("export")});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    QCOMPARE(databaseOf(exported.out), m_firstName);

    const Run missing = run({QStringLiteral("missing-names"), QStringLiteral("--json")});
    QVERIFY2(missing.exitCode == 0, qPrintable(missing.err));
    QVERIFY(QJsonDocument::fromJson(missing.out).isArray());
    QCOMPARE(QJsonDocument::fromJson(missing.out).array(), QJsonArray());
}

// DefaultDB names the upgraded database: each renamed type and link the demo settings use comes
// out missing, with its pages and counts of uses, and nothing else does.
void TestDemoDatabases::secondVersionLacksExactlyTheRenamedNames() {
    IniFile ini(QDir(dataDir()).filePath(QStringLiteral("Data.ini")));
    QString error;
    QVERIFY2(ini.writeString(QStringLiteral("OrvantX"), QStringLiteral("DefaultDB"), m_secondName,
                             &error),
             qPrintable(error));
    const Run exported = run({QStringLiteral("export")});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    QCOMPARE(databaseOf(exported.out), m_secondName);

    const Run missing = run({QStringLiteral("missing-names"), QStringLiteral("--json")});
    QCOMPARE(missing.exitCode, 1);
    QJsonParseError parseError;
    const QJsonDocument listed = QJsonDocument::fromJson(missing.out, &parseError);
    QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
    QStringList names;
    for (const QJsonValue entry : listed.array()) {
        const QJsonObject name = entry.toObject();
        const QString text = name.value(QStringLiteral("name")).toString();
        names.append(name.value(QStringLiteral("kind")).toString() + u' ' + text);
        const QJsonArray uses = name.value(QStringLiteral("uses")).toArray();
        QVERIFY2(!uses.isEmpty(), qPrintable(text));
        int counted = 0;
        for (const QJsonValue use : uses) {
            QVERIFY2(!use[QStringLiteral("page")].toString().isEmpty(), qPrintable(text));
            QVERIFY2(use[QStringLiteral("count")].toInt() > 0, qPrintable(text));
            counted += use[QStringLiteral("count")].toInt();
        }
        // Every use counted is a value of the settings tables.
        QVERIFY2(counted <= valuesNaming(text), qPrintable(text));
    }
    names.sort();
    QCOMPARE(names, m_renamed);
}

void TestDemoDatabases::openSecondVersion() {
    IniFile ini(QDir(dataDir()).filePath(QStringLiteral("Data.ini")));
    QString error;
    QVERIFY2(ini.writeString(QStringLiteral("OrvantX"), QStringLiteral("DefaultDB"), m_secondName,
                             &error),
             qPrintable(error));
}

TestDemoDatabases::Run TestDemoDatabases::mapNames(const QByteArray &text,
                                                   const QStringList &options) {
    QFile map(m_dir->filePath(QStringLiteral("map.txt")));
    if (!map.open(QIODevice::WriteOnly | QIODevice::Truncate) || map.write(text) != text.size()) {
        return {};
    }
    map.close();
    return run(QStringList{QStringLiteral("map-names"), map.fileName()} + options);
}

// The administrator fills the replacements into the list missing-names printed: a dry run tells
// each renamed field and writes nothing; the run proper writes the settings with the new names,
// after which the second version lacks nothing.
void TestDemoDatabases::mapOfTheRenamedNamesBringsTheSettingsOver() {
    openSecondVersion();
    const Run missing = run({QStringLiteral("missing-names"), QStringLiteral("--json")});
    QCOMPARE(missing.exitCode, 1);
    QJsonArray map = QJsonDocument::fromJson(missing.out).array();
    QCOMPARE(map.size(), m_renames.size());
    for (QJsonValueRef entry : map) {
        QJsonObject name = entry.toObject();
        for (const auto &[kind, before, after] : std::as_const(m_renames)) {
            if (name.value(QStringLiteral("name")).toString() == before) {
                name.insert(QStringLiteral("replacement"), after);
            }
        }
        QVERIFY(name.contains(QStringLiteral("replacement")));
        entry = name;
    }
    const QByteArray mapText = QJsonDocument(map).toJson();

    const Run dry = mapNames(mapText, {QStringLiteral("--dry-run")});
    QVERIFY2(dry.exitCode == 0, qPrintable(dry.err));
    const QString told = QString::fromUtf8(dry.out);
    for (const auto &[kind, before, after] : std::as_const(m_renames)) {
        QVERIFY2(told.contains(QStringLiteral("было \"%1\", стало \"%2\"").arg(before, after)),
                 qPrintable(told));
        QVERIFY2(valuesNaming(before) > 0, qPrintable(before));  // nothing written
    }
    QVERIFY2(!told.contains(QStringLiteral("добавлено")) && !told.contains(QStringLiteral("удалено")),
             qPrintable(told));

    const Run applied = mapNames(mapText, {});
    QVERIFY2(applied.exitCode == 0, qPrintable(applied.err));
    for (const auto &[kind, before, after] : std::as_const(m_renames)) {
        QCOMPARE(valuesNaming(before), 0);
        QVERIFY2(valuesNaming(after) > 0, qPrintable(after));
    }
    const Run none = run({QStringLiteral("missing-names")});
    QVERIFY2(none.exitCode == 0, qPrintable(none.err + QString::fromUtf8(none.out)));
    QVERIFY(!run({QStringLiteral("validate")}).out.contains("не найден"));
}

// A two-column map that drops a type: its rows would be deleted, so the tool writes nothing
// without --allow-deletions, and with it writes the rest renamed and the dropped rows gone.
void TestDemoDatabases::droppingANameNeedsLeaveToDeleteItsRows() {
    openSecondVersion();
    QByteArray text = "# demo upgrade\n";
    QString dropped;
    for (const auto &[kind, before, after] : std::as_const(m_renames)) {
        const bool drop = dropped.isEmpty() && kind == u"type";
        dropped = drop ? before : dropped;
        text += (before + u'\t' + (drop ? QStringLiteral("удалить") : after) + u'\n').toUtf8();
    }
    const int before = valuesNaming(dropped);
    QVERIFY(before > 0);
    const Run refused = mapNames(text, {});
    QCOMPARE(refused.exitCode, 5);
    QVERIFY2(refused.err.contains(dropped), qPrintable(refused.err));
    QCOMPARE(valuesNaming(dropped), before);

    const Run allowed = mapNames(text, {QStringLiteral("--allow-deletions")});
    QVERIFY2(allowed.exitCode == 0, qPrintable(allowed.err));
    QCOMPARE(valuesNaming(dropped), 0);
    QCOMPARE(run({QStringLiteral("missing-names")}).exitCode, 0);
}

QTEST_GUILESS_MAIN(TestDemoDatabases)
#include "tst_demodatabases.moc"
