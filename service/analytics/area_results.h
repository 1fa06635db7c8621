// A campaign's counted station results, filtered and rolled up into areas:
// what the projection, the advisor and every export read.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "storage/database.h"

namespace tallyvane::analytics {

struct CampaignInfo {
  std::string id;
  std::string name;
  std::string status;
  bool closed = false;     // post election or archived: the count is final
  std::string scope_name;  // "Kenya", or the county, constituency or ward name
};

// The campaign (which the caller has already checked exists and is reachable).
CampaignInfo campaign_info(storage::Database::Connection& db, const std::string& campaign_id);

// The race a request names, else the campaign's first race; empty when the
// campaign has none. Throws ApiError 400 for a race of another campaign.
std::string resolve_race(storage::Database::Connection& db, const std::string& campaign_id,
                         const std::string& requested);

// The race's candidate names in ballot order (the keys of candidate votes).
std::vector<std::string> race_candidates(storage::Database::Connection& db,
                                         const std::string& race_id);

enum class Level { County, Constituency, Ward, Station };
const char* level_name(Level level);
std::optional<Level> parse_level(const std::string& text);

// Which station results count: a race, optionally only stations of some
// counties and results counted within [since, until] (milliseconds).
struct ResultFilter {
  std::string race_id;
  std::set<int64_t> county_ids;  // empty: all
  std::optional<int64_t> since_ms, until_ms;
};

struct StationResult {
  int64_t station_id = 0;
  std::string station_name;
  std::string station_code;
  int64_t county_id = 0, constituency_id = 0, ward_id = 0;
  int64_t registered_voters = 0;
  std::map<std::string, int64_t> candidate_votes;  // ballot counts dropped
  int64_t updated_ms = 0;
};

std::vector<StationResult> station_results(storage::Database::Connection& db,
                                           const std::string& campaign_id,
                                           const ResultFilter& filter);

// Stations in the campaign's scope (and the filter's counties).
int64_t stations_in_scope(storage::Database::Connection& db, const std::string& campaign_id,
                          const std::set<int64_t>& county_ids);

// One area at a level with its reported results summed.
struct AreaRow {
  int64_t area_id = 0;
  std::string area_name;
  std::string county_name;
  int64_t stations_reported = 0;
  int64_t stations_total = 0;
  int64_t registered_voters = 0;  // of every station of the area in scope
  int64_t total_votes = 0;        // candidate votes of reported stations
  std::map<std::string, int64_t> candidate_votes;
};

// Every area of the level in scope (stations: only those with a result),
// in name order.
std::vector<AreaRow> area_rows(storage::Database::Connection& db, const std::string& campaign_id,
                               Level level, const std::set<int64_t>& county_ids,
                               const std::vector<StationResult>& results);

}  // namespace tallyvane::analytics
