// Any file content parses or is refused; a parsed hive serializes to a file that parses to
// the same content.
#include "platform/registrystore.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto hive = RegistryHive::parse(bytes);
    if (!hive) {
        return 0;
    }
    const QByteArray once = hive->serialize();
    const auto again = RegistryHive::parse(once);
    if (!again || again->serialize() != once) {
        std::abort();
    }
    return 0;
}
