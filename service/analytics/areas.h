// Area reads of the Results section: one area's tally, reporting coverage by
// level and parent, and the counted results of stations for the map.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "storage/database.h"

namespace tallyvane::analytics {

// {self, children, count} for "national", "county", "constituency", "ward"
// or "station" and the area's code: the area's own AreaTally and the tallies
// one level down (a station has none). Throws ApiError 400 for another level
// and 404 when the area has no tally (unknown, outside the campaign's scope,
// or a station without a counted result).
nlohmann::json tally_area(storage::Database::Connection& db, const std::string& campaign_id,
                          const std::string& race, const std::string& level,
                          const std::string& code);

// {level, territorial, special, totals} for "county", "constituency" or
// "ward", optionally only the areas under `parent` (a county for
// constituencies, a constituency for wards). Throws ApiError 400 for another
// level.
nlohmann::json coverage(storage::Database::Connection& db, const std::string& campaign_id,
                        const std::string& race, const std::string& level,
                        std::optional<int64_t> parent);

// The counted result of a station for a race.
struct StationCount {
  nlohmann::json candidate_votes;  // as counted, ballot counts included
  int64_t total_votes = 0;
};

// Counted results of the race (an already resolved race id) by station id.
std::map<int64_t, StationCount> station_counts(storage::Database::Connection& db,
                                               const std::string& campaign_id,
                                               const std::string& race_id);

}  // namespace tallyvane::analytics
