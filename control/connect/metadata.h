#pragma once

#include "control/connect/commonproc.h"
#include "platform/sharedtextmemo.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

// The PDM metadata cache: object types (with attributes, usable links and icons), link types
// and attributes of the current PDM database, loaded into TCommonProc from the application
// server, and the lookups and name checks the pages use.
//
// A server error (non-zero ErrCode) ends a loader with an empty table after an error box on
// the host window; a transport failure raises ComError to the caller, once the connection, if
// lost, was restored or given up (TRemoteConnection::call).

void LoadOrvantTypes(TCommonProc &common);
void LoadOrvantLinks(TCommonProc &common);
void LoadOrvantAttributes(TCommonProc &common);
// The types linked to `type` through `link` (by its name or inverse name), without duplicates.
void LoadOrvantLinkedTypes(TCommonProc &common, const QString &type, const QString &link,
                           QStringList &list);

// The image index, and the position, of the last type of that exact name; -1 when none.
int GetTypeImageListIndexByName(const TCommonProc &common, const QString &typeName);
int GetTypeIndexFromTypesList(const TCommonProc &common, const QString &typeName);

// Where a checked name is used: the captions of the nodes it belongs to, outermost first
// (empty when the name is the node's own caption). Joined only for a name that is missing.
using NamePlace = std::initializer_list<QStringView>;

// Name checks of stored configuration: an empty name or a known one is valid; an unknown one
// adds a line to ValidationErrors, counts a use of the name in MissingNames (context is the
// page, place an example) and is accepted only when it is not Required.
bool IsValidOrvantType(TCommonProc &common, const QString &context, const QString &name,
                       bool required, NamePlace place = {});
bool IsValidOrvantLink(TCommonProc &common, const QString &context, const QString &name,
                       bool required, NamePlace place = {});

// The same checks with the names indexed once, for loaders that check thousands of names.
// Built after the metadata is loaded; it does not follow later changes of the lists.
class OrvantNameIndex {
public:
    explicit OrvantNameIndex(const TCommonProc &common);
    bool IsValidOrvantType(TCommonProc &common, const QString &context, const QString &name,
                           bool required, NamePlace place = {}) const;
    bool IsValidOrvantLink(TCommonProc &common, const QString &context, const QString &name,
                           bool required, NamePlace place = {}) const;

private:
    // A set of names; a load asks about the same shared name strings over and over.
    class Names {
    public:
        void insert(const QString &name) { m_names.insert(name); }
        bool contains(const QString &name) const {
            return m_asked.answer(name, [this](const QString &n) { return m_names.contains(n); });
        }

    private:
        QSet<QString> m_names;
        mutable SharedTextMemo<bool> m_asked;
    };

    Names m_types;
    Names m_links;  // names and inverse names
};
