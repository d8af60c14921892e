#include "settingspages.h"

#include "control/connect/classmodel.h"
#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/connect/settingswrite.h"
#include "control/frame/tablerewrite.h"
#include "platform/interruption.h"

namespace {

const char *const kStepTexts[SettingsPages::kLoadSteps] = {
    "Загрузка данных о типах из базы ...",          "Загрузка данных о связях из базы ...",
    "Загрузка данных об атрибутах из базы ...",     "Загрузка данных о классах модели ...",
    "Построение дерева конфигурации ...",           "Построение дерева фильтров ...",
    "Построение дерева копирования документов ...", "Построение списка объектов комплектования ...",
    "Построение списка объектов изменений ...",
};

}  // namespace

QString SettingsPages::loadStepText(int step) {
    return step >= 1 && step <= kLoadSteps ? QString::fromUtf8(kStepTexts[step - 1]) : QString();
}

void SettingsPages::set(Slot slot, PageSettings *settings, PageView *view) {
    m_pages[size_t(slot)] = {settings, view};
}

void SettingsPages::setState(ConfigState state) {
    if (m_state != state) {
        m_state = state;
        Q_EMIT stateChanged(state);
    }
}

void SettingsPages::beginLoad() {
    setState(ConfigState::Loading);
}

void SettingsPages::finishLoad(bool editable) {
    setViewsEditable(editable);
    setState(editable ? ConfigState::Unchanged : ConfigState::ReadOnly);
}

void SettingsPages::setViewsEditable(bool editable) const {
    for (const Page &page : m_pages) {
        if (page.view) {
            page.view->setEditable(editable);
        }
    }
}

void SettingsPages::markModified() {
    if (m_state == ConfigState::Unchanged) {
        setState(ConfigState::Modified);
    }
}

void SettingsPages::makeReadOnly() {
    if (m_state != ConfigState::Loading) {
        setViewsEditable(false);
        setState(ConfigState::ReadOnly);
    }
}

void SettingsPages::load(TCommonProc &proc,
                         const std::function<void(int, const QString &)> &progress) {
    beginLoad();
    const std::function<void(TCommonProc &)> metadataSteps[] = {
        LoadOrvantTypes, LoadOrvantLinks, LoadOrvantAttributes, LoadGelvorClassesAndFilters};
    proc.LoadFailures.clear();
    int step = 0;
    for (const auto &loadStep : metadataSteps) {
        ++step;
        progress(step, loadStepText(step));
        loadStep(proc);
    }
    RememberSettingsState(proc);
    for (const Page &page : m_pages) {
        ++step;
        progress(step, loadStepText(step));
        if (page.settings) {
            page.settings->load(proc);
            if (page.view) {
                page.view->afterLoad(proc);
            }
        }
    }
}

SettingsPages::SaveOutcome SettingsPages::save(TCommonProc &proc, QWidget *owner,
                                               const std::function<void()> &between) const {
    SaveRun run;
    run.owner = owner;
    SaveOutcome outcome;
    // One transaction for the run, each page a step of it: a page that fails is rolled back
    // alone, and nobody can take the lock away or write between two pages.
    SettingsWrite transaction(proc);
    if (!transaction.begin(TADOExistConnection::Inserts::Bulk, true)) {
        outcome.saved = false;
        outcome.refusal = transaction.refusal();
        if (!outcome.refusal) {
            showSaveFailure(transaction.error(), owner);
        }
        return outcome;
    }
    between();
    for (const Page &page : m_pages) {
        if (page.settings) {
            if (page.view) {
                page.view->beforeSave();
            }
            if (page.settings->save(proc, run)) {
                ++outcome.pagesWritten;
            } else {
                outcome.saved = false;
            }
            if (run.refusal) {
                outcome.refusal = run.refusal;
                break;
            }
            if (Interruption::requested() != 0) {
                // The program is to stop: no other page is begun (each would fail alike).
                outcome.saved = false;
                break;
            }
            between();
        }
    }
    if (outcome.refusal || Interruption::requested() != 0) {
        transaction.rollback();
        outcome.saved = false;
        outcome.pagesWritten = 0;
        return outcome;
    }
    if ((outcome.pagesWritten > 0 && !transaction.markWritten()) || !transaction.commit()) {
        showSaveFailure(transaction.error(), owner);
        outcome.saved = false;
        outcome.pagesWritten = 0;
    }
    return outcome;
}

void SettingsPages::commitViews() const {
    for (const Page &page : m_pages) {
        if (page.view) {
            page.view->beforeSave();
        }
    }
}

void SettingsPages::release() const {
    for (const Page &page : m_pages) {
        try {
            if (page.view) {
                page.view->beforeRelease();
            }
            if (page.settings) {
                page.settings->release();
            }
        } catch (...) {
            // Releasing one page's records must not keep the others from being released.
        }
    }
}
