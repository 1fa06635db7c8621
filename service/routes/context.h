// What every route of the service shares.
#pragma once

#include <functional>
#include <memory>

#include "auth/sessions.h"
#include "core/clock.h"
#include "http/faults.h"
#include "results/change_hub.h"
#include "routes/register_memo.h"
#include "routes/stream_counts.h"
#include "storage/database.h"
#include "storage/photo_store.h"
#include "storage/render_cache.h"

namespace tallyvane::routes {

struct ServiceContext {
  storage::Database& db;
  auth::Sessions& sessions;
  // Every write that changes submissions, tallies, conflicts or alerts calls
  // changes.mark_changed(campaign_id).
  results::ChangeHub& changes;
  // The port the service listens on, once it is bound (0 before).
  std::function<int()> port = [] { return 0; };
  // Field capture: the service's clock, its photo storage and the test-only
  // fault switch (http/faults.h). Set by the running service; tests of other
  // routes may leave them out.
  const Clock* clock = nullptr;
  storage::PhotoStore* photos = nullptr;
  http::FaultSwitch* faults = nullptr;
  // Rendered photos of the result forms, and the data folder's own key that
  // signs their addresses (routes/form_photo_routes.h). Set by the running
  // service.
  storage::RenderCache* form_photos = nullptr;
  std::string form_photo_key = {};
  // The register's answers while the database is unchanged.
  std::shared_ptr<RegisterMemo> register_memo = std::make_shared<RegisterMemo>();
  // Open dashboard streams and their caps (429 beyond them).
  StreamLimits stream_limits = {};
  std::shared_ptr<StreamCounts> stream_counts = std::make_shared<StreamCounts>();
};

}  // namespace tallyvane::routes
