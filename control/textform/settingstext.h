#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

class PageSet;

// The whole configuration as text: a JSON document that names its format and version and holds
// every page under its key, in display order, keys sorted, one field per line, so that two
// exports of the same settings are byte-identical and a diff of two exports reads naturally.
namespace SettingsText {

inline constexpr char kFormat[] = "orvant-settings";
inline constexpr int kVersion = 1;

// The document of every page's settings; `database` names the PDM database they were read
// with (for the reader; nothing checks it).
QJsonObject document(const PageSet &pages, const QString &database);
// The document as text: the bytes of QJsonDocument::toJson(Indented).
QByteArray text(const QJsonObject &document);
// Writes that text to `device` as it is made; false when the device takes less.
bool write(const QJsonObject &document, QIODevice &device);

// The document in `text`; nullopt with `error` (naming the line and column) when the text is
// not a JSON object, or holds what the strict reading refuses although JSON readers let it
// pass: a key repeated in one object, a control character written as it is in a text, a NUL
// character (raw or escaped), or a version other than one this program reads written as a
// plain whole number.
std::optional<QJsonObject> parse(const QByteArray &text, QString &error);
// Replaces every page's records by those of `document`. False, with a line per problem (another
// format, a newer version, a page missing, an unknown or missing field, a wrong type), when the
// document is not this form; the pages are then empty. Of many problems the first
// ProblemList::kKept get a line and the rest one line "… и ещё N"; names in them are cut.
bool read(const QJsonObject &document, PageSet &pages, QStringList &problems);

}  // namespace SettingsText
