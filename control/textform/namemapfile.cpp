/*
 * Parses a name map file into replacements for the names the last load reported missing.
 * readNameMap picks JSON or tab-separated text by the first non-blank byte. MapReader reads either
 * form into one NameMapReading, sending every entry through add(), which checks it against
 * proc.MissingNames and the names index before keeping it.
 */
#include "namemapfile.h"

#include "control/connect/metadata.h"
#include "control/namemap/namemap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class MapReader {
public:
    // names is built from the same common data and is used to check that a replacement exists in
    // the open database.
    explicit MapReader(const TCommonProc &common) : proc(common), names(common) {}

    const TCommonProc &proc;
    const OrvantNameIndex names;
    NameMapReading reading;

    static QString kindWord(MissingName::Kind kind) {
        return kind == MissingName::Kind::Link ? QStringLiteral("link") : QStringLiteral("type");
    }

    // One entry of the map; `where` names it in notes and problems.
    void add(MissingName::Kind kind, const QString &name, const std::optional<QString> &replacement,
             const QString &where) {
        // The checks run in order: a name that is not missing is only noted, then a replacement
        // the database does not know is a problem. A null replacement, which drops the name, skips
        // the database check.
        if (!proc.MissingNames.contains({kind, name})) {
            reading.notes.append(QStringLiteral("%1: the %2 \"%3\" is not missing: left out")
                                     .arg(where, kindWord(kind), name));
            return;
        }
        if (replacement && !names.knows(kind, *replacement)) {
            reading.problems.append(
                QStringLiteral("%1: the PDM database \"%2\" has no %3 \"%4\"")
                    .arg(where, proc.CurrentDB, kindWord(kind), *replacement));
            return;
        }
        // A nullopt replacement is stored as it is, marking the name to be dropped.
        reading.map.replacements.insert({kind, name}, replacement);
    }

    void readJson(const QByteArray &text) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        // A parse error stops the reading, with the byte offset in the message, so no entry is
        // taken from a partly valid file.
        if (error.error != QJsonParseError::NoError) {
            reading.problems.append(QStringLiteral("offset %1: %2")
                                        .arg(error.offset)
                                        .arg(error.errorString()));
            return;
        }
        if (!document.isArray()) {
            reading.problems.append(QStringLiteral("the map is not a JSON array of names"));
            return;
        }
        const QJsonArray entries = document.array();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QString where = QStringLiteral("entry %1").arg(i + 1);
            // A non-object entry becomes an empty object, so its kind is empty and it is reported
            // as a malformed entry. Entries are numbered from 1 in messages.
            const QJsonObject entry = entries[i].toObject();
            const QString kind = entry.value(QLatin1String("kind")).toString();
            const QJsonValue name = entry.value(QLatin1String("name"));
            const QJsonValue replacement = entry.value(QLatin1String("replacement"));
            if ((kind != QLatin1String("type") && kind != QLatin1String("link")) ||
                !name.isString() ||
                !(replacement.isString() || replacement.isNull() || replacement.isUndefined())) {
                reading.problems.append(
                    where + QStringLiteral(": not an object with \"kind\" (type or link), "
                                           "\"name\" and \"replacement\" (a name or null)"));
                continue;
            }
            // The absent replacement is checked after the shape check, so such an entry is skipped
            // silently, without a note.
            if (replacement.isUndefined()) {
                continue;  // a listed name left as it is
            }
            add(kind == QLatin1String("link") ? MissingName::Kind::Link : MissingName::Kind::Type,
                name.toString(),
                replacement.isNull() ? std::nullopt : std::optional(replacement.toString()), where);
        }
    }

    void readText(const QString &text) {
        // Line numbers count every line, blank and comment lines included, so they match the
        // file's own lines; the trailing CR of CRLF files is dropped.
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString line = lines[i];
            if (line.endsWith(u'\r')) {
                line.chop(1);
            }
            // Only a "#" in the first column makes a comment; an indented one is read as an entry.
            if (line.trimmed().isEmpty() || line.startsWith(u'#')) {
                continue;
            }
            const QString where = QStringLiteral("line %1").arg(i + 1);
            const QStringList columns = line.split(u'\t');
            // Exactly one tab is allowed: "a\tb\tc" has three columns and is a problem.
            if (columns.size() != 2 || columns[0].isEmpty() || columns[1].isEmpty()) {
                reading.problems.append(
                    where + QStringLiteral(": not \"stored name<TAB>new name\""));
                continue;
            }
            const std::optional<QString> replacement =
                columns[1] == removeNameText() ? std::nullopt : std::optional(columns[1]);
            bool missing = false;
            // A name missing both as a type and as a link gets an entry for each kind, with the
            // same replacement.
            for (const MissingName::Kind kind : {MissingName::Kind::Type, MissingName::Kind::Link}) {
                if (proc.MissingNames.contains({kind, columns[0]})) {
                    missing = true;
                    add(kind, columns[0], replacement, where);
                }
            }
            if (!missing) {
                reading.notes.append(QStringLiteral("%1: the name \"%2\" is not missing: left out")
                                         .arg(where, columns[0]));
            }
        }
    }
};

}  // namespace

NameMapReading readNameMap(const QByteArray &text, const TCommonProc &proc) {
    MapReader reader(proc);
    const QByteArray trimmed = text.trimmed();
    // A leading "{" also goes to the JSON reader, which then reports that the map is not an array
    // instead of reading it as text.
    if (trimmed.startsWith('[') || trimmed.startsWith('{')) {
        reader.readJson(text);
    } else {
        reader.readText(QString::fromUtf8(text));
    }
    return std::move(reader.reading);
}
