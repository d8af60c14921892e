#pragma once

// For tests linking the host's reference data (orvant_hostdata).
#include "control/connect/referencesystem.h"
#include "host/hostreferencesystem.h"
#include "platform/comclassregistry.h"

#include <memory>

// The host's reference system over `data` (and the host's CAPP database `db`) for the lifetime
// of the object.
struct ReferenceScope {
    explicit ReferenceScope(ReferenceData data, QSqlDatabase db = {})
        : context(std::make_shared<ReferenceContext>(ReferenceContext{std::move(data), db})),
          registration(ReferenceSystemIds::classId(),
                       [c = context] { return createReferenceSystem(c); }) {}
    std::shared_ptr<ReferenceContext> context;
    ClassRegistration registration;
};
