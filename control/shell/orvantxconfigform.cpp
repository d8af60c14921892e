/*
 * Builds and drives the configurator window: a toolbar of commands, a read-only banner and one tab
 * per settings page, all over a session that holds the host connection, the loaded pages and the
 * table lock. The host enters through implOwner, implCreate, implUserClose and implDestroy.
 * implCreate starts the session, logs on and loads through OpenDataBase, which also decides the
 * lock and the read-only reason. User commands go through runCommand, which does nothing before a
 * start. A shared undo stack drives the modified state, and saveAll loops over refusals, offering
 * export, relock or overwrite.
 */
#include "orvantxconfigform.h"

#include "control/connect/configlock.h"
#include "control/connect/hostcontext.h"
#include "control/connect/logon.h"
#include "control/connect/remoteconnection.h"
#include "control/connect/settingswrite.h"
#include "control/doccopy/widgets/adddoctypeform.h"
#include "control/frame/widgets/addattribform.h"
#include "control/frame/widgets/addfiltertypeform.h"
#include "control/frame/widgets/editorpage.h"
#include "control/frame/widgets/pagewidget.h"
#include "control/frame/widgets/usercommand.h"
#include "control/namemap/widgets/namemapdialog.h"
#include "control/pages/widgets/pageviews.h"
#include "control/servers/connectionstring.h"
#include "control/servers/widgets/addconnectionform.h"
#include "control/servers/widgets/logonboxes.h"
#include "control/shell/changesreview.h"
#include "control/shell/findallform.h"
#include "control/shell/progressform.h"
#include "control/shell/validationerrorsform.h"
#include "control/textform/pendingchanges.h"
#include "control/textform/settingstext.h"
#include "platform/inifile.h"
#include "platform/interruption.h"
#include "platform/messageservice.h"
#include "platform/privatefile.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QScopeGuard>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Конфигуратор ОРВАНТ-Технолог");

// Stores the server the user chose in Data.ini, with the logon mode in effect, when the host's
// data directory has one; failures are ignored.
void storeServer(const QString &iniName, const QString &server, bool loginPrompt) {
    // Nothing is created here: a missing Data.ini stays missing, and the choice is then not
    // stored.
    if (!iniName.isEmpty() && QFileInfo::exists(iniName)) {
        IniFile ini(iniName);
        ini.writeString(QStringLiteral("OrvantX"), QStringLiteral("SP"), server);
        ini.writeBool(QStringLiteral("OrvantX"), QStringLiteral("LoginPrompt"), loginPrompt);
    }
}

// The confirmation of the unlock command: the holder, when the lock was taken and how long
// ago, and whether the holder's configurator still runs.
QString unlockQuestion(const LockRow &holder, HolderState state) {
    QString text =
        QStringLiteral("Снять блокировку пользователя \"%1\"?\r\nБлокировка установлена %2")
            .arg(holder.user, holder.moment);
    // The age phrase is added only when the lock's moment parses as a time. Otherwise the sentence
    // ends after the raw moment text.
    if (const auto taken = lockMomentTime(holder.moment)) {
        const LockAgeWords words{
            QStringLiteral("менее минуты назад"), QStringLiteral("%1 мин назад"),
            QStringLiteral("%1 ч %2 мин назад"), QStringLiteral("%1 дн. %2 ч назад")};
        text +=
            QStringLiteral(", ") + lockAgeText(taken->secsTo(QDateTime::currentDateTime()), words);
    }
    text += QStringLiteral(".\r\n");
    // Unknown leaves the switch and gets the closing sentence after it. So does any value the
    // switch does not name.
    switch (state) {
        case HolderState::Running:
            return text + QStringLiteral(
                              "Внимание: конфигуратор этого пользователя всё ещё "
                              "работает с базой данных! Если снять блокировку, его "
                              "изменения и ваши могут затереть друг друга.");
        case HolderState::Gone:
            return text + QStringLiteral(
                              "Конфигуратор этого пользователя уже не подключён к "
                              "базе данных.");
        case HolderState::Unknown:
            break;
    }
    return text + QStringLiteral(
                      "Невозможно определить, работает ли ещё конфигуратор этого "
                      "пользователя.");
}

// How many steps the undo history keeps.
constexpr int kHistorySteps = 1000;

}  // namespace

// Every widget and page exists from construction onwards. Nothing is loaded until the host calls
// implCreate.
TOrvantXConfigForm::TOrvantXConfigForm(ModuleObjectCount *module, QWidget *parent)
    : QWidget(parent), m_dockableContainer(module) {
    setObjectName(QStringLiteral("OrvantXConfigForm"));
    setWindowTitle(kCaption);
    createControls();
}

TOrvantXConfigForm::~TOrvantXConfigForm() {
    // The session ends first. MainPageControl is then deleted explicitly because, as a child
    // widget, it would otherwise be deleted only by the QWidget destructor, which runs after the
    // members, including m_session, have already been destroyed.
    releaseSession();
    // The pages' widgets go before the data they show.
    delete MainPageControl;
}

// Builds the layout from top to bottom: toolbar, banner, page tabs. The tabs take all spare height
// (stretch 1).
void TOrvantXConfigForm::createControls() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainToolBar = new QToolBar(this);
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    MainToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    MainToolBar->setMovable(false);
    DBLabel = new QLabel(QStringLiteral(" База данных ОРВАНТ: "), MainToolBar);
    DBLabel->setObjectName(QStringLiteral("DBLabel"));
    MainToolBar->addWidget(DBLabel);
    OrvantDBListCombo = new QComboBox(MainToolBar);
    OrvantDBListCombo->setObjectName(QStringLiteral("OrvantDBListCombo"));
    OrvantDBListCombo->setFixedWidth(154);
    MainToolBar->addWidget(OrvantDBListCombo);
    MainToolBar->addSeparator();
    // Every toolbar command is a QAction whose tooltip repeats its text. Most start disabled and
    // are switched on by a load or by showState.
    const auto addButton = [this](const char *name, const QString &text,
                                  QStyle::StandardPixmap icon, bool enabled) {
        QAction *action = MainToolBar->addAction(style()->standardIcon(icon), text);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(text);
        action->setEnabled(enabled);
        return action;
    };
    Open_MainMenuButton =
        addButton("Open_MainMenuButton", QStringLiteral("Обновить данные из базы"),
                  QStyle::SP_BrowserReload, false);
    SaveAll_MainMenuButton =
        addButton("SaveAll_MainMenuButton", QStringLiteral("Сохранить все изменения"),
                  QStyle::SP_DialogSaveButton, false);
    Changes_MainMenuButton =
        addButton("Changes_MainMenuButton", QStringLiteral("Несохранённые изменения"),
                  QStyle::SP_FileDialogContentsView, false);
    NameMap_MainMenuButton =
        addButton("NameMap_MainMenuButton", QStringLiteral("Сопоставить имена"),
                  QStyle::SP_FileDialogListView, false);
    // Shown only while the loaded settings name what the PDM database lacks; showState decides
    // this.
    NameMap_MainMenuButton->setVisible(false);
    Unlock_MainMenuButton = addButton("Unlock_MainMenuButton", QStringLiteral("Снять блокировку"),
                                      QStyle::SP_DialogResetButton, true);
    // Shown only while a lock holder is known; see showLockHolder.
    Unlock_MainMenuButton->setVisible(false);
    // Searching every page changes nothing: it works while the settings are read-only too.
    Find_MainMenuButton =
        addButton("Find_MainMenuButton", QStringLiteral("Найти во всех страницах"),
                  QStyle::SP_FileDialogDetailedView, false);
    Find_MainMenuButton->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    Find_MainMenuButton->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    Find_MainMenuButton->setToolTip(QStringLiteral("Найти во всех страницах (Ctrl+Shift+F)"));
    // The action is added to the form as well as to the toolbar. With WidgetWithChildrenShortcut,
    // Ctrl+Shift+F then works wherever the focus is inside the form.
    addAction(Find_MainMenuButton);
    showPictureOnly(Find_MainMenuButton);
    connect(Find_MainMenuButton, &QAction::triggered, this, &TOrvantXConfigForm::findInAllPages);
    MainToolBar->addSeparator();
    createHistoryCommands(addButton);
    MainToolBar->addSeparator();
    SP_MainMenuButton = addButton("SP_MainMenuButton", QStringLiteral("Сервер приложений ОРВАНТ"),
                                  QStyle::SP_DriveNetIcon, true);
    layout->addWidget(MainToolBar);
    // Picking another database reloads just as the refresh button does. fillDatabaseList and
    // Open_MainMenuButtonClick block this signal while they set the combo themselves, so that they
    // cause no reload.
    connect(OrvantDBListCombo, &QComboBox::currentIndexChanged, this,
            &TOrvantXConfigForm::Open_MainMenuButtonClick);
    connect(Open_MainMenuButton, &QAction::triggered, this,
            &TOrvantXConfigForm::Open_MainMenuButtonClick);
    connect(SaveAll_MainMenuButton, &QAction::triggered, this,
            &TOrvantXConfigForm::SaveAll_MainMenuButtonClick);
    connect(SP_MainMenuButton, &QAction::triggered, this,
            &TOrvantXConfigForm::SP_MainMenuButtonClick);
    connect(Changes_MainMenuButton, &QAction::triggered, this, &TOrvantXConfigForm::showChanges);
    connect(NameMap_MainMenuButton, &QAction::triggered, this,
            &TOrvantXConfigForm::replaceMissingNames);
    connect(Unlock_MainMenuButton, &QAction::triggered, this, &TOrvantXConfigForm::unlockSettings);

    // Why the settings are read-only, above the pages while they are.
    m_readOnlyBanner = new QLabel(this);
    m_readOnlyBanner->setObjectName(QStringLiteral("ReadOnlyBanner"));
    m_readOnlyBanner->setWordWrap(true);
    m_readOnlyBanner->setContentsMargins(8, 4, 8, 4);
    m_readOnlyBanner->setAutoFillBackground(true);
    QPalette bannerColours = m_readOnlyBanner->palette();
    bannerColours.setColor(QPalette::Window, QColor(255, 243, 205));
    bannerColours.setColor(QPalette::WindowText, QColor(90, 60, 0));
    m_readOnlyBanner->setPalette(bannerColours);
    m_readOnlyBanner->hide();
    layout->addWidget(m_readOnlyBanner);

    // Until a load the page control stays disabled.
    MainPageControl = new QTabWidget(this);
    MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
    MainPageControl->setEnabled(false);
    layout->addWidget(MainPageControl, 1);
    createPages();
    // Each change of the pages' state updates the toolbar, the banner and the history buttons.
    connect(&m_session.pages(), &SettingsPages::stateChanged, this, &TOrvantXConfigForm::showState);
}

// Returns null when the toolbar has no tool button for the action. Only createHistoryCommands uses
// the returned button.
QToolButton *TOrvantXConfigForm::showPictureOnly(QAction *action) {
    auto *button = qobject_cast<QToolButton *>(MainToolBar->widgetForAction(action));
    if (button) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    return button;
}

template <typename AddButton>
void TOrvantXConfigForm::createHistoryCommands(const AddButton &addButton) {
    // A step keeps the nodes it removed and a copy of a node it changed: the oldest go first.
    m_history.setUndoLimit(kHistorySteps);
    Undo_MainMenuButton =
        addButton("Undo_MainMenuButton", QStringLiteral("Отменить"), QStyle::SP_ArrowBack, false);
    Redo_MainMenuButton = addButton("Redo_MainMenuButton", QStringLiteral("Повторить"),
                                    QStyle::SP_ArrowForward, false);
    Undo_MainMenuButton->setShortcuts(QKeySequence::Undo);
    Redo_MainMenuButton->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // The step's name makes the text long: the buttons show their pictures (and the name as
    // their hint), the undo button's menu the names, beside it on a narrow toolbar.
    auto *editMenu = new QMenu(this);
    editMenu->setObjectName(QStringLiteral("EditMenu"));
    editMenu->setTitle(QStringLiteral("Правка"));
    for (QAction *action : {Undo_MainMenuButton, Redo_MainMenuButton}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);  // the keys work wherever the focus is on the form
        editMenu->addAction(action);
        showPictureOnly(action);
    }
    if (QToolButton *button = showPictureOnly(Undo_MainMenuButton)) {
        button->setMenu(editMenu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    connect(Undo_MainMenuButton, &QAction::triggered, this, &TOrvantXConfigForm::undoEdit);
    connect(Redo_MainMenuButton, &QAction::triggered, this, &TOrvantXConfigForm::redoEdit);
    // An edit, an undo and a redo move the index; a save only marks where it stands.
    connect(&m_history, &QUndoStack::indexChanged, this, &TOrvantXConfigForm::followHistory);
}

// For each entry of pageList, the page's settings are registered with the session. An entry with a
// view also gets a tab. That tab's edits mark the state modified through settingsChanged, its
// steps go onto the shared history, and revealRequested switches to it.
void TOrvantXConfigForm::createPages() {
    // The dialogs the pages share, made once for the form's lifetime.
    AddAttribForm = std::make_unique<TAddAttribForm>(this);
    AddFilterTypeForm = std::make_unique<TAddFilterTypeForm>(this);
    AddDocTypeForm = std::make_unique<TAddDocTypeForm>(this);
    // The three dialogs belong to members created once, so every page uses the same instance of
    // each.
    const PageDialogs dialogs{*AddAttribForm, *AddFilterTypeForm, *AddDocTypeForm};
    for (const PageEntry &entry : pageList()) {
        PageSettings *settings = m_session.pageSet().settings(entry.slot);
        const PageViewEntry *view = pageViewOf(entry.slot);
        if (!view) {  // a page without widgets is loaded and saved all the same
            m_session.pages().set(entry.slot, settings);
            continue;
        }
        PageWidget *widget = view->makeWidget(*settings, dialogs, MainPageControl);
        MainPageControl->addTab(widget, QString::fromUtf8(entry.caption));
        m_session.pages().set(entry.slot, settings, widget);
        connect(widget, &PageWidget::settingsChanged, &m_session.pages(),
                &SettingsPages::markModified);
        widget->setUndoStack(&m_history);
        connect(widget, &PageWidget::revealRequested, MainPageControl,
                [this, widget] { MainPageControl->setCurrentWidget(widget); });
    }
}

// Recomputes the commands from the state. Save is enabled only when Modified. Find is enabled
// whenever not Loading. The save button's visibility is left as it is during Loading. Example:
// ReadOnly hides and disables Save, disables Changes and shows the banner with m_readOnlyReason.
void TOrvantXConfigForm::showState(ConfigState state) {
    SaveAll_MainMenuButton->setEnabled(state == ConfigState::Modified);
    // Also before any edit: a save may delete rows the load left out, and the review says so.
    Changes_MainMenuButton->setEnabled(state == ConfigState::Modified ||
                                       state == ConfigState::Unchanged);
    Find_MainMenuButton->setEnabled(state != ConfigState::Loading);
    // Only while the settings name what the PDM database lacks: the toolbar keeps its room.
    const bool namesMissing = m_session.isStarted() && !m_session.proc().MissingNames.isEmpty();
    NameMap_MainMenuButton->setVisible(namesMissing);
    NameMap_MainMenuButton->setEnabled(state != ConfigState::Loading && namesMissing);
    if (state != ConfigState::Loading) {
        SaveAll_MainMenuButton->setVisible(state != ConfigState::ReadOnly);
    }
    // The banner's text is read here, so m_readOnlyReason has to be set before the state turns
    // ReadOnly. OpenDataBase and SP_MainMenuButtonClick both set it first.
    m_readOnlyBanner->setText(m_readOnlyReason);
    m_readOnlyBanner->setVisible(state == ConfigState::ReadOnly);
    showHistoryCommands();
}

// Derives the state from the undo stack. Off the clean index the state is Modified. Back at the
// clean index it is Unchanged, unless a name map was applied, since the stack does not record that
// change. Example: edit, edit, undo, undo returns to the clean index, and with no name map the
// Save button goes off again.
void TOrvantXConfigForm::followHistory() {
    SettingsPages &pages = m_session.pages();
    if (!m_history.isClean()) {
        pages.markModified();
    } else if (!pages.anyNameMapApplied()) {
        pages.markUnchanged();
    }
    showHistoryCommands();
}

// Undo and redo are enabled only in Unchanged or Modified, so never while loading or read-only.
// Their text becomes "Отменить: <step>" when there is a step, plain "Отменить" otherwise, and the
// tooltip follows the text.
void TOrvantXConfigForm::showHistoryCommands() {
    const ConfigState state = m_session.pages().state();
    const bool editable = state == ConfigState::Unchanged || state == ConfigState::Modified;
    const auto show = [editable](QAction *action, bool possible, const QString &command,
                                 const QString &step) {
        action->setEnabled(editable && possible);
        action->setText(possible ? command + QStringLiteral(": ") + step : command);
        action->setToolTip(action->text());
    };
    show(Undo_MainMenuButton, m_history.canUndo(), QStringLiteral("Отменить"),
         m_history.undoText());
    show(Redo_MainMenuButton, m_history.canRedo(), QStringLiteral("Повторить"),
         m_history.redoText());
}

// The action's enabled state is checked again inside runCommand, so an undo runs only while
// editing is allowed and a session exists.
void TOrvantXConfigForm::undoEdit() {
    runCommand([this] {
        if (Undo_MainMenuButton->isEnabled()) {
            m_history.undo();
        }
    });
}

void TOrvantXConfigForm::redoEdit() {
    runCommand([this] {
        if (Redo_MainMenuButton->isEnabled()) {
            m_history.redo();
        }
    });
}

// Remembers the holder for unlockSettings. The unlock button is visible only while a holder is
// known.
void TOrvantXConfigForm::showLockHolder(const std::optional<LockRow> &holder) {
    m_lockHolder = holder;
    Unlock_MainMenuButton->setVisible(holder.has_value());
}

// A non-null owner must answer IDockableContainer. If it does not, the call throws NoInterface
// before any connection changes.
void TOrvantXConfigForm::implOwner(const ComPtr<IDispatch> &owner) {
    if (!owner) {
        m_dockableContainer.disconnect();
        return;
    }
    const auto container = owner.as<IDockableContainer>();
    if (!container) {
        throw ComError(HR::NoInterface,
                       QStringLiteral("the owner is not a dock container (IDockableContainer)"));
    }
    m_dockableContainer.connectTo(container);
    m_dockableContainer.setCaption(windowTitle());
}

// The host is bracketed around the whole start-up: bracket(false) before and bracket(true) after,
// on success and on failure alike.
void TOrvantXConfigForm::implCreate(const ComPtr<IDispatch> &application, qint32 &result) {
    result = 0;
    const auto host = application.as<IApplication_>();
    if (!host) {
        throw ComError(HR::NoInterface,
                       QStringLiteral("the host application object does not answer IApplication_"));
    }
    host->bracket(false);
    try {
        startUp(host);
    } catch (...) {
        // The failure goes back to the host; the closing bracket must not replace it.
        try {
            // An exception from the closing call is swallowed, so the exception that is rethrown
            // is the start-up's own.
            host->bracket(true);
        } catch (...) {
        }
        throw;
    }
    host->bracket(true);
}

void TOrvantXConfigForm::startUp(const ComPtr<IApplication_> &host) {
    // A second start is refused. The running session is left untouched.
    if (m_session.isStarted()) {
        throw ComError(HR::Unexpected, QStringLiteral("the configurator is running already"));
    }
    // A user without the right is warned and left with the server button disabled. The host sees
    // success with nothing loaded, and the session never starts.
    if (!mayModifyParameters(*host.get())) {
        MessageService::current().message(
            {.icon = MessageIcon::Warning,
             .caption = kCaption,
             .text = QStringLiteral("Извините, но у вас нет прав на модификацию параметров."),
             .buttons = MessageButton::Ok,
             .owner = QApplication::activeWindow()});
        SP_MainMenuButton->setEnabled(false);  // nothing may be configured
        return;
    }
    try {
        TCommonProc &proc = m_session.start(host);
        presentInBoxes(proc);
        // The host's window becomes the owner of the messages and dialogs from here on.
        m_ownerWindow = proc.hostWindow();
        logOnAndLoadPages();
    } catch (...) {
        // A start that failed leaves nothing half made behind, not even the lock row.
        m_session.unlockQuietly();
        releaseSession();
        throw;
    }
}

void TOrvantXConfigForm::logOnAndLoadPages() {
    // A window of its own above the host's, not its child: the form releases it, whichever of
    // the two windows goes first.
    ProgressForm = std::make_unique<TOrvantTex_LoadForm>(m_ownerWindow);
    ProgressForm->setStep(0, QStringLiteral("Соединение с БД GelvorServer"));
    ProgressForm->showNow();
    MainPageControl->setCurrentIndex(0);

    // A failed logon is not thrown to the host. The error is shown, the form is torn down through
    // implDestroy, and what a retry needs is kept in m_failedStart, so the server button can start
    // again.
    if (const Outcome<> loggedOn = m_session.logOn(); !loggedOn) {
        ProgressForm->finish();
        showError(loggedOn.problems().constFirst().text, this);
        // Built before implDestroy because that call ends the session whose proc is read here.
        FailedStart failed{m_session.proc().HostApp,
                           m_session.proc().RemoteConnection
                               ? m_session.proc().RemoteConnection->ConnectionString()
                               : QString(),
                           m_session.proc().LoginPrompt};
        implDestroy();
        // Assigned only after implDestroy, because implDestroy resets m_failedStart.
        m_failedStart = std::move(failed);
        return;
    }
    MainPageControl->setEnabled(true);
    Open_MainMenuButton->setEnabled(true);

    // This failure is thrown, so startUp's catch unlocks and releases the session.
    if (const Outcome<> opened = m_session.openCappDatabase(); !opened) {
        throw ComError(HR::Fail, QStringLiteral("Нет соединения с базой данных САПР ТП: ") +
                                     opened.problems().constFirst().text);
    }
    fillDatabaseList();
    OpenDataBase();
}

// The signal is blocked so that refilling does not start a reload. lastIndexOf takes the last
// entry when a name repeats. When CurrentDB is not in the list, the combo keeps the first item,
// which addItems made current on the emptied combo.
void TOrvantXConfigForm::fillDatabaseList() {
    const QSignalBlocker blocker(OrvantDBListCombo);
    OrvantDBListCombo->clear();
    OrvantDBListCombo->addItems(m_session.proc().DBList);
    const int current = int(m_session.proc().DBList.lastIndexOf(m_session.proc().CurrentDB));
    if (current >= 0) {
        OrvantDBListCombo->setCurrentIndex(current);
    }
}

// Loads the selected database's settings into the pages and decides the lock. The order matters.
// beginLoad and the history clear come first, so no step refers to settings being replaced. The
// lock is decided after the load, while the progress window stands. m_readOnlyReason is set before
// finishLoad, so the banner has its text when the state changes.
void TOrvantXConfigForm::OpenDataBase() {
    TCommonProc &proc = m_session.proc();
    Open_MainMenuButton->setEnabled(false);
    showLockHolder(std::nullopt);
    m_session.beginLoad();
    m_history.clear();  // the steps are of the settings about to go
    MainPageControl->setEnabled(false);

    // With no database the load ends here, and the pages stay disabled.
    if (OrvantDBListCombo->count() == 0) {
        ProgressForm->finish();
        MessageService::current().message(
            {.icon = MessageIcon::Warning,
             .caption = QStringLiteral("Не найдены базы данных"),
             .text = QStringLiteral("Не обнаружено ни одной доступной базы данных.\r\nВозможно "
                                    "отсутствует доступ к базам данных,\r\nлибо не "
                                    "зарегистрировано ни одной базы на сервере."),
             .buttons = MessageButton::Ok,
             .owner = m_ownerWindow});
        return;
    }
    const QString database = OrvantDBListCombo->currentText();
    // Opening the database waits for the server: the window says so from now on, and the
    // pages take no input meanwhile.
    ProgressForm->setStep(0,
                          QStringLiteral("Открытие базы данных ОРВАНТ \"%1\" ...").arg(database));
    ProgressForm->showNow();
    // A failed open also leaves the pages disabled.
    if (const Outcome<> opened = m_session.openPdmDatabase(database); !opened) {
        ProgressForm->finish();
        // Empty: the user gave up restoring the lost connection on its retry box, which said why.
        if (const QString &reason = opened.problems().constFirst().text; !reason.isEmpty()) {
            reportDatabaseUnreachable(reason);
        }
        return;
    }

    // The load reports its progress step by step into the progress window.
    m_session.load([this](int step, const QString &text) { ProgressForm->setStep(step, text); });
    // The lock may wait for another writer: decided while the progress window still stands.
    const LockDecision lock = m_session.decideLock();
    ProgressForm->finish();
    bool nameMapAsked = false;
    // The report returns whether the user asked to map names. That is offered only when names are
    // missing. The errors are cleared once they have been shown.
    if (!proc.ValidationErrors.isEmpty()) {
        TValidationErrorsForm report(m_ownerWindow);
        nameMapAsked =
            report.Execute(proc.CurrentDB, proc.ValidationErrors, !proc.MissingNames.isEmpty());
        proc.ValidationErrors.clear();
    }

    MainPageControl->setEnabled(true);
    if (!lock.editable) {
        MessageService::current().message({.icon = MessageIcon::Warning,
                                           .caption = lock.caption,
                                           .text = lock.warning,
                                           .buttons = MessageButton::Ok,
                                           .owner = this});
    }
    Open_MainMenuButton->setEnabled(true);
    showLockHolder(lock.heldBy);
    // The reason is picked in order: a named holder, then unread settings, then a failed lock
    // write with its error when there is one. It is set even for an editable lock, but the banner
    // shows it only in ReadOnly.
    if (lock.heldBy) {
        m_readOnlyReason = QStringLiteral(
                               "Только просмотр: настройки заблокированы на изменение "
                               "пользователем \"%1\" от %2.")
                               .arg(lock.heldBy->user, lock.heldBy->moment);
    } else if (!proc.LoadFailures.isEmpty()) {
        m_readOnlyReason = QStringLiteral(
            "Только просмотр: не все настройки удалось прочитать "
            "из базы данных, сохранить их нельзя.");
    } else {
        m_readOnlyReason =
            QStringLiteral(
                "Только просмотр: заблокировать настройки на изменение "
                "не удалось") +
            (lock.writeError.isEmpty() ? QString()
                                       : QStringLiteral(" (") + lock.writeError + u')') +
            u'.';
    }
    m_session.finishLoad(lock);
    // The stack was cleared above, so it is clean. The state becomes Unchanged unless a name map
    // was applied, and the history buttons are refreshed.
    followHistory();
    // Runs after finishLoad, so the mapping works on the pages just loaded.
    if (nameMapAsked) {
        mapMissingNames();
    }
}

// Does nothing without missing names, on Cancel or with an empty map. Unsaved edits need a Yes,
// because the reload that follows drops them. The map is merged into NameReplacements and the
// database is loaded again.
void TOrvantXConfigForm::mapMissingNames() {
    TCommonProc &proc = m_session.proc();
    if (proc.MissingNames.isEmpty()) {
        return;
    }
    NameMapDialog dialog(proc, m_ownerWindow);
    if (MessageService::current().execDialog(dialog) != QDialog::Accepted) {
        return;
    }
    const NameMap map = dialog.map();
    if (map.isEmpty()) {
        return;
    }
    if (m_session.pages().hasUnsavedChanges() &&
        MessageService::current().message(
            {.icon = MessageIcon::Question,
             .caption = QStringLiteral("Сопоставление имён"),
             .text = QStringLiteral("Настройки будут загружены из базы данных заново, с "
                                    "заменёнными именами. Несохранённые изменения будут "
                                    "потеряны.\r\nПродолжить?"),
             .buttons = MessageButton::Yes | MessageButton::No,
             .defaultButton = MessageButton::No,
             .owner = m_ownerWindow,
             .details = pendingChanges().join(u'\n')}) != MessageButton::Yes) {
        return;
    }
    proc.NameReplacements.merge(map);
    FreeDataBaseData();
    OpenDataBase();
}

void TOrvantXConfigForm::replaceMissingNames() {
    runCommand([this] {
        if (m_session.isStarted()) {
            mapMissingNames();
        }
    });
}

// The history goes first: its steps keep nodes of the pages being released.
void TOrvantXConfigForm::FreeDataBaseData() {
    m_history.clear();
    m_session.releasePages();
}

// True only when started, with unsaved changes and a Yes. No and nothing-to-save both give false.
bool TOrvantXConfigForm::askToSave(const QString &caption) {
    if (!m_session.isStarted() || !m_session.pages().hasUnsavedChanges()) {
        return false;
    }
    return MessageService::current().message(
               {.icon = MessageIcon::Question,
                .caption = caption,
                .text = QStringLiteral("Сохранить изменения в базе данных?"),
                .buttons = MessageButton::Yes | MessageButton::No,
                .owner = m_ownerWindow,
                .details = pendingChanges().join(u'\n')}) == MessageButton::Yes;
}

// Closes without asking when nothing is loaded, an interruption was requested, or nothing changed.
// m_closeAnswered is set only when closing goes ahead after an answer, so that implDestroy does
// not ask again.
bool TOrvantXConfigForm::implUserClose() {
    m_closeAnswered = false;
    if (!m_session.isStarted() || Interruption::requested() != 0 ||
        !m_session.pages().hasUnsavedChanges()) {
        return true;
    }
    const MessageButton answer = MessageService::current().message(
        {.icon = MessageIcon::Question,
         .caption = QStringLiteral("Сохранение при выходе"),
         .text = QStringLiteral("Сохранить изменения?"),
         .buttons = MessageButton::Yes | MessageButton::No | MessageButton::Cancel,
         .owner = m_ownerWindow,
         .details = pendingChanges().join(u'\n')});
    if (answer == MessageButton::Cancel) {
        return false;
    }
    if (answer == MessageButton::Yes) {
        bool saved = false;
        // saved is set only from a complete save, so a save refused or declined at the deletion
        // question keeps the window open.
        runCommand([&] { saved = saveAll(Notify::Yes).complete; });
        if (!saved) {
            return false;  // the window stays with the edits that were not written
        }
    }
    m_closeAnswered = true;
    return true;
}

QStringList TOrvantXConfigForm::pendingChanges() {
    return readableChangeLines(m_session.pendingChanges());
}

// True at once when there are no deletions. Otherwise Cancel is the default, so a hasty Enter
// keeps the rows.
bool TOrvantXConfigForm::confirmDeletions() {
    const QList<SettingsChange> deletions = m_session.pendingDeletions();
    if (deletions.isEmpty()) {
        return true;
    }
    return MessageService::current().message(
               {.icon = MessageIcon::Warning,
                .caption = QStringLiteral("Сохранение"),
                .text = QStringLiteral("Сохранение удалит из таблиц строки настроек, которых нет "
                                       "на страницах: при загрузке они не были показаны (имён нет "
                                       "в базе данных PDM \"%1\" или строки не относятся ни к "
                                       "одному узлу).\r\n\r\n")
                            .arg(m_session.proc().CurrentDB) +
                        deletionSummary(deletions).join(QStringLiteral("\r\n")) +
                        QStringLiteral("\r\n\r\nСохранить?"),
                .buttons = MessageButton::Yes | MessageButton::Cancel,
                .defaultButton = MessageButton::Cancel,
                .owner = m_ownerWindow,
                .details = readableChangeLines(deletions).join(u'\n'),
                .buttonTexts = {{MessageButton::Yes, QStringLiteral("Сохранить")},
                                {MessageButton::Cancel, QStringLiteral("Отмена")}}}) ==
           MessageButton::Yes;
}

void TOrvantXConfigForm::showChanges() {
    if (!m_session.isStarted()) {
        return;
    }
    ChangesReviewForm review(pendingChanges(), m_ownerWindow);
    MessageService::current().execDialog(review);
}

void TOrvantXConfigForm::findInAllPages() {
    if (!m_session.isStarted()) {
        return;
    }
    // What the editors show belongs to its node first, so that the search sees it.
    m_session.pages().commitViews();
    FindAllForm dialog(
        [this](const QString &text) { return findInSettings(m_session.pageSet().toJson(), text); },
        m_lastSearch, m_ownerWindow);
    connect(&dialog, &FindAllForm::hitChosen, this, &TOrvantXConfigForm::showHit);
    MessageService::current().execDialog(dialog);
    // The text is kept so the next search starts from it.
    m_lastSearch = dialog.textBox()->text();
}

// hit.page indexes pageList. Only an EditorPage view can show the place; any other view, or none,
// gives false.
bool TOrvantXConfigForm::showHit(const SettingsHit &hit) {
    const PageEntry &entry = pageList()[size_t(hit.page)];
    auto *page = dynamic_cast<EditorPage *>(m_session.pages().view(entry.slot));
    if (!page) {
        return false;
    }
    MainPageControl->setCurrentWidget(page);
    return page->selectPlace(hit.rows);
}

// Loops while a refusal is answered with a relock or an overwrite. Each pass saves again, and
// pagesWritten adds up over the passes. Example: if the first pass reports 2 pages and a refusal,
// and after an overwrite the second reports 3 and saved, the result is 5 pages, complete.
TOrvantXConfigForm::SaveResult TOrvantXConfigForm::saveAll(Notify notify) {
    SaveResult result;
    // Declining the deletions returns complete false with nothing written.
    if (!confirmDeletions()) {
        return result;
    }
    for (;;) {
        SettingsPages::SaveOutcome outcome;
        {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            // The cursor comes back also when a save routine fails.
            const auto restore = qScopeGuard([] {
                QGuiApplication::restoreOverrideCursor();
                QCoreApplication::processEvents();
            });
            // The window is drawn between the pages; clicks wait until the save is over, as a
            // command must not run inside its transaction.
            outcome = m_session.save(
                [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); },
                SettingsPages::EmptyPages::Refuse, notify);
        }
        result.pagesWritten += outcome.pagesWritten;
        // Without a refusal, complete is what the save reported, and only a complete save moves
        // the clean index.
        if (!outcome.refusal) {
            result.complete = outcome.saved;
            if (result.complete) {
                // What the pages hold now is what the tables hold: undone and redone back to
                // here, they are unchanged. The save itself leaves the state as it was.
                m_history.setClean();
            }
            return result;
        }
        if (!offerWaysAfterRefusal(*outcome.refusal)) {
            return result;
        }
    }
}

// Returns true when saveAll should try again, after a successful relock (Retry) or a chosen
// overwrite (Ignore). Export, Cancel and a failed relock all end the save, with the edits left on
// the pages. The offers follow the case: a free lost lock offers relock, a lock lost to another
// user offers only the file, and any other refusal offers overwrite.
bool TOrvantXConfigForm::offerWaysAfterRefusal(const WriteRefusal &refusal) {
    TCommonProc &proc = m_session.proc();
    const bool lockLost = refusal.reason == WriteRefusal::Reason::LockLost;
    // Held by nobody, or by this user's other configurator: this one may lock again.
    const bool lockFree = lockLost && (!refusal.holder || refusal.holder->user == proc.UserName);
    QString text = QStringLiteral("Настройки не сохранены. ") + refusal.text() +
                   QStringLiteral("\r\n\r\nВаши изменения остались на страницах. ");
    MessageButtons buttons = MessageButton::Yes | MessageButton::Cancel;
    QList<std::pair<MessageButton, QString>> captions{
        {MessageButton::Yes, QStringLiteral("Сохранить в файл…")},
        {MessageButton::Cancel, QStringLiteral("Отмена")}};
    if (lockFree) {
        text += QStringLiteral(
            "Их можно сохранить, заблокировав настройки снова, или сохранить в "
            "файл.");
        buttons |= MessageButton::Retry;
        captions.append({MessageButton::Retry, QStringLiteral("Заблокировать и сохранить")});
    } else if (lockLost) {
        text += QStringLiteral(
            "Их можно сохранить в файл, а в базу данных — когда блокировка "
            "будет снята (командой «Сохранить все изменения»).");
    } else {
        text += QStringLiteral(
            "Их можно сохранить в файл (его можно сравнить с записанными "
            "настройками: orvant-config diff) или записать поверх чужих "
            "изменений, которые тогда будут потеряны.");
        buttons |= MessageButton::Ignore;
        captions.append({MessageButton::Ignore, QStringLiteral("Записать поверх")});
    }
    const MessageButton answer =
        MessageService::current().message({.icon = MessageIcon::Warning,
                                           .caption = QStringLiteral("Настройки не сохранены"),
                                           .text = text,
                                           .buttons = buttons,
                                           .defaultButton = MessageButton::Yes,
                                           .owner = m_ownerWindow,
                                           .buttonTexts = captions});
    switch (answer) {
        case MessageButton::Yes:
            exportPendingSettings();
            return false;
        case MessageButton::Retry: {
            const LockDecision lock = m_session.decideLock();
            if (!lock.editable) {
                MessageService::current().message({.icon = MessageIcon::Warning,
                                                   .caption = lock.caption,
                                                   .text = lock.warning,
                                                   .buttons = MessageButton::Ok,
                                                   .owner = m_ownerWindow});
                return false;
            }
            return true;
        }
        case MessageButton::Ignore:
            // What the tables hold now is what the next save replaces, knowingly.
            rememberSettingsState(proc);
            return true;
        default:
            return false;
    }
}

// Cancelling the dialog, or choosing no file, writes nothing. The default name carries the current
// date and minute.
void TOrvantXConfigForm::exportPendingSettings() {
    QFileDialog dialog(m_ownerWindow, QStringLiteral("Сохранить изменения в файл"));
    dialog.setObjectName(QStringLiteral("ExportSettingsDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Настройки (*.json)"));
    dialog.setDefaultSuffix(QStringLiteral("json"));
    dialog.selectFile(
        QStringLiteral("настройки-%1.json")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm"))));
    if (MessageService::current().execDialog(dialog) != QDialog::Accepted ||
        dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString fileName = dialog.selectedFiles().constFirst();
    // The editors' contents are committed first, so the file holds what is on screen.
    m_session.pages().commitViews();
    const QJsonObject document = m_session.document();
    QString reason;
    if (!PrivateFile::write(
            fileName, [&](QIODevice &file) { return SettingsText::write(document, file); },
            &reason)) {
        showError(QStringLiteral("Не удалось записать файл \"%1\":\r\n%2")
                      .arg(QDir::toNativeSeparators(fileName), reason),
                  m_ownerWindow);
        return;
    }
    MessageService::current().message(
        {.icon = MessageIcon::Information,
         .caption = QStringLiteral("Настройки сохранены в файл"),
         .text = QStringLiteral("Все настройки со страниц, с вашими изменениями, сохранены в "
                                "файл \"%1\". Команда orvant-config import запишет их в базу "
                                "данных.")
                     .arg(QDir::toNativeSeparators(fileName)),
         .buttons = MessageButton::Ok,
         .owner = m_ownerWindow});
}

void TOrvantXConfigForm::runCommand(const std::function<void()> &command) {
    if (!m_session.isStarted()) {
        return;  // refused or failed start-up, or torn down: nothing to act on
    }
    // A failure is told as every command tells it, once the progress window is gone.
    runUserCommand(m_ownerWindow, [&] {
        try {
            command();
        } catch (...) {
            // ProgressForm may already be null after releaseSession, hence the check.
            if (ProgressForm) {
                ProgressForm->finish();
            }
            throw;
        }
    });
}

// False only when the user said Yes and the save did not complete.
bool TOrvantXConfigForm::saveBeforeLeaving(const QString &caption, Notify notify) {
    // What was not written stays on the pages: the command ends here.
    return !askToSave(caption) || saveAll(notify).complete;
}

void TOrvantXConfigForm::Open_MainMenuButtonClick() {
    runCommand([this] {
        if (!saveBeforeLeaving(QStringLiteral("Сохранение смене базы"), Notify::Yes)) {
            // The pages still show the database they were loaded from: so does the list.
            const QSignalBlocker blocker(OrvantDBListCombo);
            // Looked up by name, because the list may have been refilled since the load.
            const int shown = OrvantDBListCombo->findText(m_session.proc().CurrentDB);
            if (shown >= 0) {
                OrvantDBListCombo->setCurrentIndex(shown);
            }
            return;
        }
        // A reload reads the tables as they are: a name map not saved yet is given up with
        // the other unsaved changes.
        m_session.proc().NameReplacements = {};
        FreeDataBaseData();
        OpenDataBase();
    });
}

void TOrvantXConfigForm::SaveAll_MainMenuButtonClick() {
    runCommand([this] { saveAll(Notify::Yes); });
}

void TOrvantXConfigForm::SP_MainMenuButtonClick() {
    // After a failed logon no session exists, and runCommand would do nothing, so the button
    // retries the start instead.
    if (!m_session.isStarted() && m_failedStart) {
        retryFailedStart();
        return;
    }
    runCommand([this] {
        TCommonProc &proc = m_session.proc();
        QString connectionString;
        {
            TfrmAddConnection editor(this);
            editor.SetConnectionString(
                proc.RemoteConnection ? proc.RemoteConnection->ConnectionString() : QString());
            if (MessageService::current().execDialog(editor) != QDialog::Accepted) {
                return;
            }
            connectionString = editor.FstConnectionString();
        }
        // The server is written before the save question, so it stays stored even when the command
        // stops there.
        storeServer(proc.dataIniFileName(), connectionString, proc.LoginPrompt);
        if (!saveBeforeLeaving(QStringLiteral("Сохранение при смене базы"), Notify::No)) {
            return;
        }
        // Unlocking and the logon wait for the database and the server: the window says so,
        // and the pages take no input.
        ProgressForm->setStep(0, QStringLiteral("Соединение с сервером приложений ОРВАНТ ..."));
        ProgressForm->showNow();
        // The lock is released while the old connection still exists, and the connection is
        // dropped only afterwards.
        m_session.unlock();
        proc.RemoteConnection.reset();
        QCoreApplication::processEvents();
        MainPageControl->setCurrentIndex(0);

        QString error;
        if (!proc.ConnectToOrvant(error)) {
            ProgressForm->finish();
            showError(error, m_ownerWindow);
            // The lock is gone: what is shown may no longer be saved over another's changes.
            if (!proc.TablesLocked) {
                m_readOnlyReason = QStringLiteral(
                    "Только просмотр: блокировка снята при смене "
                    "сервера приложений, а соединиться с ним не "
                    "удалось.");
                m_session.pages().makeReadOnly();
            }
            return;
        }
        fillDatabaseList();
        QCoreApplication::processEvents();
        proc.NameReplacements = {};
        FreeDataBaseData();
        OpenDataBase();
        QCoreApplication::processEvents();
        SendSettingChangeEvent(proc, 16);
    });
}

void TOrvantXConfigForm::unlockSettings() {
    runCommand([this] {
        if (!m_lockHolder) {
            return;
        }
        TCommonProc &proc = m_session.proc();
        const LockRow holder = *m_lockHolder;
        // Asked before the question, so both the wording and the default answer depend on it.
        const HolderState state = lockHolderState(*proc.DBConnection, holder.user);
        // Only a holder known to be gone makes Yes the answer of a hasty Enter.
        if (MessageService::current().message({.icon = MessageIcon::Question,
                                               .caption = QStringLiteral("Снятие блокировки"),
                                               .text = unlockQuestion(holder, state),
                                               .buttons = MessageButton::Yes | MessageButton::No,
                                               .defaultButton = state == HolderState::Gone
                                                                    ? MessageButton::Yes
                                                                    : MessageButton::No,
                                               .owner = m_ownerWindow}) != MessageButton::Yes) {
            return;
        }
        // A holder that came back after the question was answered keeps the lock.
        const LockRemoval removal =
            removeLocksOf(*proc.DBConnection, holder.user, state == HolderState::Running);
        if (removal.result == LockRemoval::Result::Failed) {
            showError(QStringLiteral("Не удалось снять блокировку пользователя \"%1\":\r\n%2")
                          .arg(holder.user, removal.error),
                      m_ownerWindow);
            return;
        }
        if (removal.result == LockRemoval::Result::Running) {
            MessageService::current().message(
                {.icon = MessageIcon::Warning,
                 .caption = QStringLiteral("Снятие блокировки"),
                 .text = QStringLiteral("Конфигуратор пользователя \"%1\" снова работает с базой "
                                        "данных. Блокировка не снята.")
                             .arg(holder.user),
                 .buttons = MessageButton::Ok,
                 .owner = m_ownerWindow});
            return;
        }
        // Removed, or gone meanwhile: load and decide the lock as a start-up does.
        FreeDataBaseData();
        OpenDataBase();
    });
}

void TOrvantXConfigForm::retryFailedStart() {
    // Copied, because implCreate may reset or replace m_failedStart.
    const FailedStart failed = *m_failedStart;
    QString server;
    {
        TfrmAddConnection editor(this);
        editor.SetConnectionString(failed.server);
        if (MessageService::current().execDialog(editor) != QDialog::Accepted) {
            return;
        }
        server = editor.FstConnectionString();
    }
    try {
        storeServer(Logon::dataIniFileName(failed.host.get()), server, failed.loginPrompt);
        // Reset before the retry, so a new logon failure can record itself.
        m_failedStart.reset();
        qint32 result = 0;
        implCreate(failed.host.as<IDispatch>(), result);  // a new failure remembers itself
    } catch (const std::exception &failure) {
        // Example: when the host lacks IApplication_, the logon never runs, nothing is recorded,
        // and the old record comes back.
        if (!m_session.isStarted() && !m_failedStart) {
            m_failedStart = failed;  // the host failed: the command may be tried again
        }
        showError(QString::fromUtf8(failure.what()), this);
    }
}

void TOrvantXConfigForm::reportDatabaseUnreachable(const QString &reason) {
    const QString server = m_session.proc().RemoteConnection
                               ? m_session.proc().RemoteConnection->ConnectionString()
                               : QString();
    // The connection's DisplayName is shown when it has one; otherwise the whole connection string
    // is.
    const QString name = vrAddConnection::GetConnParamValue(server, QStringLiteral("DisplayName"));
    showError(QStringLiteral("Не удалось открыть базу данных ОРВАНТ \"") +
                  m_session.proc().CurrentDB + QStringLiteral("\".\r\nСервер приложений: ") +
                  (name.isEmpty() ? server : name) + QStringLiteral("\r\nОшибка: ") + reason,
              m_ownerWindow);
}

void TOrvantXConfigForm::showError(const QString &text, QWidget *owner) {
    MessageService::current().message({.icon = MessageIcon::Error,
                                       .caption = QStringLiteral("Ошибка"),
                                       .text = text,
                                       .buttons = MessageButton::Ok,
                                       .owner = owner});
}

// Also runs after a failed logon. std::exchange clears m_closeAnswered, so a later close asks
// again. After any save, the lock is released, the session ends and the dock link is dropped.
void TOrvantXConfigForm::implDestroy() {
    m_failedStart.reset();
    // Asked already when the host asked whether it may close; a stop by a signal saves nothing.
    const bool ask = !std::exchange(m_closeAnswered, false) && Interruption::requested() == 0;
    if (ask && askToSave(QStringLiteral("Сохранение при выходе"))) {
        try {
            saveAll(Notify::Yes);
        } catch (...) {
            // Leaving goes on whatever the save did; it has shown its own messages.
        }
    }
    QCoreApplication::processEvents();
    m_session.unlockQuietly();
    releaseSession();
    m_dockableContainer.disconnect();
}

// Called from the destructor too, hence noexcept. The progress window, a window of its own, is
// deleted here.
void TOrvantXConfigForm::releaseSession() noexcept {
    m_ownerWindow = nullptr;
    ProgressForm.reset();
    m_session.end();
}
