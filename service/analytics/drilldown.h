// The drilldown view of an area: its own tally and the tallies one level down.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "storage/database.h"

namespace tallyvane::analytics {

// `level` empty: the national view (children are the counties). Otherwise
// "county", "constituency" or "ward" with its `area_id`; a ward's children are
// its stations with a counted result. Throws ApiError 400 for another level or
// a missing area id.
nlohmann::json drilldown_view(storage::Database::Connection& db, const std::string& campaign_id,
                              const std::string& race, const std::string& level, int64_t area_id);

// The AreaTally of one station with a counted result for the race (an
// already resolved race id), else null.
nlohmann::json station_tally(storage::Database::Connection& db, const std::string& campaign_id,
                             const std::string& race_id, int64_t station_id);

}  // namespace tallyvane::analytics
