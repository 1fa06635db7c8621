// What every route of the service shares.
#pragma once

#include <functional>

#include "auth/sessions.h"
#include "storage/database.h"

namespace tallyvane::routes {

struct ServiceContext {
  storage::Database& db;
  auth::Sessions& sessions;
  // The port the service listens on, once it is bound (0 before).
  std::function<int()> port = [] { return 0; };
};

}  // namespace tallyvane::routes
