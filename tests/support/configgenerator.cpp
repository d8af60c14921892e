/*
 * Fills the CAPP tables with a synthetic configuration sized by a ConfigShape, and builds the PDM
 * metadata that the generated names need. generateConfig writes every row in one transaction
 * through a shared insert lambda. That lambda either gathers rows for a bulk write or runs each
 * statement on its own, and it stops at the first failure. generatedNames derives the same type,
 * document, link and attribute names from the shape with the same naming helpers.
 * attachGeneratedConfig loads those names into a TCommonProc, and generatedPdmDescription turns
 * them into JSON. The two sides agree only while they share these helpers and loop bounds.
 */
#include "configgenerator.h"

#include "control/connect/commonproc.h"
#include "platform/outerror.h"
#include "platform/sqldatabase.h"

#include <QJsonArray>
#include <QSqlError>

#include <algorithm>

namespace {

// The group tags of the integration tree: every process gets perGroup objects under each tag, and
// generatedNames walks the same list to name their types.
const char *const kTags[] = {"mar", "el_mar", "zag", "op", "per", "rab_cen", "dce"};
// The two link names used by object, document-object and change rows, and listed as PDM links.
const char *const kLinks[] = {"Ключ", "Поля"};

// The number is zero-padded to four digits, so p = 7 gives "0007".
QString processType(int p) {
    return QStringLiteral("Техпроцесс %1").arg(p, 4, 10, QChar(u'0'));
}

// The tag followed by the index, as in "dce 0"; the document rules reuse it so their object types
// name types that exist.
QString objectType(const char *tag, int o) {
    return QStringLiteral("%1 %2").arg(QLatin1String(tag)).arg(o);
}

QString materialType(int m) {
    return QStringLiteral("Материал %1").arg(m);
}

QString filterType(int t) {
    return QStringLiteral("Тип фильтра %1").arg(t);
}

QString filterLink(int l) {
    return QStringLiteral("Связь фильтра %1").arg(l);
}

QString documentType(int d) {
    return QStringLiteral("Документ %1").arg(d);
}

QString kitType(int k) {
    return QStringLiteral("Комплектуемый %1").arg(k, 4, 10, QChar(u'0'));
}

QString changeType(int c) {
    return QStringLiteral("Изменение %1").arg(c, 4, 10, QChar(u'0'));
}

// The groups of the filters that are not offered to all groups.
const char *const kFilterGroups[] = {"Технологи", "Группа \"особая\"; да"};

}  // namespace

bool generateConfig(const QSqlDatabase &db, const ConfigShape &shape, QString *error) {
    QSqlDatabase handle = db;
    if (!handle.transaction()) {
        setOutError(error, SqlDatabase::errorText(handle.lastError()));
        return false;
    }
    SqlDatabase::StatementCache statements;
    // On PostgreSQL the rows go in bulk, written before the commit.
    SqlDatabase::BulkInserts bulk;
    const bool gather = SqlDatabase::BulkInserts::available(db);
    bulk.start(db);
    bool ok = true;
    // Builds "insert into T values (?,…)" with one mark per value, so the values must follow the
    // table's column order. Once ok is false, every later call returns at once, so `error` keeps
    // the first failure.
    const auto insert = [&](const char *table, const QVariantList &values) {
        if (!ok) {
            return;
        }
        QStringList marks(values.size(), QStringLiteral("?"));
        const QString sql = QStringLiteral("insert into %1 values (%2)")
                                .arg(QLatin1String(table), marks.join(u','));
        const auto added = gather ? bulk.add(bulk.statementOf(sql), values, error)
                                  : SqlDatabase::BulkInserts::Added::Refused;
        // A refused row, or any row when gathering is off, first flushes the gathered rows and
        // then runs alone, which keeps the rows in insert order. Any result other than Gathered
        // counts as a failure.
        if (added == SqlDatabase::BulkInserts::Added::Refused) {
            ok = bulk.write(error) && statements.exec(db, sql, values, error);
        } else {
            ok = added == SqlDatabase::BulkInserts::Added::Gathered;
        }
    };
    // Running keys of ORVANTA3 and ORVANTA5 shared by all owners; listMappings continues a3 after
    // the integration tree.
    int a3 = 1;
    int a5 = 1;
    // Writes `mappings` attribute rows and `linkMappings` link rows for one owner key. With
    // mappings 2 and linkMappings 0, that is two ORVANTA3 rows per owner.
    const auto mapTo = [&](const QString &key) {
        for (int i = 0; i < shape.mappings; ++i) {
            insert("ORVANTA3", {a3++, key, QStringLiteral("Атрибут ОРВАНТ %1").arg(i),
                                QStringLiteral("Атрибут ГЕЛЬВОР %1").arg(i)});
        }
        for (int i = 0; i < shape.linkMappings; ++i) {
            insert("ORVANTA5", {a5++, key, QStringLiteral("Атрибут связи %1").arg(i),
                                QStringLiteral("Поле связи %1").arg(i)});
        }
    };
    // These ids run across all processes, so keys stay unique. An object's owner key is its id
    // followed by "a2", and a material's is its id followed by "a4".
    int objectId = 1;
    int materialId = 1;
    for (int p = 1; p <= shape.processes; ++p) {
        insert("ORVANTA1", {p, processType(p), QStringLiteral("kmp"), QString(), QString(),
                            QString(), QString(), QString()});
        insert("ORVANTA6", {p, QStringLiteral("шаблон.gtp"), QString(), QString(), QString(),
                            QString(), QString(), QString()});
        mapTo(QString::number(p));
        for (const char *tag : kTags) {
            // A "zag" object stores its type in the first of the two type columns; every other tag
            // uses the second.
            const bool blank = QLatin1String(tag) == u"zag";
            for (int o = 0; o < shape.perGroup; ++o) {
                const QString type = objectType(tag, o);
                insert("ORVANTA2", {objectId, QStringLiteral("a2"), p, QLatin1String(tag),
                                    blank ? type : QString(), blank ? QString() : type,
                                    QString::fromUtf8(kLinks[0]), QString::fromUtf8(kLinks[1]), 0});
                const QString key = QString::number(objectId++) + QStringLiteral("a2");
                mapTo(key);
                // Only dce objects get materials, perGroup each. Names restart at materialType(0)
                // for every object while the ids keep rising, so with perGroup 2 a process has 14
                // objects, 4 materials and 19 mapping owners.
                if (QLatin1String(tag) != u"dce") {
                    continue;
                }
                for (int m = 0; m < shape.perGroup; ++m) {
                    insert("ORVANTA4", {materialId, QStringLiteral("a4"), key, materialType(m),
                                        QString(), 0, QString(), QString()});
                    mapTo(QString::number(materialId++) + QStringLiteral("a4"));
                }
            }
        }
    }
    // Counters shared by all filters: each filter gets filterTypes parent rows, each parent
    // filterLinks links, and each link filterChildren children. Filters 2, types 1, links 2 and
    // children 3 give 2 parents, 4 links and 12 children.
    int parentId = 1;
    int linkId = 1;
    int childId = 1;
    for (int f = 1; f <= shape.filters; ++f) {
        insert("ORVANTF1", {f, QStringLiteral("Фильтр %1").arg(f, 3, 10, QChar(u'0'))});
        // Odd filters get a single "*" group row; even filters get one row for each entry of
        // kFilterGroups.
        if (f % 2 == 1) {
            insert("ORVANTF5", {f, QStringLiteral("*")});
        } else {
            for (const char *group : kFilterGroups) {
                insert("ORVANTF5", {f, QString::fromUtf8(group)});
            }
        }
        for (int t = 1; t <= shape.filterTypes; ++t) {
            insert("ORVANTF2", {parentId, f, filterType(t)});
            for (int l = 1; l <= shape.filterLinks; ++l) {
                insert("ORVANTF3", {linkId, parentId, filterLink(l)});
                for (int c = 1; c <= shape.filterChildren; ++c) {
                    // Children reuse filterType names 1..filterChildren, which is why
                    // generatedNames counts up to the larger of filterTypes and filterChildren.
                    insert("ORVANTF4", {childId++, linkId, filterType(c)});
                }
                ++linkId;
            }
            ++parentId;
        }
    }
    int documentId = 1;
    // The max with 1 keeps the modulo defined when perGroup is 0. With o = 5 and perGroup 2, the
    // row names "dce 0".
    for (int o = 1; o <= shape.docObjects; ++o) {
        // Object types repeat once there are more than the generated types: both load.
        insert("ORVANTA10", {o, objectType("dce", (o - 1) % std::max(shape.perGroup, 1)),
                             QStringLiteral("Класс %1").arg(o), QString::fromUtf8(kLinks[0]),
                             QString::fromUtf8(kLinks[1])});
        for (int d = 1; d <= shape.docsPerObject; ++d) {
            // The code is NULL when n % 5 is 3, 7 when it is 4, and n % 3 − 1 otherwise. So n =
            // 1…6 give 0, 1, NULL, 7, 1, -1.
            const int n = documentId;
            // Codes of every kind: positions, none (-1), NULL and one outside the lists.
            const QVariant code = n % 5 == 3 ? QVariant() : QVariant(n % 5 == 4 ? 7 : n % 3 - 1);
            insert("ORVANTA11",
                   {documentId++, o, documentType(d), QStringLiteral("pdf"),
                    QStringLiteral("Фильтр"), QStringLiteral("Класс"), QStringLiteral("Файл"),
                    QStringLiteral("Имя"), QStringLiteral("Дата"), QStringLiteral("Название"),
                    QStringLiteral("Расположение"), code, n % 3, n % 2, QStringLiteral("Тип 1;\"Тип; 2\""),
                    documentType(d), code});
        }
    }
    // The kit and change lists number their ORVANTA3 rows on from the integration tree's, as a
    // Save-all does.
    const auto listMappings = [&](const QString &key) {
        // The first mapping of each list entry carries the "%PRODUCT%" placeholder in place of an
        // attribute name.
        for (int i = 0; i < shape.listMappings; ++i) {
            insert("ORVANTA3", {a3++, key,
                                i == 0 ? QStringLiteral("%PRODUCT%")
                                       : QStringLiteral("Атрибут ОРВАНТ %1").arg(i),
                                QStringLiteral("Атрибут ГЕЛЬВОР %1").arg(i)});
        }
    };
    // Kit owner keys are k followed by "pack", and change keys are c followed by "chg".
    for (int k = 1; k <= shape.kitEntries; ++k) {
        insert("ORVANT_PACK", {k, kitType(k), QStringLiteral("Комплект")});
        listMappings(QString::number(k) + QStringLiteral("pack"));
    }
    for (int c = 1; c <= shape.changeEntries; ++c) {
        insert("ORVANT_CHANGINGS",
               {c, changeType(c), documentType(1), QStringLiteral("Извещение"),
                QString::fromUtf8(kLinks[0]), QString::fromUtf8(kLinks[1]),
                QStringLiteral("Расположение"), QStringLiteral("Файл")});
        listMappings(QString::number(c) + QStringLiteral("chg"));
    }
    // The gathered rows still have to reach the database inside the transaction; this is skipped
    // once a row has failed.
    ok = ok && bulk.write(error);
    // The gathered statements and the cached statements are released before the transaction ends.
    bulk.clear();
    statements.clear();
    // After a failed row, `error` already holds that row's message, so only a failed commit sets
    // it here. Either way the rollback leaves no partial configuration.
    if (!ok || !handle.commit()) {
        if (ok) {
            setOutError(error, SqlDatabase::errorText(handle.lastError()));
        }
        handle.rollback();
        return false;
    }
    return true;
}

namespace {

// The PDM names the generated rows use.
struct GeneratedNames {
    // Non-document PDM types, in the order the rows introduce them.
    QStringList types;
    QStringList documents;
    QStringList links;
    // Attribute names for the object-attribute and link-attribute mappings.
    QStringList attributes;
};

// Mirrors generateConfig's loops without the database. Materials are named once, because every dce
// object repeats the same names.
GeneratedNames generatedNames(const ConfigShape &shape) {
    GeneratedNames names;
    for (int p = 1; p <= shape.processes; ++p) {
        names.types.append(processType(p));
    }
    for (const char *tag : kTags) {
        for (int o = 0; o < shape.perGroup; ++o) {
            names.types.append(objectType(tag, o));
        }
    }
    for (int m = 0; m < shape.perGroup; ++m) {
        names.types.append(materialType(m));
    }
    for (int t = 1; t <= std::max(shape.filterTypes, shape.filterChildren); ++t) {
        names.types.append(filterType(t));
    }
    for (int k = 1; k <= shape.kitEntries; ++k) {
        names.types.append(kitType(k));
    }
    for (int c = 1; c <= shape.changeEntries; ++c) {
        names.types.append(changeType(c));
    }
    for (int d = 1; d <= shape.docsPerObject; ++d) {
        names.documents.append(documentType(d));
    }
    for (const char *link : kLinks) {
        names.links.append(QString::fromUtf8(link));
    }
    for (int l = 1; l <= shape.filterLinks; ++l) {
        names.links.append(filterLink(l));
    }
    // Both attribute names are added for each index up to the largest mapping count. Mappings 3,
    // linkMappings 1 and listMappings 1 give six names.
    const int attributes = std::max({shape.mappings, shape.linkMappings, shape.listMappings});
    for (int i = 0; i < attributes; ++i) {
        names.attributes.append(QStringLiteral("Атрибут ОРВАНТ %1").arg(i));
        names.attributes.append(QStringLiteral("Атрибут связи %1").arg(i));
    }
    return names;
}

}  // namespace

// Replaces the connection and appends the plain types, then the documents flagged IsDocument, then
// the links, onto whatever lists proc already holds.
void attachGeneratedConfig(TCommonProc &proc, const QSqlDatabase &db, const ConfigShape &shape) {
    proc.DBConnection = std::make_unique<TADOExistConnection>(db);
    proc.CurrentDB = QStringLiteral("GENERATED");
    const GeneratedNames names = generatedNames(shape);
    for (const QString &type : names.types) {
        TOrvantElementType t;
        t.TypeName = type;
        proc.OrvantTypes.append(t);
    }
    for (const QString &document : names.documents) {
        TOrvantElementType t;
        t.TypeName = document;
        t.IsDocument = true;
        proc.OrvantTypes.append(t);
    }
    for (const QString &link : names.links) {
        TOrvantLinkType l;
        l.Name = link;
        proc.OrvantLinks.append(l);
    }
}

// Attributes and links get type 0, and each link gets an inverse named after it plus a suffix.
// Plain types come first, then the documents marked "document": true.
QJsonObject generatedPdmDescription(const ConfigShape &shape, const QString &name) {
    const GeneratedNames names = generatedNames(shape);
    QJsonArray attributes;
    for (const QString &attribute : names.attributes) {
        attributes.append(QJsonObject{{"name", attribute}, {"type", 0}});
    }
    QJsonArray links;
    for (const QString &link : names.links) {
        links.append(QJsonObject{{"name", link}, {"inverse", link + QStringLiteral(" (обр.)")},
                                 {"type", 0}});
    }
    QJsonArray types;
    for (const QString &type : names.types) {
        types.append(QJsonObject{{"name", type}});
    }
    for (const QString &document : names.documents) {
        types.append(QJsonObject{{"name", document}, {"document", true}});
    }
    // The logins of the demo's reference data, and every account.
    const QJsonArray access{QJsonObject{{"login", "admin"}, {"password", "admin"}},
                            QJsonObject{{"login", "technolog"}, {"password", "tech2024"}},
                            QJsonObject{{"account", "*"}}};
    return QJsonObject{{"name", name},
                       {"access", access},
                       {"attributes", attributes},
                       {"links", links},
                       {"types", types}};
}
