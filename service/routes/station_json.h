// The station list's JSON, written straight from the rows: the register of a
// national race holds thousands of stations, and building a JSON tree of them
// cost far more than the query. The text is the same, byte for byte, as
// nlohmann::json's dump of the same records (members in name order, the
// same escapes and number forms).
#pragma once

#include <string>

#include "routes/station_register.h"

namespace tallyvane::routes::stations {

// Appends one station record.
void append_station_json(std::string& out, const StationRow& row);

// Writes the list answer `{"count": n, "stations": [...]}` of the stations
// that pass the filter.
std::string station_list_json(storage::Database::Connection& db, const std::string& campaign_id,
                              const StationFilter& filter);

}  // namespace tallyvane::routes::stations
