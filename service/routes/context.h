// What every route of the service shares.
#pragma once

#include "auth/sessions.h"
#include "storage/database.h"

namespace tallyvane::routes {

struct ServiceContext {
  storage::Database& db;
  auth::Sessions& sessions;
};

}  // namespace tallyvane::routes
