// Projecting a race's result from the stations that have reported so far.
//
// Reported stations are treated as a simple random sample drawn without
// replacement from the stations in scope. Candidate shares use the ratio
// estimator (candidate votes over valid votes of the reported stations); its
// variance carries the finite-population correction (1 - n/N), so the margin
// of error falls to zero once every station in scope has reported.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tallyvane {

// One reported station: votes per candidate key (ballot counts already dropped).
struct StationVotes {
  std::map<std::string, int64_t> candidate_votes;
};

struct CandidateProjection {
  std::string candidate_id;
  int64_t current_votes = 0;
  int64_t projected_votes = 0;
  double projected_share_pct = 0;
  double margin_of_error_pct = 0;  // half-width of the 95 % interval, percentage points
  double lower_bound_pct = 0;
  double upper_bound_pct = 0;
};

struct ProjectionFigures {
  int64_t stations_reported = 0;
  int64_t stations_total = 0;
  double coverage_pct = 0;
  int64_t total_votes_counted = 0;
  int64_t projected_total_votes = 0;
  std::string confidence_label;                 // "none", "low", "medium", "high", "complete"
  std::vector<CandidateProjection> candidates;  // highest projected share first
};

// z for a two-sided 95 % interval.
inline constexpr double kZ95 = 1.959963984540054;

// `candidates` lists every candidate key to project (also those without votes yet).
ProjectionFigures project_result(const std::vector<StationVotes>& reported, int64_t stations_total,
                                 const std::vector<std::string>& candidates);

// The confidence wording for a reporting coverage (percent of stations).
std::string confidence_for_coverage(double coverage_pct, int64_t stations_reported);

}  // namespace tallyvane
