// The campaign's polling-station register: which stations a campaign covers,
// how they are searched, and the records the console reads for stations,
// agents and assignments.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "storage/database.h"

namespace tallyvane::routes::stations {

// The area a campaign covers: one ward, one constituency, one county or the
// whole country.
struct Scope {
  enum class Level { Country, County, Constituency, Ward } level = Level::Country;
  int64_t area_id = 0;
};

// The campaign's scope. Throws ApiError 404 for an unknown campaign.
Scope campaign_scope(storage::Database::Connection& db, const std::string& campaign_id);

// The station filters of the list and the export.
struct StationFilter {
  std::optional<int64_t> ward_id;
  // Matched, trimmed and case-insensitively, against the station's name,
  // code, ward and constituency; empty matches everything.
  std::string query;
  // The race whose results give each station's status (a race of the
  // campaign, checked by the caller); empty: the campaign's first race.
  std::string race_id;
};

// Reads `ward_id` and `q` from the query string; 400 for a ward that is not
// a number. The race is the caller's to check and set.
StationFilter filter_from_request(const httplib::Request& req);

// One station as the console reads it.
struct StationRow {
  int64_t id = 0;
  std::string name, code;
  int64_t registered_voters = 0;
  int64_t ward_id = 0, constituency_id = 0, county_id = 0, reg_centre_id = 0;
  std::string ward_name, constituency_name, county_name, reg_centre_name;
  double lat = 0, lng = 0;
  std::optional<std::string> agent_id, agent_name;
  std::string status;
  // The stored lower-case text the search looks in.
  std::string search_text;
};

// Calls `each` with the stations of the campaign's scope that pass the
// filter, in register order (by code: county, constituency, centre, stream),
// each with its derived status (results/station_status.h). The row passed
// is reused between calls.
void each_station(storage::Database::Connection& db, const std::string& campaign_id,
                  const StationFilter& filter, const std::function<void(const StationRow&)>& each);

// The same stations collected.
std::vector<StationRow> list_stations(storage::Database::Connection& db,
                                      const std::string& campaign_id, const StationFilter& filter);

// Stations of the campaign's scope that have no agent.
int64_t unassigned_count(storage::Database::Connection& db, const std::string& campaign_id);

// Whether the station lies in the campaign's scope.
bool in_scope(storage::Database::Connection& db, const std::string& campaign_id,
              int64_t station_id);

// The identifier as a positive station number; 404 otherwise.
int64_t station_id_param(const std::string& text);

}  // namespace tallyvane::routes::stations
