#pragma once

#include "control/connect/commonproc.h"
#include "control/connect/lockholder.h"
#include "control/frame/settingspages.h"
#include "control/pages/pagelist.h"
#include "control/session/configsession.h"
#include "control/shell/dockablecontainer.h"
#include "control/textform/settingssearch.h"

#include <QJsonObject>
#include <QPointer>
#include <QUndoStack>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QTabWidget;
class QToolBar;
class QToolButton;
class TAddAttribForm;
class TAddDocTypeForm;
class TAddFilterTypeForm;
class TOrvantTex_LoadForm;

// The configurator's form: the main toolbar and the page control, and the control's life
// inside its host from implCreate to implDestroy. Host calls raise ComError on failure; the
// control object turns that into result codes.
//
// The pages are loaded together and saved together: the form makes every page of the page list
// (control/pages) with its widgets, puts them into the load, save and free sequence (pages())
// and marks the configuration modified on every edit the user makes on a page. Each edit is a
// step of the configuration's undo history, one for all pages: undoing or redoing back to what
// was loaded or last saved makes the configuration unchanged again. The Save-all button and the
// questions before leaving show and ask the configuration's state.
class TOrvantXConfigForm : public QWidget {
    Q_OBJECT
public:
    explicit TOrvantXConfigForm(ModuleObjectCount *module = nullptr, QWidget *parent = nullptr);
    ~TOrvantXConfigForm() override;

    // Docks the form in the host's container: holds it, listens to it, sets its caption. A
    // null owner undocks.
    void implOwner(const ComPtr<IDispatch> &owner);
    // Start-up. `result` is always 0. The host's bracket operation is called with false first
    // and with true on every way out, also when a failure escapes.
    void implCreate(const ComPtr<IDispatch> &application, qint32 &result);
    // Tear-down: offers to save unsaved changes, removes the lock row, releases everything
    // start-up created and undocks. Safe to call again.
    void implDestroy();
    // The host asks whether it may close: with unsaved changes, "Сохранить изменения?" with Yes,
    // No and Cancel. Cancel, or a save that did not write everything, keeps the window and the
    // edits (false); otherwise the tear-down that follows asks nothing more.
    bool implUserClose();

    // The shared data; null before start-up, after a refused or failed start-up and after
    // tear-down.
    TCommonProc *commonProc() const { return m_session.procOrNull(); }
    // The host window that owns the control's windows and message boxes while it runs.
    QWidget *ownerWindow() const { return m_ownerWindow; }
    bool isDocked() const { return m_dockableContainer.isConnected(); }

    SettingsPages &pages() { return m_session.pages(); }
    const PageSet &pageSet() const { return m_session.pageSet(); }

    // Loads every page for the database selected in the list.
    void OpenDataBase();
    // Releases the records attached to the pages' items.
    void FreeDataBaseData();
    // The toolbar commands; each does nothing without a running configurator.
    void Open_MainMenuButtonClick();
    void SaveAll_MainMenuButtonClick();
    void SP_MainMenuButtonClick();
    // Shows what a Save-all would change in a window of its own.
    void showChanges();
    // "Найти во всех страницах": the nodes and fields of every page that hold a text, in a
    // window; the one the user picks is selected on its page. Nothing changes.
    void findInAllPages();
    // Shows the page of `hit` and selects its node there; false when the page has no such node.
    bool showHit(const SettingsHit &hit);
    // Asks for replacements of the PDM names the settings use and the database lacks, and
    // loads the settings again with them.
    void replaceMissingNames();
    // What a Save-all would do to the tables now, as the review shows it (readable lines,
    // page by page and node by node): the edits as the save writes them against what the
    // tables held at the last load or save, the nodes it would pass over, and the rows the
    // load left out that it would delete. The shown entries' controls are committed first;
    // nothing moves on the pages.
    QStringList pendingChanges();
    // Undoes or redoes the last step of the undo history, on the page it was made on, while the
    // settings are editable.
    void undoEdit();
    void redoEdit();
    const QUndoStack &history() const { return m_history; }
    // Shown while another user's lock makes the settings read-only: after a confirmation that
    // names the holder, the age of the lock and whether the holder still runs, removes that
    // user's lock rows and loads again, taking the lock as a start-up does.
    void unlockSettings();

private:
    void createControls();
    void createPages();
    // The Save-all button as the configuration's state says.
    void showState(ConfigState state);
    // The configuration's state after the undo history moved (an edit, an undo or redo, a
    // load): unchanged when the history stands where the pages held what the tables hold (the
    // load or the last save) and no name map is waiting to be saved, modified otherwise; and
    // the undo and redo commands with their steps' names.
    void followHistory();
    void showHistoryCommands();
    // The toolbar button of a command shows its picture alone (its name stays in the hint), so
    // that the toolbar keeps every command; null when the command has no button.
    QToolButton *showPictureOnly(QAction *action);
    template <typename AddButton>
    void createHistoryCommands(const AddButton &addButton);
    // Remembers who holds the lock against this configurator and shows the unlock command
    // while somebody does.
    void showLockHolder(const std::optional<LockRow> &holder);
    void startUp(const ComPtr<IApplication_> &host);
    void logOnAndLoadPages();
    void fillDatabaseList();
    // Saves every page with the hourglass cursor, letting window events run between pages.
    // When the writer is refused (the lock was taken away, or somebody wrote the settings since
    // they were loaded) nothing is written, a box says why and offers the ways to keep the
    // edits: a file, the lock taken again, or (after another's write) writing over it; the
    // last two save again. With Notify::Yes the host is told when a page was written.
    struct SaveResult {
        bool complete = false;  // every page was written
        int pagesWritten = 0;
    };
    using Notify = ConfigSession::Notify;
    SaveResult saveAll(Notify notify);
    // Before a save that would delete rows the load left out: a question naming them (default
    // Отмена); true when nothing would be deleted or the user chose to save.
    bool confirmDeletions();
    // The box after a refusal; true when the user chose a way that saves again.
    bool offerWaysAfterRefusal(const WriteRefusal &refusal);
    // Writes every page's settings, as shown, in the text form into a file the user picks.
    void exportPendingSettings();
    // The question before a reload or a server change, and the save it asks for; false when
    // the save did not write everything, and the command must not go on.
    bool saveBeforeLeaving(const QString &caption, Notify notify);
    // Asks whether to save unsaved changes (caption names the occasion); false when there is
    // nothing to save or the answer is No.
    bool askToSave(const QString &caption);
    // Runs a toolbar command: a failure that escapes it is shown instead of ending the program.
    void runCommand(const std::function<void()> &command);
    // The name map's dialog; applied, the map is added to the session's and every page loaded
    // again, after a question when there are unsaved changes.
    void mapMissingNames();
    // Says that the selected PDM database cannot be opened, naming the server and the reason.
    void reportDatabaseUnreachable(const QString &reason);
    // The server command after a start whose logon failed: edits the server and starts again.
    void retryFailedStart();
    // Ends the session: the pages released, the shared data freed; never raises.
    void releaseSession() noexcept;
    void showError(const QString &text, QWidget *owner);

    QToolBar *MainToolBar = nullptr;
    QLabel *DBLabel = nullptr;
    QComboBox *OrvantDBListCombo = nullptr;
    QAction *Open_MainMenuButton = nullptr;
    QAction *SaveAll_MainMenuButton = nullptr;
    QAction *Changes_MainMenuButton = nullptr;
    QAction *NameMap_MainMenuButton = nullptr;
    QAction *SP_MainMenuButton = nullptr;
    QAction *Unlock_MainMenuButton = nullptr;
    QAction *Find_MainMenuButton = nullptr;
    QAction *Undo_MainMenuButton = nullptr;
    QAction *Redo_MainMenuButton = nullptr;
    QUndoStack m_history;
    QLabel *m_readOnlyBanner = nullptr;  // why the settings are read-only, while they are
    QTabWidget *MainPageControl = nullptr;

    // The shared data, the pages' data and their sequence. The pages' data outlives their
    // widgets (the tabs), which the form's widget tree frees.
    ConfigSession m_session;
    std::unique_ptr<TOrvantTex_LoadForm> ProgressForm;
    std::unique_ptr<TAddAttribForm> AddAttribForm;
    std::unique_ptr<TAddFilterTypeForm> AddFilterTypeForm;
    std::unique_ptr<TAddDocTypeForm> AddDocTypeForm;
    // After a start whose logon failed (and the tear-down that followed): what the server
    // command needs to start again.
    struct FailedStart {
        ComPtr<IApplication_> host;
        QString server;
        bool loginPrompt = false;
    };
    std::optional<FailedStart> m_failedStart;
    // The other user's lock row that made the last load read-only.
    std::optional<LockRow> m_lockHolder;
    // What the banner says while the settings are read-only.
    QString m_readOnlyReason;
    // The text last searched for on every page.
    QString m_lastSearch;
    // The closing question was answered (implUserClose): the tear-down asks nothing.
    bool m_closeAnswered = false;
    QPointer<QWidget> m_ownerWindow;
    TDockableContainer m_dockableContainer;
};
