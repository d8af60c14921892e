/*
 * Creates and reads PDM databases, one SQLite file per database in a data directory.
 * importDescription turns a JSON description into tables, and generate fills the same tables with
 * reproducible synthetic rows. Both write through Writer, which builds the schema in a temporary
 * file inside a single transaction and moves it onto the target only on commit. Database opens an
 * existing file under a named connection and answers metadata requests as DataPackets whose cells
 * are converted to each column's declared type. It reuses one prepared statement per SQL text, and
 * when several types share a name, lookups use the first one by position.
 */
#include "pdmstore.h"

#include "platform/outerror.h"
#include "platform/privatefile.h"
#include "platform/sqldatabase.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace PdmStore {

namespace {

// Run in this order by Writer::begin, before its transaction starts. Ids come from the description
// or the generator, and the position columns keep the order of the source lists.
const char *const kSchema[] = {
    "create table pdm_types (id integer primary key, position integer not null, name text not "
    "null, "
    "is_document integer not null, default_state text not null, icon blob, parent_id integer, "
    "is_abstract integer not null)",
    "create table pdm_attributes (id integer primary key, name text not null, attr_type integer "
    "not null)",
    "create table pdm_type_attributes (type_id integer not null, position integer not null, "
    "attribute_id integer not null)",
    "create table pdm_links (id integer primary key, position integer not null, type integer not "
    "null, "
    "name text not null, inverse_name text not null, icon blob)",
    "create table pdm_type_links (type_id integer not null, position integer not null, "
    "link_id integer not null, other_type_id integer not null)",
    "create table pdm_access (login text, password text, account text)",
    // The per-type lists are read in position order: the index gives that order, no sorting.
    "create index pdm_types_name on pdm_types (name, position)",
    "create index pdm_type_attributes_type on pdm_type_attributes (type_id, position)",
    "create index pdm_type_links_type on pdm_type_links (type_id, position)",
};

using Column = DataPacket::Column;
using Type = DataPacket::ColumnType;

// Writes a new database file through a temporary file, so that a failed import leaves the
// previous database of that name as it was.
class Writer {
public:
    // The connection name carries a fresh UUID, so a writer never shares a Qt connection with
    // another writer or with an open Database. The data is built in the target name plus ".new".
    Writer(const QString &dataDir, const QString &name)
        : m_target(fileName(dataDir, name)),
          m_temp(m_target + QStringLiteral(".new")),
          m_connection(QStringLiteral("pdm-writer-") + QUuid::createUuid().toString(QUuid::Id128)) {
    }
    // The handle is dropped before its connection is closed, since a connection still referenced
    // by a QSqlDatabase is not removed cleanly. Removing the temporary file discards a failed
    // build. After a successful commit it has already been renamed, so nothing is removed.
    ~Writer() {
        m_db = QSqlDatabase();
        SqlDatabase::close(m_connection);
        QFile::remove(m_temp);
    }

    // Removes a temporary file left by an earlier run, creates it privately, opens it and creates
    // the schema. Every later exec then falls into one transaction, which commit ends.
    bool begin(QString *error) {
        QFile::remove(m_temp);
        // The database keeps its access entries' passwords: for the server's account alone.
        if (!PrivateFile::create(m_temp, error)) {
            return false;
        }
        m_db = SqlDatabase::open(CappDatabaseParams::sqlite(m_temp), m_connection, error);
        if (!m_db.isValid()) {
            return false;
        }
        for (const char *statement : kSchema) {
            if (!exec(QString::fromLatin1(statement), {}, error)) {
                return false;
            }
        }
        // The comma expression sets the error text and yields false when the transaction cannot
        // start.
        return m_db.transaction() || (setOutError(error, QStringLiteral("cannot begin")), false);
    }
    bool exec(const QString &sql, const QVariantList &values, QString *error) {
        return SqlDatabase::exec(m_db, sql, values, error);
    }
    // The connection is closed before the rename so the file is no longer held open. The old
    // target is removed first because QFile::rename does not overwrite an existing file.
    bool commit(QString *error) {
        if (!m_db.commit()) {
            setOutError(error, SqlDatabase::errorText(m_db.lastError()));
            return false;
        }
        m_db = QSqlDatabase();
        SqlDatabase::close(m_connection);
        QFile::remove(m_target);
        if (!QFile::rename(m_temp, m_target)) {
            setOutError(error, QStringLiteral("cannot write %1").arg(m_target));
            return false;
        }
        return true;
    }

private:
    QString m_target;
    QString m_temp;
    QString m_connection;
    // Invalid until begin opens it, and again after commit or destruction.
    QSqlDatabase m_db;
};

// Icon bytes from a description: a file in the description's directory or below it, or
// "base64:...". A path that leads elsewhere, by "..", as an absolute path or through a
// symbolic link, is refused: an import must not copy other files into what the server serves.
std::optional<QByteArray> iconBytes(const QJsonValue &icon, const QString &baseDir,
                                    QString *error) {
    // A missing or null icon gives empty bytes, which blobOrNull stores as NULL.
    if (icon.isUndefined() || icon.isNull()) {
        return QByteArray();
    }
    const QString text = icon.toString();
    // Seven characters are skipped, the length of "base64:", and the rest is decoded as Base64
    // text.
    if (text.startsWith(QStringLiteral("base64:"))) {
        return QByteArray::fromBase64(text.mid(7).toLatin1());
    }
    // Both sides with every link resolved (a file that is not there, as written); the file is
    // then opened where it was found.
    const QString base = QFileInfo(baseDir).canonicalFilePath();
    const QString written = QDir::cleanPath(QDir(base).absoluteFilePath(text));
    const QString target = QFileInfo(written).canonicalFilePath();
    const QString where = target.isEmpty() ? written : target;
    // The trailing "/" keeps /d/descx from passing as inside /d/desc. A base that already ends in
    // "/", such as the root, is used as it is.
    if (!text.isEmpty() &&
        (base.isEmpty() || !where.startsWith(base.endsWith(u'/') ? base : base + u'/'))) {
        setOutError(error, QStringLiteral("icon \"%1\" lies outside the directory of the "
                                          "description (%2): refused")
                               .arg(text, base.isEmpty() ? baseDir : base));
        return std::nullopt;
    }
    // The file is read at its resolved place. Empty text, a missing file and a directory all end
    // as "cannot be read".
    QFile file(target);
    if (text.isEmpty() || target.isEmpty() || !QFileInfo(target).isFile() ||
        !file.open(QIODevice::ReadOnly)) {
        setOutError(error, QStringLiteral("icon \"%1\" cannot be read").arg(text));
        return std::nullopt;
    }
    return file.readAll();
}

// Empty bytes become a null value typed as a byte array, so the column holds NULL rather than an
// empty blob.
QVariant blobOrNull(const QByteArray &bytes) {
    return bytes.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes);
}

// A 16×16 PNG with a white background and a framed square. Its fill hue is (seed × 37) mod 360:
// seed 1 gives 37 and seed 10 gives 10. Since 37 and 360 share no factor, 360 consecutive seeds
// all differ.
QByteArray generatedIcon(int seed) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);  // the top-left pixel: the transparent colour
    QPainter painter(&image);
    painter.setBrush(QColor::fromHsv((seed * 37) % 360, 160, 200));
    painter.setPen(Qt::black);
    painter.drawRect(2, 2, 11, 11);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

// Lists plain files in the data directory that end in the suffix, sorted by file name, with the
// suffix cut off. QDir::Files leaves out directories, even one whose name matches.
QStringList databaseNames(const QString &dataDir) {
    QStringList names;
    const QString suffix = QLatin1String(kSuffix);
    const QFileInfoList files =
        QDir(dataDir).entryInfoList({QStringLiteral("*") + suffix}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        names.append(file.fileName().chopped(suffix.size()));
    }
    return names;
}

// Joins the name and suffix inside the data directory without checking the name; importDescription
// does that check before calling Writer.
QString fileName(const QString &dataDir, const QString &name) {
    return QDir(dataDir).filePath(name + QLatin1String(kSuffix));
}

// Writes access entries, then attributes, links and types, so that each later table can refer to
// the earlier ones by name. Any failure returns nullopt, and Writer's destructor removes the
// partial file, leaving an existing database of that name untouched.
std::optional<QString> importDescription(const QString &dataDir, const QByteArray &json,
                                         const QString &baseDir, QString *error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // Invalid JSON and a valid document that is not an object, such as an array, are both refused
    // here.
    if (!doc.isObject()) {
        setOutError(error, QStringLiteral("not a JSON object: %1").arg(parseError.errorString()));
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    const QString name = root.value(u"name").toString();
    // Without "/" and "\" the name cannot move the file out of the data directory. A comma is
    // refused as well.
    if (name.isEmpty() || name.contains(u',') || name.contains(u'/') || name.contains(u'\\')) {
        setOutError(error,
                    QStringLiteral("the database needs a name without \",\", \"/\" and \"\\\""));
        return std::nullopt;
    }
    // The result is not checked; if the directory still cannot be created, begin fails to create
    // the file and reports it.
    QDir().mkpath(dataDir);
    Writer writer(dataDir, name);
    if (!writer.begin(error)) {
        return std::nullopt;
    }

    // Missing fields become empty strings. An empty login or account is never admitted by
    // Database, because its queries skip empty values.
    for (const QJsonValue &entry : root.value(u"access").toArray()) {
        const QJsonObject access = entry.toObject();
        if (!writer.exec(QStringLiteral(
                             "insert into pdm_access (login, password, account) values (?, ?, ?)"),
                         {access.value(u"login").toString(), access.value(u"password").toString(),
                          access.value(u"account").toString()},
                         error)) {
            return std::nullopt;
        }
    }

    QHash<QString, qint64> attributeIds;
    const QJsonArray attributes = root.value(u"attributes").toArray();
    for (int i = 0; i < attributes.size(); ++i) {
        const QJsonObject a = attributes[i].toObject();
        // Without an "id" an entry takes its 1-based place: the third attribute gets 3. A repeated
        // id makes the insert fail on the primary key. A repeated name replaces the earlier one in
        // attributeIds, so types refer to the last one.
        const qint64 id = a.value(u"id").toInteger(i + 1);
        const QString attrName = a.value(u"name").toString();
        if (attrName.isEmpty()) {
            setOutError(error, QStringLiteral("attribute %1 has no name").arg(i + 1));
            return std::nullopt;
        }
        attributeIds.insert(attrName, id);
        if (!writer.exec(
                QStringLiteral("insert into pdm_attributes (id, name, attr_type) values (?, ?, ?)"),
                {id, attrName, a.value(u"type").toInt()}, error)) {
            return std::nullopt;
        }
    }

    QHash<QString, qint64> linkIds;
    const QJsonArray links = root.value(u"links").toArray();
    for (int i = 0; i < links.size(); ++i) {
        const QJsonObject l = links[i].toObject();
        // Ids default as for attributes. The position stored is the 0-based index in the "links"
        // array.
        const qint64 id = l.value(u"id").toInteger(i + 1);
        const QString linkName = l.value(u"name").toString();
        // The icon is resolved before the name is checked, and its error text is then wrapped with
        // the link's number.
        const auto icon = iconBytes(l.value(u"icon"), baseDir, error);
        if (linkName.isEmpty() || !icon) {
            setOutError(error, QStringLiteral("link %1: %2")
                                   .arg(i + 1)
                                   .arg(linkName.isEmpty() ? QStringLiteral("no name") : *error));
            return std::nullopt;
        }
        linkIds.insert(linkName, id);
        if (!writer.exec(QStringLiteral(
                             "insert into pdm_links (id, position, type, name, inverse_name, icon) "
                             "values (?, ?, ?, ?, ?, ?)"),
                         {id, i, l.value(u"type").toInt(), linkName, l.value(u"inverse").toString(),
                          blobOrNull(*icon)},
                         error)) {
            return std::nullopt;
        }
    }

    // Types refer to each other by name (parent, other end of a link): number them first.
    const QJsonArray types = root.value(u"types").toArray();
    QHash<QString, qint64> typeIds;
    for (int i = 0; i < types.size(); ++i) {
        typeIds.insert(types[i].toObject().value(u"name").toString(),
                       types[i].toObject().value(u"id").toInteger(i + 1));
    }
    for (int i = 0; i < types.size(); ++i) {
        const QJsonObject t = types[i].toObject();
        const QString typeName = t.value(u"name").toString();
        const qint64 id = t.value(u"id").toInteger(i + 1);
        const auto icon = iconBytes(t.value(u"icon"), baseDir, error);
        if (typeName.isEmpty() || !icon) {
            setOutError(error, QStringLiteral("type %1: %2")
                                   .arg(i + 1)
                                   .arg(typeName.isEmpty() ? QStringLiteral("no name") : *error));
            return std::nullopt;
        }
        const QString parent = t.value(u"parent").toString();
        // An empty parent marks a root and is stored as NULL. Any other parent must name a type of
        // this description.
        if (!parent.isEmpty() && !typeIds.contains(parent)) {
            setOutError(error,
                        QStringLiteral("type \"%1\": unknown parent \"%2\"").arg(typeName, parent));
            return std::nullopt;
        }
        if (!writer.exec(
                QStringLiteral(
                    "insert into pdm_types (id, position, name, is_document, default_state, "
                    "icon, parent_id, is_abstract) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, i, typeName, t.value(u"document").toBool() ? 1 : 0,
                 t.value(u"defaultState").toString(), blobOrNull(*icon),
                 parent.isEmpty() ? QVariant(QMetaType(QMetaType::LongLong))
                                  : QVariant(typeIds.value(parent)),
                 t.value(u"abstract").toBool() ? 1 : 0},
                error)) {
            return std::nullopt;
        }
        // Attributes are named, not numbered. Their order in the list becomes the position, and an
        // unknown name aborts the whole import.
        const QJsonArray typeAttributes = t.value(u"attributes").toArray();
        for (int a = 0; a < typeAttributes.size(); ++a) {
            const QString attrName = typeAttributes[a].toString();
            if (!attributeIds.contains(attrName)) {
                setOutError(error, QStringLiteral("type \"%1\": unknown attribute \"%2\"")
                                       .arg(typeName, attrName));
                return std::nullopt;
            }
            if (!writer.exec(
                    QStringLiteral(
                        "insert into pdm_type_attributes (type_id, position, attribute_id) "
                        "values (?, ?, ?)"),
                    {id, a, attributeIds.value(attrName)}, error)) {
                return std::nullopt;
            }
        }
        // Each use names a link and the type at its other end; both must be defined in the
        // description.
        const QJsonArray typeLinks = t.value(u"links").toArray();
        for (int l = 0; l < typeLinks.size(); ++l) {
            const QJsonObject use = typeLinks[l].toObject();
            const QString linkName = use.value(u"link").toString();
            const QString other = use.value(u"type").toString();
            if (!linkIds.contains(linkName) || !typeIds.contains(other)) {
                setOutError(error, QStringLiteral("type \"%1\": unknown link \"%2\" or type \"%3\"")
                                       .arg(typeName, linkName, other));
                return std::nullopt;
            }
            if (!writer.exec(
                    QStringLiteral(
                        "insert into pdm_type_links (type_id, position, link_id, other_type_id) "
                        "values (?, ?, ?, ?)"),
                    {id, l, linkIds.value(linkName), typeIds.value(other)}, error)) {
                return std::nullopt;
            }
        }
    }
    // The temporary file replaces the target only here. Only after that is the name returned for
    // the caller to report.
    if (!writer.commit(error)) {
        return std::nullopt;
    }
    return name;
}

// Builds attributesPerType × 4 attributes and linksPerType × 4 links, at least one each: the
// defaults 20 and 10 give 80 and 40. Types 1 to 10 are abstract roots, each later type gets a
// random root as parent, and every seventh type is a document. Each type draws its attribute and
// link references at random, so repeats can occur.
bool generate(const QString &dataDir, const QString &name, int types, int attributesPerType,
              int linksPerType, QString *error) {
    QDir().mkpath(dataDir);
    Writer writer(dataDir, name);
    if (!writer.begin(error)) {
        return false;
    }
    // A fixed seed gives the same rows for the same arguments.
    QRandomGenerator random(20240611);  // the same database every time
    const int attributeCount = qMax(attributesPerType * 4, 1);
    const int linkCount = qMax(linksPerType * 4, 1);
    // The account "*" is admitted for any account by Database::admitsAccount.
    bool ok = writer.exec(
        QStringLiteral("insert into pdm_access (login, password, account) values (?, ?, ?)"),
        {QStringLiteral("bench"), QStringLiteral("bench"), QStringLiteral("*")}, error);
    // Once ok is false every later loop stops at its condition, and the function returns false
    // without committing.
    for (int i = 1; ok && i <= attributeCount; ++i) {
        ok = writer.exec(
            QStringLiteral("insert into pdm_attributes (id, name, attr_type) values (?, ?, ?)"),
            {i, QStringLiteral("Атрибут %1").arg(i, 4, 10, QLatin1Char('0')), i % 5}, error);
    }
    for (int i = 1; ok && i <= linkCount; ++i) {
        ok = writer.exec(
            QStringLiteral("insert into pdm_links (id, position, type, name, inverse_name, icon) "
                           "values (?, ?, ?, ?, ?, ?)"),
            {i, i, i % 2, QStringLiteral("Связь %1").arg(i, 4, 10, QLatin1Char('0')),
             QStringLiteral("Обратная связь %1").arg(i, 4, 10, QLatin1Char('0')), generatedIcon(i)},
            error);
    }
    for (int t = 1; ok && t <= types; ++t) {
        ok = writer.exec(
            QStringLiteral("insert into pdm_types (id, position, name, is_document, default_state, "
                           "icon, parent_id, is_abstract) values (?, ?, ?, ?, ?, ?, ?, ?)"),
            {t, t, QStringLiteral("Тип объекта %1").arg(t, 5, 10, QLatin1Char('0')),
             t % 7 == 0 ? 1 : 0, QStringLiteral("Разработка"), generatedIcon(t),
             t > 10 ? QVariant(qint64(1 + random.bounded(10)))
                    : QVariant(QMetaType(QMetaType::LongLong)),
             t <= 10 ? 1 : 0},
            error);
        for (int a = 0; ok && a < attributesPerType; ++a) {
            ok = writer.exec(
                QStringLiteral("insert into pdm_type_attributes (type_id, position, attribute_id) "
                               "values (?, ?, ?)"),
                {t, a, 1 + int(random.bounded(attributeCount))}, error);
        }
        for (int l = 0; ok && l < linksPerType; ++l) {
            ok = writer.exec(
                QStringLiteral(
                    "insert into pdm_type_links (type_id, position, link_id, other_type_id) "
                    "values (?, ?, ?, ?)"),
                {t, l, 1 + int(random.bounded(linkCount)), 1 + int(random.bounded(types))}, error);
        }
    }
    // The commit is reached only when every insert succeeded.
    return ok && writer.commit(error);
}

// ---- Database --------------------------------------------------------------------------------

Database::Database(const QString &file, const QString &connectionName)
    : m_connectionName(connectionName) {
    // A missing file is not opened, since opening SQLite would create an empty file. m_db then
    // stays invalid, queries fail, and callers get empty packets or nullopt.
    if (QFile::exists(file)) {
        m_db = SqlDatabase::open(CappDatabaseParams::sqlite(file), connectionName);
    }
}

Database::~Database() {
    // Prepared statements must be destroyed while their connection still exists.
    m_prepared.clear();  // the statements go before their connection
    m_db = QSqlDatabase();
    SqlDatabase::close(m_connectionName);
}

// Counts rows with exactly this login and password. The condition login <> '' keeps an entry with
// an empty login from ever admitting anyone.
bool Database::admitsLogin(const QString &login, const QString &password) const {
    auto query = SqlDatabase::select(
        m_db,
        QStringLiteral(
            "select count(*) from pdm_access where login = ? and password = ? and login <> ''"),
        {login, password});
    return query && query->next() && query->value(0).toInt() > 0;
}

// An entry "*" admits every account. Any other entry must equal the account, ignoring case. Empty
// entries are skipped, and a database without entries admits no account.
bool Database::admitsAccount(const QString &account) const {
    auto query = SqlDatabase::select(
        m_db, QStringLiteral("select account from pdm_access where account <> ''"));
    while (query && query->next()) {
        const QString allowed = query->value(0).toString();
        if (allowed == u"*" || allowed.compare(account, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Statements are cached by their SQL text. The first call prepares a forward-only query, and later
// calls only rebind values and run it again. A statement that fails to prepare is not cached and
// is retried next time. The returned pointer leads into the cache, and callers finish with it
// before the next call.
QSqlQuery *Database::prepared(const QString &sql, const QVariantList &values) const {
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!query.prepare(sql)) {
            return nullptr;
        }
        it = m_prepared.insert(sql, std::move(query));
    }
    SqlDatabase::bindValues(*it, values);
    return it->exec() ? &*it : nullptr;
}

// Values are read by index, so the columns must follow the select list in order. NULL cells become
// an empty QVariant whatever the column type. finish() releases the result, so the cached
// statement can run again.
DataPacket Database::query(const QString &sql, const QList<Column> &columns,
                           const QVariantList &values) const {
    DataPacket packet(columns);
    QSqlQuery *query = prepared(sql, values);
    while (query && query->next()) {
        QVariantList cells;
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant v = query->value(i);
            if (v.isNull()) {
                cells.append(QVariant());
                continue;
            }
            switch (columns[i].type) {
                case Type::Integer:
                    cells.append(v.toLongLong());
                    break;
                case Type::Boolean:
                    cells.append(v.toBool());
                    break;
                case Type::Bytes:
                    cells.append(v.toByteArray());
                    break;
                case Type::Text:
                    cells.append(v.toString());
                    break;
            }
        }
        packet.appendRow(cells);
    }
    if (query) {
        query->finish();
    }
    return packet;
}

// With several types of one name, the lowest position wins. An unknown name gives nullopt.
std::optional<qint64> Database::typeId(const QString &type) const {
    QSqlQuery *query = prepared(
        QStringLiteral("select id from pdm_types where name = ? order by position limit 1"),
        {type});
    std::optional<qint64> id;
    if (query && query->next()) {
        id = query->value(0).toLongLong();
    }
    if (query) {
        query->finish();
    }
    return id;
}

// Abstract types are left out. is_document is sent as an integer column.
DataPacket Database::typeList() const {
    return query(QStringLiteral("select id, name, is_document, default_state, icon from pdm_types "
                                "where is_abstract = 0 order by position"),
                 {{QStringLiteral("_ID"), Type::Integer},
                  {QStringLiteral("_TYPENAME"), Type::Text},
                  {QStringLiteral("_DOCUMENT"), Type::Integer},
                  {QStringLiteral("_DEFAULTSTATE"), Type::Text},
                  {QStringLiteral("_ICON"), Type::Bytes}});
}

// nullopt marks an unknown type, while a known type without attributes gives an empty packet.
std::optional<DataPacket> Database::typeAttributes(const QString &type) const {
    const auto id = typeId(type);
    if (!id) {
        return std::nullopt;
    }
    return query(QStringLiteral("select a.name from pdm_type_attributes t join pdm_attributes a "
                                "on a.id = t.attribute_id where t.type_id = ? order by t.position"),
                 {{QStringLiteral("_NAME"), Type::Text}}, {*id});
}

std::optional<DataPacket> Database::typeLinks(const QString &type) const {
    const auto id = typeId(type);
    if (!id) {
        return std::nullopt;
    }
    return query(
        QStringLiteral(
            "select o.name, l.name, l.inverse_name from pdm_type_links t "
            "join pdm_links l on l.id = t.link_id join pdm_types o on o.id = t.other_type_id "
            "where t.type_id = ? order by t.position"),
        {{QStringLiteral("_NAME"), Type::Text},
         {QStringLiteral("_LINKTYPE"), Type::Text},
         {QStringLiteral("_INVERSENAME"), Type::Text}},
        {*id});
}

// Mode 1 gives attribute names and mode 4 gives link rows, both with the type's id first. Any
// other mode gives an empty packet with only _ID and _NAME. In mode 4, _NAME holds the other
// type's name and _LINKTYPE the link's name, as in typeLinks.
DataPacket Database::allTypeDetails(int mode) const {
    QList<DataPacket::Column> columns{{QStringLiteral("_ID"), Type::Integer},
                                      {QStringLiteral("_NAME"), Type::Text}};
    if (mode == 4) {
        columns << DataPacket::Column{QStringLiteral("_LINKTYPE"), Type::Text}
                << DataPacket::Column{QStringLiteral("_INVERSENAME"), Type::Text};
    }
    if (mode != 1 && mode != 4) {
        return DataPacket(columns);
    }
    // One statement for all types instead of two per type. Every type of typeList() gets the
    // rows of the first type of its name, as a caller asking by name gets them.
    static const QString firstOfName = QStringLiteral(
        "(select f.id from pdm_types f where f.name = l.name order by f.position limit 1)");
    // The inner joins let types without rows contribute nothing. Rows come grouped by type in
    // typeList order and, within a type, in their own position order.
    return query(mode == 1 ? QStringLiteral("select l.id, a.name from pdm_types l "
                                            "join pdm_type_attributes t on t.type_id = %1 "
                                            "join pdm_attributes a on a.id = t.attribute_id "
                                            "where l.is_abstract = 0 "
                                            "order by l.position, l.id, t.position")
                                 .arg(firstOfName)
                           : QStringLiteral("select l.id, o.name, k.name, k.inverse_name "
                                            "from pdm_types l "
                                            "join pdm_type_links t on t.type_id = %1 "
                                            "join pdm_links k on k.id = t.link_id "
                                            "join pdm_types o on o.id = t.other_type_id "
                                            "where l.is_abstract = 0 "
                                            "order by l.position, l.id, t.position")
                                 .arg(firstOfName),
                 columns);
}

// Links are returned in their stored position order, with icons as bytes and NULL icons as empty
// values.
DataPacket Database::linkList() const {
    return query(QStringLiteral(
                     "select id, type, name, inverse_name, icon from pdm_links order by position"),
                 {{QStringLiteral("_ID"), Type::Integer},
                  {QStringLiteral("_TYPE"), Type::Integer},
                  {QStringLiteral("_NAME"), Type::Text},
                  {QStringLiteral("_INVERSENAME"), Type::Text},
                  {QStringLiteral("_ICON"), Type::Bytes}});
}

// Ordered by id, not by position, since pdm_attributes has no position column.
DataPacket Database::attributeList() const {
    return query(QStringLiteral("select id, attr_type, name from pdm_attributes order by id"),
                 {{QStringLiteral("_ID"), Type::Integer},
                  {QStringLiteral("_ATTRTYPE"), Type::Integer},
                  {QStringLiteral("_NAME"), Type::Text}});
}

// Abstract types are included here. A root's NULL parent_id comes out as an empty value.
DataPacket Database::typeHierarchy() const {
    return query(
        QStringLiteral("select id, parent_id, name, is_abstract, is_document, icon from pdm_types "
                       "order by position"),
        {{QStringLiteral("_ID_TYPE"), Type::Integer},
         {QStringLiteral("_ID_PARENT_TYPE"), Type::Integer},
         {QStringLiteral("_TYPENAME"), Type::Text},
         {QStringLiteral("_IS_ABSTRACT"), Type::Integer},
         {QStringLiteral("_DOCUMENT"), Type::Integer},
         {QStringLiteral("_ICON"), Type::Bytes}});
}

}  // namespace PdmStore
