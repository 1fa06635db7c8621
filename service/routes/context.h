// What every route of the service shares.
#pragma once

#include "auth/sessions.h"
#include "results/change_hub.h"
#include "storage/database.h"

namespace tallyvane::routes {

struct ServiceContext {
  storage::Database& db;
  auth::Sessions& sessions;
  // Every write that changes submissions, tallies, conflicts or alerts calls
  // changes.mark_changed(campaign_id).
  results::ChangeHub& changes;
};

}  // namespace tallyvane::routes
