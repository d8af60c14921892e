#pragma once

#include "control/connect/metadata.h"
#include "control/frame/tree.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// What the kit list and the change list share: a flat list of PDM types, each entry with its
// record, kept in caption order, and mapping lines "PDM attribute=CAPP attribute" of an entry
// stored in ORVANTA3 under the entry's number and a suffix of the list's own.

// Adds an entry for each of `types` that no entry has exactly (letter case counts), at its
// place in caption order, with the record `makeRecord(type)` gives; answers the last one added
// (null when none was).
template <typename Record, typename MakeRecord>
RecordNode<Record> *addTypeEntries(RecordTree<Record> &list, const QStringList &types,
                                   MakeRecord makeRecord) {
    RecordNode<Record> *added = nullptr;
    for (const QString &type : types) {
        bool present = false;
        for (const RecordNode<Record> *entry : list.root().children()) {
            present = present || entry->caption() == type;
        }
        if (!present) {
            added = list.root().addSorted(
                std::make_unique<RecordNode<Record>>(type, std::make_unique<Record>(makeRecord(type))));
        }
    }
    return added;
}

// Adds the entries a load made under types the administrator's name map replaced
// (addMappedNodes): the list keeps one entry a type, and the report names the entries merged
// away.
template <typename Record>
void addMappedEntries(TCommonProc &proc, RecordTree<Record> &list,
                      std::vector<MappedNode<Record>> &mapped, const QString &context) {
    addMappedNodes(
        list.root(), mapped, [](const QString &type) { return type; },
        [](RecordNode<Record> &root, std::unique_ptr<RecordNode<Record>> entry) {
            root.addSorted(std::move(entry));
        },
        [&](const QString &stored, const QString &type) {
            reportMerged(proc, context, MissingName::Kind::Type, stored, type, context);
        });
}

// Deletes the entries, freeing their records.
template <typename Record>
void deleteTypeEntries(RecordTree<Record> &list, const QList<const RecordNode<Record> *> &entries) {
    for (int row = list.root().childCount() - 1; row >= 0; --row) {
        if (entries.contains(list.root().child(row))) {
            list.root().takeChild(row);
        }
    }
}

// Why a PDM attribute cell of a mapping grid cannot hold `attribute`, given the PDM attributes
// of the entry's other rows; empty when it can. A "=" would move the rest of the text to the
// CAPP side when the line is read back, and a second row of one name would be stored with the
// first row's value.
QString mappedAttributeProblem(const QString &attribute, const QStringList &otherAttributes);
