// Word functions and the connection-info parser on any text: every extracted word is
// non-empty, holds no delimiter and stands at its position.
#include "platform/sqldatabase.h"
#include "platform/wordstrutils.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QString delimiters = QString::fromLatin1(reinterpret_cast<const char *>(data), 1);
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const int count = WordStrUtils::WordCount(text, delimiters);
    for (int n = 1; n <= count + 1; ++n) {
        const QString word = WordStrUtils::ExtractWord(n, text, delimiters);
        const int position = WordStrUtils::WordPosition(n, text, delimiters);
        const bool exists = n <= count;
        if (word.isEmpty() == exists || (position > 0) != exists ||
            (exists &&
             (word.contains(delimiters.at(0)) || text.mid(position - 1, word.size()) != word))) {
            std::abort();
        }
    }
    CappDatabaseParams::fromConnInfo(text);
    return 0;
}
