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

// Raises a "duplicate_form_serial" alert (critical) on `station_id`: the
// form serial `serial` was recorded for its submission and for
// `other_submission_id` of `other_station_id`. One alert per campaign, serial
// (`serial_key`, as compared) and pair of stations; false when that alert
// exists already.
bool raise_duplicate_serial_alert(storage::Database::Connection& db, const std::string& campaign_id,
                                  const std::string& race_id, int64_t station_id,
                                  const std::string& submission_id, int64_t other_station_id,
                                  const std::string& other_submission_id, const std::string& serial,
                                  const std::string& serial_key, int64_t now_ms);

}  // namespace tallyvane::results
