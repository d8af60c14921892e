/*
 * Supplies the icons of page commands and builds the QActions of a page's toolbar and menu.
 * commandIcon takes the platform style's icon where one fits, and otherwise paints one on a 24 by
 * 24 pixmap. Actions that change settings go into one action group per page, found again by its
 * object name, so setEditingEnabled switches them all at once. PageCommands makes one action per
 * command, owned by the page, puts it on the toolbar, in the menu or both, runs it through
 * runUserCommand and scopes its key. action() finds it again by name among the page's direct
 * children.
 */
#include "pagecommands.h"

#include "control/frame/widgets/usercommand.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolBar>

namespace {

const QColor kLine(60, 70, 90);
const QColor kSheet(250, 250, 252);

void sheet(QPainter &painter, const QRectF &rect) {
    // A framed sheet ruled every 3 px, from 4 below the top to 2 above the bottom, inset 3 from
    // each side. For a rectangle from 3.5 to 17.5, the lines fall at 7.5, 10.5 and 13.5.
    painter.setPen(QPen(kLine, 1.2));
    painter.setBrush(kSheet);
    painter.drawRect(rect);
    painter.setPen(QPen(QColor(150, 160, 180), 1));
    for (qreal y = rect.top() + 4; y < rect.bottom() - 2; y += 3) {
        painter.drawLine(QPointF(rect.left() + 3, y), QPointF(rect.right() - 3, y));
    }
}

// Icons the platform's style lacks, drawn so that no command looks like another (a copy must
// not look like Save-all).
QIcon drawn(CommandIcon icon) {
    // The pixmap starts transparent so only the strokes show on any background; an icon with no
    // case comes out empty.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (icon) {
        case CommandIcon::Copy:
            // The second sheet is shifted 6 right and 4 down and drawn over the first.
            sheet(painter, QRectF(3.5, 3.5, 11, 14));
            sheet(painter, QRectF(9.5, 7.5, 11, 14));
            break;
        case CommandIcon::Paste: {
            // A board with a clip on top and a sheet over its lower right.
            painter.setPen(QPen(kLine, 1.2));
            painter.setBrush(QColor(196, 150, 90));
            painter.drawRoundedRect(QRectF(3.5, 4.5, 14, 17), 2, 2);
            painter.setBrush(QColor(200, 200, 205));
            painter.drawRect(QRectF(7.5, 2.5, 6, 4));
            sheet(painter, QRectF(10.5, 9.5, 10, 12));
            break;
        }
        case CommandIcon::Add:
            sheet(painter, QRectF(4.5, 3.5, 13, 17));
            // A green plus over the sheet's lower right corner.
            painter.setPen(QPen(QColor(30, 130, 40), 2.5));
            painter.drawLine(QPointF(17, 12), QPointF(17, 22));
            painter.drawLine(QPointF(12, 17), QPointF(22, 17));
            break;
        case CommandIcon::AddType:
        case CommandIcon::AddSubType: {
            // A type's box, for a subtype hanging below a smaller one.
            const bool sub = icon == CommandIcon::AddSubType;
            painter.setPen(QPen(kLine, 1.2));
            painter.setBrush(QColor(120, 160, 215));
            if (sub) {
                painter.drawRect(QRectF(2.5, 2.5, 7, 7));
                painter.drawLine(QPointF(6, 10), QPointF(6, 15));
                painter.drawLine(QPointF(6, 15), QPointF(9, 15));
                painter.drawRect(QRectF(9.5, 11.5, 7, 7));
            } else {
                painter.drawRect(QRectF(3.5, 4.5, 12, 12));
            }
            painter.setPen(QPen(QColor(30, 130, 40), 2.5));
            painter.drawLine(QPointF(19, 13), QPointF(19, 23));
            painter.drawLine(QPointF(14, 18), QPointF(24, 18));
            break;
        }
        case CommandIcon::ExpandAll:
        case CommandIcon::CollapseAll:
            // Two boxes 10 px apart, each with a line to its right; ExpandAll adds a vertical
            // stroke that turns each minus into a plus.
            for (const qreal y : {3.5, 13.5}) {
                painter.setPen(QPen(kLine, 1.2));
                painter.setBrush(kSheet);
                painter.drawRect(QRectF(5.5, y, 8, 8));
                painter.drawLine(QPointF(7.5, y + 4), QPointF(11.5, y + 4));
                if (icon == CommandIcon::ExpandAll) {
                    painter.drawLine(QPointF(9.5, y + 2), QPointF(9.5, y + 6));
                }
                painter.drawLine(QPointF(15, y + 4), QPointF(21, y + 4));
            }
            break;
        default:
            break;
    }
    return QIcon(pixmap);
}

}  // namespace

QIcon commandIcon(CommandIcon icon) {
    // A QApplication must already exist, since the style comes from it.
    QStyle *style = QApplication::style();
    switch (icon) {
        case CommandIcon::None: return QIcon();
        case CommandIcon::Delete: return style->standardIcon(QStyle::SP_TrashIcon);
        case CommandIcon::Help: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
        case CommandIcon::MoveUp: return style->standardIcon(QStyle::SP_ArrowUp);
        case CommandIcon::MoveDown: return style->standardIcon(QStyle::SP_ArrowDown);
        // Every icon that reaches drawn() from here has a case there.
        default: return drawn(icon);
    }
}

namespace {

const QString kEditingGroup = QStringLiteral("EditingCommands");

QActionGroup *editingGroup(QWidget *page) {
    // One group per page: it is looked up by name among the page's direct children and made on
    // first use.
    auto *group = page->findChild<QActionGroup *>(kEditingGroup, Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QActionGroup(page);
        group->setObjectName(kEditingGroup);
        // With no exclusion, checkable actions in the group do not uncheck each other.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    }
    return group;
}

bool onlyLooks(CommandIcon icon) {
    // Commands with these icons stay out of the editing group, so they remain usable on a
    // read-only page.
    return icon == CommandIcon::Copy || icon == CommandIcon::Help ||
           icon == CommandIcon::ExpandAll || icon == CommandIcon::CollapseAll;
}

}  // namespace

void markEditing(QWidget *page, QAction *action) {
    editingGroup(page)->addAction(action);
}

bool isEditing(const QAction *action) {
    // Membership is decided by the group's object name, so an action in any other group does not
    // count as editing.
    return action->actionGroup() && action->actionGroup()->objectName() == kEditingGroup;
}

void setEditingEnabled(QWidget *page, bool enabled) {
    // A disabled group keeps its actions disabled; enabled again, each action is as it was last
    // set.
    editingGroup(page)->setEnabled(enabled);
}

PageCommands::PageCommands(QWidget *page, QToolBar *toolbar, QMenu *menu, QWidget *keyScope)
    : m_page(page), m_toolbar(toolbar), m_menu(menu), m_keyScope(keyScope) {}

QAction *PageCommands::add(const Command &command) {
    // The action is owned by the page, which is where action() searches.
    auto *action = new QAction(commandIcon(command.icon), QString::fromUtf8(command.caption), m_page);
    action->setObjectName(QLatin1String(command.name));
    // The hint repeats the caption, which a toolbar button may show only as an icon.
    action->setToolTip(action->text());
    if (!onlyLooks(command.icon)) {
        markEditing(m_page, action);
    }
    // A failing command is told on the page's window and ends there.
    QObject::connect(action, &QAction::triggered, m_page,
                     [page = m_page, run = command.run] { runUserCommand(page->window(), run); });
    // Place is a bit set: Both (3) passes both tests.
    if (command.place & Toolbar) {
        m_toolbar->addAction(action);
    }
    if (command.place & Menu) {
        m_menu->addAction(action);
    }
    if (!command.key.isEmpty()) {
        action->setShortcut(command.key);
        // Help works anywhere on the page; the other keys only where the tree or list has the
        // focus, so that Delete or Ctrl+C in an edit of a panel act on the edit.
        const bool help = command.key == QKeySequence(QKeySequence::HelpContents);
        action->setShortcutContext(help ? Qt::WidgetWithChildrenShortcut : Qt::WidgetShortcut);
        (help ? m_page : m_keyScope)->addAction(action);
    }
    return action;
}

void PageCommands::Pair::setEnabled(bool enabled) const {
    // A pair made without a menu name has a null menu item, which is skipped.
    for (QAction *action : {button, menuItem}) {
        if (action) {
            action->setEnabled(enabled);
        }
    }
}

PageCommands::Pair PageCommands::addPair(const Command &command, const char *menuName) {
    // The button is put on the toolbar alone and keeps the command's name and key.
    Command button = command;
    button.place = Toolbar;
    Pair pair{add(button), nullptr};
    if (menuName) {
        // The menu item is a second action named menuName, with the same run but no key.
        pair.menuItem = add({menuName, command.caption, command.icon, Menu, command.run});
    }
    return pair;
}

void PageCommands::addSeparator(Place place) {
    if (place & Toolbar) {
        m_toolbar->addSeparator();
    }
    if (place & Menu) {
        m_menu->addSeparator();
    }
}

QAction *PageCommands::action(const char *name) const {
    // Searches direct children only, matching where add() parents its actions; when two actions
    // share a name, either may be returned.
    return m_page->findChild<QAction *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}
