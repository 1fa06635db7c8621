// The dashboard snapshot of a campaign: submissions, agents, reporting
// progress, pending conflicts, county tallies of one race, recent alerts and
// the alert summary, all computed from the stored results.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "storage/database.h"

namespace tallyvane::results {

class UnknownRace : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Alerts listed in `recent_alerts`, newest first.
inline constexpr int kRecentAlerts = 10;

// `race_id` empty: counts over all races, tallies of the campaign's first
// race. Throws UnknownRace for a race of another campaign or none.
nlohmann::json dashboard_snapshot(storage::Database::Connection& db,
                                  const std::string& campaign_id, const std::string& race_id);

// One tallies row as an area tally record.
nlohmann::json area_tally_json(const storage::Statement& row);
// Columns area_tally_json reads, in order, for "SELECT <columns> FROM tallies".
inline constexpr const char* kAreaTallyColumns =
    "id, campaign_id, race_id, level, area_id, area_name, candidate_votes, total_votes, "
    "registered_voters, stations_reported, stations_total, updated_ms";

}  // namespace tallyvane::results
