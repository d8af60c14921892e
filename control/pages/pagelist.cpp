#include "pagelist.h"

#include "control/doccopy/doccopyfields.h"
#include "control/doccopy/doccopysettings.h"
#include "control/filters/filtercaptions.h"
#include "control/filters/filtersettings.h"
#include "control/integration/configcaptions.h"
#include "control/integration/integrationsettings.h"
#include "control/lists/listcaptions.h"
#include "control/lists/listsettings.h"

namespace {

template <typename Page>
std::unique_ptr<PageSettings> make() {
    return std::make_unique<Page>();
}

constexpr PageEntry kPages[] = {
    {SettingsPages::Integration, "Настройка интеграции", "integration", make<IntegrationSettings>,
     integrationFieldCaption},
    {SettingsPages::Filters, "Фильтры ОРВАНТ-Технолог", "filters", make<FilterSettings>,
     filterFieldCaption},
    {SettingsPages::DocCopy, "Копирование документов", "documentCopy", make<DocCopySettings>,
     docCopyFieldCaption},
    {SettingsPages::Kit, "Комплектование", "kitList", make<KitListSettings>, kitFieldCaption},
    {SettingsPages::Changes, "Изменения", "changeList", make<ChangeListSettings>,
     changeFieldCaption},
};

}  // namespace

std::span<const PageEntry> pageList() {
    return kPages;
}

PageSet::PageSet() {
    for (const PageEntry &entry : pageList()) {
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

QJsonObject PageSet::loadedJson(const SettingsPages &pages) const {
    QJsonObject settings;
    for (const PageEntry &entry : pageList()) {
        const std::optional<QJsonValue> stored = pages.loadedAsStored(entry.slot);
        settings.insert(QLatin1String(entry.key),
                        stored ? *stored : this->settings(entry.slot)->toJson());
    }
    return settings;
}
