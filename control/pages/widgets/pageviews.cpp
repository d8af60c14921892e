#include "pageviews.h"

#include "control/integration/widgets/integrationpage.h"

#include <algorithm>

namespace {

PageWidget *integrationPage(PageSettings &settings, const PageDialogs &dialogs, QWidget *parent) {
    return new IntegrationPage(static_cast<IntegrationSettings &>(settings),
                                dialogs.addAttribute, parent);
}

constexpr PageViewEntry kViews[] = {
    {SettingsPages::Integration, integrationPage},
};

}  // namespace

std::span<const PageViewEntry> pageViewList() {
    return kViews;
}

const PageViewEntry *pageViewOf(SettingsPages::Slot slot) {
    const auto found = std::find_if(std::begin(kViews), std::end(kViews),
                                    [&](const PageViewEntry &entry) { return entry.slot == slot; });
    return found == std::end(kViews) ? nullptr : found;
}
