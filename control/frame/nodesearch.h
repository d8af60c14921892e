#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

class TreeNode;

// What a search looks for in names and values: a text contained in them, letter case ignored
// and Ё read as Е, as a Russian reader takes them for the same letter. The text is folded once;
// a test of a caption folds it letter by letter as it goes and allocates nothing, so that a tree
// of a hundred thousand captions is searched in one pass per keystroke.
class TextMatch {
public:
    TextMatch() = default;
    explicit TextMatch(QStringView text);

    // An empty text matches everything.
    bool isEmpty() const { return m_folded.isEmpty(); }
    bool matches(QStringView text) const;
    // The text folded as the search compares it: the case folded, ё as е.
    static QString folded(QStringView text);

private:
    QString m_folded;
};

// The nodes below `root` a filtered view shows: those whose caption matches, and every node
// above one of them (the root itself not included).
QSet<const TreeNode *> nodesShown(const TreeNode &root, const TextMatch &match);

// The next node whose caption matches, in the order the tree is read (a node, then its
// children), after `from` (from the first node when null), starting again at the top after
// the last; backwards with `backwards`. Null when no node matches. `from` may be a node that
// does not match.
const TreeNode *nextMatch(const TreeNode &root, const TreeNode *from, const TextMatch &match,
                          bool backwards = false);
