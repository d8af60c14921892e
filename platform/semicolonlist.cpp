#include "semicolonlist.h"

namespace SemicolonList {

namespace {

// Codes 1 to 32 separate items. Code 0 does too here: a NUL that ended an item but was
// never skipped would leave the reader standing on it for ever.
bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

bool needsQuotes(const QString &item) {
    if (item.isEmpty()) {
        return false;
    }
    for (const QChar c : item) {
        if (c.unicode() <= 32 || c == u'"' || c == u';') {
            return true;
        }
    }
    return false;
}

QString quoted(const QString &item) {
    QString out = item;
    out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

}  // namespace

QString write(const QStringList &items, Quoting quoting) {
    if (items.size() == 1 && items.first().isEmpty()) {
        return QStringLiteral("\"\"");
    }
    QStringList parts;
    parts.reserve(items.size());
    for (const QString &item : items) {
        const bool quote = quoting == Quoting::Always || needsQuotes(item);
        parts.append(quote ? quoted(item) : item);
    }
    return parts.join(u';');
}

QStringList read(const QString &text) {
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && isBlank(text.at(i))) {
            ++i;
        }
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (text.at(i) == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        item.append(u'"');
                        i += 2;
                        continue;
                    }
                    ++i;  // closing quote
                    break;
                }
                item.append(text.at(i++));
            }
        } else {
            // Runs up to a blank or ";"; empty when a ";" follows another one directly.
            const qsizetype start = i;
            while (i < n && !(isBlank(text.at(i)) || text.at(i) == u';')) {
                ++i;
            }
            item = text.mid(start, i - start);
        }
        items.append(item);
        skipBlanks();
        if (i < n && text.at(i) == u';') {
            ++i;
            skipBlanks();
            if (i >= n) {
                items.append(QString());
            }
        }
    }
    return items;
}

}  // namespace SemicolonList
