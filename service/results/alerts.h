// Alerts raised by a reviewer's findings (the statistical checks are in
// results/anomaly_engine.h).
#pragma once

#include <cstdint>
#include <string>

#include "storage/database.h"

namespace tallyvane::results {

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
