/*
 * Keeps the text of the last guarded failure per thread; take() empties it.
 */
#include "comobject.h"

namespace {
thread_local QString lastErrorText;
}  // namespace

void ComErrorInfo::set(const QString &text) {
    lastErrorText = text;
}

QString ComErrorInfo::take() {
    QString text;
    std::swap(text, lastErrorText);
    return text;
}
