#pragma once

#include <QString>

#include <array>
#include <functional>

struct TCommonProc;

// One page of settings as the load, save and free sequence sees it. Every page builds itself
// in its own step of the load, writes its tables in Save-all and releases the records it
// attached to its items before a reload.
class ISettingsPage {
public:
    virtual ~ISettingsPage() = default;
    // Builds the page from the CAPP tables and the PDM metadata. Entries that no longer match
    // the PDM database go to proc.ValidationErrors.
    virtual void LoadPage(TCommonProc &proc) = 0;
    // Writes the page's tables. False when the save failed; the page has told the user why.
    virtual bool SavePage(TCommonProc &proc) = 0;
    // Releases the records attached to items; the items stay until the next load.
    virtual void FreePageData() = 0;
};

// The pages in their fixed order, which is the order of the load steps 5 to 9 and of saving.
// A page that does not exist is null and is skipped.
class SettingsPages {
public:
    enum Slot { Integration, Filters, DocCopy, Kit, Changes, SlotCount };

    void set(Slot slot, ISettingsPage *page) { m_pages[size_t(slot)] = page; }
    ISettingsPage *page(Slot slot) const { return m_pages[size_t(slot)]; }

    // The load, steps 1 to 9: the PDM types, links and attributes, the CAPP class model, then
    // every page. `progress` is called before each step with its number and text. Tables that
    // could not be read are listed in proc.LoadFailures afterwards.
    void load(TCommonProc &proc, const std::function<void(int, const QString &)> &progress) const;
    // Saves every page in order; `between` runs before and after each page (the form lets
    // pending window events run there). False when a page's save failed; the others still run.
    bool save(TCommonProc &proc, const std::function<void()> &between) const;
    // Releases every page's item records; a failure on one page does not stop the others.
    void freeData() const;

    // The number of load steps and the text shown for each (1-based).
    static constexpr int kLoadSteps = 9;
    static QString loadStepText(int step);

private:
    std::array<ISettingsPage *, SlotCount> m_pages{};
};

// Empties one table for a save routine, within whatever transaction the routine has opened.
// A failure shows an error box on the host window naming the table ("#CLR") and answers false.
bool ClearTable(TCommonProc &proc, const QString &table);
// Deletes only the rows of `table` that meet `condition` (SQL text of the product's own), with
// the same message on failure: for tables that several pages share.
bool ClearTable(TCommonProc &proc, const QString &table, const QString &condition);
