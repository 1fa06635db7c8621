// Anomaly alerts as a campaign manager triages them: the list with its
// filters, the summary, acknowledging and resolving with notes.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "results/change_hub.h"
#include "storage/database.h"

namespace tallyvane::results {

// Longest resolution note an alert keeps, in characters.
inline constexpr size_t kMaxAlertNote = 2000;

struct AlertFilter {
  std::string severity;  // empty for any
  std::string type;      // empty for any
  std::optional<bool> resolved;
  std::optional<int64_t> station_id;
  int64_t limit = 100;
  int64_t offset = 0;
};

struct AlertPage {
  std::vector<nlohmann::json> alerts;  // alert records, newest first
  int64_t total = 0;                   // every alert matching the filter
};

AlertPage list_alerts(storage::Database::Connection& db, const std::string& campaign_id,
                      const AlertFilter& filter);

// {total, unresolved, by_severity, by_type} over every alert of the campaign.
nlohmann::json alert_summary(storage::Database::Connection& db, const std::string& campaign_id);

// Marks the alert acknowledged (a second acknowledgement keeps the first
// time and records nothing) and answers the record; 404 for an alert of
// another campaign. Audited. Runs inside the caller's transaction.
nlohmann::json acknowledge_alert(storage::Database::Connection& db, ChangeHub& changes,
                                 const std::string& campaign_id, const std::string& alert_id,
                                 const std::string& actor_id, int64_t now_ms);

// Resolves the alert with `notes` (trimmed, required; 400 otherwise); 409
// "already_resolved" once resolved. Audited. Runs inside the caller's
// transaction.
nlohmann::json resolve_alert(storage::Database::Connection& db, ChangeHub& changes,
                             const std::string& campaign_id, const std::string& alert_id,
                             const std::string& notes, const std::string& actor_id,
                             int64_t now_ms);

}  // namespace tallyvane::results
