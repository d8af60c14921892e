#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class IconDecoder;
struct TCommonProc;

// One type of the PDM type hierarchy, as the application server describes the current
// database.
struct TypeHierarchyRow {
    qint32 TypeId = 0;
    qint32 ParentTypeId = 0;  // 0: none
    QString TypeName;
    bool IsAbstract = false;
    bool IsDocument = false;
    QByteArray Icon;
};

// The hierarchy of the current PDM database; nullopt when the server reports an error or its
// answer is no table.
std::optional<std::vector<TypeHierarchyRow>> readTypeHierarchy(TCommonProc &proc);

struct TFilterTypeNodeInfo {
    qint32 TypeId = 0;
    bool IsAbstract = false;
    bool InFilter = false;  // a parent type the filter has already
};

// A node of the Add-type dialog's tree of types.
struct TypeTreeNode {
    QString name;
    TFilterTypeNodeInfo info;
    QImage icon;               // null: the node has no picture of its own
    bool defaultIcon = false;  // shows the dialog's own first picture
    std::vector<std::unique_ptr<TypeTreeNode>> children;
};

// The types a filter may still get, as a tree: the types that are no documents and have no
// parent type at the root, every other type under the first node of its parent type (passes
// over the rows until one attaches nothing, so that a type listed before its parent is found
// too), a type the filter has (`inFilter`) left out unless a type below it can still be added,
// abstract types without types below them left out, every level sorted by name.
// The pictures come from `icons`, which keeps those it decodes.
std::vector<std::unique_ptr<TypeTreeNode>> buildTypeTree(const std::vector<TypeHierarchyRow> &rows,
                                                         const QStringList &inFilter,
                                                         IconDecoder &icons);
