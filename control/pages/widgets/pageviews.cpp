/*
 * Pairs each page slot with a function that builds that page's widget from its settings object and
 * the dialogs the form lends. Each builder downcasts the settings to the type that the page list's
 * factory makes for the same slot, so a builder must stay matched to that slot's entry there.
 * pageViewOf finds an entry by linear search.
 */
#include "pageviews.h"

#include "control/doccopy/widgets/doccopypage.h"
#include "control/filters/widgets/filterpage.h"
#include "control/integration/widgets/integrationpage.h"
#include "control/lists/widgets/changelistpage.h"
#include "control/lists/widgets/kitlistpage.h"
#include "control/pages/pagelist.h"

#include <algorithm>

namespace {

PageWidget *integrationPage(PageSettings &settings, const PageDialogs &dialogs, QWidget *parent) {
    return new IntegrationPage(static_cast<IntegrationSettings &>(settings),
                                dialogs.addAttribute, parent);
}

PageWidget *filterPage(PageSettings &settings, const PageDialogs &dialogs, QWidget *parent) {
    return new FilterPage(static_cast<FilterSettings &>(settings), dialogs.addType, parent);
}

PageWidget *docCopyPage(PageSettings &settings, const PageDialogs &dialogs, QWidget *parent) {
    return new DocCopyPage(static_cast<DocCopySettings &>(settings), dialogs.addDocType, parent);
}

PageWidget *kitListPage(PageSettings &settings, const PageDialogs &dialogs, QWidget *parent) {
    // The two list pages take both the type and the attribute dialog; each of the other pages
    // takes a single dialog.
    return new KitListPage(static_cast<KitListSettings &>(settings), dialogs.addType,
                           dialogs.addAttribute, parent);
}

PageWidget *changeListPage(PageSettings &settings, const PageDialogs &dialogs, QWidget *parent) {
    return new ChangeListPage(static_cast<ChangeListSettings &>(settings), dialogs.addType,
                              dialogs.addAttribute, parent);
}

constexpr PageViewEntry kViews[] = {
    {PageSlots::Integration, integrationPage},
    {PageSlots::Filters, filterPage},
    {PageSlots::DocCopy, docCopyPage},
    {PageSlots::Kit, kitListPage},
    {PageSlots::Changes, changeListPage},
};

}  // namespace

std::span<const PageViewEntry> pageViewList() {
    return kViews;
}

const PageViewEntry *pageViewOf(SettingsPages::Slot slot) {
    const auto found = std::find_if(std::begin(kViews), std::end(kViews),
                                    [&](const PageViewEntry &entry) { return entry.slot == slot; });
    // Null instead of the end pointer, so callers can test the result directly.
    return found == std::end(kViews) ? nullptr : found;
}
