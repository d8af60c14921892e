#pragma once

#include "control/connect/hostapplication.h"

#include <QStringList>
#include <QVariantList>

// A recording stand-in for the host application object: answers from its fields and keeps
// every call it receives. The rights chain answers `mayModify` after the steps 1, 21, 10, 6.
class FakeHostApplication : public IApplication_ {
public:
    virtual ~FakeHostApplication() = default;

    QWidget *window = nullptr;
    QString dataDirectory;
    bool mayModify = true;

    QList<bool> brackets;
    QStringList diagnostics;
    QVariantList broadcasts;  // each a QVariantList{kind, name, value}
    QList<int> rightsSteps;

    HResult queryInterface(const QUuid &iid, void **object) override;
    std::uint32_t addRef() override { return ++m_refs; }
    std::uint32_t release() override { return --m_refs; }  // lives on the test's stack
    int references() const { return int(m_refs); }

    QWidget *mainWindow() override { return window; }
    void bracket(bool finished) override { brackets.append(finished); }
    QString directory(qint32 kind) override { return kind == 2 ? dataDirectory : QString(); }
    void broadcast(qint32 kind, const QString &name, const QVariant &value) override {
        broadcasts.append(QVariant(QVariantList{kind, name, value}));
    }
    ComPtr<IRightsLink> rightsChain() override;
    void diagnostic(const QString &text) override { diagnostics.append(text); }

private:
    std::uint32_t m_refs = 0;
};
