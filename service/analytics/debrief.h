// The debrief: the day's counted results next to what the campaign did —
// turnout against the previous election per ward (ward_baselines), votes
// counted, station coverage, agents deployed, and the supporters the
// campaign identified per ward, with wards that under-delivered flagged.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "storage/database.h"

namespace tallyvane::analytics {

// A ward under-delivered when its turnout fell at least this many points
// below the previous election although the campaign identified supporters
// there worth at least kEffortShare of its register.
inline constexpr double kUnderDeliveredPoints = 3.0;
inline constexpr double kEffortShare = 0.05;

// The report of the campaign's first race. Turnout is counted votes over the
// register of the stations that reported; a ward's change compares it with
// the ward's previous turnout, and the campaign's change compares the
// reported wards that have one, weighted by their reported register.
nlohmann::json debrief_report(storage::Database::Connection& db, const std::string& campaign_id,
                              int64_t now_ms);

}  // namespace tallyvane::analytics
