/*
 * Keeps, for each application, an ordered list of server connection strings in the registry and
 * lets the user edit it in a tree widget. Choosing an application reads its own registry value; an
 * empty value means the common list, read from the user value with the RGetStringLM variant as a
 * fallback. Each tree item holds its caption as text and its connection string under
 * kConnectionRole; entries() joins these with ";" when saving. Every edit sets the changed flag,
 * which enables "Применить". QueryClose asks whether to save before another application is loaded
 * or the dialog closes.
 */
#include "selectspform.h"

#include "control/servers/connectionstring.h"
#include "control/servers/regsplist.h"
#include "control/servers/widgets/addconnectionform.h"
#include "platform/messageservice.h"
#include "platform/widgets/helpwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// An entry's full connection string; an entry made from a caption alone has none.
constexpr int kConnectionRole = Qt::UserRole;

const QString kHelpHtml = QStringLiteral(
    "<h3>Выбор серверов приложений</h3>"
    "<p>Для каждого приложения хранится список серверов приложений ОРВАНТ в порядке "
    "предпочтения: приложение соединяется с первым сервером списка.</p>"
    "<p>Флажок «Использовать общий список серверов» означает, что приложение пользуется "
    "общим списком; при сохранении собственный список приложения удаляется, а показанный "
    "список записывается как общий. Без флажка показанный список записывается как "
    "собственный список приложения; пустой собственный список означает общий.</p>"
    "<p>Кнопки слева добавляют, изменяют, удаляют и перемещают соединения. «Применить» "
    "сохраняет список, «Закрыть» закрывает окно, предложив сохранить изменения.</p>");

// The index must be a valid position in RegSPList::kApplications; only callers that have already
// checked it use this.
QString applicationValue(int index) {
    return QString::fromUtf8(RegSPList::kApplications[size_t(index)].valueName);
}

QString applicationName(int index) {
    return QString::fromUtf8(RegSPList::kApplications[size_t(index)].displayName);
}

// The stored list as lines: every ";" a line break, a break at the very end ending the last
// line rather than starting an empty one.
QStringList listLines(const QString &text) {
    // For example "a;b;" gives "a", "b", "" before the trim and "a", "b" after it.
    QStringList lines = text.split(u';');
    // An empty text splits into a single empty string, which is removed too, so an empty stored
    // value means no entries.
    if (lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

}  // namespace

TfrmSelectSP::TfrmSelectSP(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmSelectSP"));
    setWindowTitle(QStringLiteral("Выберите серверы приложений"));
    setMinimumSize(313, 258);
    resize(362, 305);
    createControls();

    // Before the list exists, so Apply starts disabled.
    FSetChanged(false);
    for (int i = 0; i < int(RegSPList::kApplications.size()); ++i) {
        const QStyle::StandardPixmap icons[] = {
            QStyle::SP_ComputerIcon, QStyle::SP_FileDialogDetailedView,
            QStyle::SP_FileDialogContentsView, QStyle::SP_ArrowDown, QStyle::SP_BrowserReload};
        // The item data is the display name, and one icon is chosen per application position.
        cbeApp->addItem(style()->standardIcon(icons[i]), applicationName(i), applicationName(i));
    }
    cbeApp->setCurrentIndex(0);
    // Connected only after the items are added and index 0 is set, so filling the combo box does
    // not call AppChange.
    connect(cbeApp, &QComboBox::currentIndexChanged, this, &TfrmSelectSP::AppChange);
    m_current = 0;
    // With nothing changed yet, QueryClose passes without asking, so this simply loads application
    // 0.
    AppChange(0);
}

void TfrmSelectSP::createControls() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    auto *appRow = new QHBoxLayout;
    appRow->setContentsMargins(0, 0, 1, 0);
    appRow->addWidget(new QLabel(QStringLiteral("Приложение"), this));
    appRow->addSpacing(20);
    cbeApp = new QComboBox(this);
    cbeApp->setObjectName(QStringLiteral("cbeApp"));
    appRow->addWidget(cbeApp, 1);
    layout->addLayout(appRow);

    chkCommonOptions = new QCheckBox(QStringLiteral("Использовать общий список серверов"), this);
    chkCommonOptions->setObjectName(QStringLiteral("chkCommonOptions"));
    layout->addWidget(chkCommonOptions);

    auto *middle = new QHBoxLayout;
    auto *buttons = new QVBoxLayout;
    const auto addAction = [&](const char *name, const QString &text, QStyle::StandardPixmap icon) {
        auto *action = new QAction(style()->standardIcon(icon), text, this);
        action->setObjectName(QLatin1String(name));
        auto *button = new QToolButton(this);
        // The button follows the action, so enabling or disabling the action also enables or
        // disables its button and its menu entry.
        button->setDefaultAction(action);
        buttons->addWidget(button);
        return action;
    };
    acNew = addAction("acNew", QStringLiteral("Добавить соединение"), QStyle::SP_FileIcon);
    acEdit = addAction("acEdit", QStringLiteral("Редактировать соединение"),
                       QStyle::SP_FileDialogDetailedView);
    acDel = addAction("acDel", QStringLiteral("Удалить соединение"), QStyle::SP_TrashIcon);
    const auto addMoveButton = [&](const char *name, const QString &hint,
                                   QStyle::StandardPixmap icon) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setIcon(style()->standardIcon(icon));
        button->setToolTip(hint);
        buttons->addWidget(button);
        return button;
    };
    // These are plain buttons, not actions, so moving entries does not appear in the context menu.
    sbtUp = addMoveButton("sbtUp", QStringLiteral("Вверх"), QStyle::SP_ArrowUp);
    sbtDown = addMoveButton("sbtDown", QStringLiteral("Вниз"), QStyle::SP_ArrowDown);
    buttons->addStretch();
    middle->addLayout(buttons);

    lvServers = new QTreeWidget(this);
    lvServers->setObjectName(QStringLiteral("lvServers"));
    lvServers->setColumnCount(1);
    lvServers->setHeaderHidden(true);
    lvServers->setRootIsDecorated(false);
    lvServers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvServers->setSelectionMode(QAbstractItemView::SingleSelection);
    // The menu opens from the handler below, which refreshes the action states first so they match
    // the current selection.
    lvServers->setContextMenuPolicy(Qt::CustomContextMenu);
    middle->addWidget(lvServers, 1);
    layout->addLayout(middle, 1);

    ppmAddConnection = new QMenu(this);
    ppmAddConnection->setObjectName(QStringLiteral("ppmAddConnection"));
    ppmAddConnection->addActions({acNew, acEdit, acDel});

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    const auto addButton = [&](const char *name, const QString &text) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        button->setAutoDefault(false);
        bottom->addWidget(button);
        return button;
    };
    btnApply = addButton("btnApply", QStringLiteral("Применить"));
    btnClose = addButton("btnClose", QStringLiteral("Закрыть"));
    btnHelp = addButton("btnHelp", QStringLiteral("Справка"));
    layout->addLayout(bottom);

    // clicked fires only on user clicks, so AppChange's setChecked does not mark the list as
    // changed.
    connect(chkCommonOptions, &QCheckBox::clicked, this, [this] { FSetChanged(true); });
    connect(acNew, &QAction::triggered, this, &TfrmSelectSP::acNewExecute);
    connect(acEdit, &QAction::triggered, this, &TfrmSelectSP::acEditExecute);
    connect(acDel, &QAction::triggered, this, &TfrmSelectSP::acDelExecute);
    connect(sbtUp, &QToolButton::clicked, this, [this] { MoveNew(-1); });
    connect(sbtDown, &QToolButton::clicked, this, [this] { MoveNew(+1); });
    connect(lvServers, &QTreeWidget::itemSelectionChanged, this,
            &TfrmSelectSP::lvServersSelectItem);
    connect(lvServers, &QTreeWidget::itemDoubleClicked, this, &TfrmSelectSP::acEditExecute);
    connect(lvServers, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        updateItemActions();
        ppmAddConnection->popup(lvServers->viewport()->mapToGlobal(at));
    });
    connect(btnApply, &QPushButton::clicked, this, &TfrmSelectSP::btnApplyClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmSelectSP::btnCloseClick);
    connect(btnHelp, &QPushButton::clicked, this, &TfrmSelectSP::btnHelpClick);
    // With the list still empty, this disables the move buttons and Edit and Delete.
    lvServersSelectItem();
}

void TfrmSelectSP::FSetChanged(bool changed) {
    m_changed = changed;
    btnApply->setEnabled(changed);
}

void TfrmSelectSP::AppChange(int index) {
    if (index < 0 || index >= int(RegSPList::kApplications.size())) {
        return;
    }
    // Checked before m_current changes, so the question and any save concern the application that
    // is still showing.
    if (!QueryClose()) {
        // Blocking signals stops the restored index from calling AppChange again.
        const QSignalBlocker blocker(cbeApp);
        cbeApp->setCurrentIndex(m_current);
        return;
    }
    m_current = index;
    QString text;
    RegSPList::RGetString(applicationValue(index), text);
    // The check box reflects whether the application has its own list; the user value is read
    // first for the common list, then the RGetStringLM variant if it is missing or empty.
    const bool common = text.isEmpty();
    chkCommonOptions->setChecked(common);
    if (common) {
        const QString sp = QLatin1String(RegSPList::kCommonValue);
        if (!RegSPList::RGetString(sp, text) || text.isEmpty()) {
            RegSPList::RGetStringLM(sp, text);
        }
    }
    LoadServerListNew(listLines(text));
    // Cleared after loading, because LoadServerListNew always marks the list as changed.
    FSetChanged(false);
}

bool TfrmSelectSP::QueryClose() {
    if (!m_changed) {
        return true;
    }
    const bool common = chkCommonOptions->isChecked();
    const QString question =
        common ? QStringLiteral("Сохранить общий список серверов для всех приложений?")
               : QStringLiteral("Сохранить список серверов для приложения %1?")
                     .arg(applicationName(m_current));
    const MessageButton answer = MessageService::current().message(
        {.icon = MessageIcon::Question,
         .caption = applicationTitle(),
         .text = question,
         .buttons = MessageButton::Yes | MessageButton::No | MessageButton::Cancel,
         .owner = this});
    if (answer == MessageButton::Yes) {
        // If the save fails this returns false, so the caller stays on the unsaved list instead of
        // losing it.
        return SaveListNew(m_current, common);  // a list not saved is not left
    }
    // No leaves without saving; Cancel, or closing the box, gives false.
    return answer == MessageButton::No;
}

void TfrmSelectSP::setEntry(QTreeWidgetItem *item, const QString &caption,
                            const QString &connection) {
    item->setText(0, caption);
    item->setData(0, kConnectionRole, connection);
}

void TfrmSelectSP::LoadServerListNew(const QStringList &lines) {
    // Callers that load stored data, such as AppChange, clear the flag again afterwards.
    FSetChanged(true);
    lvServers->setUpdatesEnabled(false);
    lvServers->clear();
    for (const QString &line : lines) {
        const QString name =
            vrAddConnection::GetConnParamValue(line, QStringLiteral("DisplayName"));
        // A line without a DisplayName shows the whole connection string as its caption.
        setEntry(new QTreeWidgetItem(lvServers), name.isEmpty() ? line : name, line);
    }
    lvServers->setUpdatesEnabled(true);
    RegSPList::SetColWidth(lvServers);
    if (lvServers->topLevelItemCount() > 0) {
        selectRow(0);
    }
    lvServersSelectItem();
}

QStringList TfrmSelectSP::entries() const {
    QStringList result;
    for (int i = 0; i < lvServers->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lvServers->topLevelItem(i);
        const QVariant connection = item->data(0, kConnectionRole);
        // An item without connection data contributes its caption instead.
        result.append(connection.isValid() ? connection.toString() : item->text(0));
    }
    return result;
}

QStringList TfrmSelectSP::captions() const {
    QStringList result;
    for (int i = 0; i < lvServers->topLevelItemCount(); ++i) {
        result.append(lvServers->topLevelItem(i)->text(0));
    }
    return result;
}

bool TfrmSelectSP::SaveListNew(int index, bool common) {
    if (index < 0 || index >= int(RegSPList::kApplications.size())) {
        return false;
    }
    // No trailing ";" is written; listLines reads both forms back the same way.
    const QString text = entries().join(u';');
    QString error;
    bool saved = true;
    if (common) {
        // Only a list that is there needs deleting (deleting none is no failure).
        QString own;
        if (RegSPList::RGetString(applicationValue(index), own)) {
            // If the delete fails, the short-circuit below skips writing the common list, and the
            // error is reported.
            saved = RegSPList::RDelValue(applicationValue(index), &error);
        }
        saved = saved && RegSPList::RSetString(QLatin1String(RegSPList::kCommonValue), text, &error);
    } else {
        saved = RegSPList::RSetString(applicationValue(index), text, &error);
    }
    if (!saved) {
        MessageService::current().message(
            {.icon = MessageIcon::Error,
             .caption = QStringLiteral("Ошибка"),
             .text = QStringLiteral("Не удалось сохранить список серверов в реестре:\r\n") + error,
             .buttons = MessageButton::Ok,
             .owner = this});
    }
    return saved;
}

QTreeWidgetItem *TfrmSelectSP::selectedItem() const {
    const QList<QTreeWidgetItem *> selected = lvServers->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

int TfrmSelectSP::selectedRow() const {
    QTreeWidgetItem *item = selectedItem();
    return item ? lvServers->indexOfTopLevelItem(item) : -1;
}

void TfrmSelectSP::selectRow(int row) {
    // An out-of-range row gives null, which clears the current item.
    QTreeWidgetItem *item = lvServers->topLevelItem(row);
    lvServers->setCurrentItem(item);
    if (item) {
        item->setSelected(true);
    }
}

void TfrmSelectSP::MoveNew(int offset) {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    // For example, row 0 with -1, or the last row with +1, is clamped back to its own row and
    // nothing moves.
    const int target = qBound(0, row + offset, lvServers->topLevelItemCount() - 1);
    if (target == row) {
        return;
    }
    FSetChanged(true);
    // Insertion uses the index after removal; moving row 1 down in four rows takes it out and
    // inserts it at 2, after the entry that was at 2.
    QTreeWidgetItem *item = lvServers->takeTopLevelItem(row);
    lvServers->insertTopLevelItem(target, item);
    selectRow(target);
    lvServersSelectItem();
}

void TfrmSelectSP::lvServersSelectItem() {
    const int row = selectedRow();
    sbtUp->setEnabled(row > 0);
    // With no selection the row is -1, so both move buttons are disabled.
    sbtDown->setEnabled(row >= 0 && row < lvServers->topLevelItemCount() - 1);
    updateItemActions();
}

void TfrmSelectSP::updateItemActions() {
    const bool selected = selectedItem() != nullptr;
    acNew->setEnabled(true);
    acEdit->setEnabled(selected);
    acDel->setEnabled(selected);
}

void TfrmSelectSP::acNewExecute() {
    TfrmAddConnection editor(this);
    if (MessageService::current().execDialog(editor) != QDialog::Accepted) {
        return;
    }
    // The new entry goes at the end, with the editor's alias as its caption.
    setEntry(new QTreeWidgetItem(lvServers), editor.alias(), editor.FstConnectionString());
    FSetChanged(true);
}

void TfrmSelectSP::acEditExecute() {
    QTreeWidgetItem *item = selectedItem();
    if (!item) {
        return;
    }
    TfrmAddConnection editor(this);
    // Reads the stored connection string, or the caption when the item has none, by the item's
    // position.
    editor.SetConnectionString(entries().at(lvServers->indexOfTopLevelItem(item)));
    if (MessageService::current().execDialog(editor) != QDialog::Accepted) {
        return;
    }
    setEntry(item, editor.alias(), editor.FstConnectionString());
    FSetChanged(true);
}

void TfrmSelectSP::acDelExecute() {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    delete lvServers->takeTopLevelItem(row);
    const int count = lvServers->topLevelItemCount();
    if (count > 0) {
        // The entry that moves into the deleted row is selected; when the last row is deleted, the
        // new last row is selected instead, for example row 1 after deleting row 2 of three.
        selectRow(row < count ? row : count - 1);
    }
    lvServersSelectItem();
    FSetChanged(true);
}

void TfrmSelectSP::btnApplyClick() {
    if (SaveListNew(m_current, chkCommonOptions->isChecked())) {
        // A failed save leaves the flag set, so Apply stays enabled and the close question will
        // still ask.
        FSetChanged(false);
    }
}

void TfrmSelectSP::btnCloseClick() {
    if (QueryClose()) {
        accept();
    }
}

void TfrmSelectSP::btnHelpClick() {
    HelpWindow::showTopic(kHelpContext, windowTitle(), kHelpHtml, this);
}

void TfrmSelectSP::keyPressEvent(QKeyEvent *event) {
    // Escape is the Close button, with its save question; the title-bar button closes
    // without asking.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btnCloseClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmSelectSP::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    // After the base handler, so the new width is used.
    RegSPList::SetColWidth(lvServers);
}

namespace RegSPList {

std::unique_ptr<TfrmSelectSP> CreateForm() {
    try {
        auto form = std::make_unique<TfrmSelectSP>();
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            // Centred within the primary screen's available area; with no screen the position is
            // left as it is.
            form->move(screen->availableGeometry().center() - form->rect().center());
        }
        return form;
    } catch (...) {
        return nullptr;
    }
}

void EditServers() {
    const std::unique_ptr<TfrmSelectSP> form = CreateForm();
    if (!form) {
        return;
    }
    form->raise();
    form->activateWindow();
    // Returns once the dialog closes; the unique_ptr then destroys it.
    MessageService::current().execDialog(*form);
}

void SetColWidth(QTreeWidget *list) {
    if (list->columnCount() > 0) {
        // For example, a 200-pixel list gets a 170-pixel column, and a list narrower than 30
        // pixels gets 0.
        list->setColumnWidth(0, qMax(0, list->width() - 30));
    }
}

}  // namespace RegSPList
