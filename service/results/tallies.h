// The counted result of each station and the area tallies it rolls up into.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "storage/database.h"

namespace tallyvane::results {

// SQL condition true for the stations (alias s) in the scope of the campaign
// (alias c): its ward, else its constituency, else its county, else all.
inline constexpr const char* kStationInScope = R"sql(CASE
      WHEN c.ward_id IS NOT NULL THEN s.ward_id = c.ward_id
      WHEN c.constituency_id IS NOT NULL THEN s.constituency_id = c.constituency_id
      WHEN c.county_id IS NOT NULL THEN s.county_id = c.county_id
      ELSE 1 END)sql";

// Ballot counts that may sit among candidate votes but are never candidates.
bool is_ballot_key(const std::string& key);

// Creates the zero tallies of every area in the campaign's scope for a race
// (national, counties, constituencies, wards) when they do not exist yet.
void ensure_tallies(storage::Database::Connection& db, const std::string& campaign_id,
                    const std::string& race_id, int64_t now_ms);

// Makes `submission_id` the counted result of its station: replaces the
// station's result with `candidate_votes` (name or ballot key -> votes) and
// moves the tallies of its ward, constituency, county and the nation by the
// difference.
void count_station(storage::Database::Connection& db, const std::string& campaign_id,
                   const std::string& race_id, int64_t station_id,
                   const std::string& submission_id, const nlohmann::json& candidate_votes,
                   int64_t now_ms);

// Takes the station's counted result out of the count: deletes it and moves
// the tallies of its ward, constituency, county and the nation back by its
// figures (one station fewer reported). Nothing when the station has none.
void uncount_station(storage::Database::Connection& db, const std::string& campaign_id,
                     const std::string& race_id, int64_t station_id, int64_t now_ms);

// Recomputes every tally of a campaign's race from its station results.
void rebuild_tallies(storage::Database::Connection& db, const std::string& campaign_id,
                     const std::string& race_id, int64_t now_ms);

// Sum of all values of a votes object.
int64_t vote_total(const nlohmann::json& votes);

}  // namespace tallyvane::results
