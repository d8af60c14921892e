#include "nodesearch.h"

#include "control/frame/tree.h"

namespace {

// The letters of names are mostly Latin or Russian: those are folded here, the rest by Qt's
// tables.
inline char16_t foldedLetter(QChar letter) {
    const char16_t c = letter.unicode();
    if (c < 0x80) {
        return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
    }
    if (c >= u'А' && c <= u'Я') {
        return char16_t(c + 0x20);
    }
    if (c >= u'а' && c <= u'я') {
        return c;
    }
    if (c == u'Ё' || c == u'ё') {
        return u'е';
    }
    const char16_t folded = letter.toCaseFolded().unicode();
    return folded == u'ё' ? u'е' : folded;
}

// The node after `node` in reading order (its first child, else the next sibling of it or of
// the nearest node above that has one); null after the last node.
const TreeNode *following(const TreeNode &root, const TreeNode &node) {
    if (node.childCount() > 0) {
        return node.childNode(0);
    }
    for (const TreeNode *at = &node; at != &root; at = at->parentNode()) {
        const TreeNode *parent = at->parentNode();
        if (at->row() + 1 < parent->childCount()) {
            return parent->childNode(at->row() + 1);
        }
    }
    return nullptr;
}

// The node before `node` in reading order: the last one below its previous sibling, else its
// parent; null before the first node.
const TreeNode *preceding(const TreeNode &root, const TreeNode &node) {
    const TreeNode *parent = node.parentNode();
    if (node.row() == 0) {
        return parent == &root ? nullptr : parent;
    }
    const TreeNode *last = parent->childNode(node.row() - 1);
    while (last->childCount() > 0) {
        last = last->childNode(last->childCount() - 1);
    }
    return last;
}

// The last node in reading order.
const TreeNode *lastNode(const TreeNode &root) {
    const TreeNode *last = &root;
    while (last->childCount() > 0) {
        last = last->childNode(last->childCount() - 1);
    }
    return last == &root ? nullptr : last;
}

// Takes the children of `node` a filtered view shows into `shown`; true when any.
bool collectShown(const TreeNode &node, const TextMatch &match, QSet<const TreeNode *> &shown) {
    bool any = false;
    for (int row = 0; row < node.childCount(); ++row) {
        const TreeNode *child = node.childNode(row);
        // A node above a match is shown whatever its own caption.
        if (collectShown(*child, match, shown) || match.matches(child->caption())) {
            shown.insert(child);
            any = true;
        }
    }
    return any;
}

}  // namespace

TextMatch::TextMatch(QStringView text) : m_folded(folded(text)) {}

QString TextMatch::folded(QStringView text) {
    QString folded(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        folded[i] = QChar(foldedLetter(text[i]));
    }
    return folded;
}

bool TextMatch::matches(QStringView text) const {
    const qsizetype length = m_folded.size();
    const QChar *wanted = m_folded.constData();
    for (qsizetype start = 0; start + length <= text.size(); ++start) {
        qsizetype i = 0;
        while (i < length && foldedLetter(text[start + i]) == wanted[i].unicode()) {
            ++i;
        }
        if (i == length) {
            return true;
        }
    }
    return false;
}

QSet<const TreeNode *> nodesShown(const TreeNode &root, const TextMatch &match) {
    QSet<const TreeNode *> shown;
    collectShown(root, match, shown);
    return shown;
}

const TreeNode *nextMatch(const TreeNode &root, const TreeNode *from, const TextMatch &match,
                          bool backwards) {
    const auto step = [&](const TreeNode *node) -> const TreeNode * {
        const TreeNode *next = backwards ? preceding(root, *node) : following(root, *node);
        if (!next) {  // round to the other end
            next =
                backwards ? lastNode(root) : (root.childCount() > 0 ? root.childNode(0) : nullptr);
        }
        return next;
    };
    if (root.childCount() == 0) {
        return nullptr;
    }
    const TreeNode *start = from && from != &root ? from : nullptr;
    const TreeNode *node = start ? step(start) : (backwards ? lastNode(root) : root.childNode(0));
    const TreeNode *first = node;
    do {
        if (match.matches(node->caption())) {
            return node;
        }
        node = step(node);
    } while (node != first);
    return nullptr;
}
