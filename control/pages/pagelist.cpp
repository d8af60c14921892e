/*
 * Keeps the one table of settings pages and builds on it: each entry ties a slot to its tab
 * caption, export key, factory, optional attribute-table writer and field captions. Two
 * compile-time checks keep the table in slot order and its writers in save order, so an entry
 * added or moved out of place stops the build. PageSet makes one settings object per entry,
 * indexed by slot, then hands them to a SettingsPages, exports them under their keys, or rereads a
 * page after a load that applied a name map.
 */
#include "pagelist.h"

#include "control/connect/commonproc.h"

#include "control/doccopy/doccopyfields.h"
#include "control/doccopy/doccopysettings.h"
#include "control/filters/filtercaptions.h"
#include "control/filters/filtersettings.h"
#include "control/integration/configcaptions.h"
#include "control/integration/integrationsettings.h"
#include "control/lists/listcaptions.h"
#include "control/lists/listsettings.h"

#include <algorithm>
#include <utility>

namespace {

// The table stores this as a plain function pointer, so each entry makes its own page type without
// a switch.
template <typename Page>
std::unique_ptr<PageSettings> make() {
    return std::make_unique<Page>();
}

constexpr PageEntry kPages[] = {
    {PageSlots::Integration, "Настройка интеграции", "integration", make<IntegrationSettings>,
     AttributeOwners::Integration, integrationFieldCaption},
    {PageSlots::Filters, "Фильтры ОРВАНТ-Технолог", "filters", make<FilterSettings>, std::nullopt,
     filterFieldCaption},
    {PageSlots::DocCopy, "Копирование документов", "documentCopy", make<DocCopySettings>,
     std::nullopt, docCopyFieldCaption},
    {PageSlots::Kit, "Комплектование", "kitList", make<KitListSettings>, AttributeOwners::Kit,
     kitFieldCaption},
    {PageSlots::Changes, "Изменения", "changeList", make<ChangeListSettings>,
     AttributeOwners::ChangeList, changeFieldCaption},
};

// The entries come in the order of their slots, one to a slot, within the room for pages.
constexpr bool inSlotOrder() {
    // Counts positions: the first entry must hold slot index 0, the next 1, and so on, and each
    // needs load step text.
    int index = 0;
    for (const PageEntry &entry : kPages) {
        if (entry.slot.index != index++ || !entry.slot.loadStep) {
            return false;
        }
    }
    // After the loop, index is the number of entries, which may not exceed the room m_pages has.
    return index <= SettingsPages::SlotCount;
}
static_assert(inSlotOrder(), "the page list must fill the slots 0, 1, 2, ... in order");

// Every writer of ORVANTA3 is one page's, and the pages save in the writers' order: each writer
// numbers its rows on from those before it.
constexpr bool writersInSaveOrder() {
    // The entries that have a writer, in list order, must name Integration, then the next writer,
    // and so on; entries without one are skipped.
    int next = AttributeOwners::Integration;
    for (const PageEntry &entry : kPages) {
        if (entry.objectAttributes) {
            if (*entry.objectAttributes != next++) {
                return false;
            }
        }
    }
    // Ending exactly one past ChangeList means every writer up to it appears once.
    return next == AttributeOwners::ChangeList + 1;
}
static_assert(writersInSaveOrder(),
              "the pages must save in the order of the ORVANTA3 writers, each writer once");

}  // namespace

std::span<const PageEntry> pageList() {
    return kPages;
}

PageSet::PageSet() {
    for (const PageEntry &entry : pageList()) {
        // Slots that no entry fills keep a null pointer, which settings() returns as is.
        m_pages[size_t(entry.slot)] = entry.makeSettings();
    }
}

void PageSet::attach(SettingsPages &pages) const {
    for (const PageEntry &entry : pageList()) {
        pages.set(entry.slot, settings(entry.slot));
    }
}

QJsonObject PageSet::toJson() const {
    QJsonObject settings;
    for (const PageEntry &entry : pageList()) {
        settings.insert(QLatin1String(entry.key), this->settings(entry.slot)->toJson());
    }
    return settings;
}

QJsonValue PageSet::loadAsStored(TCommonProc &proc, SettingsPages::Slot slot) const {
    const auto entry = std::find_if(pageList().begin(), pageList().end(),
                                    [&](const PageEntry &e) { return e.slot == slot; });
    // A page of its own, read by a data module of its own on the same database: what the
    // loads proper report stays as it is.
    const std::unique_ptr<PageSettings> scratch = entry->makeSettings();
    // The trial copy reads through its own connection to the same database, and KeepStored leaves
    // names as stored instead of mapping them, so the state of the loads proper is not touched.
    const std::unique_ptr<TCommonProc> reading =
        proc.trialCopy(std::make_unique<TADOExistConnection>(proc.DBConnection->database()));
    reading->NameReplacements.use = NameMap::Use::KeepStored;
    proc.tell(scratch->load(*reading).problems());
    return scratch->toJson();
}

QJsonObject PageSet::loadedJson(TCommonProc &proc, const SettingsPages &pages) const {
    QJsonObject settings;
    for (const PageEntry &entry : pageList()) {
        // Only the pages whose load applied the name map are reread; the others export what was
        // already loaded.
        settings.insert(QLatin1String(entry.key), pages.nameMapApplied(entry.slot)
                                                      ? loadAsStored(proc, entry.slot)
                                                      : this->settings(entry.slot)->toJson());
    }
    return settings;
}
