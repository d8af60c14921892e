#include "control/doccopy/widgets/adddoctypeform.h"
#include "control/frame/widgets/addattribform.h"
#include "control/frame/widgets/addfiltertypeform.h"
#include "control/frame/widgets/pagewidget.h"
#include "control/pages/widgets/pageviews.h"
#include "reliability/configsession.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QTreeView>

// The captions a page's data side gives the fields of its exported settings are those its
// widgets show for them.
class TestFieldCaptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fieldsAreNamedAsTheirPageShowsThem_data();
    void fieldsAreNamedAsTheirPageShowsThem();
};

namespace {

// A generated configuration with every kind of node and field on every page.
const ConfigShape kShape{1, 1, 1, 1, 2, 1, 1, 1, 2, 2, 2, 2, 1};

const QStringList kNoField = {"caption", "kind", "children"};

// What the page shows now: the texts of its visible labels (without the space and colon around
// a panel's caption), the titles of its visible group boxes and the column captions of its
// visible headers (a caption on two lines read as one).
QStringList shownCaptions(const QWidget &page) {
    QStringList shown;
    for (const QLabel *label : page.findChildren<QLabel *>()) {
        if (label->isVisible()) {
            QString text = label->text().trimmed();
            if (text.endsWith(u':')) {
                text.chop(1);
            }
            shown.append(text);
        }
    }
    for (const QGroupBox *box : page.findChildren<QGroupBox *>()) {
        if (box->isVisible()) {
            shown.append(box->title());
        }
    }
    for (const QHeaderView *header : page.findChildren<QHeaderView *>()) {
        if (header->isVisible() && header->orientation() == Qt::Horizontal) {
            for (int section = 0; section < header->count(); ++section) {
                shown.append(header->model()
                                 ->headerData(section, Qt::Horizontal)
                                 .toString()
                                 .simplified());
            }
        }
    }
    return shown;
}

// Gives every record of the integration tree a value in each of its kind's own fields and its
// flag, which the generated tree mostly leaves empty (an empty field is not exported).
void setEveryField(ConfigNode &node) {
    if (TConfigNodeData *record = node.data()) {
        for (const ConfigField field : kindFields(record->Kind)) {
            if (record->text(field).isEmpty()) {
                record->setText(field, QStringLiteral("Значение"));
            }
        }
        record->Flag = flagName(record->Kind) ? 1 : 0;
    }
    for (ConfigNode *child : node.children()) {
        setEveryField(*child);
    }
}

// Selects every node of the page's exported settings in the page's tree or list in turn, and
// checks the captions of its fields against what the page shows then.
struct Walk {
    const PageEntry &entry;
    QTreeView &view;
    const QStringList &shownElsewhere;
    int checked = 0;

    void nodes(const QJsonArray &nodes, const QModelIndex &parent) {
        QCOMPARE(view.model()->rowCount(parent), int(nodes.size()));
        for (int row = 0; row < nodes.size(); ++row) {
            const QJsonObject node = nodes[row].toObject();
            const QModelIndex index = view.model()->index(row, 0, parent);
            // The node shown is the one of the settings: its text is among its values.
            QVERIFY(node.toVariantMap().values().contains(index.data().toString()));
            view.setCurrentIndex(index);
            const QStringList shown = shownCaptions(*view.window());
            for (const QString &key : kNoField) {
                QCOMPARE(entry.fieldCaption(node, key), QString());
            }
            for (auto field = node.begin(); field != node.end(); ++field) {
                if (kNoField.contains(field.key())) {
                    continue;
                }
                const QString caption = entry.fieldCaption(node, field.key());
                QVERIFY2(!caption.isEmpty(), qPrintable(field.key()));
                QVERIFY2(shown.contains(caption) || shownElsewhere.contains(caption),
                         qPrintable(field.key() + QStringLiteral(": ") + caption +
                                    QStringLiteral(" not in ") + shown.join(u'|')));
                ++checked;
            }
            this->nodes(node.value(QStringLiteral("children")).toArray(), index);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
    }
};

}  // namespace

void TestFieldCaptions::fieldsAreNamedAsTheirPageShowsThem_data() {
    QTest::addColumn<int>("page");
    // Captions of fields the page keeps without showing them on any control.
    QTest::addColumn<QStringList>("shownElsewhere");
    for (int page = 0; page < int(pageList().size()); ++page) {
        const PageEntry &entry = pageList()[size_t(page)];
        // An object's code is the tag of its kind, written from the kind.
        const QStringList shownElsewhere = entry.slot == PageSlots::Integration
                                               ? QStringList{QStringLiteral("Код вида объекта")}
                                               : QStringList();
        QTest::newRow(entry.key) << page << shownElsewhere;
    }
}

void TestFieldCaptions::fieldsAreNamedAsTheirPageShowsThem() {
    QFETCH(int, page);
    QFETCH(QStringList, shownElsewhere);
    const PageEntry &entry = pageList()[size_t(page)];
    TestDatabase database(QString::fromLatin1(TestDatabase::kSqlite));
    ORVANT_REQUIRE_DB(database);
    QString error;
    QVERIFY2(generateConfig(database.db(), kShape, &error), qPrintable(error));
    GeneratedSession session(database.db(), kShape);
    session.load();
    QVERIFY(session.proc.LoadFailures.isEmpty());
    setEveryField(session.page.tree().root());

    TAddAttribForm addAttribute;
    TAddFilterTypeForm addType;
    TAddDocTypeForm addDocType;
    const PageDialogs dialogs{addAttribute, addType, addDocType};
    PageSettings &settings = *session.pageSet.settings(entry.slot);
    std::unique_ptr<PageWidget> view(pageViewOf(entry.slot)->makeWidget(settings, dialogs, nullptr));
    view->afterLoad(session.proc);
    view->resize(1000, 700);  // the tab of the host's window at its first size
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));

    const QList<QTreeView *> trees = view->findChildren<QTreeView *>();
    QCOMPARE(trees.size(), 1);  // the page's tree or list of nodes
    Walk walk{entry, *trees[0], shownElsewhere};
    walk.nodes(settings.toJson().toArray(), QModelIndex());
    QVERIFY(walk.checked > 0);
}

QTEST_MAIN(TestFieldCaptions)
#include "tst_fieldcaptions.moc"
