#include "metadata.h"

#include "control/connect/remoteconnection.h"
#include "platform/datapacket.h"
#include "platform/messageservice.h"

namespace {

void showServerError(const TCommonProc &common, const QString &text) {
    MessageRequest box;
    box.icon = MessageIcon::Error;
    box.caption = QStringLiteral("Ошибка");
    box.text = text;
    box.owner = common.hostWindow();
    MessageService::current().message(box);
}

// Calls a table method; an error box and nothing when the server reports an error, nothing
// when the result is no table.
std::optional<DataPacket> loadTable(TCommonProc &common, ServerCall call) {
    common.RemoteConnection->AppServer().call(call);
    if (call.errCode() != 0) {
        showServerError(common, call.errText());
        return std::nullopt;
    }
    if (!call.hasPacket) {
        return std::nullopt;
    }
    return std::move(call.packet);
}

void appendUnique(QStringList &list, const QString &name) {
    if (!list.contains(name, Qt::CaseInsensitive)) {
        list.append(name);
    }
}

std::optional<DataPacket> packetOf(const ServerCall &call) {
    if (call.errCode() != 0 || !call.hasPacket) {
        return std::nullopt;
    }
    return call.packet;
}

// Appends the icon and answers its index, or -1 for missing or broken icon bytes.
int appendIcon(ImageList &list, const QByteArray &bytes) {
    const QImage icon = iconFromBytes(bytes);
    if (icon.isNull()) {
        return -1;
    }
    list.append(icon);
    return int(list.size() - 1);
}

}  // namespace

QImage iconFromBytes(const QByteArray &bytes) {
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes) || image.isNull()) {
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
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

void LoadOrvantTypes(TCommonProc &common) {
    common.OrvantTypes.clear();
    const auto types = loadTable(common, serverCall(QStringLiteral("GetTypeList")));
    if (!types) {
        return;
    }
    common.OrvantTypesImageList = common.DefaultOrvantTypesImageList;

    // Two detail calls per type, sent as one batch: one round trip for all types.
    QList<ServerCall> details;
    details.reserve(types->rowCount() * 2);
    for (int row = 0; row < types->rowCount(); ++row) {
        const QString name = types->text(row, QStringLiteral("_TYPENAME"));
        details.append(serverCall(QStringLiteral("GetInfoAboutType"), {name, 1}));
        details.append(serverCall(QStringLiteral("GetInfoAboutType"), {name, 4}));
    }
    common.RemoteConnection->AppServer().callAll(details);

    for (int row = 0; row < types->rowCount(); ++row) {
        TOrvantElementType type;
        type.Id = qint32(types->integer(row, QStringLiteral("_ID")));
        type.IsDocument = types->integer(row, QStringLiteral("_DOCUMENT")) != 0;
        type.TypeName = types->text(row, QStringLiteral("_TYPENAME"));
        type.DefaultState = types->text(row, QStringLiteral("_DEFAULTSTATE"));
        // The icon goes into the list even when the type is left out below.
        type.ImageIndex =
            appendIcon(common.OrvantTypesImageList, types->bytes(row, QStringLiteral("_ICON")));

        const auto attributes = packetOf(details[row * 2]);
        const auto links = packetOf(details[row * 2 + 1]);
        if (details[row * 2].errCode() != 0 || details[row * 2 + 1].errCode() != 0) {
            continue;  // a type whose details cannot be read is left out
        }
        for (int a = 0; attributes && a < attributes->rowCount(); ++a) {
            type.AttributeNames.append(attributes->text(a, QStringLiteral("_NAME")));
        }
        for (int l = 0; links && l < links->rowCount(); ++l) {
            appendUnique(type.LinkNames, links->text(l, QStringLiteral("_LINKTYPE")));
            appendUnique(type.LinkNames, links->text(l, QStringLiteral("_INVERSENAME")));
        }
        common.OrvantTypes.append(type);
    }
}

void LoadOrvantLinks(TCommonProc &common) {
    common.OrvantLinks.clear();
    const auto links = loadTable(common, serverCall(QStringLiteral("GetLinkList")));
    if (!links) {
        return;
    }
    common.OrvantLinksImageList.clear();
    for (int row = 0; row < links->rowCount(); ++row) {
        TOrvantLinkType link;
        link.Id = qint32(links->integer(row, QStringLiteral("_ID")));
        link.TypeZero = links->integer(row, QStringLiteral("_TYPE")) == 0;
        link.Name = links->text(row, QStringLiteral("_NAME"));
        link.InverseName = links->text(row, QStringLiteral("_INVERSENAME"));
        link.ImageIndex =
            appendIcon(common.OrvantLinksImageList, links->bytes(row, QStringLiteral("_ICON")));
        common.OrvantLinks.append(link);
    }
}

void LoadOrvantAttributes(TCommonProc &common) {
    common.OrvantAttributes.clear();
    const auto attributes = loadTable(common, serverCall(QStringLiteral("GetAttributeList")));
    for (int row = 0; attributes && row < attributes->rowCount(); ++row) {
        TOrvantAttrElement attribute;
        attribute.Id = qint32(attributes->integer(row, QStringLiteral("_ID")));
        attribute.AttrType = qint32(attributes->integer(row, QStringLiteral("_ATTRTYPE")));
        attribute.Name = attributes->text(row, QStringLiteral("_NAME"));
        common.OrvantAttributes.append(attribute);
    }
}

void LoadOrvantLinkedTypes(TCommonProc &common, const QString &type, const QString &link,
                           QStringList &list) {
    list.clear();
    ServerCall call = serverCall(QStringLiteral("GetInfoAboutType"), {type, 4});
    common.RemoteConnection->AppServer().call(call);
    const auto links = packetOf(call);
    for (int row = 0; links && row < links->rowCount(); ++row) {
        if (links->text(row, QStringLiteral("_LINKTYPE")) == link ||
            links->text(row, QStringLiteral("_INVERSENAME")) == link) {
            appendUnique(list, links->text(row, QStringLiteral("_NAME")));
        }
    }
}

int GetTypeIndexFromTypesList(const TCommonProc &common, const QString &typeName) {
    for (qsizetype i = common.OrvantTypes.size() - 1; i >= 0; --i) {
        if (common.OrvantTypes[i].TypeName == typeName) {
            return int(i);
        }
    }
    return -1;
}

int GetTypeImageListIndexByName(const TCommonProc &common, const QString &typeName) {
    const int index = GetTypeIndexFromTypesList(common, typeName);
    return index < 0 ? -1 : common.OrvantTypes[index].ImageIndex;
}

namespace {

// The report line of a name a check does not find; the check then answers !required.
bool reportUnknown(TCommonProc &common, const QString &context, const QString &name, bool required,
                   bool link) {
    common.addValidationError(
        context + (link ? QStringLiteral(":  Связь \"") : QStringLiteral(":  Тип \"")) + name +
        (link ? QStringLiteral("\" не найдена в базе данных \"")
              : QStringLiteral("\" не найден в базе данных \"")) +
        common.CurrentDB + QStringLiteral("\""));
    return !required;
}

bool isKnownLink(const TCommonProc &common, const QString &name) {
    return std::any_of(
        common.OrvantLinks.begin(), common.OrvantLinks.end(),
        [&](const TOrvantLinkType &link) { return link.Name == name || link.InverseName == name; });
}

}  // namespace

bool IsValidOrvantType(TCommonProc &common, const QString &context, const QString &name,
                       bool required) {
    if (name.isEmpty() || GetTypeIndexFromTypesList(common, name) >= 0) {
        return true;
    }
    return reportUnknown(common, context, name, required, false);
}

bool IsValidOrvantLink(TCommonProc &common, const QString &context, const QString &name,
                       bool required) {
    if (name.isEmpty() || isKnownLink(common, name)) {
        return true;
    }
    return reportUnknown(common, context, name, required, true);
}

OrvantNameIndex::OrvantNameIndex(const TCommonProc &common) {
    for (const TOrvantElementType &type : common.OrvantTypes) {
        m_types.insert(type.TypeName);
    }
    for (const TOrvantLinkType &link : common.OrvantLinks) {
        m_links.insert(link.Name);
        m_links.insert(link.InverseName);
    }
}

bool OrvantNameIndex::IsValidOrvantType(TCommonProc &common, const QString &context,
                                        const QString &name, bool required) const {
    if (name.isEmpty() || m_types.contains(name)) {
        return true;
    }
    return reportUnknown(common, context, name, required, false);
}


bool OrvantNameIndex::IsValidOrvantLink(TCommonProc &common, const QString &context,
                                        const QString &name, bool required) const {
    if (name.isEmpty() || m_links.contains(name)) {
        return true;
    }
    return reportUnknown(common, context, name, required, true);
}
