/*
 * Loads the PDM metadata of the current database from the application server into TCommonProc, and
 * checks stored type and link names against it. LoadOrvantTypes first fetches the type list. It
 * then asks for the attributes and links of all types in two calls and decodes icons while
 * waiting; if those answers cannot be grouped by _ID, it asks type by type in one batch. Names and
 * UniqueNames intern the detail strings and drop case-insensitive duplicates within one load. The
 * free checks scan the cached lists on each call, while OrvantNameIndex snapshots the names once
 * and also applies NameReplacements. Both record misses in MissingNames and add ValidationErrors
 * lines, so the lists must be loaded before they are used.
 */
#include "metadata.h"

#include "control/connect/remoteconnection.h"
#include "platform/datapacket.h"
#include "platform/semicolonlist.h"
#include "platform/viewkeyedmap.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace {

// Calls a table method: the table; nothing when the result is no table; an error with the
// server's text when the server reports one.
Outcome<std::optional<DataPacket>> loadTable(TCommonProc &common, ServerCall call) {
    // The error code is tested before hasPacket, so a server error wins even when a table came
    // with it.
    common.RemoteConnection->call(call);
    if (call.errCode() != 0) {
        return Problem{Problem::Kind::Error, call.errText()};
    }
    // An answer without a table is not an error: the loaders then return early, their target list
    // already cleared.
    if (!call.hasPacket) {
        return std::optional<DataPacket>();
    }
    return std::optional<DataPacket>(std::move(call.packet));
}

// The names of one load, each text kept once with its case-folded form: thousands of types
// share a few dozen attribute and link names. A name is looked up by the text in the packet,
// without copying it first.
class Names {
public:
    struct Name {
        QString text;
        int folded;  // names equal without regard to case have the same number
    };

    // A hit reuses the stored text without allocating. On a miss the text is copied once and given
    // the number of its case-folded form. For example, "Name" gets 0, later "NAME" shares folded
    // key "name" and keeps 0, and "Kind" gets 1.
    const Name &of(QStringView text) {
        auto it = m_names.find(text);
        if (it == m_names.end()) {
            const QString name = text.toString();
            const int folded =
                m_folded.try_emplace(name.toCaseFolded(), int(m_folded.size())).first->second;
            it = m_names.emplace(name, Name{name, folded}).first;
        }
        return it->second;
    }

private:
    // Exact text to its entry; m_folded maps a case-folded text to its number.
    ViewKeyedMap<QString, QStringView, Name> m_names;
    ViewKeyedMap<QString, QStringView, int> m_folded;
};

// Appends names to a list unless it already holds them, compared without regard to case.
class UniqueNames {
public:
    // Seeding with the list's current entries keeps later appends from repeating them, while
    // duplicates already in the list stay.
    UniqueNames(QStringList &list, Names &names) : m_list(list), m_names(names) {
        for (const QString &name : std::as_const(list)) {
            m_seen.append(m_names.of(name).folded);
        }
    }
    void append(QStringView text) {
        const Names::Name &name = m_names.of(text);
        // The first spelling wins: after "Parent", an append of "PARENT" is ignored because both
        // share a folded number.
        if (!m_seen.contains(name.folded)) {
            m_seen.append(name.folded);
            m_list.append(name.text);
        }
    }

private:
    QStringList &m_list;
    Names &m_names;
    QVarLengthArray<int, 64> m_seen;  // a type has a few dozen link names
};

// The table of a call that the server answered without error; null otherwise.
const DataPacket *packetOf(const ServerCall &call) {
    // Returns null both for a server error and for an answer without a table.
    return call.errCode() == 0 && call.hasPacket ? &call.packet : nullptr;
}

// Rows [begin, end) of a table of type details: those of one type.
struct DetailRows {
    const DataPacket *packet = nullptr;
    int begin = 0;
    int end = 0;

    // Covers every row of the table; a null packet gives the empty range [0, 0).
    static DetailRows all(const DataPacket *packet) {
        return {packet, 0, packet ? packet->rowCount() : 0};
    }
};

// The rows of each type in an answer of GetInfoAboutAllTypes, by the type's _ID; the rows of
// one type follow one another.
QHash<qint64, DetailRows> rowsByType(const DataPacket &packet) {
    // Groups consecutive rows with the same _ID. For ids 5,5,7,5 this gives 5 → [0,2) and 7 →
    // [2,3); the later run of 5 at row 3 is ignored because the first run is kept. The caller
    // checks beforehand that the _ID column exists.
    QHash<qint64, DetailRows> rows;
    const int idColumn = packet.columnIndex(QStringLiteral("_ID"));
    for (int row = 0; row < packet.rowCount();) {
        const qint64 id = packet.integer(row, idColumn);
        int end = row + 1;
        while (end < packet.rowCount() && packet.integer(end, idColumn) == id) {
            ++end;
        }
        if (!rows.contains(id)) {
            rows.insert(id, DetailRows{&packet, row, end});
        }
        row = end;
    }
    return rows;
}

// Appends the icon and answers its index, or -1 for missing or broken icon bytes.
int appendIcon(ImageList &list, const QImage &icon) {
    // A null image appends nothing, so indexes stay dense and equal to positions in the list.
    if (icon.isNull()) {
        return -1;
    }
    list.append(icon);
    // The index counts whatever the list held before, such as the default type images copied in
    // first.
    return int(list.size() - 1);
}

}  // namespace

// Identical icon bytes are decoded once per decoder; a failed decode is cached too, as a null
// image.
QImage IconDecoder::icon(QByteArrayView bytes) {
    auto it = m_decoded.find(bytes);
    if (it == m_decoded.end()) {
        const QByteArray copy = bytes.toByteArray();
        it = m_decoded.emplace(copy, iconFromBytes(copy)).first;
    }
    return it->second;
}

// The top-left pixel's colour serves as the transparent key: every pixel of exactly that colour
// becomes fully transparent. Empty or undecodable bytes give a null image.
QImage iconFromBytes(const QByteArray &bytes) {
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes) || image.isNull()) {
        return {};
    }
    // In ARGB32 each pixel is one QRgb, so a scan line can be walked as a QRgb array and
    // comparisons see the alpha channel.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Safe to read because a non-null image has at least one pixel.
    const QRgb transparent = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == transparent) {
                line[x] = qRgba(0, 0, 0, 0);
            }
        }
    }
    return image;
}

Outcome<> LoadOrvantTypes(TCommonProc &common) {
    // Cleared first so that a failed or table-less answer leaves no types from an earlier load.
    common.OrvantTypes.clear();
    const auto typeList = loadTable(common, serverCall(QStringLiteral("GetTypeList")));
    if (!typeList || !*typeList) {
        return typeList.problems();
    }
    const DataPacket &types = **typeList;
    // Type icons are appended after the default images, so their indexes start at the number of
    // defaults.
    common.OrvantTypesImageList = common.DefaultOrvantTypesImageList;
    const int idColumn = types.columnIndex(QStringLiteral("_ID"));
    const int documentColumn = types.columnIndex(QStringLiteral("_DOCUMENT"));
    const int nameColumn = types.columnIndex(QStringLiteral("_TYPENAME"));
    const int stateColumn = types.columnIndex(QStringLiteral("_DEFAULTSTATE"));
    const int iconColumn = types.columnIndex(QStringLiteral("_ICON"));

    // The attributes and the links of every type in two replies; the icons are decoded while
    // the server answers.
    QList<QImage> icons(types.rowCount());
    common.typeIcons.clear();
    const auto decodeIcons = [&] {
        for (int row = 0; row < types.rowCount(); ++row) {
            icons[row] = common.typeIcons.icon(types.bytesView(row, iconColumn));
        }
    };
    QList<ServerCall> details{serverCall(QStringLiteral("GetInfoAboutAllTypes"), {1}),
                              serverCall(QStringLiteral("GetInfoAboutAllTypes"), {4})};
    common.RemoteConnection->tryAll(details, decodeIcons);
    // Answers without the type's _ID cannot be told apart: the types are then asked one by one.
    const bool allAtOnce = std::all_of(details.begin(), details.end(), [](const ServerCall &c) {
        return c.refusal.isEmpty() && packetOf(c) &&
               c.packet.columnIndex(QStringLiteral("_ID")) >= 0;
    });
    QHash<qint64, DetailRows> attributeRows;
    QHash<qint64, DetailRows> linkRows;
    if (allAtOnce) {
        // details[0] was asked with 1 (attributes) and details[1] with 4 (links); the per-type
        // path keeps the same pairing.
        attributeRows = rowsByType(details[0].packet);
        linkRows = rowsByType(details[1].packet);
    } else {
        // A server that answers type by type: two calls per type, sent as one batch.
        details.clear();
        // Type row r gets details[2r] for attributes and details[2r+1] for links, the layout read
        // in the loop below.
        details.reserve(types.rowCount() * 2);
        for (int row = 0; row < types.rowCount(); ++row) {
            const QString name = types.text(row, nameColumn);
            details.append(serverCall(QStringLiteral("GetInfoAboutType"), {name, 1}));
            details.append(serverCall(QStringLiteral("GetInfoAboutType"), {name, 4}));
        }
        common.RemoteConnection->callAll(details);
    }

    Names names;
    // The columns of a detail table, looked up when the table changes (once with the replies
    // for all types).
    const DataPacket *columnsOf = nullptr;
    int attributeColumn = -1;
    const DataPacket *linkColumnsOf = nullptr;
    int linkColumn = -1;
    int inverseColumn = -1;
    for (int row = 0; row < types.rowCount(); ++row) {
        TOrvantElementType type;
        type.Id = qint32(types.integer(row, idColumn));
        type.IsDocument = types.integer(row, documentColumn) != 0;
        type.TypeName = types.text(row, nameColumn);
        type.DefaultState = types.text(row, stateColumn);
        // The icon goes into the list even when the type is left out below.
        type.ImageIndex = appendIcon(common.OrvantTypesImageList, icons[row]);

        DetailRows attributes;
        DetailRows links;
        if (allAtOnce) {
            // A type missing from a grouped answer gets a default DetailRows with a null packet,
            // so it is kept with empty attribute and link lists.
            attributes = attributeRows.value(types.integer(row, idColumn));
            links = linkRows.value(types.integer(row, idColumn));
        } else {
            const ServerCall &attributeCall = details[row * 2];
            const ServerCall &linkCall = details[row * 2 + 1];
            // A type whose answer simply has no table is kept with empty lists; only an error
            // leaves it out.
            if (attributeCall.errCode() != 0 || linkCall.errCode() != 0) {
                continue;  // a type whose details cannot be read is left out
            }
            attributes = DetailRows::all(packetOf(attributeCall));
            links = DetailRows::all(packetOf(linkCall));
        }
        if (attributes.packet) {
            if (attributes.packet != std::exchange(columnsOf, attributes.packet)) {
                attributeColumn = attributes.packet->columnIndex(QStringLiteral("_NAME"));
            }
            type.AttributeNames.reserve(attributes.end - attributes.begin);
            for (int a = attributes.begin; a < attributes.end; ++a) {
                // Interning makes equal attribute names of many types share one string.
                type.AttributeNames.append(
                    names.of(attributes.packet->textView(a, attributeColumn)).text);
            }
        }
        if (links.packet) {
            if (links.packet != std::exchange(linkColumnsOf, links.packet)) {
                linkColumn = links.packet->columnIndex(QStringLiteral("_LINKTYPE"));
                inverseColumn = links.packet->columnIndex(QStringLiteral("_INVERSENAME"));
            }
            // LinkNames starts empty, so only case-insensitive repeats among this type's link and
            // inverse names are dropped.
            UniqueNames linkNames(type.LinkNames, names);
            for (int l = links.begin; l < links.end; ++l) {
                // The link name goes in before its inverse name, which fixes the order of
                // LinkNames.
                linkNames.append(links.packet->textView(l, linkColumn));
                linkNames.append(links.packet->textView(l, inverseColumn));
            }
        }
        common.OrvantTypes.append(std::move(type));
    }
    return {};
}

// Unlike the type list, the link image list starts empty, and its icon cache lasts only for this
// call.
Outcome<> LoadOrvantLinks(TCommonProc &common) {
    common.OrvantLinks.clear();
    const auto linkList = loadTable(common, serverCall(QStringLiteral("GetLinkList")));
    if (!linkList || !*linkList) {
        return linkList.problems();
    }
    const DataPacket *links = &**linkList;
    common.OrvantLinksImageList.clear();
    const int idColumn = links->columnIndex(QStringLiteral("_ID"));
    const int typeColumn = links->columnIndex(QStringLiteral("_TYPE"));
    const int nameColumn = links->columnIndex(QStringLiteral("_NAME"));
    const int inverseColumn = links->columnIndex(QStringLiteral("_INVERSENAME"));
    const int iconColumn = links->columnIndex(QStringLiteral("_ICON"));
    IconDecoder decoder;
    for (int row = 0; row < links->rowCount(); ++row) {
        TOrvantLinkType link;
        link.Id = qint32(links->integer(row, idColumn));
        // True when the _TYPE column holds 0.
        link.TypeZero = links->integer(row, typeColumn) == 0;
        link.Name = links->text(row, nameColumn);
        link.InverseName = links->text(row, inverseColumn);
        link.ImageIndex = appendIcon(common.OrvantLinksImageList,
                                     decoder.icon(links->bytesView(row, iconColumn)));
        common.OrvantLinks.append(link);
    }
    return {};
}

Outcome<> LoadOrvantAttributes(TCommonProc &common) {
    common.OrvantAttributes.clear();
    const auto attributeList = loadTable(common, serverCall(QStringLiteral("GetAttributeList")));
    if (!attributeList || !*attributeList) {
        return attributeList.problems();
    }
    const DataPacket *attributes = &**attributeList;
    const int idColumn = attributes->columnIndex(QStringLiteral("_ID"));
    const int typeColumn = attributes->columnIndex(QStringLiteral("_ATTRTYPE"));
    const int nameColumn = attributes->columnIndex(QStringLiteral("_NAME"));
    for (int row = 0; row < attributes->rowCount(); ++row) {
        TOrvantAttrElement attribute;
        attribute.Id = qint32(attributes->integer(row, idColumn));
        attribute.AttrType = qint32(attributes->integer(row, typeColumn));
        attribute.Name = attributes->text(row, nameColumn);
        common.OrvantAttributes.append(attribute);
    }
    return {};
}

// Failure is silent: on a server error or an answer without a table the list is left empty.
void LoadOrvantLinkedTypes(TCommonProc &common, const QString &type, const QString &link,
                           QStringList &list) {
    list.clear();
    ServerCall call = serverCall(QStringLiteral("GetInfoAboutType"), {type, 4});
    common.RemoteConnection->call(call);
    const DataPacket *links = packetOf(call);
    if (!links) {
        return;
    }
    const int nameColumn = links->columnIndex(QStringLiteral("_NAME"));
    const int linkColumn = links->columnIndex(QStringLiteral("_LINKTYPE"));
    const int inverseColumn = links->columnIndex(QStringLiteral("_INVERSENAME"));
    Names names;
    UniqueNames linked(list, names);
    for (int row = 0; row < links->rowCount(); ++row) {
        // The link must match the link or inverse name exactly, including case; the matching _NAME
        // values are then deduplicated without regard to case.
        if (links->textView(row, linkColumn) == link ||
            links->textView(row, inverseColumn) == link) {
            linked.append(links->textView(row, nameColumn));
        }
    }
}

std::optional<DataPacket> askTypeHierarchy(TCommonProc &common) {
    if (!common.RemoteConnection) {
        return std::nullopt;
    }
    // 61 selects the hierarchy answer described with the declaration.
    ServerCall call = serverCall(QStringLiteral("GetInfoAboutCurrentBase"), {61});
    common.RemoteConnection->call(call);
    if (call.errCode() != 0 || !call.hasPacket) {
        return std::nullopt;
    }
    return std::move(call.packet);
}

int GetTypeIndexFromTypesList(const TCommonProc &common, const QString &typeName) {
    // Searching from the end makes the last type with a given name win; the comparison is
    // case-sensitive.
    for (qsizetype i = common.OrvantTypes.size() - 1; i >= 0; --i) {
        if (common.OrvantTypes[i].TypeName == typeName) {
            return int(i);
        }
    }
    return -1;
}

QStringList linkNamesOfType(const TCommonProc &common, const QString &typeName) {
    QStringList names;
    if (const int type = GetTypeIndexFromTypesList(common, typeName); type >= 0) {
        for (const QString &link : common.OrvantTypes[type].LinkNames) {
            // The comparison is case-sensitive, while LinkNames was deduplicated without regard to
            // case at load.
            if (!names.contains(link)) {
                names.append(link);
            }
        }
    }
    return names;
}

int GetTypeImageListIndexByName(const TCommonProc &common, const QString &typeName) {
    const int index = GetTypeIndexFromTypesList(common, typeName);
    return index < 0 ? -1 : common.OrvantTypes[index].ImageIndex;
}

namespace {

// The report line and the use of a name a check does not find; the check then answers
// !required.
// Counts a use of a name the database lacks in MissingNames.
void noteMissing(TCommonProc &common, const QString &context, const QString &name, bool required,
                 bool link, NamePlace place) {
    const MissingName::Kind kind = link ? MissingName::Kind::Link : MissingName::Kind::Type;
    // operator[] creates the entry on first use, and kind and name are filled only then; later
    // uses only add to it.
    MissingName &missing = common.MissingNames[{kind, name}];
    if (missing.uses.isEmpty()) {
        missing.kind = kind;
        missing.name = name;
    }
    QString where;
    // The captions are joined outermost first, so {"Assembly", "Parts"} gives "Assembly / Parts"
    // and an empty place gives an empty string.
    for (const QStringView caption : place) {
        if (!where.isEmpty()) {
            where += QStringLiteral(" / ");
        }
        where += caption;
    }
    missing.addUse(context, where, required);
}

bool reportUnknown(TCommonProc &common, const QString &context, const QString &name, bool required,
                   bool link, NamePlace place) {
    noteMissing(common, context, name, required, link, place);
    common.addValidationError(
        context + (link ? QStringLiteral(":  Связь \"") : QStringLiteral(":  Тип \"")) + name +
        (link ? QStringLiteral("\" не найдена в базе данных \"")
              : QStringLiteral("\" не найден в базе данных \"")) +
        common.CurrentDB + QStringLiteral("\""));
    // The name was recorded and reported either way; only a name that is not required is accepted.
    return !required;
}

bool isKnownLink(const TCommonProc &common, const QString &name) {
    // A linear scan over all links on every call, matching the name or inverse name exactly.
    return std::any_of(
        common.OrvantLinks.begin(), common.OrvantLinks.end(),
        [&](const TOrvantLinkType &link) { return link.Name == name || link.InverseName == name; });
}

}  // namespace

bool IsValidOrvantType(TCommonProc &common, const QString &context, const QString &name,
                       bool required, NamePlace place) {
    // An empty name counts as valid and is neither reported nor recorded.
    if (name.isEmpty() || GetTypeIndexFromTypesList(common, name) >= 0) {
        return true;
    }
    return reportUnknown(common, context, name, required, false, place);
}

bool IsValidOrvantLink(TCommonProc &common, const QString &context, const QString &name,
                       bool required, NamePlace place) {
    if (name.isEmpty() || isKnownLink(common, name)) {
        return true;
    }
    return reportUnknown(common, context, name, required, true, place);
}

// Copies the names present now; reloading the lists later does not update the index.
OrvantNameIndex::OrvantNameIndex(const TCommonProc &common) {
    for (const TOrvantElementType &type : common.OrvantTypes) {
        m_types.insert(type.TypeName);
    }
    for (const TOrvantLinkType &link : common.OrvantLinks) {
        m_links.insert(link.Name);
        m_links.insert(link.InverseName);
    }
}

void reportMerged(TCommonProc &common, const QString &context, MissingName::Kind kind,
                  const QString &stored, const QString &replacement, const QString &place) {
    // Equal names mean the tables themselves repeated, so no line is added.
    if (stored == replacement) {
        return;
    }
    const bool link = kind == MissingName::Kind::Link;
    common.addValidationError(
        context + (link ? QStringLiteral(":  Связь \"") : QStringLiteral(":  Тип \"")) + stored +
        (link ? QStringLiteral("\" сопоставлена связи \"")
              : QStringLiteral("\" сопоставлен типу \"")) +
        replacement + QStringLiteral("\", который уже есть в \"") + place +
        QStringLiteral("\": строки объединены"));
}

bool OrvantNameIndex::knows(MissingName::Kind kind, const QString &name) const {
    return kind == MissingName::Kind::Link ? m_links.contains(name) : m_types.contains(name);
}

void OrvantNameIndex::noteHidden(TCommonProc &common, MissingName::Kind kind,
                                 const QString &context, const QString &name, bool required,
                                 NamePlace place) const {
    // A name the map lists is skipped whether it replaces or drops it, because either way it will
    // not stay missing.
    if (name.isEmpty() || knows(kind, name) ||
        common.NameReplacements.replacements.contains({kind, name})) {
        return;
    }
    noteMissing(common, context, name, required, kind == MissingName::Kind::Link, place);
}

void OrvantNameIndex::mapUnchecked(TCommonProc &common, MissingName::Kind kind,
                                   QString &name) const {
    NameMap &map = common.NameReplacements;
    // A known name is never mapped, even when the map lists it.
    if (map.isEmpty() || map.use == NameMap::Use::KeepStored || name.isEmpty() ||
        knows(kind, name)) {
        return;
    }
    if (const auto mapped = map.replacements.constFind({kind, name});
        mapped != map.replacements.cend()) {
        // An empty mapping means the name is dropped and becomes empty; either way the map's
        // applied counter goes up.
        name = mapped->value_or(QString());
        ++map.applied;
    }
}

void OrvantNameIndex::mapUncheckedList(TCommonProc &common, MissingName::Kind kind,
                                       QString &list) const {
    if (common.NameReplacements.isEmpty() || list.isEmpty()) {
        return;
    }
    QStringList names = SemicolonList::read(list);
    bool changed = false;
    // Walking backwards lets removeAt run without shifting entries not yet visited. For "A;B;C"
    // with B dropped, index 1 is removed before index 0 is read.
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        QString name = names[i];
        mapUnchecked(common, kind, name);
        if (name != names[i]) {
            changed = true;
            if (name.isEmpty()) {
                names.removeAt(i);
            } else {
                names[i] = name;
            }
        }
    }
    // An unchanged list is not written again, so its original text stays.
    if (changed) {
        list = SemicolonList::write(names);
    }
}

bool OrvantNameIndex::check(TCommonProc &common, MissingName::Kind kind, const QString &context,
                            QString &name, bool required, NamePlace place) const {
    if (name.isEmpty() || knows(kind, name)) {
        return true;
    }
    const bool link = kind == MissingName::Kind::Link;
    const NameMap &map = common.NameReplacements;
    // With an empty map the lookup is skipped and the name counts as unmapped, which leads to the
    // ordinary report.
    const auto mapped =
        map.isEmpty() ? map.replacements.cend() : map.replacements.constFind({kind, name});
    if (mapped == map.replacements.cend()) {
        return reportUnknown(common, context, name, required, link, place);
    }
    // KeepStored accepts a mapped name unchanged, even a required one, without counting it as
    // applied.
    if (map.use == NameMap::Use::KeepStored) {
        return true;
    }
    ++common.NameReplacements.applied;
    if (mapped->has_value()) {
        name = **mapped;
        return true;
    }
    common.addValidationError(
        context + (link ? QStringLiteral(":  Связь \"") : QStringLiteral(":  Тип \"")) + name +
        (link ? QStringLiteral("\" удалена по сопоставлению имён")
              : QStringLiteral("\" удалён по сопоставлению имён")));
    // Only a name that is not required is emptied; a required one keeps its text and the check
    // fails.
    if (!required) {
        name.clear();
    }
    return !required;
}

bool OrvantNameIndex::IsValidOrvantType(TCommonProc &common, const QString &context, QString &name,
                                        bool required, NamePlace place) const {
    return check(common, MissingName::Kind::Type, context, name, required, place);
}

bool OrvantNameIndex::IsValidOrvantLink(TCommonProc &common, const QString &context, QString &name,
                                        bool required, NamePlace place) const {
    return check(common, MissingName::Kind::Link, context, name, required, place);
}
