/*
 * Wraps the kit list and the change list as page settings. Each class owns one list, forwards load
 * and save to that list's free functions, and implements clearing, emptiness, comparison, copying
 * and JSON on it. The page widgets edit the list in place through list(). sameSettings compares
 * two lists by value, which for each record uses the record's defaulted ==.
 */
#pragma once

#include "control/frame/pagesettings.h"
#include "control/lists/changelist.h"
#include "control/lists/kitlist.h"

// The pages "Комплектование" and "Изменения" without their widgets: the lists and their load
// and save.
class KitListSettings : public PageSettings {
public:
    KitList &list() { return m_list; }
    const KitList &list() const { return m_list; }

    // LoadAndBuildComplectObjectsList clears m_list first, so a load replaces the list's contents.
    Outcome<> load(TCommonProc &proc) override {
        return LoadAndBuildComplectObjectsList(proc, m_list);
    }
    Outcome<> save(TCommonProc &proc, SaveRun &run) override {
        return SaveComplectObjectsList(proc, m_list, run);
    }
    void release() override { m_list.clear(); }
    bool isEmpty() const override { return m_list.isEmpty(); }
    bool sameSettings(const PageSettings &other) const override {
        // A settings object of another page type fails the cast and counts as different.
        const auto *same = dynamic_cast<const KitListSettings *>(&other);
        return same && m_list == same->m_list;
    }
    // Entries in list order: type, kitting class, mapping lines.
    QJsonValue toJson() const override;
    std::unique_ptr<PageSettings> clone() const override {
        auto copy = std::make_unique<KitListSettings>();
        // The clone gets the entries through copyFrom into its own fresh list.
        copy->m_list.copyFrom(m_list);
        return copy;
    }
    bool fromJson(const QJsonValue &value, const QString &path, ProblemList &problems) override;

private:
    KitList m_list;
};

class ChangeListSettings : public PageSettings {
public:
    ChangeList &list() { return m_list; }
    const ChangeList &list() const { return m_list; }

    // The change list's load and save are forwarded the same way as the kit list's.
    Outcome<> load(TCommonProc &proc) override { return LoadAndBuildChangingsList(proc, m_list); }
    Outcome<> save(TCommonProc &proc, SaveRun &run) override {
        return SaveChangingsList(proc, m_list, run);
    }
    void release() override { m_list.clear(); }
    bool isEmpty() const override { return m_list.isEmpty(); }
    bool sameSettings(const PageSettings &other) const override {
        const auto *same = dynamic_cast<const ChangeListSettings *>(&other);
        return same && m_list == same->m_list;
    }
    // Entries in list order: every field, mapping lines.
    QJsonValue toJson() const override;
    std::unique_ptr<PageSettings> clone() const override {
        auto copy = std::make_unique<ChangeListSettings>();
        copy->m_list.copyFrom(m_list);
        return copy;
    }
    bool fromJson(const QJsonValue &value, const QString &path, ProblemList &problems) override;

private:
    ChangeList m_list;
};
