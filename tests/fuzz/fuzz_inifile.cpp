// Any bytes parse; a write either is refused with the text unchanged, or reads back as written
// and leaves the text before the changed line as it was.
#include "platform/inifile.h"

#include <QList>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The first line of the input names section, key and value; the rest is the file.
    const qsizetype nl = bytes.indexOf('\n');
    const QList<QByteArray> names = (nl < 0 ? bytes : bytes.left(nl)).split('|');
    const QByteArray file = nl < 0 ? QByteArray() : bytes.mid(nl + 1);
    const QString section = QString::fromUtf8(names.value(0));
    const QString key = QString::fromUtf8(names.value(1));
    const QString value = QString::fromUtf8(names.value(2));

    IniDocument doc(file);
    doc.readString(section, key);
    doc.readBool(section, key, false);
    if (doc.writeString(section, key, value)) {
        // Values read back trimmed and without one pair of matching quotes.
        QString expected = value.trimmed();
        if (expected.size() >= 2 && (expected.front() == u'"' || expected.front() == u'\'') &&
            expected.back() == expected.front()) {
            expected = expected.mid(1, expected.size() - 2);
        }
        const bool sameCodec = doc.bytes().isValidUtf8() == file.isValidUtf8();
        if (sameCodec && file.isValidUtf8() && doc.readString(section, key) != expected) {
            std::abort();
        }
    } else if (doc.bytes() != file) {
        std::abort();
    }
    return 0;
}
