/*
 * Builds a new demo data directory with four files: an INI file with server options, the reference
 * data (groups, users and a USER.LIST catalogue of SQL logins), the CAPP class model, and an
 * SQLite CAPP database filled with sample integration settings. DemoData::write first refuses to
 * run if any of the four files already exists. It then writes them in a fixed order and stops at
 * the first failing step. The anonymous helpers each build one piece in memory. Only
 * writeCappDatabase opens a database, under a connection name made unique for each call.
 */
#include "demodata.h"

#include "host/cappmodelfile.h"
#include "host/hostreferencesystem.h"
#include "host/referencedata.h"
#include "host/sqlcredentialcode.h"
#include "platform/accounts.h"
#include "platform/inifile.h"
#include "platform/outerror.h"
#include "platform/privatefile.h"
#include "platform/sqldatabase.h"
#include "schema/cappschema.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

// The source literals are UTF-8 (many are Cyrillic), so they go through fromUtf8 rather than a
// Latin-1 conversion.
QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// Builds one USER.LIST record keyed by the user key. Its LOGINSQL and PASSWORDSQL fields hold the
// form that SqlCredentialCode::storedText produces, which the reference side later turns back with
// SqlCredentialCode::decode. Latin-1 is enough here because every argument passed in is an ASCII
// literal.
CatalogueRecord sqlLogin(const char *userKey, const char *login, const char *password) {
    return {
        QLatin1String(userKey),
        {{QStringLiteral("LOGINSQL"), SqlCredentialCode::storedText(QLatin1String(login))},
         {QStringLiteral("PASSWORDSQL"), SqlCredentialCode::storedText(QLatin1String(password))}}};
}

// Groups 1 to 3 are ordinary and group 9 has its service flag set. Users 1 and 2 are bound to
// `sid`, in groups 1 and 2, with true in the last field. User 3 has a fixed SID, a domain login
// and false there.
ReferenceData referenceData(const QString &sid) {
    ReferenceData data;
    data.groups = {{QStringLiteral("1"), text("Администраторы"), false},
                   {QStringLiteral("2"), text("Технологи"), false},
                   {QStringLiteral("3"), text("Конструкторы"), false},
                   {QStringLiteral("9"), text("Служебная"), true}};
    data.users = {
        {QStringLiteral("1"),
         text("Администратор"),
         text("Администратор САПР ТП"),
         QStringLiteral("1"),
         sid,
         {},
         true},
        {QStringLiteral("2"),
         text("Петрова Е.В."),
         text("Ведущий технолог, отдел главного "
              "технолога"),
         QStringLiteral("2"),
         sid,
         {},
         true},
        {QStringLiteral("3"), text("Сидоров А.П."), text("Технолог цеха 12"), QStringLiteral("2"),
         QStringLiteral("S-1-5-21-3623811015-3361044348-30300820-1013"),
         QStringLiteral("ZAVOD\\sidorov"), false},
    };
    // Each of the three users gets a record. Users 2 and 3 share the same SQL login, so only the
    // catalogue key tells their records apart.
    data.catalogues.insert(QStringLiteral("USER.LIST"),
                           {sqlLogin("1", "admin", "admin"), sqlLogin("2", "technolog", "tech2024"),
                            sqlLogin("3", "technolog", "tech2024")});
    // User 1 is the one logged on, so the host's current group is group 1 and its modify right is
    // taken from user 1.
    data.loggedOnUser = QStringLiteral("1");
    return data;
}

// Turns (attribute name, CAPP field) pairs into one class. The same field may appear in several
// classes, for example NAIM, because attributes belong to their class. The field goes through
// QLatin1String because the field names are ASCII.
CappModelFile::Class cappClass(
    const char *name, std::initializer_list<std::pair<const char *, const char *>> fields) {
    CappModelFile::Class result{text(name), {}};
    for (const auto &[attribute, field] : fields) {
        result.attributes.append({text(attribute), QLatin1String(field)});
    }
    return result;
}

// Eleven classes and three filters. Every filter item is the name of one of these classes. The
// ORVANTA11 sample rows name the filter and classes used here, and the file, date, caption and
// location attributes they name are attributes of those classes.
CappModelFile model() {
    CappModelFile file;
    file.classes = {
        cappClass("Технологический процесс", {{"Обозначение", "OBOZN"},
                                              {"Наименование", "NAIM"},
                                              {"Цех", "CEH"},
                                              {"Литера", "LIT"},
                                              {"Разработал", "RAZR"}}),
        cappClass("Операция", {{"Номер", "NOP"},
                               {"Наименование операции", "NAIMOP"},
                               {"Цех", "CEH"},
                               {"Участок", "UCH"},
                               {"Оборудование", "OBORUD"},
                               {"Профессия", "PROF"},
                               {"Разряд", "RAZRYAD"},
                               {"Тшт", "TSHT"},
                               {"Тпз", "TPZ"}}),
        cappClass("Переход", {{"Номер", "NPER"},
                              {"Содержание", "SODERZH"},
                              {"Приспособление", "PRISP"},
                              {"Инструмент", "INSTR"}}),
        cappClass("Оборудование", {{"Код", "KOD"}, {"Наименование", "NAIM"}, {"Модель", "MODEL"}}),
        cappClass("Деталь", {{"Обозначение ДСЕ", "OBOZN"},
                             {"Наименование ДСЕ", "NAIM"},
                             {"Масса", "MASSA"},
                             {"Материал", "MATER"}}),
        cappClass("Сборочная единица",
                  {{"Обозначение ДСЕ", "OBOZN"}, {"Наименование ДСЕ", "NAIM"}, {"Масса", "MASSA"}}),
        cappClass("Материал", {{"Марка материала", "MARKA"},
                               {"Сортамент", "SORT"},
                               {"Норма расхода", "NRASH"},
                               {"Единица измерения", "EI"}}),
        cappClass("Заготовка", {{"Вид заготовки", "VID"}, {"Масса", "MASSA"}, {"Размеры", "RAZM"}}),
        cappClass("Документ", {{"Файл", "FILE"},
                               {"Имя файла", "FILENAME"},
                               {"Дата", "DATA"},
                               {"Наименование", "NAIM"},
                               {"Расположение", "LOCATION"}}),
        cappClass("Комплект",
                  {{"Обозначение", "OBOZN"}, {"Наименование", "NAIM"}, {"Количество", "KOL"}}),
        cappClass("Извещение", {{"Номер извещения", "NIZV"},
                                {"Причина", "PRICH"},
                                {"Дата", "DATA"},
                                {"Файл", "FILE"},
                                {"Расположение", "LOCATION"}}),
    };
    file.filters = {
        {text("Технология"), {text("Технологический процесс"), text("Операция"), text("Переход")}},
        {text("Изделия"), {text("Деталь"), text("Сборочная единица"), text("Материал")}},
        {text("Документы"), {text("Документ"), text("Извещение")}},
    };
    return file;
}

// A small integration configuration: one process with its objects, materials and attribute
// mappings, three filters, document copy rules for two object types, a kit entry and a
// change-list entry.
struct SampleTable {
    // Table name. It is spliced into the SQL text unquoted.
    const char *table;
    // Comma-separated column list, also spliced into the SQL text. writeCappDatabase makes one
    // placeholder per value in a row, so each row must carry as many values as this list has
    // columns.
    const char *columns;
    QList<QVariantList> rows;
};

// Lists the tables in the order their rows are inserted. Some text keys are built from another
// table's columns. For example, FID "4a2" in ORVANTA3 is written as an ORVANTA2 ID (4) followed by
// that row's ID_1 text ("a2"). ORVANTF5 lists FID 3 twice, once per group.
QList<SampleTable> sampleSettings() {
    // A short local alias for text, so that the long rows stay readable.
    const auto t = text;
    // Numbers and texts are carried as QVariants and later bound to placeholders. No value is ever
    // spliced into the SQL text.
    return {
        {"ORVANTA1",
         "ID, OBJTYPENAME, TYPESAPR, DOCLINKTYPENAME, DOCTYPENAME, OPLINKTYPENAME, "
         "MARSHLINKTYPENAME, DSELINKTYPENAME",
         {{1, t("Техпроцесс"), QStringLiteral("kmp"), t("Техпроцесс - Документ"),
           t("Технологическая карта"), t("Межоперационная связь"), t("Техпроцесс - Маршрут"),
           t("Техпроцесс - ДСЕ")}}},
        {"ORVANTA6",
         "FID, TEMPLATE_NAME, ETP2ARCHIVE_LINKNAME, TTP2ETP_LINKNAME, TTP_TYPENAME, "
         "TTP_PARENT_TYPENAME, TTP_TREE_LINKNAME, TTP_DOC_TYPENAME",
         {{1, t("Типовой техпроцесс.gtp"), t("ЕТП - Архив ТТП"), t("ТТП - ЕТП"),
           t("Типовой техпроцесс"), t("Архив ТТП"), t("Состав"), t("Технологическая карта")}}},
        {"ORVANTA2",
         "ID, ID_1, FID, FILESTR, OBJ_TYPE_PER, OBJTYPE, OBJPRODUCTID, DEFFIELDS, ITEM_CHILD",
         {{1, QStringLiteral("a2"), 1, QStringLiteral("mar"), QString(), t("Маршрут"),
           t("Маршрут - ДСЕ"), QString(), 0},
          {2, QStringLiteral("a2"), 1, QStringLiteral("el_mar"), QString(), t("Элемент маршрута"),
           t("Маршрут - Элемент маршрута"), t("Элемент маршрута - ТП"), 0},
          {3, QStringLiteral("a2"), 1, QStringLiteral("zag"), t("Заготовка"),
           t("Заготовка - Маршрут"), QString(), t("Заготовка - Материал"), 1},
          {4, QStringLiteral("a2"), 1, QStringLiteral("op"), QString(), t("Техоперация"),
           t("Номер операции"), t("Номер операции;Цех;Участок"), 1},
          {5, QStringLiteral("a2"), 1, QStringLiteral("per"), t("Переход"), t("Техпереход"),
           t("Номер перехода"), t("Номер перехода"), 0},
          {6, QStringLiteral("a2"), 1, QStringLiteral("rab_cen"), QString(), t("Рабочий центр"),
           t("Техоперация - РЦ"), t("РЦ - Оборудование"), 0},
          {7, QStringLiteral("a2"), 1, QStringLiteral("dce"), QString(), t("Деталь"),
           t("Заготовка - ДСЕ"), t("ТП детали"), 0},
          {8, QStringLiteral("a2"), 1, QStringLiteral("dce"), QString(), t("Сборочная единица"),
           QString(), t("ТП сборки"), 0}}},
        {"ORVANTA4",
         "ID, ID_1, FID, OBJTYPE, LINKTYPE, ISZAGOT, OBJPRODUCTID, DEFFIELDS",
         {{1, QStringLiteral("a4"), QStringLiteral("7a2"), t("Материал"), t("ДСЕ - Материал"), 1,
           t("Марка"), t("Марка;Сортамент")}}},
        {"ORVANTA3",
         "ID, FID, ATTR_NAME, ATTR_FIELD",
         {{1, QStringLiteral("1"), t("Обозначение"), t("Обозначение")},
          {2, QStringLiteral("1"), t("Наименование"), t("Наименование")},
          {3, QStringLiteral("1"), t("Цех"), t("Цех")},
          {4, QStringLiteral("4a2"), t("Номер операции"), t("Номер")},
          {5, QStringLiteral("4a2"), t("Наименование"), t("Наименование операции")},
          {6, QStringLiteral("4a2"), t("Оборудование"), t("Оборудование")},
          {7, QStringLiteral("5a2"), t("Номер перехода"), t("Номер")},
          {8, QStringLiteral("5a2"), t("Инструмент"), t("Инструмент")},
          {9, QStringLiteral("7a2"), t("Обозначение"), t("Обозначение ДСЕ")},
          {10, QStringLiteral("7a2"), t("Наименование"), t("Наименование ДСЕ")},
          {11, QStringLiteral("7a2"), t("Масса"), t("Масса")},
          {12, QStringLiteral("1a4"), t("Марка"), t("Марка материала")},
          {13, QStringLiteral("1a4"), t("Сортамент"), t("Сортамент")},
          {14, QStringLiteral("1pack"), QStringLiteral("%PRODUCT%"), t("Обозначение")},
          {15, QStringLiteral("1pack"), t("Наименование"), t("Наименование")},
          {16, QStringLiteral("1pack"), QStringLiteral("%MinQuantity%"), t("Количество")},
          {17, QStringLiteral("1chg"), t("Номер извещения"), t("Номер извещения")},
          {18, QStringLiteral("1chg"), t("Причина изменения"), t("Причина")}}},
        {"ORVANTA5",
         "ID, FID, ATTR_NAME, ATTR_FIELD",
         {{1, QStringLiteral("7a2"), t("Количество"), t("Масса")}}},
        {"ORVANTF1",
         "ID, NAMEFILTER",
         {{1, t("Технологические объекты")},
          {2, t("Состав изделия")},
          {3, t("Материалы заготовок")}}},
        {"ORVANTF5",
         "FID, GROUP_NAME",
         {{1, QStringLiteral("*")},
          {2, t("Технологи")},
          {3, t("Администраторы")},
          {3, t("Технологи")}}},
        {"ORVANTF2",
         "ID, FID, OBJNAME",
         {{1, 1, t("Техпроцесс")}, {2, 2, t("Сборочная единица")}, {3, 3, t("Заготовка")}}},
        {"ORVANTF3",
         "ID, FID, LINKNAME",
         {{1, 1, t("Техпроцесс - Маршрут")},
          {2, 1, t("Техпроцесс - ДСЕ")},
          {3, 2, t("Состав")},
          {4, 3, t("Заготовка - Материал")}}},
        {"ORVANTF4",
         "ID, FID, OBJNAME",
         {{1, 1, t("Маршрут")},
          {2, 2, t("Деталь")},
          {3, 3, t("Деталь")},
          {4, 3, t("Сборочная единица")},
          {5, 4, t("Материал")}}},
        {"ORVANTA10",
         "ID, OBJTYPE, PARENTOBJ, OBJPRODUCTID, DSELINKNAME",
         {{1, t("Изменение"), t("Извещение"), t("Изменение - Документ"), t("Изменение - ТП")},
          {2, t("Техпроцесс"), t("Технологический процесс"), t("Техпроцесс - Документ"),
           t("Техпроцесс - ДСЕ")}}},
        {"ORVANTA11",
         "ID, FID, OBJNAME, EXTENSION, VFILTER_NAME, VCLASS, VATTRIBUTE_FILE, "
         "VATTRIBUTE_FILENAME, VATTRIBUTE_DATE, VATTRIBUTE_CAPTION, VATTRIBUTE_LOCATION, "
         "VACTION_CREATE, VACTION_EDIT, VACTION_ALLFILES, LINKEDOBJECTS, LINKEDDOCUMENTS, "
         "PDMSTORAGE",
         {{1, 1, t("Извещение об изменении"), QStringLiteral("pdf"), t("Документы"),
           t("Извещение"), t("Файл"), QString(), t("Дата"), t("Номер извещения"),
           t("Расположение"), 1, 1, 1, t("Техпроцесс"), t("Технологическая карта"), 1},
          {2, 2, t("Документ"), QStringLiteral("dwg"), t("Документы"), t("Документ"), t("Файл"),
           t("Имя файла"), t("Дата"), t("Наименование"), QString(), 0, 2, 0, t("Маршрут"),
           QString(), 0},
          {3, 2, t("Технологическая карта"), QStringLiteral("pdf"), t("Документы"), t("Документ"),
           t("Файл"), t("Имя файла"), t("Дата"), t("Наименование"), t("Расположение"), 1, 2, 1,
           t("Техпроцесс;Маршрут"), t("Документ"), 1}}},
        {"ORVANT_PACK", "ID, OBJTYPE, PACKAGE_CLASS", {{1, t("Сборочная единица"), t("Комплект")}}},
        {"ORVANT_CHANGINGS",
         "ID, CHANGING_TYPENAME, DOCUMENT_TYPENAME, GELVOR_CLASSNAME, CHANGING2TP_LINKNAME, "
         "CHANGING2DOC_LINKNAME, PDMLOCATION_ATTRNAME, FILESTORAGE_ATTRNAME",
         {{1, t("Изменение"), t("Извещение об изменении"), t("Извещение"), t("Изменение - ТП"),
           t("Изменение - Документ"), t("Расположение"), t("Файл")}}},
    };
}

// Creates the file, opens it, creates the schema and inserts every sample row inside one
// transaction. `ok` turns false at the first failing step, and from then on the remaining inserts
// and the commit are skipped.
bool writeCappDatabase(const QString &fileName, QString *error) {
    // QSqlDatabase keeps connections in a process-wide registry by name. A fresh UUID keeps this
    // connection from replacing one that is open elsewhere, and the close by name below removes
    // only this one.
    const QString connection =
        QStringLiteral("orvant-demo-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Made for its owner alone before SQLite fills it: its journal takes the same mode.
    QString reason;
    // If creation fails, the function returns before any database connection exists, and
    // PrivateFile's reason is put into the message.
    if (!PrivateFile::create(fileName, &reason)) {
        setOutError(error, QStringLiteral("cannot create %1: %2").arg(fileName, reason));
        return false;
    }
    bool ok = false;
    {
        // The handle lives only inside this block, so no copy of it is still alive when
        // SqlDatabase::close drops the connection by name.
        QSqlDatabase db =
            SqlDatabase::open(CappDatabaseParams::sqlite(fileName), connection, error);
        // Short-circuit order: the schema is created only on an open database, and the transaction
        // begins only after the schema exists, so the single commit below covers every inserted
        // row.
        ok = db.isOpen() && CappSchema::create(db, error) && db.transaction();
        for (const SampleTable &table : sampleSettings()) {
            for (const QVariantList &row : table.rows) {
                // After a failure, the outer loop still walks the remaining tables but inserts
                // nothing. The break leaves only the inner row loop.
                if (!ok) {
                    break;
                }
                // One "?" per value: a row of three values gives "values (?, ?, ?)".
                QStringList marks;
                marks.fill(QStringLiteral("?"), row.size());
                ok = SqlDatabase::exec(db,
                                       QStringLiteral("insert into %1 (%2) values (%3)")
                                           .arg(QLatin1String(table.table),
                                                QLatin1String(table.columns), marks.join(u", ")),
                                       row, error);
            }
        }
        // Commits only when every earlier step succeeded.
        ok = ok && db.commit();
    }
    // Runs on every path, whether or not the steps succeeded.
    SqlDatabase::close(connection);
    return ok;
}

}  // namespace

// Writes the four files into `directory`. Returns false with a reason in `error` if the directory
// cannot be made, a file already exists, or any write fails.
bool DemoData::write(const QString &directory, const Options &options, QString *error) {
    const QDir dir(directory);
    // mkpath also succeeds when the directory already exists. An existing directory is therefore
    // accepted as long as none of the four files is in it.
    if (!QDir().mkpath(directory)) {
        setOutError(error, QStringLiteral("cannot create the directory %1").arg(directory));
        return false;
    }
    // All four names are checked before anything is written, so no existing file is ever
    // overwritten.
    const QString files[] = {QStringLiteral("Data.ini"), QLatin1String(ReferenceData::kFileName),
                             QLatin1String(CappModelFile::kFileName),
                             QLatin1String(kCappDatabaseFileName)};
    for (const QString &file : files) {
        if (QFileInfo::exists(dir.filePath(file))) {
            setOutError(error, QStringLiteral("%1 exists already").arg(dir.filePath(file)));
            return false;
        }
    }
    IniFile ini(dir.filePath(QStringLiteral("Data.ini")));
    const QString section = QStringLiteral("OrvantX");
    // An empty option falls back to the account running this program.
    const QString sid =
        options.accountSid.isEmpty() ? Accounts::currentAccountSid() : options.accountSid;
    // The && chain runs in order: INI keys, reference data, model, database. It stops at the first
    // failure and leaves the files already written on disk. For example, if the model save fails,
    // Data.ini and the reference file remain, and a second run fails on the exists check until
    // they are removed.
    return ini.writeBool(section, QStringLiteral("LoginPrompt"), true, error) &&
           ini.writeString(section, QStringLiteral("SP"), options.server, error) &&
           ini.writeString(section, QStringLiteral("DefaultDB"), QString(), error) &&
           ini.writeBool(section, QStringLiteral("LCD"), false, error) &&
           referenceData(sid).save(dir.filePath(QLatin1String(ReferenceData::kFileName)), error) &&
           model().save(dir.filePath(QLatin1String(CappModelFile::kFileName)), error) &&
           writeCappDatabase(dir.filePath(QLatin1String(kCappDatabaseFileName)), error);
}
