#pragma once

#include "control/connect/metadata.h"
#include "control/frame/tree.h"

#include <QHash>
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
RecordNode<Record> *AddTypeEntries(RecordTree<Record> &list, const QStringList &types,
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

// An entry of a load whose type the administrator's name map replaced, with the type stored.
template <typename Record>
struct MappedEntry {
    QString stored;
    std::unique_ptr<RecordNode<Record>> entry;
};

// Adds the entries of replaced types after the others. The list keeps one entry a type: where
// the map gives entries of different stored types one type, the entry of the type already
// there (stored so, or met first) stays and the others are dropped, which the report says.
// (Entries stored under one type are all kept, as the load keeps them without a map.)
template <typename Record>
void addMappedEntries(TCommonProc &proc, RecordTree<Record> &list,
                      std::vector<MappedEntry<Record>> &mapped, const QString &context) {
    QHash<QString, QString> storedAs;  // by type: the stored type whose entries stay
    for (const RecordNode<Record> *entry : list.root().children()) {
        storedAs.insert(entry->caption(), entry->caption());
    }
    for (MappedEntry<Record> &mappedEntry : mapped) {
        const QString &type = mappedEntry.entry->caption();
        auto owner = storedAs.constFind(type);
        if (owner == storedAs.cend()) {
            owner = storedAs.insert(type, mappedEntry.stored);
        }
        if (*owner != mappedEntry.stored) {
            reportMerged(proc, context, MissingName::Kind::Type, mappedEntry.stored, type, context);
        } else {
            list.root().addSorted(std::move(mappedEntry.entry));
        }
    }
}

// Deletes the entries, freeing their records.
template <typename Record>
void DeleteTypeEntries(RecordTree<Record> &list, const QList<const RecordNode<Record> *> &entries) {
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
