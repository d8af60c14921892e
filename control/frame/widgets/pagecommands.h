#pragma once

#include <QIcon>
#include <QKeySequence>

#include <functional>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

// The pictures of the pages' commands.
enum class CommandIcon {
    None,
    Add,
    AddType,
    AddSubType,
    Copy,
    Paste,
    Delete,
    Help,
    MoveUp,
    MoveDown,
    ExpandAll,
    CollapseAll,
};
QIcon commandIcon(CommandIcon icon);

// The actions of a page that change its settings. While the page is read-only they are all
// disabled, whatever the page's own enabling by selection says, and they come back as that says
// when it is editable again. A page command is such an action unless its picture says it only
// looks (copy, help, expand, collapse).
void markEditing(QWidget *page, QAction *action);
bool isEditing(const QAction *action);
void setEditingEnabled(QWidget *page, bool enabled);

// A page's commands on its toolbar and in its popup menu, made from the page's table of
// commands: one action per command, with its caption as hint, on the toolbar, in the menu or in
// both (one action, enabled and disabled together). A command runs through runUserCommand: a
// failure is told in a box and never leaves the slot.
class PageCommands {
public:
    enum Place { Toolbar = 1, Menu = 2, Both = Toolbar | Menu };
    struct Command {
        const char *name;  // the action's object name
        const char *caption;
        CommandIcon icon;
        Place place;
        std::function<void()> run;
        // A key for the command while `keyScope` (or a child of it) has the focus; F1 works on
        // the whole page.
        QKeySequence key = {};
    };

    // `keyScope` is the widget whose focus makes the keys work (the page's tree or list).
    PageCommands(QWidget *page, QToolBar *toolbar, QMenu *menu, QWidget *keyScope);

    QAction *add(const Command &command);

    // A command with a button of its own and a menu item of its own (names of their own, both
    // running the same handler), enabled and disabled together.
    struct Pair {
        QAction *button = nullptr;
        QAction *menuItem = nullptr;
        void setEnabled(bool enabled) const;
    };
    // The button named `name` and, with `menuName`, the menu item.
    Pair addPair(const Command &command, const char *menuName);
    // A separator on the toolbar, in the menu, or both.
    void addSeparator(Place place = Both);
    // The action of a command by its name; null when there is none.
    QAction *action(const char *name) const;

private:
    QWidget *m_page;
    QToolBar *m_toolbar;
    QMenu *m_menu;
    QWidget *m_keyScope;
};
