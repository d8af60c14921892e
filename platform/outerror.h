#pragma once

#include <QString>

// Routines answer a Boolean and, when the caller wants it, the reason in an out text.
inline void setOutError(QString *error, const QString &text) {
    if (error) {
        *error = text;
    }
}
