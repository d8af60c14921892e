#pragma once

#include "control/frame/settingspages.h"
#include "schema/attributeowners.h"

#include <QJsonObject>

#include <array>
#include <memory>
#include <optional>
#include <span>

// The slots of the configurator's settings pages: their places in the load and save order
// (the indices count up from 0 in that order) and the texts of their load steps.
namespace PageSlots {
inline constexpr SettingsPages::Slot Integration{0, "Построение дерева конфигурации ..."};
inline constexpr SettingsPages::Slot Filters{1, "Построение дерева фильтров ..."};
inline constexpr SettingsPages::Slot DocCopy{2, "Построение дерева копирования документов ..."};
inline constexpr SettingsPages::Slot Kit{3, "Построение списка объектов комплектования ..."};
inline constexpr SettingsPages::Slot Changes{4, "Построение списка объектов изменений ..."};
}  // namespace PageSlots

// The configurator's settings pages, in their slots of the load and save order. The form, the
// command-line tool and the tests all take their pages from this list, so that none of them can
// miss a page; a page's widgets are listed beside it in control/pages/widgets/pageviews.h.
struct PageEntry {
    SettingsPages::Slot slot;  // its place in the load and save order, and its load step
    const char *caption;       // the page's tab
    const char *key;           // the page's part of the exported settings
    std::unique_ptr<PageSettings> (*makeSettings)();
    // The rows of ORVANTA3 the page's save rewrites, when it keeps object attribute mappings
    // there: the pages that do save in the order of the table's writers.
    std::optional<AttributeOwners::Writer> objectAttributes;
    // The caption the page's panels and grids show for the field `key` of `node` (an object of
    // the page's part of the exported settings), without the colon; empty for what is no
    // field of its own (the node's caption, kind and children).
    QString (*fieldCaption)(const QJsonObject &node, const QString &key);
};
std::span<const PageEntry> pageList();

// The data of every page of the list, made together.
class PageSet {
public:
    PageSet();

    // The page in `slot`; null when the list has none there.
    PageSettings *settings(SettingsPages::Slot slot) const { return m_pages[size_t(slot)].get(); }
    template <typename Page>
    Page &page(SettingsPages::Slot slot) const {
        return static_cast<Page &>(*settings(slot));
    }
    // Puts every page into its slot (without widgets).
    void attach(SettingsPages &pages) const;
    // Every page's settings under its key.
    QJsonObject toJson() const;
    // The settings of the page in `slot` as its tables hold them with the stored names, where
    // a load applied the administrator's name map: read into a page of its own, the map's
    // names kept as stored; what the map changed is told against it. Nothing the loads report
    // (proc's report lines, missing names, failures, rows read) changes.
    QJsonValue loadAsStored(TCommonProc &proc, SettingsPages::Slot slot) const;
    // Right after a load: every page's settings as its tables hold them, under its key
    // (loadAsStored() for a page the name map changed).
    QJsonObject loadedJson(TCommonProc &proc, const SettingsPages &pages) const;

private:
    std::array<std::unique_ptr<PageSettings>, SettingsPages::SlotCount> m_pages;
};
