#pragma once

#include "control/connect/commonproc.h"
#include "platform/outcome.h"
#include "platform/sharedtextmemo.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <optional>

class DataPacket;

// The PDM metadata cache: object types (with attributes, usable links and icons), link types
// and attributes of the current PDM database, loaded into TCommonProc from the application
// server, and the lookups and name checks the pages use.
//
// A server error (non-zero ErrCode) ends a loader with an empty table and an error with the
// server's text; a transport failure raises ComError to the caller, once the connection, if
// lost, was restored or given up (TRemoteConnection::call).

Outcome<> LoadOrvantTypes(TCommonProc &common);
Outcome<> LoadOrvantLinks(TCommonProc &common);
Outcome<> LoadOrvantAttributes(TCommonProc &common);
// The types linked to `type` through `link` (by its name or inverse name), without duplicates.
void LoadOrvantLinkedTypes(TCommonProc &common, const QString &type, const QString &link,
                           QStringList &list);
// The server's description of the current PDM database's type hierarchy, a row per type and
// parent type (_ID_TYPE, _ID_PARENT_TYPE: 0 for none, _TYPENAME, _IS_ABSTRACT, _DOCUMENT,
// _ICON); nullopt without a connection, when the server reports an error (no box) or when its
// answer is no table.
std::optional<DataPacket> askTypeHierarchy(TCommonProc &common);

// The image index, and the position, of the last type of that exact name; -1 when none.
int GetTypeImageListIndexByName(const TCommonProc &common, const QString &typeName);
int GetTypeIndexFromTypesList(const TCommonProc &common, const QString &typeName);
// The link names of the last type of that exact name, each once, in their order; empty when the
// cache lacks the type.
QStringList linkNamesOfType(const TCommonProc &common, const QString &typeName);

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

// A name the administrator's map replaced, whose node or row went into one of the replacement's
// already there under `place` by the page's rule for repeats: the report says so (nothing when
// `stored` and `replacement` are the same name, a repeat of the tables themselves).
void reportMerged(TCommonProc &common, const QString &context, MissingName::Kind kind,
                  const QString &stored, const QString &replacement, const QString &place);

// The same checks with the names indexed once, for loaders that check thousands of names, and
// with the administrator's name map (TCommonProc::NameReplacements) applied: a missing name the
// map replaces is valid and `name` becomes its replacement; one the map drops reports a line
// saying so and is valid only when not required (`name` then becomes empty). With the map's
// KeepStored use a mapped name is valid as it is. Built after the metadata is loaded; it does not
// follow later changes of the lists.
class OrvantNameIndex {
public:
    explicit OrvantNameIndex(const TCommonProc &common);
    bool IsValidOrvantType(TCommonProc &common, const QString &context, QString &name,
                           bool required, NamePlace place = {}) const;
    bool IsValidOrvantLink(TCommonProc &common, const QString &context, QString &name,
                           bool required, NamePlace place = {}) const;
    // Whether the database has a type (or a link, by its name or inverse name) of exactly that
    // name: the one comparison of the checks.
    bool knows(MissingName::Kind kind, const QString &name) const;
    // A name of a row the load drops with the row it belongs to, which was dropped for a
    // missing name of its own: missing too, it counts a use in MissingNames (no report line),
    // so that the list of missing names is whole after one load. A name the map replaces or
    // drops is not missing.
    void noteHidden(TCommonProc &common, MissingName::Kind kind, const QString &context,
                    const QString &name, bool required, NamePlace place = {}) const;
    // A PDM name of a column the load keeps without checking it: replaced (or emptied) as the
    // map replaces (or drops) it where the database lacks it, so that the settings say the new
    // name wherever they name the type or link; nothing is reported.
    void mapUnchecked(TCommonProc &common, MissingName::Kind kind, QString &name) const;
    // The same for each name of a semicolon list; a dropped name leaves the list, which is
    // written again only when a name changed.
    void mapUncheckedList(TCommonProc &common, MissingName::Kind kind, QString &list) const;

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

    bool check(TCommonProc &common, MissingName::Kind kind, const QString &context, QString &name,
               bool required, NamePlace place) const;

    Names m_types;
    Names m_links;  // names and inverse names
};
