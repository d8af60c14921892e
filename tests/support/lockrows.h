#pragma once

#include "platform/sqldatabase.h"

#include <QStringList>

// The users of the lock rows of ORVANTD, in the table's order (its other rows, such as the
// settings' change marker, left out).
inline QStringList lockOwners(const QSqlDatabase &db) {
    QStringList owners;
    auto rows = SqlDatabase::select(
        db, QStringLiteral("select USERNAME from ORVANTD where PARAMNAME = 'Locked'"));
    while (rows && rows->next()) {
        owners.append(rows->value(0).toString());
    }
    return owners;
}
