#pragma once

#include "control/frame/pagesettings.h"
#include "control/integration/configtree.h"

// The page "Настройка интеграции" without its widgets: the tree of processes and the routines
// that read and write it. The window's page shows this tree; the command-line tool uses it as
// it is.
class IntegrationSettings : public PageSettings {
public:
    ConfigTree &tree() { return m_tree; }
    const ConfigTree &tree() const { return m_tree; }

    Outcome<> load(TCommonProc &proc) override;
    // False when the last load stopped early (the objects of a process could not be read).
    bool loadedCompletely() const { return m_complete; }
    Outcome<> save(TCommonProc &proc, SaveRun &run) override;
    void release() override { m_tree.clear(); }
    bool isEmpty() const override { return m_tree.isEmpty(); }
    bool sameSettings(const PageSettings &other) const override {
        const auto *same = dynamic_cast<const IntegrationSettings *>(&other);
        return same && m_tree == same->m_tree;
    }

    // Processes in tree order, each node with its caption, kind, the record fields that are
    // set, and its children.
    QJsonValue toJson() const override;
    std::unique_ptr<PageSettings> clone() const override {
        auto copy = std::make_unique<IntegrationSettings>();
        copy->m_complete = m_complete;
        copy->m_tree.copyFrom(m_tree);
        return copy;
    }
    bool fromJson(const QJsonValue &value, const QString &path, ProblemList &problems) override;

private:
    bool m_complete = true;
    ConfigTree m_tree;
};
