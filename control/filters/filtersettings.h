#pragma once

#include "control/filters/filtertree.h"
#include "control/frame/pagesettings.h"

#include <QStringList>

// The page "Фильтры ОРВАНТ-Технолог" without its widgets: the filter trees, the user groups of
// the reference system they may be offered to, and their load and save.
class FilterSettings : public PageSettings {
public:
    FilterTree &tree() { return m_tree; }
    const FilterTree &tree() const { return m_tree; }
    // The user groups of the reference system, as the last load found them.
    const QStringList &userGroups() const { return m_groups; }

    Outcome<> load(TCommonProc &proc) override;
    Outcome<> save(TCommonProc &proc, SaveRun &run) override;
    void release() override { m_tree.clear(); }
    bool isEmpty() const override { return m_tree.isEmpty(); }
    bool sameSettings(const PageSettings &other) const override {
        const auto *same = dynamic_cast<const FilterSettings *>(&other);
        return same && m_tree == same->m_tree;
    }
    // Filters in display order, each node with its caption, kind, groups and children.
    QJsonValue toJson() const override;
    std::unique_ptr<PageSettings> clone() const override {
        auto copy = std::make_unique<FilterSettings>();
        copy->m_groups = m_groups;
        copy->m_tree.copyFrom(m_tree);
        return copy;
    }
    bool fromJson(const QJsonValue &value, const QString &path, ProblemList &problems) override;

private:
    FilterTree m_tree;
    QStringList m_groups;
};
