// Settings files of hostile shapes, written from the input: a chain of integration groups up to
// 400 deep with captions of up to 20,000 characters, up to 2,000 children under the innermost
// group, kit entries, unknown fields in every node; and at most one planted fault: a key
// repeated (also spelt with an escape), a raw control character in a text (also after a
// backslash) or a key, an escaped NUL, a version that is not a known plain whole number. The
// strict reading refuses exactly the files with a fault, naming the fault and its place; the
// others are read with their problems counted exactly and at most 100 lines kept. Parse, read
// and the diff of the settings with themselves and with empty settings take a heap within a
// multiple of the file's size, where a problem path that copies its ancestors' captions would
// take their square.
#include "control/frame/problemlist.h"
#include "control/pages/pagelist.h"
#include "control/textform/settingsdiff.h"
#include "control/textform/settingstext.h"
#include "heappeak.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

enum class Fault {
    None,
    RepeatedKey,
    RepeatedKeyWithEscape,
    RepeatedOuterKey,
    RawControlInText,
    RawControlAfterBackslash,
    RawControlInKey,
    EscapedNulInText,
    EscapedNulInKey,
    Version,
    kMaxValue = Version,
};

struct Shape {
    int depth = 1;
    int width = 0;  // children of the innermost group
    int captionLength = 0;
    QByteArray captionUnit;  // a character as written in the text
    bool badFields = false;  // an unknown field in every group and child
    int kitEntries = 0;
    Fault fault = Fault::None;
    int faultAt = 0;  // the group that holds it
    char control = 1;
    QByteArray version = "1";
};

Shape shapeOf(FuzzedDataProvider &input) {
    Shape shape;
    shape.depth = input.ConsumeIntegralInRange(1, 400);
    shape.width = input.ConsumeIntegralInRange(0, 2000);
    shape.captionLength = input.ConsumeIntegralInRange(0, 20000);
    static const char *const units[] = {"x", "Ж", "😀", "\\\"", "\\u0416", "\\ud83d\\ude00"};
    shape.captionUnit = input.PickValueInArray(units);
    shape.badFields = input.ConsumeBool();
    shape.kitEntries = input.ConsumeIntegralInRange(0, 3000);
    shape.fault = input.ConsumeEnum<Fault>();
    shape.faultAt = input.ConsumeIntegralInRange(0, shape.depth - 1);
    shape.control = char(input.ConsumeIntegralInRange(1, 31));
    static const char *const versions[] = {"1", " 1", "2", "4294967297", "1e300", "1.0", "0",
                                           "-1", "\"1\"", "[1]"};
    shape.version = input.PickValueInArray(versions);
    // About 2 MB of captions at most, so that a run takes a fraction of a second.
    shape.captionLength = std::min(shape.captionLength, (2 << 20) / (shape.depth * 4));
    return shape;
}

bool versionIsKnown(const QByteArray &version) {
    return version.trimmed() == "1";
}

// The file, on one line; `faultOffset` is set to where the fault is.
QByteArray fileOf(const Shape &shape, qsizetype &faultOffset) {
    QByteArray text;
    text.reserve(qsizetype(shape.depth) * (shape.captionLength * shape.captionUnit.size() + 64) +
                 qsizetype(shape.width) * 48 + qsizetype(shape.kitEntries) * 64 + 512);
    const auto plant = [&](Fault fault, const QByteArray &bytes, qsizetype at) {
        if (shape.fault == fault) {
            faultOffset = text.size() + at;
            text += bytes;
        }
    };
    text += "{\"format\":\"orvant-settings\",";
    plant(Fault::RepeatedOuterKey, "\"format\":\"orvant-settings\",", 0);
    text += "\"version\":";
    if (shape.fault == Fault::Version) {
        faultOffset = text.size() + (shape.version.startsWith(' ') ? 1 : 0);
        text += shape.version;
    } else {
        text += '1';
    }
    text += ",\"database\":\"X\",\"integration\":[";
    for (int level = 0; level < shape.depth; ++level) {
        text += "{\"caption\":\"" + QByteArray::number(level);
        if (level == shape.faultAt) {
            plant(Fault::RawControlInText, QByteArray(1, shape.control), 0);
            plant(Fault::RawControlAfterBackslash, '\\' + QByteArray(1, shape.control), 1);
            plant(Fault::EscapedNulInText, "\\u0000", 0);
        }
        for (int i = 0; i < shape.captionLength; ++i) {
            text += shape.captionUnit;
        }
        text += '"';
        if (shape.badFields) {
            text += ",\"Bad\":1";
        }
        if (level == shape.faultAt) {
            plant(Fault::RepeatedKey, ",\"caption\":\"again\"", 1);
            plant(Fault::RepeatedKeyWithEscape, ",\"capti\\u006fn\":\"again\"", 1);
            plant(Fault::RawControlInKey, ",\"B" + QByteArray(1, shape.control) + "\":1", 3);
            plant(Fault::EscapedNulInKey, ",\"\\u0000\":1", 2);
        }
        text += ",\"children\":[";
    }
    for (int i = 0; i < shape.width; ++i) {
        text += (i > 0 ? ",{\"caption\":\"c" : "{\"caption\":\"c") + QByteArray::number(i) + '"';
        text += shape.badFields ? ",\"Bad\":1}" : "}";
    }
    for (int level = 0; level < shape.depth; ++level) {
        text += "]}";
    }
    text += "],\"filters\":[],\"documentCopy\":[],\"kitList\":[";
    for (int i = 0; i < shape.kitEntries; ++i) {
        text += (i > 0 ? ",{\"type\":\"Т" : "{\"type\":\"Т") + QByteArray::number(i) +
                "\",\"packageClass\":\"\",\"attributes\":[\"a=b\"]}";
    }
    text += "],\"changeList\":[]}";
    return text;
}

// The words the refusal of `fault` starts with, after "not settings: ".
QString refusal(Fault fault) {
    switch (fault) {
    case Fault::RepeatedKey:
    case Fault::RepeatedKeyWithEscape:
        return QStringLiteral("the key \"caption\" appears twice");
    case Fault::RepeatedOuterKey:
        return QStringLiteral("the key \"format\" appears twice");
    case Fault::RawControlInText:
    case Fault::RawControlAfterBackslash:
    case Fault::RawControlInKey:
        return QStringLiteral("a control character (U+");
    case Fault::EscapedNulInText:
    case Fault::EscapedNulInKey:
        return QStringLiteral("a NUL character (\\u0000)");
    case Fault::Version:
    case Fault::None:
        break;
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    const Shape shape = shapeOf(input);
    qsizetype faultOffset = -1;
    const QByteArray text = fileOf(shape, faultOffset);
    const bool faulty = shape.fault != Fault::None &&
                        (shape.fault != Fault::Version || !versionIsKnown(shape.version));

    const std::int64_t heap = HeapPeak::start();
    QString error;
    const auto document = SettingsText::parse(text, error);
    check(document.has_value() == !faulty);
    if (faulty) {
        const QString place =
            QStringLiteral(" at line 1, column %1")
                .arg(QString::fromUtf8(text.first(faultOffset)).size() + 1);
        check(error.endsWith(place));
        check(shape.fault == Fault::Version
                  ? error.contains(QStringLiteral("version"))
                  : error.startsWith(QStringLiteral("not settings: ") + refusal(shape.fault)));
        check(HeapPeak::since(heap) <= 16 * text.size() + (1 << 20));
        return 0;
    }

    PageSet pages;
    QStringList problems;
    const bool read = SettingsText::read(*document, pages, problems);
    const qsizetype bad = shape.badFields ? shape.depth + shape.width : 0;
    check(read == (bad == 0));
    check(problems.size() == std::min<qsizetype>(bad, ProblemList::kKept + 1));
    if (bad > ProblemList::kKept) {
        check(problems.last() == QStringLiteral("… и ещё %1").arg(bad - ProblemList::kKept));
    }
    for (const QString &line : std::as_const(problems)) {
        check(line.size() <= 1000);
    }
    if (read) {
        const QJsonObject settings = SettingsText::document(pages, {});
        check(diffSettings(settings, settings).isEmpty());
        PageSet none;
        check(diffSettings(SettingsText::document(none, {}), settings).size() ==
              1 + shape.kitEntries);
    }
    // UTF-16 doubles a text, and it is held as read, as records and as the settings compared;
    // each level of a deep tree costs a few kilobytes more, and there are at most 512 of them.
    check(HeapPeak::since(heap) <= 40 * text.size() + (4 << 20));
    return 0;
}
