#include "integrationsettings.h"

#include "control/integration/configload.h"
#include "control/integration/configsave.h"

#include <QJsonObject>

#include <array>

namespace {

using D = TConfigNodeData;

struct TextField {
    const char *name;
    QString D::*field;
};
struct FlagField {
    const char *name;
    qint32 D::*field;
};

constexpr std::array<TextField, 30> kTextFields{{
    {"Code", &D::Code},
    {"DocLinkTypeName", &D::DocLinkTypeName},
    {"DocTypeName", &D::DocTypeName},
    {"OpLinkTypeName", &D::OpLinkTypeName},
    {"MarshLinkTypeName", &D::MarshLinkTypeName},
    {"DseLinkTypeName", &D::DseLinkTypeName},
    {"TemplateName", &D::TemplateName},
    {"Etp2ArchiveLinkName", &D::Etp2ArchiveLinkName},
    {"Ttp2EtpLinkName", &D::Ttp2EtpLinkName},
    {"TtpTypeName", &D::TtpTypeName},
    {"TtpParentTypeName", &D::TtpParentTypeName},
    {"TtpTreeLinkName", &D::TtpTreeLinkName},
    {"TtpDocTypeName", &D::TtpDocTypeName},
    {"MarDseLinkName", &D::MarDseLinkName},
    {"ElMarLinkName", &D::ElMarLinkName},
    {"ElMarTpLinkName", &D::ElMarTpLinkName},
    {"ZagotMarLinkName", &D::ZagotMarLinkName},
    {"ZagotMaterLinkName", &D::ZagotMaterLinkName},
    {"OperKeyAttribute", &D::OperKeyAttribute},
    {"OperDefFields", &D::OperDefFields},
    {"PerGelvorClass", &D::PerGelvorClass},
    {"PerKeyAttribute", &D::PerKeyAttribute},
    {"PerDefFields", &D::PerDefFields},
    {"DseZagotLinkName", &D::DseZagotLinkName},
    {"DseTemplate", &D::DseTemplate},
    {"MaterLinkName", &D::MaterLinkName},
    {"MaterKeyAttribute", &D::MaterKeyAttribute},
    {"MaterDefFields", &D::MaterDefFields},
    {"CenterOperLinkName", &D::CenterOperLinkName},
    {"CenterEquipLinkName", &D::CenterEquipLinkName},
}};
constexpr std::array<FlagField, 4> kFlagFields{{
    {"ZagotChangeable", &D::ZagotChangeable},
    {"OperNested", &D::OperNested},
    {"PerNested", &D::PerNested},
    {"MaterIsZagot", &D::MaterIsZagot},
}};

QJsonObject nodeToJson(const ConfigNode &node) {
    QJsonObject object{{QStringLiteral("caption"), node.caption()}};
    if (const TConfigNodeData *data = node.data()) {
        object.insert(QStringLiteral("kind"), data->Kind);
        for (const TextField &text : kTextFields) {
            if (!(data->*text.field).isEmpty()) {
                object.insert(QLatin1String(text.name), data->*text.field);
            }
        }
        for (const FlagField &flag : kFlagFields) {
            if (data->*flag.field != 0) {
                object.insert(QLatin1String(flag.name), data->*flag.field);
            }
        }
        if (!data->ObjectAttributes.isEmpty()) {
            object.insert(QStringLiteral("ObjectAttributes"),
                          QJsonArray::fromStringList(data->ObjectAttributes));
        }
        if (!data->LinkAttributes.isEmpty()) {
            object.insert(QStringLiteral("LinkAttributes"),
                          QJsonArray::fromStringList(data->LinkAttributes));
        }
    }
    QJsonArray children;
    for (const auto &child : node.children()) {
        children.append(nodeToJson(*child));
    }
    if (!children.isEmpty()) {
        object.insert(QStringLiteral("children"), children);
    }
    return object;
}

}  // namespace

void IntegrationSettings::LoadPage(TCommonProc &proc) {
    m_complete = LoadAndBuildConfigTree(proc, m_tree);
}

bool IntegrationSettings::SavePage(TCommonProc &proc) {
    return SaveConfigTree(proc, m_tree, m_owner);
}

QJsonArray IntegrationSettings::toJson() const {
    QJsonArray processes;
    for (const auto &process : m_tree.root().children()) {
        processes.append(nodeToJson(*process));
    }
    return processes;
}
