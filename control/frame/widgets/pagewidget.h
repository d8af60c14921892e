#pragma once

#include "control/frame/pagesettings.h"

#include <QWidget>

// The widgets of one settings page: a tab of the configurator's form that shows its page's
// data and tells the form of every edit the user makes.
class PageWidget : public QWidget, public PageView {
    Q_OBJECT
public:
    using QWidget::QWidget;

Q_SIGNALS:
    // The user changed the settings (never a change the program makes while showing them).
    void settingsChanged();
};
