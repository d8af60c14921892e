// Any bytes read as the text form of the settings, as import and diff read a file: the strict
// reading refuses them with one line that names the place, or reads them. What it lets pass
// holds no control byte other than a line break, a carriage return or a tab, and no NUL in
// any key or text; its problems are at most 100 lines and a count, each of a readable length;
// settings it reads are written out as a text that reads back to the same text, and differ
// from themselves in nothing. The heap the reading takes stays within a multiple of the text.
#include "control/frame/problemlist.h"
#include "control/pages/pagelist.h"
#include "control/textform/settingsdiff.h"
#include "control/textform/settingstext.h"
#include "heappeak.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool holdsNul(const QJsonValue &value) {
    if (value.isString()) {
        return value.toString().contains(QChar(0));
    }
    if (value.isArray()) {
        const QJsonArray items = value.toArray();
        return std::any_of(items.begin(), items.end(), holdsNul);
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().contains(QChar(0)) || holdsNul(*it)) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::int64_t heap = HeapPeak::start();
    QString error;
    const auto document = SettingsText::parse(text, error);
    if (!document) {
        static const QRegularExpression place(QStringLiteral(" at line \\d+, column \\d+$"));
        check(error.contains(place) || error.startsWith(QStringLiteral("not settings: the "
                                                                       "document is not")));
        return 0;
    }
    for (const char byte : text) {
        check(uchar(byte) >= 0x20 || byte == '\n' || byte == '\r' || byte == '\t');
    }
    check(!holdsNul(*document));

    PageSet pages;
    QStringList problems;
    const bool read = SettingsText::read(*document, pages, problems);
    check(read == problems.isEmpty());
    check(problems.size() <= ProblemList::kKept + 1);
    for (const QString &line : std::as_const(problems)) {
        check(line.size() <= 1000);
    }
    if (read) {
        const QJsonObject written = SettingsText::document(pages, {});
        check(diffSettings(written, written).isEmpty());
        const QByteArray again = SettingsText::text(written);
        const auto reread = SettingsText::parse(again, error);
        check(reread.has_value());
        PageSet back;
        check(SettingsText::read(*reread, back, problems));
        check(SettingsText::text(SettingsText::document(back, {})) == again);
    }
    // A small text costs the pages and the thread pool's first use; a large one a multiple.
    check(HeapPeak::since(heap) <= 64 * std::int64_t(size) + (8 << 20));
    return 0;
}
