// What every route of the service shares.
#pragma once

#include "auth/sessions.h"
#include "core/clock.h"
#include "storage/database.h"

namespace tallyvane {

struct ServiceContext {
  storage::Database& db;
  const Clock& clock;
  auth::Sessions& sessions;
};

}  // namespace tallyvane
