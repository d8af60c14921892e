#include "pagelist.h"

#include "control/doccopy/doccopysettings.h"
#include "control/filters/filtersettings.h"
#include "control/integration/integrationsettings.h"
#include "control/lists/listsettings.h"

namespace {

template <typename Page>
std::unique_ptr<PageSettings> make() {
    return std::make_unique<Page>();
}

QString noCaptions(const QJsonObject &, const QString &) {
    return {};
}

constexpr PageEntry kPages[] = {
    {SettingsPages::Integration, "Настройка интеграции", "integration", make<IntegrationSettings>, noCaptions},
    {SettingsPages::Filters, "Фильтры ОРВАНТ-Технолог", "filters", make<FilterSettings>, noCaptions},
    {SettingsPages::DocCopy, "Копирование документов", "documentCopy", make<DocCopySettings>, noCaptions},
    {SettingsPages::Kit, "Комплектование", "kitList", make<KitListSettings>, noCaptions},
    {SettingsPages::Changes, "Изменения", "changeList", make<ChangeListSettings>, noCaptions},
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
