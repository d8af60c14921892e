#pragma once

#include "platform/com.h"

#include <QString>
#include <QVariant>

class QWidget;

// The host's objects as the control calls them. Every operation may raise ComError, as a
// failing call does in the caller; the callers say where that is caught.

// One object of the host's rights chain: each step returns the next object, the last answers
// the right as a 16-bit Boolean.
class IRightsLink : public IUnknown {
public:
    static QUuid iid() { return guidOf("{7C1D2E49-5B0A-4F77-9E2B-2C1F6A0D8E31}"); }
    virtual ComPtr<IRightsLink> next(int position) = 0;
    virtual qint16 flag(int position) = 0;

protected:
    ~IRightsLink() = default;
};

// The host application object handed to implCreate. Positions are those of the host's own
// interface, kept in the comments so that the two can be matched.
class IApplication_ : public IUnknown {
public:
    static QUuid iid() { return guidOf("{B3B5CA35-38BA-4ABA-9E9A-C2918979330A}"); }

    // Position 14: the main window, owner of the control's windows and message boxes.
    virtual QWidget *mainWindow() = 0;
    // Position 25: called with false when implCreate starts and true on every way out of it.
    virtual void bracket(bool finished) = 0;
    // Position 32: a directory of the host; kind 2 is the one that holds Data.ini.
    virtual QString directory(qint32 kind) = 0;
    // Position 34: broadcast to the host's other clients (kind 3, "SettingChange", code).
    virtual void broadcast(qint32 kind, const QString &name, const QVariant &value) = 0;
    // Position 39: the first link of the rights chain (positions 1, 21, 10, then flag 6).
    virtual ComPtr<IRightsLink> rightsChain() = 0;
    // Position 42: a diagnostic text, always beginning with "OrvantXConfig: ".
    virtual void diagnostic(const QString &text) = 0;

protected:
    ~IApplication_() = default;
};
