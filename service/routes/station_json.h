// The station list's JSON, written straight from the rows: the register of a
// national race holds thousands of stations, and building a JSON tree of them
// cost far more than the query. The text is the same, byte for byte, as
// nlohmann::json's dump of the same records (members in name order, the
// same escapes and number forms).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "routes/station_register.h"

namespace tallyvane::routes::stations {

// Appends one station record.
void append_station_json(std::string& out, const StationRow& row);

// The campaign's whole register for one race, each station's record
// written once, so that each search only picks records: the stations screen
// asks again on every key typed.
struct StationIndex {
  struct Entry {
    int64_t ward_id = 0;
    std::string search_text;
    std::string json;
  };
  // In register order.
  std::vector<Entry> entries;
};

// The register of the campaign's scope with statuses for `race_id` (empty:
// the campaign's first race).
StationIndex index_stations(storage::Database::Connection& db, const std::string& campaign_id,
                            const std::string& race_id);

// Writes the list answer `{"count": n, "stations": [...]}` of the indexed
// stations that pass the filter's ward and search (matched as the register
// query matches them); the filter's race is the index's.
std::string station_list_json(const StationIndex& index, const StationFilter& filter);

}  // namespace tallyvane::routes::stations
