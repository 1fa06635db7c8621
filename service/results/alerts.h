// Statistical checks run on each counted station result.
#pragma once

#include <cstdint>
#include <string>

#include "storage/database.h"

namespace tallyvane::results {

// Turnout at or above this share of registered voters is flagged.
inline constexpr double kTurnoutSpike = 0.95;
// Turnout below this share is flagged as low.
inline constexpr double kTurnoutLow = 0.15;

// Raises a "turnout_spike" alert (critical when votes exceed the register,
// warning from 95 %) or a "turnout_low" alert (below 15 %) for a station's
// counted result; nothing for a turnout in between.
void raise_turnout_alert(storage::Database::Connection& db, const std::string& campaign_id,
                         const std::string& race_id, int64_t station_id,
                         const std::string& submission_id, const std::string& station_name,
                         int64_t votes_cast, int64_t registered, int64_t now_ms);

}  // namespace tallyvane::results
