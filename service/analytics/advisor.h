// Advisor insights: patterns in the live figures a campaign manager should act on.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "storage/database.h"

namespace tallyvane::analytics {

// A county trails when its reporting coverage is this many points below the national figure.
inline constexpr double kCoverageGapPoints = 15.0;
// Unresolved alerts in one county from this many on make a cluster.
inline constexpr int kAlertClusterSize = 3;

// GET .../advisor: {insights, count, generated_at}; critical items first.
nlohmann::json advisor_insights(storage::Database::Connection& db, const std::string& campaign_id,
                                int64_t now_ms);

}  // namespace tallyvane::analytics
