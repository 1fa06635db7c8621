/*
 * Projects a race's final result from the stations that have reported. project_result first fixes
 * coverage and the confidence label. It then sums each station's votes over the listed candidates
 * and scales the mean station total to every station in scope. For each candidate it derives a
 * share, a 95% margin and bounds, and it finally orders candidates by current votes.
 */
#include "core/projection.h"

#include <algorithm>
#include <cmath>

namespace tallyvane {

std::string confidence_for_coverage(double coverage_pct, int64_t stations_reported) {
  if (stations_reported == 0) return "none";
  // Labels use the coverage after rounding, so 59.96% (shown as 60.0) counts as high. Zero
  // reported stations gives none whatever the coverage.
  if (coverage_pct >= 100.0) return "complete";
  if (coverage_pct >= 60.0) return "high";
  if (coverage_pct >= 25.0) return "medium";
  return "low";
}

namespace {

// Rounds to the nearest multiple of step; with 0.1, 33.333 becomes 33.3.
double round_to(double value, double step) { return std::round(value / step) * step; }

}  // namespace

ProjectionFigures project_result(const std::vector<StationVotes>& reported, int64_t stations_total,
                                 const std::vector<std::string>& candidates) {
  ProjectionFigures out;
  const auto n = static_cast<int64_t>(reported.size());
  // A station cannot report twice; more reports than stations means the scope is stale.
  const int64_t population = std::max(stations_total, n);
  out.stations_reported = n;
  out.stations_total = stations_total;
  out.coverage_pct =
      population > 0 ? round_to(100.0 * static_cast<double>(n) / population, 0.1) : 0.0;
  out.confidence_label = confidence_for_coverage(out.coverage_pct, n);

  // Station totals include only listed candidates, so votes under other keys count nowhere.
  std::vector<int64_t> station_totals(reported.size(), 0);
  for (size_t i = 0; i < reported.size(); ++i) {
    for (const auto& key : candidates) {
      auto found = reported[i].candidate_votes.find(key);
      if (found != reported[i].candidate_votes.end()) station_totals[i] += found->second;
    }
    out.total_votes_counted += station_totals[i];
  }

  const double mean_total = n > 0 ? static_cast<double>(out.total_votes_counted) / n : 0.0;
  // For example, 30 of 120 stations with 15000 votes give a mean of 500, a projected total of
  // 60000, and fpc 1 - 30/120 = 0.75.
  const double projected_total = mean_total * static_cast<double>(population);
  out.projected_total_votes = static_cast<int64_t>(std::llround(projected_total));
  const double fpc = population > 0 ? 1.0 - static_cast<double>(n) / population : 0.0;

  for (const auto& key : candidates) {
    CandidateProjection c;
    c.candidate_id = key;
    for (const auto& station : reported) {
      auto found = station.candidate_votes.find(key);
      if (found != station.candidate_votes.end()) c.current_votes += found->second;
    }
    const double share = out.total_votes_counted > 0
                             ? static_cast<double>(c.current_votes) / out.total_votes_counted
                             : 0.0;

    // Ratio-estimator variance: s² of the residuals v_i - p·t_i, over n·t̄², times the FPC.
    double margin = 0.0;
    if (n >= 2 && mean_total > 0) {
      double squares = 0.0;
      for (size_t i = 0; i < reported.size(); ++i) {
        auto found = reported[i].candidate_votes.find(key);
        const double votes =
            found != reported[i].candidate_votes.end() ? static_cast<double>(found->second) : 0.0;
        const double residual = votes - share * static_cast<double>(station_totals[i]);
        squares += residual * residual;
      }
      const double s2 = squares / static_cast<double>(n - 1);
      const double variance =
          std::max(0.0, fpc) * s2 / (static_cast<double>(n) * mean_total * mean_total);
      // When every station has reported, fpc is 0 and the margin vanishes.
      margin = kZ95 * std::sqrt(variance);
    } else if (n == 1 && n < population) {
      margin = 0.5;  // one station says almost nothing about the rest: the widest honest interval
    }

    c.projected_share_pct = round_to(share * 100.0, 0.1);
    c.margin_of_error_pct = round_to(margin * 100.0, 0.1);
    // Bounds are clamped to 0..100%, so an interval can be lopsided near the edges.
    c.lower_bound_pct = round_to(std::clamp(share - margin, 0.0, 1.0) * 100.0, 0.1);
    c.upper_bound_pct = round_to(std::clamp(share + margin, 0.0, 1.0) * 100.0, 0.1);
    c.projected_votes = static_cast<int64_t>(std::llround(share * projected_total));
    out.candidates.push_back(std::move(c));
  }
  // The stable sort keeps the input order for ties, such as candidates with no votes yet. Share is
  // current votes over one common total, so this also orders by share.
  std::stable_sort(out.candidates.begin(), out.candidates.end(),
                   [](const CandidateProjection& a, const CandidateProjection& b) {
                     return a.current_votes > b.current_votes;
                   });
  return out;
}

}  // namespace tallyvane
