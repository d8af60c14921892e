/*
 * Checks the matching rule of TextMatch and the two searches built on it, nodesShown and
 * nextMatch, over one small tree. buildTree turns the kOutline text into TreeNode children under a
 * root the caller owns. captions walks that tree so that a set of found nodes comes back as a list
 * in outline order. nodeNamed picks the start node for the stepping test by its caption. Each test
 * row builds a fresh tree, so no state passes from one row to the next.
 */
#include "control/frame/nodesearch.h"
#include "control/frame/tree.h"

#include <QTest>

// The rule a search finds names and values by, and what it finds in a tree: the nodes a
// narrowed view keeps and the order F3 goes through the matches.
class TestNodeSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textMatches_data();
    void textMatches();
    void shownNodesAreMatchesAndTheirParents_data();
    void shownNodesAreMatchesAndTheirParents();
    void nextMatchGoesRoundInReadingOrder_data();
    void nextMatchGoesRoundInReadingOrder();
};

namespace {

// A tree from an outline: one node a line, two spaces a level.
//   Техпроцесс
//     Маршруты
//       Маршрут ДСЕ
//     Операции
//       Ёмкость
//       Сверление
//   Сборка
//     Деталь
//   Ёлка
const char *const kOutline[] = {
    "Техпроцесс",    "  Маршруты", "    Маршрут ДСЕ", "  Операции", "    Ёмкость",
    "    Сверление", "Сборка",     "  Деталь",        "Ёлка",
};

// levels holds the last node seen at each depth, with the root at index 0. A line of depth d goes
// under levels[d] and then becomes entry d+1. A line can therefore go at most one level deeper
// than the line before it.
TreeNode &buildTree(TreeNode &root) {
    QList<TreeNode *> levels{&root};
    for (const char *line : kOutline) {
        const QString text = QString::fromUtf8(line);
        // For example, "    Маршрут ДСЕ" is 4 characters longer than its trimmed text, which gives
        // depth 2.
        const qsizetype depth = (text.size() - text.trimmed().size()) / 2;
        // Cutting the list drops the deeper nodes of the previous branch. That is how "
        // Операции", at depth 1, lands under Техпроцесс and not under Маршрут ДСЕ.
        levels.resize(depth + 1);
        levels.append(levels[depth]->appendChild(std::make_unique<TreeNode>(text.trimmed())));
    }
    return root;
}

// The walk is pre-order: each parent comes before its children, and the children go by row, which
// is the outline's order. Only descendants are tested against the set; the root itself never is.
QStringList captions(const QSet<const TreeNode *> &nodes, const TreeNode &root) {
    QStringList found;  // in reading order
    // The walk is held in a std::function so that the lambda can call itself by name.
    const std::function<void(const TreeNode &)> walk = [&](const TreeNode &node) {
        for (int row = 0; row < node.childCount(); ++row) {
            if (nodes.contains(node.childNode(row))) {
                found.append(node.childNode(row)->caption());
            }
            walk(*node.childNode(row));
        }
    };
    walk(root);
    return found;
}

// The search goes depth first and returns the first node whose caption is exactly equal, or
// nullptr if there is none. All captions in kOutline differ, so the first node found is the only
// one.
const TreeNode *nodeNamed(const TreeNode &node, const QString &caption) {
    for (int row = 0; row < node.childCount(); ++row) {
        const TreeNode *child = node.childNode(row);
        if (child->caption() == caption) {
            return child;
        }
        if (const TreeNode *found = nodeNamed(*child, caption)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

// The rows define a case-blind substring search in which е and ё count as one letter. "мрт" fails
// because the letters must be adjacent, and Latin "e" is not Cyrillic е. An empty text matches any
// caption, even an empty one.
void TestNodeSearch::textMatches_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("matches");
    const struct {
        const char *name;
        const char *text;
        const char *caption;
        bool matches;
    } cases[] = {
        {"same_text", "Маршрут", "Маршрут", true},
        {"lower_finds_upper", "маршрут", "МАРШРУТ ДСЕ", true},
        {"upper_finds_lower", "ДСЕ", "маршрут дсе", true},
        {"inner_substring", "шру", "Маршрут", true},
        {"at_the_end", "дсе", "Маршрут ДСЕ", true},
        {"ye_finds_yo", "елка", "Ёлка", true},
        {"yo_finds_ye", "ёмкость", "Емкость", true},
        {"capital_yo_finds_small_ye", "ЁЛ", "елка", true},
        {"yo_inside_a_word", "черте", "Чертёж", true},
        {"latin_case", "product", "%PRODUCT%", true},
        {"empty_text_finds_everything", "", "Деталь", true},
        {"empty_text_in_empty_caption", "", "", true},
        {"other_letters", "Сборка", "Деталь", false},
        {"longer_than_the_caption", "Маршрут ДСЕ 2", "Маршрут ДСЕ", false},
        {"letters_apart", "мрт", "Маршрут", false},
        {"e_is_not_e_with_diaeresis_latin", "e", "Ёлка", false},
        {"text_in_empty_caption", "а", "", false},
    };
    for (const auto &c : cases) {
        QTest::newRow(c.name) << QString::fromUtf8(c.text) << QString::fromUtf8(c.caption)
                              << c.matches;
    }
}

void TestNodeSearch::textMatches() {
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(bool, matches);
    QCOMPARE(TextMatch(text).matches(caption), matches);
    // Folded the same way, both sides match alike.
    QCOMPARE(TextMatch(TextMatch::folded(text)).matches(TextMatch::folded(caption)), matches);
}

// For "Ь", the matches are Ёмкость and Деталь. Their parents Техпроцесс, Операции and Сборка are
// added, and the list comes out in outline order.
void TestNodeSearch::shownNodesAreMatchesAndTheirParents_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("leaf_keeps_its_parents")
        << QStringLiteral("ёмк") << QStringList{"Техпроцесс", "Операции", "Ёмкость"};
    // Маршруты matches on its own, so it appears as a match and also as the parent of Маршрут ДСЕ.
    QTest::newRow("match_above_a_match")
        << QStringLiteral("маршрут") << QStringList{"Техпроцесс", "Маршруты", "Маршрут ДСЕ"};
    QTest::newRow("two_branches") << QStringLiteral("Ь")
                                  << QStringList{"Техпроцесс", "Операции", "Ёмкость", "Сборка",
                                                 "Деталь"};
    QTest::newRow("top_level_only") << QStringLiteral("сборка") << QStringList{"Сборка"};
    QTest::newRow("nothing") << QStringLiteral("чертёж") << QStringList{};
}

void TestNodeSearch::shownNodesAreMatchesAndTheirParents() {
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    TreeNode root;
    buildTree(root);
    const QSet<const TreeNode *> nodes = nodesShown(root, TextMatch(text));
    QCOMPARE(captions(nodes, root), shown);
    // captions never looks at the root, so only this check would notice the root in the set.
    QVERIFY(!nodes.contains(&root));
}

void TestNodeSearch::nextMatchGoesRoundInReadingOrder_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("from");  // empty: no node selected
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("visited");
    // "е" matches seven of the nine nodes; only Маршруты and Сборка are left out. The eighth step
    // wraps from Ёлка back to Техпроцесс.
    QTest::newRow("forward_from_nothing")
        << QStringLiteral("е") << QString() << false
        << QStringList{"Техпроцесс", "Маршрут ДСЕ", "Операции", "Ёмкость",
                       "Сверление",  "Деталь",      "Ёлка",     "Техпроцесс"};
    // With no start node, a backward search begins at the last match.
    QTest::newRow("backward_from_nothing")
        << QStringLiteral("е") << QString() << true
        << QStringList{"Ёлка",     "Деталь",      "Сверление",  "Ёмкость",
                       "Операции", "Маршрут ДСЕ", "Техпроцесс", "Ёлка"};
    // Операции does not match, and both matches lie before it, so the search wraps to Маршруты.
    QTest::newRow("forward_from_a_node_that_does_not_match")
        << QStringLiteral("маршрут") << QStringLiteral("Операции") << false
        << QStringList{"Маршруты", "Маршрут ДСЕ", "Маршруты"};
    QTest::newRow("backward_from_inside")
        << QStringLiteral("маршрут") << QStringLiteral("Ёлка") << true
        << QStringList{"Маршрут ДСЕ", "Маршруты", "Маршрут ДСЕ"};
    // Starting on the only match, a forward step returns that same node.
    QTest::newRow("the_only_match_again") << QStringLiteral("сбор") << QStringLiteral("Сборка")
                                          << false << QStringList{"Сборка", "Сборка"};
    // With no match, the result is nullptr, which the loop records as a null QString.
    QTest::newRow("nothing") << QStringLiteral("чертёж") << QStringLiteral("Сборка") << false
                             << QStringList{QString()};
}

void TestNodeSearch::nextMatchGoesRoundInReadingOrder() {
    QFETCH(QString, text);
    QFETCH(QString, from);
    QFETCH(bool, backwards);
    QFETCH(QStringList, visited);
    TreeNode root;
    buildTree(root);
    const TextMatch match(text);
    const TreeNode *at = from.isEmpty() ? nullptr : nodeNamed(root, from);
    QStringList steps;
    // Each call starts from the previous result, so the steps form the path of repeated F3
    // presses. The number of steps is the length of the expected list.
    for (qsizetype i = 0; i < visited.size(); ++i) {
        at = nextMatch(root, at, match, backwards);
        steps.append(at ? at->caption() : QString());
    }
    QCOMPARE(steps, visited);
}

QTEST_GUILESS_MAIN(TestNodeSearch)
#include "tst_nodesearch.moc"
