#pragma once

#include "control/frame/pagesettings.h"

#include <QWidget>

class QUndoStack;

// The widgets of one settings page: a tab of the configurator's form that shows its page's
// data and tells the form of every edit the user makes.
class PageWidget : public QWidget, public PageView {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Read-only: the page's commands that change settings are disabled (markEditing), its
    // property panels and attribute grids show their values without editing them. A page with
    // editors of another kind adds them in its own override.
    void setEditable(bool editable) override;
    bool isEditable() const { return m_editable; }
    // The configuration's undo stack, which the page puts each of the user's edits on as a step
    // that it can undo and redo (null: none; the page then records nothing).
    virtual void setUndoStack(QUndoStack *stack) { Q_UNUSED(stack); }

Q_SIGNALS:
    // The user changed the settings (never a change the program makes while showing them).
    void settingsChanged();
    // The page is to be shown: an edit of its settings is being undone or redone.
    void revealRequested();

private:
    bool m_editable = false;
};
