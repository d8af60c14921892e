/*
 * Loads, saves and releases a list of settings pages in order and reports load progress by step
 * number. Loading runs four metadata steps and then each page's LoadPage, numbering steps from 1
 * so that loadStepText gives the matching text; saving calls between before the first page and
 * after each one; ClearTable deletes rows from a table and shows an error message when that fails.
 */
#include "settingspages.h"

#include "control/connect/classmodel.h"
#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "platform/messageservice.h"

namespace {

// The first four texts belong to the metadata steps, the rest to the pages in the order of
// m_pages.
const char *const kStepTexts[SettingsPages::kLoadSteps] = {
    "Загрузка данных о типах из базы ...",          "Загрузка данных о связях из базы ...",
    "Загрузка данных об атрибутах из базы ...",     "Загрузка данных о классах модели ...",
    "Построение дерева конфигурации ...",           "Построение дерева фильтров ...",
    "Построение дерева копирования документов ...", "Построение списка объектов комплектования ...",
    "Построение списка объектов изменений ...",
};

}  // namespace

QString SettingsPages::loadStepText(int step) {
    // A step outside 1..kLoadSteps gets an empty text.
    return step >= 1 && step <= kLoadSteps ? QString::fromUtf8(kStepTexts[step - 1]) : QString();
}

void SettingsPages::load(TCommonProc &proc,
                         const std::function<void(int, const QString &)> &progress) const {
    const std::function<void(TCommonProc &)> metadataSteps[] = {
        LoadOrvantTypes, LoadOrvantLinks, LoadOrvantAttributes, LoadGelvorClassesAndFilters};
    // Cleared before the steps, so failures from an earlier load do not remain.
    proc.LoadFailures.clear();
    int step = 0;
    for (const auto &loadStep : metadataSteps) {
        ++step;
        progress(step, loadStepText(step));
        loadStep(proc);
    }
    for (ISettingsPage *page : m_pages) {
        ++step;
        progress(step, loadStepText(step));
        // A null page still uses up a step number, so the texts stay matched to the pages.
        if (page) {
            page->LoadPage(proc);
        }
    }
}

bool SettingsPages::save(TCommonProc &proc, const std::function<void()> &between) const {
    bool saved = true;
    between();
    for (ISettingsPage *page : m_pages) {
        if (page) {
            // SavePage runs before the &&, so one failed page does not skip the pages after it;
            // the answer is false if any page failed.
            saved = page->SavePage(proc) && saved;
            between();
        }
    }
    return saved;
}

void SettingsPages::freeData() const {
    for (ISettingsPage *page : m_pages) {
        if (!page) {
            continue;
        }
        try {
            page->FreePageData();
        } catch (...) {
            // Releasing one page's records must not keep the others from being released.
        }
    }
}

bool ClearTable(TCommonProc &proc, const QString &table) {
    return ClearTable(proc, table, QString());
}

// condition is put into the statement as raw SQL text; an empty one deletes every row.
bool ClearTable(TCommonProc &proc, const QString &table, const QString &condition) {
    QString error;
    // The name is one of the product's own table names; it cannot be a bound value.
    const QString sql = QStringLiteral("delete from ") + table +
                        (condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition);
    // Within a save's transaction the next tables are still tried after a failure.
    if (proc.DBConnection->execTolerated(sql, {}, &error)) {
        return true;
    }
    // The error shows the table name and the database's own message, owned by the host window.
    MessageService::current().message(
        {.icon = MessageIcon::Error,
         .caption = QStringLiteral("Ошибка"),
         .text = QStringLiteral("Не могу записать данные в таблицу \"") + table +
                 QStringLiteral("\" (#CLR)\r\n") + error,
         .buttons = MessageButton::Ok,
         .owner = proc.hostWindow()});
    return false;
}
