#pragma once

#include "host/referencedata.h"
#include "platform/com.h"

#include <QSqlDatabase>

#include <memory>

// The CAPP database of a data directory when no PostgreSQL database is given.
inline constexpr auto kCappDatabaseFileName = "capp.sqlite";

// What the host's reference system answers: the reference data with its logged-on user, and
// the CAPP database connection the host lends.
struct ReferenceContext {
    ReferenceData data;
    QSqlDatabase cappDatabase;  // invalid: the host has no database connection
};

// Creates the root object of the reference system over `context` (class
// ReferenceSystemIds::classId()). Every object the root leads to shares the context.
ComPtr<IUnknown> createReferenceSystem(std::shared_ptr<const ReferenceContext> context);
