/*
 * Holds the shared data module's own methods: default icons built at construction, a trial copy,
 * duplicate-free validation lines, name-map helpers, counting of missing-name uses, and calls to
 * the host. addValidationError keeps a hash index beside ValidationErrors and checks on each call
 * whether the list was changed behind its back. The trial copy takes the PDM metadata, class
 * model, user, database and name map. Members it does not set keep the defaults of a new module.
 */
#include "commonproc.h"

#include "control/connect/remoteconnection.h"

#include <QPainter>

#include <algorithm>

namespace {

// Three plain default icons for types without one of their own: object, document, abstract.
ImageList defaultTypeIcons() {
    ImageList icons;
    const QColor colours[] = {QColor(70, 110, 180), QColor(230, 230, 230), QColor(150, 150, 150)};
    for (const QColor &colour : colours) {
        // A transparent fill leaves everything outside the drawn square see-through.
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        painter.setPen(QColor(40, 40, 40));
        painter.setBrush(colour);
        painter.drawRect(2, 2, 11, 11);
        painter.end();
        icons.append(icon);
    }
    return icons;
}

}  // namespace

TCommonProc::TCommonProc() : DefaultOrvantTypesImageList(defaultTypeIcons()) {}

TCommonProc::~TCommonProc() = default;

void TCommonProc::tell(const Problems &problems) const {
    // Without a tellProblem callback the problems are dropped.
    if (tellProblem) {
        for (const Problem &problem : problems) {
            tellProblem(problem);
        }
    }
}

std::unique_ptr<TCommonProc> TCommonProc::trialCopy(
    std::unique_ptr<TADOExistConnection> connection) const {
    // Members not assigned below stay as a new module has them: no host, no remote connection, no
    // lock moment, an empty report. The default icons come from the constructor.
    auto trial = std::make_unique<TCommonProc>();
    trial->OrvantTypesImageList = OrvantTypesImageList;
    trial->OrvantLinksImageList = OrvantLinksImageList;
    trial->OrvantTypes = OrvantTypes;
    trial->OrvantLinks = OrvantLinks;
    trial->OrvantAttributes = OrvantAttributes;
    trial->GelvorClasses = GelvorClasses;
    trial->GelvorFilters = GelvorFilters;
    trial->GelvorAttributeNames = GelvorAttributeNames;
    trial->UserName = UserName;
    trial->CurrentDB = CurrentDB;
    trial->NameReplacements = NameReplacements;
    trial->AttrColumnColor = AttrColumnColor;
    trial->SystemAttrColor = SystemAttrColor;
    trial->DBConnection = std::move(connection);
    return trial;
}

namespace {

// The hash of `text`'s case fold, folded unit by unit as QString::compare(Qt::CaseInsensitive)
// folds it (a low surrogate after a high one as the low half of their character's fold): texts
// that compare equal without regard to case have the same hash.
size_t caseFoldHash(const QString &text) {
    QString folded(text.size(), Qt::Uninitialized);
    char16_t previous = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A low surrogate after a high one is folded as part of the whole character, and this unit
        // takes the low half of that fold, so "ABC" and "abc" hash alike.
        if (QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(previous)) {
            folded[i] =
                QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(previous, unit)));
        } else {
            folded[i] = QChar(QChar::toCaseFolded(unit));
        }
        previous = unit;
    }
    return qHash(folded);
}

}  // namespace

void TCommonProc::addValidationError(const QString &message) {
    ValidationIndex &index = validationIndex;
    // Other code clears or replaces the list: then its lines are indexed again.
    if (index.data != ValidationErrors.constData() || index.size != ValidationErrors.size() ||
        (index.size > 0 && index.last != ValidationErrors.last())) {
        index.lines.clear();
        for (qsizetype i = 0; i < ValidationErrors.size(); ++i) {
            index.lines.insert(caseFoldHash(ValidationErrors[i]), i);
        }
    }
    const size_t hash = caseFoldHash(message);
    bool known = false;
    // Equal hashes may belong to different texts, so each entry under the hash is compared without
    // regard to case, stopping at the first match.
    for (auto it = index.lines.constFind(hash);
         !known && it != index.lines.cend() && it.key() == hash; ++it) {
        known = ValidationErrors[*it].compare(message, Qt::CaseInsensitive) == 0;
    }
    if (!known) {
        ValidationErrors.append(message);
        index.lines.insert(hash, ValidationErrors.size() - 1);
    }
    // Recorded after the append, which may move the list's buffer.
    index.data = ValidationErrors.constData();
    index.size = ValidationErrors.size();
    index.last = ValidationErrors.isEmpty() ? QString() : ValidationErrors.last();
}

void NameMap::merge(const NameMap &other) {
    for (auto entry = other.replacements.cbegin(); entry != other.replacements.cend(); ++entry) {
        // insert overwrites, so an entry of `other` replaces this map's entry for the same key.
        replacements.insert(entry.key(), entry.value());
    }
}

QHash<QString, QString> NameMap::renames() const {
    QHash<QString, QString> renames;
    for (auto entry = replacements.cbegin(); entry != replacements.cend(); ++entry) {
        // Dropped names (nullopt) are skipped. Kinds are merged into one hash, so a Type and a
        // Link with the same stored name leave the later kind's entry.
        if (entry.value()) {
            renames.insert(entry.key().second, *entry.value());
        }
    }
    return renames;
}

void MissingName::addUse(const QString &page, const QString &place, bool requiredHere) {
    // Once any use requires the name, it stays required.
    required = required || requiredHere;
    auto use = std::find_if(uses.begin(), uses.end(),
                            [&](const Use &known) { return known.page == page; });
    if (use == uses.end()) {
        // A page met for the first time goes to the end, which keeps first-met order.
        use = uses.insert(uses.end(), Use{page, 0, {}});
    }
    // The use is counted even when no place is given.
    ++use->count;
    if (place.isEmpty()) {
        return;
    }
    qsizetype examples = 0;
    for (const Use &known : std::as_const(uses)) {
        examples += known.examples.size();
    }
    // The limit is counted over all pages. With 5 examples already stored, a new place is counted
    // but not kept. A place repeated on the same page is kept once.
    if (examples < kMaxExamples && !use->examples.contains(place)) {
        use->examples.append(place);
    }
}

void TCommonProc::hostDiagnostic(const QString &text) const {
    if (HostApp) {
        HostApp->diagnostic(QStringLiteral("OrvantXConfig: ") + text);
    }
}

QWidget *TCommonProc::hostWindow() const {
    return HostApp ? HostApp->mainWindow() : nullptr;
}
