#pragma once

#include "control/frame/pagesettings.h"

#include <QWidget>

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

Q_SIGNALS:
    // The user changed the settings (never a change the program makes while showing them).
    void settingsChanged();
};
