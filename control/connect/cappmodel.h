#pragma once

// The host's CAPP model component (classes with their attributes, and named filters) as the
// control calls it. Every call may raise ComError. Comments keep the host's method positions.

#include "platform/com.h"

#include <QString>

namespace CappModelIds {
inline QUuid classId() {
    return guidOf("{91D7EEAA-4F13-439E-AAB1-BE7214567225}");
}
}  // namespace CappModelIds

class ICappAttribute : public IUnknown {
public:
    static QUuid iid() { return guidOf("{6B7E01F2-712C-4769-9308-2C89D62580FC}"); }
    virtual QString name() = 0;        // position 1
    virtual QString secondText() = 0;  // position 7

protected:
    ~ICappAttribute() = default;
};

class ICappClass : public IUnknown {
public:
    static QUuid iid() { return guidOf("{184E969B-DC34-45A8-B4E9-DD3BA460D84F}"); }
    virtual qint32 attributeCount() = 0;                   // position 2
    virtual ComPtr<ICappAttribute> attribute(qint32) = 0;  // position 3, from 0
    virtual QString name() = 0;                            // position 6

protected:
    ~ICappClass() = default;
};

class ICappClassVector : public IUnknown {
public:
    static QUuid iid() { return guidOf("{256012A7-F7AC-4EF0-B768-20C23B1EA4F8}"); }
    virtual ComPtr<ICappClass> item(qint32) = 0;  // position 3, from 0
    virtual qint32 count() = 0;                   // position 4

protected:
    ~ICappClassVector() = default;
};

// The filters of the model, answered by the class vector. Items are reached by filter name.
class IVFilterVector : public IUnknown {
public:
    static QUuid iid() { return guidOf("{14AF7192-87CE-4B0F-812E-C0BDAA119FDD}"); }
    virtual qint32 itemCount(const QString &filterName) = 0;            // position 5
    virtual QString item(const QString &filterName, qint32 index) = 0;  // position 6
    virtual qint32 filterCount() = 0;                                   // position 7
    virtual QString filterName(qint32 index) = 0;                       // position 10

protected:
    ~IVFilterVector() = default;
};

class ICappModel : public IUnknown {
public:
    static QUuid iid() { return guidOf("{38D1663B-4203-4C5D-9358-D05EAF76AC28}"); }
    virtual ComPtr<ICappClassVector> classes() = 0;  // position 1
    // Position 2: opens a model file of the host's data directory; the control passes 0 and 4.
    virtual void open(const QString &fileName, qint32 mode, qint32 flags) = 0;
    // Position 4: builds the classes and filters of the open file.
    virtual void build() = 0;

protected:
    ~ICappModel() = default;
};
