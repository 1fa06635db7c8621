// Conflicts between two reports of one station as a person works through
// them: the list and its counts, one conflict with both submissions and its
// audit trail, and the decision that says which report counts.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "results/change_hub.h"
#include "storage/database.h"

namespace tallyvane::results {

// Longest decision note a conflict keeps, in characters.
inline constexpr size_t kMaxConflictNote = 1000;

struct ConflictFilter {
  // "pending", "auto_resolved", "manual_resolved", "dismissed", "resolved"
  // (auto or manual) or empty for every status.
  std::string status;
  // A conflict type, or empty for any.
  std::string type;
  // Whether one agent sent both reports; unset for any (a conflict whose
  // agents are unknown matches neither true nor false).
  std::optional<bool> same_agent;
  int64_t limit = 200;
  int64_t offset = 0;
};

// True for the statuses ConflictFilter::status takes (and empty).
bool known_conflict_status(const std::string& status);

struct ConflictPage {
  std::vector<nlohmann::json> conflicts;  // conflict records, newest first
  int64_t total = 0;                      // every conflict matching the filter
};

ConflictPage list_conflicts(storage::Database::Connection& db, const std::string& campaign_id,
                            const ConflictFilter& filter);

// {total, pending, auto_resolved, manual_resolved, dismissed, same_agent,
// different_agent} over every conflict of the campaign.
nlohmann::json conflict_stats(storage::Database::Connection& db, const std::string& campaign_id);

// {conflict, station_name, station_code, original, duplicate, audit_log};
// nothing for an unknown conflict or one of another campaign. The
// submissions' photo addresses are left as the submissions name them.
std::optional<nlohmann::json> conflict_detail(storage::Database::Connection& db,
                                              const std::string& campaign_id,
                                              const std::string& conflict_id);

// Decides a pending conflict. `action`: "accept_original" (the first report
// counts, the second is set aside), "accept_duplicate" (the second counts
// from now on, the first is set aside) or "dismiss" (both stay; the count is
// left as it is). `note` is trimmed and required. The station's counted
// result becomes the chosen report's figures (its confirmed figures once a
// reviewer confirmed it) and the tallies move by the difference. The
// decision lands once (409 "already_resolved" otherwise), with a conflict
// audit entry and a decision audit record. Runs inside the caller's
// transaction; answers {message, conflict}.
nlohmann::json resolve_conflict(storage::Database::Connection& db, ChangeHub& changes,
                                const std::string& campaign_id, const std::string& conflict_id,
                                const std::string& action, const std::string& note,
                                const std::string& actor_id, int64_t now_ms);

}  // namespace tallyvane::results
