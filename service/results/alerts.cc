/*
 * Records the critical alert for one form serial read off the forms of two stations. It names both
 * stations, builds an identifier from the campaign, the serial key and the station pair, and
 * inserts the alert only if that identifier is new.
 */
#include "results/alerts.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/crypto.h"

namespace tallyvane::results {

bool raise_duplicate_serial_alert(storage::Database::Connection& db, const std::string& campaign_id,
                                  const std::string& race_id, int64_t station_id,
                                  const std::string& submission_id, int64_t other_station_id,
                                  const std::string& other_submission_id, const std::string& serial,
                                  const std::string& serial_key, int64_t now_ms) {
  auto station = db.prepare("SELECT name, code FROM stations WHERE id = ?");
  // One prepared statement is rebound for each lookup. A station without a row is named "station
  // <id>" instead.
  auto named = [&](int64_t id) {
    station.bind_all({id});
    return station.step() ? station.text_at(0) + " (" + station.text_at(1) + ")"
                          : "station " + std::to_string(id);
  };
  const std::string here = named(station_id), there = named(other_station_id);
  // The smaller id always comes first, so reporting stations 12 and 7 in either order gives "7/12"
  // and the same alert id.
  const std::string pair = std::to_string(std::min(station_id, other_station_id)) + "/" +
                           std::to_string(std::max(station_id, other_station_id));
  // The id is a prefix of a SHA-256 hex digest over the campaign, the serial key and the pair. A
  // repeat therefore collides with the existing row, and INSERT OR IGNORE drops it.
  const std::string id =
      "anm-serial-" +
      crypto::sha256_hex(campaign_id + "\n" + serial_key + "\n" + pair).substr(0, 20);
  const nlohmann::json details = {{"form_serial", serial},
                                  {"station_ids", {station_id, other_station_id}},
                                  {"submission_ids", {submission_id, other_submission_id}}};
  db.prepare(
        "INSERT OR IGNORE INTO anomaly_alerts(id, campaign_id, race_id, station_id, submission_id, "
        "alert_type, severity, title, description, confidence, details, created_ms) "
        "VALUES (?, ?, ?, ?, ?, 'duplicate_form_serial', 'critical', ?, ?, ?, ?, ?)")
      .run({id, campaign_id, race_id, station_id, submission_id,
            std::string("Same form serial on two stations"),
            "Form serial " + serial + " was read off the forms of " + here + " and " + there +
                ". One official form cannot belong to two stations.",
            0.9, details.dump(), now_ms});
  // changes() gives the row count of the last statement on this connection. It is 0 when the
  // insert was ignored, which makes the function answer false.
  auto inserted = db.prepare("SELECT changes()");
  inserted.step();
  return inserted.int_at(0) > 0;
}

}  // namespace tallyvane::results
