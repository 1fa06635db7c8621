// Opinion polls and the mobilization overview of a campaign. The local
// service has no pollsters or mobilizers of its own, so both are generated
// from a fixed seed per campaign: every start answers the same figures,
// dated relative to the campaign's election date.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tallyvane::seed {

struct PollCandidate {
  std::string name;
  std::string party;  // empty for an independent
};

struct PollScope {
  std::string campaign_id;
  std::string race_type;
  std::optional<int64_t> county_id;
  std::string election_date;  // "YYYY-MM-DD"; empty when none is set
  std::string today;          // "YYYY-MM-DD" in Nairobi
};

// Polls newest first; none is published after `today`. Each poll's results
// and its undecided share add up to 100.
nlohmann::json seeded_polls(const PollScope& scope, const std::vector<PollCandidate>& candidates);

// The mobilization overview: drives, contact activity, support coverage of the
// registered voters in scope, open data-quality flags and overdue follow-ups.
nlohmann::json seeded_mobilization(const std::string& campaign_id, int64_t registered_voters,
                                   int64_t now_ms);

}  // namespace tallyvane::seed
