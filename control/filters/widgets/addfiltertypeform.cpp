/*
 * Builds and runs the Add-type dialog. ExecuteDialog empties the tree and fills it in one of two
 * ways. In type mode, BuildTypeTreeList turns the nodes from buildTypeTree into items that point
 * back at them through kNodeRole. In link mode, the combo box lists the parent type's links, and
 * each change refills the tree with the linked types through LinksComboBoxPropertiesChange. Tick
 * changes spread through ticked and decide whether OK is enabled; after the dialog closes the
 * caller reads chosenTypes and chosenLink. m_proc is set only while the dialog runs, so outside a
 * run BuildTypeTreeList returns false and LinksComboBoxPropertiesChange only empties the tree.
 */
#include "addfiltertypeform.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/frame/captions.h"
#include "platform/messageservice.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The node of the type tree an item shows (type mode).
constexpr int kNodeRole = Qt::UserRole;

// The dialog's own picture for a type without one.
QIcon defaultTypeIcon() {
    // Draws a 16×16 outlined square on a transparent background.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(60, 70, 90));
    painter.setBrush(QColor(200, 215, 235));
    painter.drawRect(2, 2, 11, 11);
    return QIcon(pixmap);
}

// The icons of one tree: nodes of the same picture share one icon (thousands of types show a
// few hundred pictures).
using Icons = QHash<qint64, QIcon>;

// Items keep a raw pointer to their node, so the nodes in m_types must outlive the items;
// clearTree drops both together. Pictures are shared by QImage::cacheKey, so images with the same
// key make one QIcon, and a node without a picture gets the default only when defaultIcon is set.
QTreeWidgetItem *itemOf(const TypeTreeNode &node, const QIcon &defaultIcon, Icons &icons) {
    auto *item = new QTreeWidgetItem(QStringList{node.name});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setData(0, kNodeRole,
                  QVariant::fromValue(static_cast<void *>(const_cast<TypeTreeNode *>(&node))));
    if (!node.icon.isNull()) {
        auto icon = icons.find(node.icon.cacheKey());
        if (icon == icons.end()) {
            icon = icons.insert(node.icon.cacheKey(), QIcon(QPixmap::fromImage(node.icon)));
        }
        item->setIcon(0, *icon);
    } else if (node.defaultIcon) {
        item->setIcon(0, defaultIcon);
    }
    for (const auto &child : node.children) {
        item->addChild(itemOf(*child, defaultIcon, icons));
    }
    return item;
}

}  // namespace

TAddFilterTypeForm::TAddFilterTypeForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("AddFilterTypeForm"));
    setWindowTitle(QStringLiteral("Добавить тип объектов"));
    auto *layout = new QVBoxLayout(this);
    LinkComboPanel =
        new QGroupBox(QStringLiteral("Добавление дочернего типа объектов по связи"), this);
    LinkComboPanel->setObjectName(QStringLiteral("LinkComboPanel"));
    auto *linkLayout = new QHBoxLayout(LinkComboPanel);
    LinksComboBox = new QComboBox(LinkComboPanel);
    LinksComboBox->setObjectName(QStringLiteral("LinksComboBox"));
    linkLayout->addWidget(LinksComboBox);
    layout->addWidget(LinkComboPanel);

    auto *typesPanel = new QGroupBox(QStringLiteral("Типы объектов ОРВАНТ"), this);
    auto *typesLayout = new QVBoxLayout(typesPanel);
    TypesTreeView = new QTreeWidget(typesPanel);
    TypesTreeView->setObjectName(QStringLiteral("TypesTreeView"));
    TypesTreeView->setHeaderHidden(true);
    TypesTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    typesLayout->addWidget(TypesTreeView);
    layout->addWidget(typesPanel, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OkButton = new QPushButton(QStringLiteral("Добавить"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    setFixedSize(440, 500);

    // Combo index changes refill the tree and item changes go to ticked, which is why every
    // programmatic fill blocks the tree's signals.
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(LinksComboBox, &QComboBox::currentIndexChanged, this,
            &TAddFilterTypeForm::LinksComboBoxPropertiesChange);
    connect(TypesTreeView, &QTreeWidget::itemChanged, this, &TAddFilterTypeForm::ticked);
}

TAddFilterTypeForm::~TAddFilterTypeForm() = default;

void TAddFilterTypeForm::clearTree() {
    // Signals are blocked so clearing sends no itemChanged to ticked; m_types is cleared after the
    // items, which point into it.
    const QSignalBlocker blocker(TypesTreeView);
    TypesTreeView->clear();
    m_types.clear();
}

int TAddFilterTypeForm::ExecuteDialog(TCommonProc &proc, const QString &TypeName, bool WithLinks,
                                      const QStringList &List) {
    m_proc = &proc;
    // OK starts disabled on every run; only a tick, or a link list that reaches some type, enables
    // it.
    OkButton->setEnabled(false);
    clearTree();
    if (!WithLinks) {
        BuildTypeTreeList(List);  // without a usable answer the tree stays empty
    }
    LinkComboPanel->setVisible(WithLinks);
    if (WithLinks) {
        ParentTypeName = TypeName;
        // The combo is filled with signals blocked so each addItem does not refill the tree, and
        // setCurrentIndex(0) is blocked too; the explicit call after it does the refill once. Each
        // link name is added once, compared case-sensitively.
        const QSignalBlocker blocker(LinksComboBox);
        LinksComboBox->clear();
        if (const int type = GetTypeIndexFromTypesList(proc, TypeName); type >= 0) {
            for (const QString &link : proc.OrvantTypes[type].LinkNames) {
                if (LinksComboBox->findText(link, Qt::MatchFixedString | Qt::MatchCaseSensitive) <
                    0) {
                    LinksComboBox->addItem(link);
                }
            }
        }
        if (LinksComboBox->count() > 0) {
            LinksComboBox->setCurrentIndex(0);
            LinksComboBoxPropertiesChange();
        }
    }
    TypesTreeView->scrollToTop();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // The result is preset to Rejected so a dialog closed without either button reports rejection;
    // m_proc is cleared once it returns.
    setResult(QDialog::Rejected);
    const int result = MessageService::current().execDialog(*this);
    m_proc = nullptr;
    return result;
}

bool TAddFilterTypeForm::BuildTypeTreeList(const QStringList &List) {
    // Without an answer the method returns before clearTree, so the tree keeps what it held;
    // ExecuteDialog has already emptied it.
    const auto rows = m_proc ? readTypeHierarchy(*m_proc) : std::nullopt;
    if (!rows) {
        return false;
    }
    clearTree();
    // m_types is replaced by the new nodes, and the shared icons of the last build are discarded
    // with their map.
    m_types = buildTypeTree(*rows, List, m_proc->typeIcons);
    const QIcon defaultIcon = defaultTypeIcon();
    const QSignalBlocker blocker(TypesTreeView);
    Icons icons;
    for (const auto &root : m_types) {
        TypesTreeView->addTopLevelItem(itemOf(*root, defaultIcon, icons));
    }
    TypesTreeView->expandAll();
    return true;
}

void TAddFilterTypeForm::LinksComboBoxPropertiesChange() {
    clearTree();
    // The tree is emptied first, so with no connection or no chosen link it stays empty.
    if (!m_proc || !m_proc->RemoteConnection || LinksComboBox->currentIndex() < 0) {
        return;
    }
    QStringList types;
    LoadOrvantLinkedTypes(*m_proc, ParentTypeName, LinksComboBox->currentText(), types);
    // Sorted case-insensitively, unlike the caption order of type mode; these items carry no
    // kNodeRole data.
    std::stable_sort(types.begin(), types.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    const QSignalBlocker blocker(TypesTreeView);
    for (const QString &type : std::as_const(types)) {
        auto *item = new QTreeWidgetItem(QStringList{type});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        const int image = GetTypeImageListIndexByName(*m_proc, type);
        // The image index is range-checked; a type without a valid index shows no picture.
        if (image >= 0 && image < m_proc->OrvantTypesImageList.size()) {
            item->setIcon(0, QIcon(QPixmap::fromImage(m_proc->OrvantTypesImageList[image])));
        }
        TypesTreeView->addTopLevelItem(item);
    }
    // A link that reaches a type may be confirmed at once (adding nothing when nothing is ticked).
    OkButton->setEnabled(TypesTreeView->topLevelItemCount() > 0);
}

void TAddFilterTypeForm::SetChecks(QTreeWidgetItem *item, bool ticked) {
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < item->childCount(); ++i) {
        SetChecks(item->child(i), ticked);
    }
}

void TAddFilterTypeForm::ticked(QTreeWidgetItem *item) {
    // The setCheckState calls below emit itemChanged again; m_spreading makes those nested calls
    // return, so each user tick spreads exactly once.
    if (m_spreading) {
        return;
    }
    m_spreading = true;
    const bool on = item->checkState(0) == Qt::Checked;
    SetChecks(item, on);
    // Unticking a child clears its parent and grandparent, but ticking it never ticks them, even
    // when all its siblings are ticked.
    if (!on) {
        for (QTreeWidgetItem *above = item->parent(); above; above = above->parent()) {
            above->setCheckState(0, Qt::Unchecked);
        }
    }
    m_spreading = false;
    CheckOKButton();
}

void TAddFilterTypeForm::CheckOKButton() {
    bool any = false;
    // Stops at the first ticked item.
    for (QTreeWidgetItemIterator it(TypesTreeView); *it && !any; ++it) {
        any = (*it)->checkState(0) == Qt::Checked;
    }
    OkButton->setEnabled(any);
}

QList<TAddFilterTypeForm::Chosen> TAddFilterTypeForm::chosenTypes() const {
    QList<Chosen> chosen;
    // Walks in tree order, parents before children, so a ticked parent and its ticked types below
    // are all returned.
    for (QTreeWidgetItemIterator it(TypesTreeView); *it; ++it) {
        if ((*it)->checkState(0) != Qt::Checked) {
            continue;
        }
        const auto *node =
            static_cast<const TypeTreeNode *>((*it)->data(0, kNodeRole).value<void *>());
        chosen.append({(*it)->text(0), node ? node->info : TFilterTypeNodeInfo{}});
    }
    return chosen;
}

QString TAddFilterTypeForm::chosenLink() const {
    return LinksComboBox->currentText();
}
