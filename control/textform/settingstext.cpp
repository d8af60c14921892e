#include "settingstext.h"

#include "control/frame/jsonreader.h"
#include "control/pages/pagelist.h"
#include "control/textform/strictjson.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <functional>

namespace SettingsText {

QJsonObject document(const PageSet &pages, const QString &database) {
    QJsonObject document = pages.toJson();
    document.insert(QStringLiteral("format"), QLatin1String(kFormat));
    document.insert(QStringLiteral("version"), kVersion);
    document.insert(QStringLiteral("database"), database);
    return document;
}

namespace {

// A value that is no object or array, as Qt's JSON writer writes it.
QByteArray scalarText(const QJsonValue &value) {
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);  // without "[" and "]"
}

// A piece of the document's text: the bytes of `text` from `from`, `size` of them.
struct TextPiece {
    QByteArray text;
    qsizetype from = 0;
    qsizetype size = 0;

    QByteArrayView bytes() const { return QByteArrayView(text).sliced(from, size); }
};

// An object or array as Qt's indented JSON writes it when it stands `depth` levels in: every
// line but the first indented by four spaces per level, no line break at the end. Qt's writer
// writes it at that depth itself, inside `depth` arrays whose brackets and line breaks are left
// out of the piece, so that its bytes are made in one pass.
TextPiece indentedText(const QJsonValue &value, int depth) {
    // Appended, not braced: QJsonArray{nested} may be read as a copy of `nested` instead of an
    // array holding it, depending on the compiler.
    QJsonArray nested;
    nested.append(value);
    for (int level = 1; level < depth; ++level) {
        QJsonArray outer;
        outer.append(nested);
        nested = std::move(outer);
    }
    TextPiece piece{QJsonDocument(nested).toJson(QJsonDocument::Indented)};
    piece.text.squeeze();  // the writer's room to grow, given back where it lies
    // Before the value, every level's "[" and line break and the next level's indent; after
    // it, every level's line break, indent and "]", and the document's line break.
    piece.from = 2 * depth + 2 * depth * (depth + 1);
    piece.size = piece.text.size() - piece.from - (2 * depth + 2 * depth * (depth - 1) + 1);
    return piece;
}

// The texts of the items of the document's lists, made on several threads: Qt's writer grows
// one buffer for the whole document and slows down as it grows.
QList<TextPiece> itemTexts(const QJsonObject &document) {
    QList<QJsonValue> items;
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (it->isArray()) {
            for (const QJsonValue item : it->toArray()) {
                items.append(item);
            }
        }
    }
    return QtConcurrent::blockingMapped(items, [](const QJsonValue &item) {
        if (item.isObject() || item.isArray()) {
            return indentedText(item, 2);
        }
        QByteArray text = scalarText(item);
        const qsizetype size = text.size();
        return TextPiece{std::move(text), 0, size};
    });
}

// Hands the document's text to `out` piece by piece: the bytes of QJsonDocument::toJson
// (Indented), with the items of its lists as `items` holds them.
void writeText(const QJsonObject &document, const QList<TextPiece> &items,
               const std::function<void(QByteArrayView)> &out) {
    out("{\n");
    qsizetype item = 0;
    for (auto it = document.begin(); it != document.end(); ++it) {
        out("    ");
        out(scalarText(it.key()));
        out(": ");
        if (it->isArray()) {
            const qsizetype count = it->toArray().size();
            out("[\n");
            for (qsizetype i = 0; i < count; ++i) {
                out("        ");
                out(items[item++].bytes());
                out(i + 1 < count ? ",\n" : "\n");
            }
            out("    ]");
        } else if (it->isObject()) {
            out(indentedText(*it, 1).bytes());
        } else {
            out(scalarText(*it));
        }
        out(std::next(it) != document.end() ? ",\n" : "\n");
    }
    out("}\n");
}

}  // namespace

QByteArray text(const QJsonObject &document) {
    const QList<TextPiece> items = itemTexts(document);
    // Room for it all at once: growing a buffer of this size step by step costs more than
    // writing it.
    qsizetype size = 4096;
    for (const TextPiece &item : items) {
        size += item.size + 16;
    }
    QByteArray text;
    text.reserve(size);
    writeText(document, items, [&](QByteArrayView piece) { text.append(piece); });
    return text;
}

bool write(const QJsonObject &document, QIODevice &device) {
    bool written = true;
    writeText(document, itemTexts(document), [&](QByteArrayView piece) {
        written = written && device.write(piece.data(), piece.size()) == piece.size();
    });
    return written;
}

namespace {

// "line L, column C" of the byte at `offset`; the column counts characters.
QString placeIn(QByteArrayView text, qsizetype offset) {
    const QByteArrayView before = text.first(std::clamp<qsizetype>(offset, 0, text.size()));
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    return QStringLiteral("line %1, column %2")
        .arg(before.count('\n') + 1)
        .arg(QString::fromUtf8(before.sliced(lineStart)).size() + 1);
}

// What is wrong with the version whose value starts at `offset` in `text`: it must be a version
// this program reads, written as a plain whole number; empty when it is one.
QString versionProblem(QByteArrayView text, qsizetype offset, const QJsonValue &value) {
    const QString expected =
        QStringLiteral("the field \"version\" must be a whole number from 1 to %1, found ")
            .arg(kVersion);
    if (!value.isDouble()) {
        return expected + jsonTypeName(value);
    }
    qsizetype end = offset;
    while (end < text.size() && QByteArrayView("+-.0123456789eE").contains(text[end])) {
        ++end;
    }
    const QByteArrayView number = text.sliced(offset, end - offset);
    const bool plain =
        !number.isEmpty() && number[0] != '0' &&
        std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    const QString shown = shortened(QString::fromLatin1(number));
    if (!plain) {
        return expected + shown;
    }
    const QByteArray known = QByteArray::number(kVersion);
    if (number.size() > known.size() || (number.size() == known.size() && number > known)) {
        return QStringLiteral("written by a newer version (%1; this one reads %2)")
            .arg(shown)
            .arg(kVersion);
    }
    return {};
}

}  // namespace

std::optional<QJsonObject> parse(const QByteArray &text, QString &error) {
    // Qt's reader takes a NUL byte for the end of the text and names some place after it.
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0) {
        error = QStringLiteral("not settings: a NUL character at %1").arg(placeIn(text, nul));
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("not JSON: %1 at %2")
                    .arg(parseError.errorString(), placeIn(text, parseError.offset));
        return std::nullopt;
    }
    if (!document.isObject()) {
        error = QStringLiteral("not settings: the document is not a JSON object");
        return std::nullopt;
    }
    const StrictJsonScan scan = scanStrictJson(text);
    if (scan.problem) {
        error = QStringLiteral("not settings: %1 at %2")
                    .arg(scan.problem->text, placeIn(text, scan.problem->offset));
        return std::nullopt;
    }
    QJsonObject object = document.object();
    if (scan.versionOffset >= 0) {
        const QString problem =
            versionProblem(text, scan.versionOffset, object.value(QStringLiteral("version")));
        if (!problem.isEmpty()) {
            error = QStringLiteral("not settings: %1 at %2")
                        .arg(problem, placeIn(text, scan.versionOffset));
            return std::nullopt;
        }
    }
    return object;
}

bool read(const QJsonObject &document, PageSet &pages, QStringList &problems) {
    ProblemList found;
    const QString format = document.value(QStringLiteral("format")).toString();
    if (format != QLatin1String(kFormat)) {
        problems.append(
            format.isEmpty()
                ? QStringLiteral("not settings of this form: the field \"format\" is missing")
                : QStringLiteral("another format: \"%1\" (expected \"%2\")")
                      .arg(shortened(format), QLatin1String(kFormat)));
        return false;
    }
    const QJsonValue version = document.value(QStringLiteral("version"));
    const double number = version.toDouble();
    if (!version.isDouble() || number != std::floor(number) || number < 1) {
        problems.append(QStringLiteral("the field \"version\" must be a whole number from 1"));
        return false;
    }
    if (number > kVersion) {
        problems.append(QStringLiteral("written by a newer version (%1; this one reads %2)")
                            .arg(QString::number(number, 'g', 17))
                            .arg(kVersion));
        return false;
    }
    QStringList known = {QStringLiteral("format"), QStringLiteral("version"),
                         QStringLiteral("database")};
    for (const PageEntry &entry : pageList()) {
        const QString key = QLatin1String(entry.key);
        known.append(key);
        if (!document.contains(key)) {
            found.add(QStringLiteral("the page \"%1\" (%2) is missing")
                          .arg(QString::fromUtf8(entry.caption), key));
            continue;
        }
        pages.settings(entry.slot)->fromJson(document.value(key), key, found);
    }
    if (!document.value(QStringLiteral("database")).isString() &&
        document.contains(QStringLiteral("database"))) {
        found.add(QStringLiteral("database: a text expected"));
    }
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (!known.contains(it.key())) {
            found.add(
                [&] { return QStringLiteral("unknown field \"%1\"").arg(shortened(it.key())); });
        }
    }
    if (found.isEmpty()) {
        return true;
    }
    problems += found.lines();
    for (const PageEntry &entry : pageList()) {
        pages.settings(entry.slot)->release();
    }
    return false;
}

}  // namespace SettingsText
