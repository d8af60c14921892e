// Reading any text terminates, and what is read writes back to a text that reads the same.
#include "platform/semicolonlist.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList items = SemicolonList::read(text);
    for (const auto quoting : {SemicolonList::Quoting::AsNeeded, SemicolonList::Quoting::Always}) {
        if (SemicolonList::read(SemicolonList::write(items, quoting)) != items) {
            std::abort();
        }
    }
    return 0;
}
