#pragma once

#include "control/connect/settingspages.h"
#include "control/integration/configtree.h"

#include <QJsonArray>

class QWidget;
struct TCommonProc;

// The integration settings as a page of the load, save and free sequence: the tree and the
// routines that read and write it. The window's page shows this tree; the command-line tool
// uses it as it is.
class IntegrationSettings : public ISettingsPage {
public:
    // `owner` owns the messages of the save (null without a window).
    explicit IntegrationSettings(QWidget *owner = nullptr) : m_owner(owner) {}

    ConfigTree &tree() { return m_tree; }
    const ConfigTree &tree() const { return m_tree; }

    void LoadPage(TCommonProc &proc) override;
    // False when the last load stopped early (the objects of a process could not be read).
    bool loadedCompletely() const { return m_complete; }
    bool SavePage(TCommonProc &proc) override;
    void FreePageData() override { m_tree.clear(); }

    // The tree as JSON, for scripts and comparisons: processes in tree order, each node with
    // its caption, kind, the record fields that are set, and its children.
    QJsonArray toJson() const;

private:
    QWidget *m_owner;
    bool m_complete = true;
    ConfigTree m_tree;
};
