// A shared library that is no in-process server: it has none of the entry points.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT int orvantNotAServer() {
    return 0;
}
