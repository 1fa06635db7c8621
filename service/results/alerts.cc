#include "results/alerts.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/crypto.h"

namespace tallyvane::results {

void raise_turnout_alert(storage::Database::Connection& db, const std::string& campaign_id,
                         const std::string& race_id, int64_t station_id,
                         const std::string& submission_id, const std::string& station_name,
                         int64_t votes_cast, int64_t registered, int64_t now_ms) {
  if (registered <= 0) return;
  const double turnout = static_cast<double>(votes_cast) / static_cast<double>(registered);
  const int percent = static_cast<int>(std::lround(turnout * 100));
  std::string type, severity, title, description;
  double confidence = 0;
  if (turnout > 1.0) {
    type = "turnout_spike", severity = "critical", title = "Votes exceed registered voters";
    description = station_name + " reported " + std::to_string(votes_cast) + " votes for " +
                  std::to_string(registered) + " registered voters.";
    confidence = 0.97;
  } else if (turnout >= kTurnoutSpike) {
    type = "turnout_spike", severity = "warning", title = "Turnout spike flagged";
    description = station_name + " reported turnout of " + std::to_string(percent) +
                  "%, above the historical range.";
    confidence = 0.8;
  } else if (turnout < kTurnoutLow) {
    type = "turnout_low", severity = "info", title = "Unusually low turnout";
    description = station_name + " reported turnout of " + std::to_string(percent) +
                  "%, far below its neighbours.";
    confidence = 0.6;
  } else {
    return;
  }
  const nlohmann::json details = {{"reported_turnout", std::round(turnout * 1000) / 1000},
                                  {"votes_cast", votes_cast},
                                  {"registered_voters", registered}};
  db.prepare(
        "INSERT INTO anomaly_alerts(id, campaign_id, race_id, station_id, submission_id, "
        "alert_type, severity, title, description, confidence, details, created_ms) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .run({"anm-" + submission_id.substr(submission_id.rfind("sub-", 0) == 0 ? 4 : 0),
            campaign_id, race_id, station_id, submission_id, type, severity, title, description,
            confidence, details.dump(), now_ms});
}

bool raise_duplicate_serial_alert(storage::Database::Connection& db, const std::string& campaign_id,
                                  const std::string& race_id, int64_t station_id,
                                  const std::string& submission_id, int64_t other_station_id,
                                  const std::string& other_submission_id, const std::string& serial,
                                  const std::string& serial_key, int64_t now_ms) {
  auto station = db.prepare("SELECT name, code FROM stations WHERE id = ?");
  auto named = [&](int64_t id) {
    station.bind_all({id});
    return station.step() ? station.text_at(0) + " (" + station.text_at(1) + ")"
                          : "station " + std::to_string(id);
  };
  const std::string here = named(station_id), there = named(other_station_id);
  const std::string pair = std::to_string(std::min(station_id, other_station_id)) + "/" +
                           std::to_string(std::max(station_id, other_station_id));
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
  auto inserted = db.prepare("SELECT changes()");
  inserted.step();
  return inserted.int_at(0) > 0;
}

}  // namespace tallyvane::results
