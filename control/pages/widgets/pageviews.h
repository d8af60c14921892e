#pragma once

#include "control/frame/settingspages.h"

#include <span>

class PageSettings;
class PageWidget;
class QWidget;
class TAddAttribForm;
class TAddDocTypeForm;
class TAddFilterTypeForm;

// The dialogs the form makes once and lends to the pages that use them.
struct PageDialogs {
    TAddAttribForm &addAttribute;
    TAddFilterTypeForm &addType;
    TAddDocTypeForm &addDocType;
};

// The widgets of each page of the page list (control/pages/pagelist.h), by slot.
struct PageViewEntry {
    SettingsPages::Slot slot;
    PageWidget *(*makeWidget)(PageSettings &settings, const PageDialogs &dialogs, QWidget *parent);
};
std::span<const PageViewEntry> pageViewList();
// The entry of a slot; null when none.
const PageViewEntry *pageViewOf(SettingsPages::Slot slot);
