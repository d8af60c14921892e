#pragma once

#include <QString>
#include <QStringList>

// Records of the PDM metadata and of the CAPP class model, held by TCommonProc.

// One PDM object type.
struct TOrvantElementType {
    qint32 Id = 0;
    qint32 ImageIndex = -1;  // in OrvantTypesImageList; -1 without a usable icon
    bool IsDocument = false;
    QString TypeName;
    QString DefaultState;
    QStringList AttributeNames;  // in the server's row order
    QStringList LinkNames;       // link and inverse names usable with the type, no duplicates
};

// One PDM link type.
struct TOrvantLinkType {
    qint32 Id = 0;
    qint32 ImageIndex = -1;  // in OrvantLinksImageList
    bool TypeZero = false;
    QString Name;
    QString InverseName;
};

// One PDM attribute.
struct TOrvantAttrElement {
    qint32 Id = 0;
    qint32 AttrType = 0;
    QString Name;
};

struct TGelvorAttributeElement {
    QString Name;
    QString SecondText;  // read from the model, not used
};

// One CAPP class with its attributes.
struct TGelvorClassElement {
    QString ClassName;
    QList<TGelvorAttributeElement> Attributes;
};

// One named CAPP filter.
struct TGelvorFilterElement {
    QString FilterName;
    QStringList Items;
};

// The logged-on user as the host's reference data describes it.
struct TLogonData {
    bool GroupFlag = false;
    QString UserKey;
    QString UserName;
    QString GroupKey;
    QString GroupName;
    QString SqlLogin;
    QString SqlPassword;
    QString UserInfo;
    QString WindowsUserSid;
};
