/*
 * Builds and runs the Add-type dialog over a TypeTreeModel. ExecuteDialog stores the TCommonProc
 * for the run. It then fills the tree either from the cached type hierarchy (type mode) or from
 * the first link of the parent type (link mode), and runs the dialog. Afterwards it collects the
 * ticked nodes into m_chosen and empties the model. The proc pointer is cleared when ExecuteDialog
 * returns, so refills from the link box only ask the server during a run. The OK button follows
 * whether anything is ticked, except that picking a link enables it when the link reaches any
 * type.
 */
#include "addfiltertypeform.h"

#include "control/connect/metadata.h"
#include "control/frame/widgets/typetreemodel.h"
#include "control/frame/widgets/usercommand.h"
#include "platform/messageservice.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The dialog's own picture for a type without one.
QIcon defaultTypeIcon() {
    // Drawn once in the constructor and handed to the model with type-mode trees, for the nodes
    // marked defaultIcon.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(60, 70, 90));
    painter.setBrush(QColor(200, 215, 235));
    painter.drawRect(2, 2, 11, 11);
    return QIcon(pixmap);
}

void appendTicked(const std::vector<std::unique_ptr<TypeTreeNode>> &nodes,
                  QList<TAddFilterTypeForm::Chosen> &chosen) {
    // The walk is depth-first with each parent before its children, so `chosen` keeps tree order.
    // A ticked parent and its ticked children are all appended.
    for (const auto &node : nodes) {
        if (node->ticked) {
            chosen.append({node->name, node->info});
        }
        appendTicked(node->children, chosen);
    }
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
    TypesTreeView = new QTreeView(typesPanel);
    TypesTreeView->setObjectName(QStringLiteral("TypesTreeView"));
    TypesTreeView->setHeaderHidden(true);
    TypesTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TypesTreeView->setUniformRowHeights(true);
    m_model = new TypeTreeModel(this);
    m_defaultTypeIcon = defaultTypeIcon();
    TypesTreeView->setModel(m_model);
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

    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // While the dialog runs, a failure to ask the server leaves the tree empty, said in a box.
    connect(LinksComboBox, &QComboBox::currentIndexChanged, this,
            [this] { runUserCommand(this, [this] { LinksComboBoxPropertiesChange(); }); });
    // Any data change in the model, ticks included, rechecks the OK button.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TAddFilterTypeForm::CheckOKButton);
}

TAddFilterTypeForm::~TAddFilterTypeForm() = default;

void TAddFilterTypeForm::clearTree() {
    m_model->setNodes({});
}

int TAddFilterTypeForm::ExecuteDialog(TCommonProc &proc, const QString &TypeName, bool WithLinks,
                                      const QStringList &List) {
    // The guard clears the pointer on any way out. Afterwards, signals from the link box find no
    // proc and do nothing.
    m_proc = &proc;
    // The server may fail before the dialog opens: the failure goes to the caller.
    const auto forget = qScopeGuard([this] { m_proc = nullptr; });
    // Everything from the last run is reset before filling: OK is off, earlier choices are
    // dropped, and the tree is empty.
    OkButton->setEnabled(false);
    m_chosen.clear();
    clearTree();
    if (!WithLinks) {
        BuildTypeTreeList(List);  // without a usable answer the tree stays empty
    }
    LinkComboPanel->setVisible(WithLinks);
    if (WithLinks) {
        ParentTypeName = TypeName;
        // Signals are blocked while the box is refilled, so clearing and adding items does not
        // refill the tree through the connected slot. The first link is then shown by a direct
        // call, outside runUserCommand, so a server failure here reaches the caller.
        const QSignalBlocker blocker(LinksComboBox);
        LinksComboBox->clear();
        LinksComboBox->addItems(linkNamesOfType(proc, TypeName));
        if (LinksComboBox->count() > 0) {
            LinksComboBox->setCurrentIndex(0);
            LinksComboBoxPropertiesChange();
        }
    }
    TypesTreeView->scrollToTop();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    setResult(QDialog::Rejected);
    // The ticks are collected after the run whether it was accepted or not. The caller decides
    // from the result whether to use them.
    const int result = MessageService::current().execDialog(*this);
    appendTicked(m_model->nodes(), m_chosen);
    clearTree();  // the copy shown goes; the kept tree serves the next opening
    return result;
}

bool TAddFilterTypeForm::BuildTypeTreeList(const QStringList &List) {
    // Without a proc (called outside a run), the result is nullopt, the same as for an unusable
    // answer.
    auto offered = m_proc ? m_typeTrees.typesToOffer(*m_proc, List) : std::nullopt;
    if (!offered) {
        return false;
    }
    m_model->setNodes(std::move(*offered), m_defaultTypeIcon);
    TypesTreeView->expandAll();
    return true;
}

void TAddFilterTypeForm::LinksComboBoxPropertiesChange() {
    clearTree();
    OkButton->setEnabled(false);  // until the server told what the link reaches
    // With no link chosen (index -1, as after clearing), the tree stays empty and OK stays off.
    if (!m_proc || LinksComboBox->currentIndex() < 0) {
        return;
    }
    m_model->setNodes(linkedTypeNodes(*m_proc, ParentTypeName, LinksComboBox->currentText()));
    // A link that reaches a type may be confirmed at once (adding nothing when nothing is ticked).
    OkButton->setEnabled(m_model->rowCount() > 0);
}

// After any data change, OK is on only while some node is ticked. This overrides the link-mode
// rule as soon as a tick changes.
void TAddFilterTypeForm::CheckOKButton() {
    OkButton->setEnabled(m_model->anyTicked());
}

// Read after the run. The box keeps its text until the next link-mode run refills it.
QString TAddFilterTypeForm::chosenLink() const {
    return LinksComboBox->currentText();
}
