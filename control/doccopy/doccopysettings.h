#pragma once

#include "control/doccopy/doccopytree.h"
#include "control/frame/pagesettings.h"

// The page "Копирование документов" without its widgets: the document copy tree and its load
// and save.
class DocCopySettings : public PageSettings {
public:
    DocCopyTree &tree() { return m_tree; }
    const DocCopyTree &tree() const { return m_tree; }

    Outcome<> load(TCommonProc &proc) override;
    // False when the last load stopped early (a table could not be read).
    bool loadedCompletely() const { return m_complete; }
    Outcome<> save(TCommonProc &proc, SaveRun &run) override;
    void release() override { m_tree.clear(); }
    bool isEmpty() const override { return m_tree.isEmpty(); }
    bool sameSettings(const PageSettings &other) const override {
        const auto *same = dynamic_cast<const DocCopySettings *>(&other);
        return same && m_tree == same->m_tree;
    }
    // Object types in display order, each with its fields and its documents with theirs.
    QJsonValue toJson() const override;
    std::unique_ptr<PageSettings> clone() const override {
        auto copy = std::make_unique<DocCopySettings>();
        copy->m_complete = m_complete;
        copy->m_tree.copyFrom(m_tree);
        return copy;
    }
    bool fromJson(const QJsonValue &value, const QString &path, ProblemList &problems) override;

private:
    bool m_complete = true;
    DocCopyTree m_tree;
};
