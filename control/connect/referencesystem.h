#pragma once

// The host's reference system (users, groups, catalogues and the host's database server) as
// the control calls it. Every call may raise ComError, as a failing call does in the caller.
// The comments keep the host's dispatch ids (#n) and method positions so that the two can be
// matched. The control creates a fresh root object through the class registry for every
// operation.

#include "platform/com.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace ReferenceSystemIds {
inline QUuid classId() {
    return guidOf("{2E2AF920-73CD-4797-8EBD-7F501CB3581D}");
}
}  // namespace ReferenceSystemIds

class IReferenceUser : public IUnknown {
public:
    static QUuid iid() { return guidOf("{E91FAC58-2D3D-4845-9F32-977318D7ED34}"); }
    virtual QString name() = 0;  // #1
    virtual QString key() = 0;   // #2
    virtual QString info() = 0;  // #4
    // #14: the string form of the Windows account SID bound to the user.
    virtual QString windowsSid() = 0;

protected:
    ~IReferenceUser() = default;
};

class IUserGroup : public IUnknown {
public:
    static QUuid iid() { return guidOf("{C217CD11-E396-45FA-9DDB-CA74C2C6937D}"); }
    virtual QString name() = 0;  // #1
    virtual QString key() = 0;   // #2
    // #6: a service group, left out of the group lists offered to the user.
    virtual bool serviceFlag() = 0;

protected:
    ~IUserGroup() = default;
};

class IUserGroups : public IUnknown {
public:
    static QUuid iid() { return guidOf("{18073844-5F61-4A0E-A509-F93C651E3DF8}"); }
    virtual qint32 count() = 0;                   // #2
    virtual ComPtr<IUserGroup> item(qint32) = 0;  // #5, from 0

protected:
    ~IUserGroups() = default;
};

class ILogonState : public IUnknown {
public:
    static QUuid iid() { return guidOf("{43C5CE12-F8FB-4C2D-96CF-39970E98FCB3}"); }
    virtual ComPtr<IUserGroups> groups() = 0;          // #2
    virtual ComPtr<IUserGroup> currentGroup() = 0;     // #3
    virtual ComPtr<IReferenceUser> currentUser() = 0;  // #4
    virtual bool isLoggedOn() = 0;                     // #23

protected:
    ~ILogonState() = default;
};

class IReferenceServices : public IUnknown {
public:
    static QUuid iid() { return guidOf("{E06ADC8A-4E97-45EE-A2F9-D570AA18C358}"); }
    virtual ComPtr<ILogonState> logonState() = 0;  // #1
    // Position 50: the plain text of a coded text under a key.
    virtual QString decode(const QString &codedText, const QString &key) = 0;

protected:
    ~IReferenceServices() = default;
};

class ICatalogueField : public IUnknown {
public:
    static QUuid iid() { return guidOf("{EC1B3E17-BE5C-4199-ACE2-E7AD0E0617C0}"); }
    virtual QVariant value() = 0;  // position 2

protected:
    ~ICatalogueField() = default;
};

class ICatalogueFields : public IUnknown {
public:
    static QUuid iid() { return guidOf("{0A25A8AF-E8AB-4B92-8B19-82C2060ABF56}"); }
    virtual ComPtr<ICatalogueField> field(const QString &name) = 0;  // position 5

protected:
    ~ICatalogueFields() = default;
};

class ICatalogueRecord : public IUnknown {
public:
    static QUuid iid() { return guidOf("{502008FA-7CBF-4067-BB26-89EED929FB41}"); }
    virtual ComPtr<ICatalogueFields> fields() = 0;  // position 11

protected:
    ~ICatalogueRecord() = default;
};

class ICatalogue : public IUnknown {
public:
    static QUuid iid() { return guidOf("{C2AD7AA9-1E0A-47BD-8780-36B5CD21EE88}"); }
    // Position 1: the record of a catalogue table by its key.
    virtual ComPtr<ICatalogueRecord> record(const QString &table, const QString &key) = 0;

protected:
    ~ICatalogue() = default;
};

// The ADO `_Connection` interface of the host's open database connection, reduced to the
// connection it stands for.
class IAdoConnection : public IUnknown {
public:
    static QUuid iid() { return guidOf("{00000550-0000-0010-8000-00AA006D2EA4}"); }
    virtual QSqlDatabase database() = 0;

protected:
    ~IAdoConnection() = default;
};

class IDatabaseServer : public IUnknown {
public:
    static QUuid iid() { return guidOf("{048517DB-58FF-48D7-BA9B-0C8899A7B0A6}"); }
    // #7: the open CAPP database connection (it answers IAdoConnection).
    virtual ComPtr<IUnknown> connection() = 0;

protected:
    ~IDatabaseServer() = default;
};

class IDatabaseServers : public IUnknown {
public:
    static QUuid iid() { return guidOf("{D0CC6044-C4D5-4CBA-9218-C32CC9506DE2}"); }
    // #5: the server the host works with; null when there is none.
    virtual ComPtr<IDatabaseServer> current() = 0;

protected:
    ~IDatabaseServers() = default;
};

class IReferenceSystem : public IUnknown {
public:
    static QUuid iid() { return guidOf("{79834078-FF64-42B2-AD6D-501A448AFA3E}"); }
    virtual ComPtr<IReferenceServices> services() = 0;  // #1
    virtual ComPtr<ICatalogue> catalogue() = 0;         // #2
    virtual ComPtr<IDatabaseServers> servers() = 0;     // #4

protected:
    ~IReferenceSystem() = default;
};
