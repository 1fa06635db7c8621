// Seeds the synthetic election of the local service into an empty database.
#pragma once

#include <cstdint>

#include "storage/database.h"

namespace tallyvane::seed {

// Deterministic apart from what depends on `now_ms`: the by-election ten days
// ahead (in Africa/Nairobi) and the ages of notifications and agent activity.
void seed_election(storage::Database::Connection& db, int64_t now_ms);

}  // namespace tallyvane::seed
