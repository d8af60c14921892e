/*
 * Builds a modal dialog with two modes. In object mode it picks one PDM object type from a combo
 * box; in document mode it ticks PDM document types in a checkable list. ExecuteDialog refills
 * both widgets from proc.OrvantTypes on every run, hides the part the mode does not use, centres
 * the dialog and runs it through MessageService. Afterwards the caller reads chosenType or
 * chosenDocuments. The change slots keep the Add button enabled only while the combo has a current
 * item or at least one row is ticked.
 */
#include "adddoctypeform.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "platform/messageservice.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Column 0 holds the check box and the type icon; this column holds the type name that
// chosenDocuments returns.
constexpr int kNameColumn = 1;
constexpr int kListHeight = 300;

}  // namespace

TAddDocTypeForm::TAddDocTypeForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("AddDocTypeForm"));
    setWindowTitle(QStringLiteral("Добавить тип объектов"));
    auto *layout = new QVBoxLayout(this);
    // SetFixedSize sizes the dialog to its content, so hiding the document panel in object mode
    // shrinks the dialog.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    TypesComboPanel = new QGroupBox(QStringLiteral("Добавление типа объектов"), this);
    TypesComboPanel->setObjectName(QStringLiteral("TypesComboPanel"));
    auto *typesLayout = new QHBoxLayout(TypesComboPanel);
    TypesComboBox = new QComboBox(TypesComboPanel);
    TypesComboBox->setObjectName(QStringLiteral("TypesComboBox"));
    TypesComboBox->setMinimumWidth(340);
    typesLayout->addWidget(TypesComboBox);
    layout->addWidget(TypesComboPanel);

    DocsListPanel = new QGroupBox(QStringLiteral("Добавление типов документов"), this);
    DocsListPanel->setObjectName(QStringLiteral("DocsListPanel"));
    auto *docsLayout = new QVBoxLayout(DocsListPanel);
    DocsListView = new QTreeWidget(DocsListPanel);
    DocsListView->setObjectName(QStringLiteral("DocsListView"));
    DocsListView->setRootIsDecorated(false);
    DocsListView->setColumnCount(2);
    DocsListView->setHeaderLabels({QString(), QStringLiteral("Типы документов ОРВАНТ")});
    DocsListView->setColumnWidth(0, 40);
    DocsListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A fixed height keeps the dialog the same size whatever the number of document types.
    DocsListView->setFixedHeight(kListHeight);
    DocsListView->header()->setSectionsClickable(true);
    docsLayout->addWidget(DocsListView);
    layout->addWidget(DocsListPanel);

    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    auto *buttons = new QHBoxLayout(ButtonPanel);
    buttons->addStretch();
    OkButton = new QPushButton(QStringLiteral("Добавить"), ButtonPanel);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), ButtonPanel);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addWidget(ButtonPanel);

    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(TypesComboBox, &QComboBox::currentIndexChanged, this,
            &TAddDocTypeForm::TypesComboBoxChange);
    connect(DocsListView, &QTreeWidget::itemChanged, this, &TAddDocTypeForm::DocsListViewChange);
    // A header click inverts every tick; see DocsListViewColumnClick.
    connect(DocsListView->header(), &QHeaderView::sectionClicked, this,
            &TAddDocTypeForm::DocsListViewColumnClick);
}

int TAddDocTypeForm::ExecuteDialog(TCommonProc &proc, bool DocumentMode, const QString &ObjectType,
                                   const QStringList &Existing) {
    m_documentMode = DocumentMode;
    // The icons are taken from the metadata of this run's proc.
    m_typeIcons.reset(&proc);
    OkButton->setEnabled(false);
    {
        // Both widgets are blocked while they are refilled, so clearing and adding rows fires no
        // change slot. For this reason the Add button's state is set by hand after the block ends.
        const QSignalBlocker comboBlocker(TypesComboBox);
        const QSignalBlocker listBlocker(DocsListView);
        TypesComboBox->clear();
        DocsListView->clear();
        // One pass splits the types. Non-document types go to the combo, in both modes, so
        // document mode can show its object type. Document types go to the list.
        for (const TOrvantElementType &type : proc.OrvantTypes) {
            if (!type.IsDocument) {
                TypesComboBox->addItem(type.TypeName);
                continue;
            }
            // In document mode, types the object already has are left out, compared without case.
            // In object mode, Existing is ignored.
            if (DocumentMode && Existing.contains(type.TypeName, Qt::CaseInsensitive)) {
                continue;  // the object type has it already
            }
            auto *row = new QTreeWidgetItem(DocsListView);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            row->setCheckState(0, Qt::Unchecked);
            row->setText(kNameColumn, type.TypeName);
            if (const QIcon icon = m_typeIcons.of(type.TypeName); !icon.isNull()) {
                row->setIcon(0, icon);
            }
        }
        // MatchFixedString compares without case. In object mode ObjectType is empty, nothing
        // matches and the first item (0) is chosen. An empty combo gets -1.
        const int chosen = TypesComboBox->findText(ObjectType, Qt::MatchFixedString);
        TypesComboBox->setCurrentIndex(chosen >= 0 ? chosen : (TypesComboBox->count() ? 0 : -1));
    }
    // Object mode hides the list and lets the user choose in the combo. Document mode shows the
    // list and locks the combo on the given object type.
    DocsListPanel->setVisible(DocumentMode);
    TypesComboBox->setEnabled(!DocumentMode);
    // The size is recomputed after the visibility change, so the fixed-size layout follows the
    // mode.
    adjustSize();
    OkButton->setEnabled(TypesComboBox->currentIndex() >= 0);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The dialog is centred on the primary screen's available area; with no screen it stays
        // where it is.
        move(screen->availableGeometry().center() - rect().center());
    }
    // The result is reset so that a dialog closed without either button reads as rejected.
    setResult(QDialog::Rejected);
    return MessageService::current().execDialog(*this);
}

QString TAddDocTypeForm::chosenType() const {
    return TypesComboBox->currentText();
}

QStringList TAddDocTypeForm::chosenDocuments() const {
    QStringList documents;
    for (int i = 0; i < DocsListView->topLevelItemCount(); ++i) {
        // Rows are read in list order, so the ticked names come back in the order the types were
        // listed.
        if (DocsListView->topLevelItem(i)->checkState(0) == Qt::Checked) {
            documents.append(DocsListView->topLevelItem(i)->text(kNameColumn));
        }
    }
    return documents;
}

void TAddDocTypeForm::TypesComboBoxChange() {
    OkButton->setEnabled(TypesComboBox->currentIndex() >= 0);
}

void TAddDocTypeForm::DocsListViewChange() {
    // In document mode, Add is enabled only while at least one row is ticked.
    OkButton->setEnabled(!chosenDocuments().isEmpty());
}

void TAddDocTypeForm::DocsListViewColumnClick() {
    // Item signals are blocked so the inversion does not call DocsListViewChange once per row; a
    // single call at the end updates the button.
    const QSignalBlocker blocker(DocsListView);
    for (int i = 0; i < DocsListView->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = DocsListView->topLevelItem(i);
        // Each tick is inverted, not set: if A is ticked and B is not, afterwards B is ticked and
        // A is not.
        row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    DocsListViewChange();
}
