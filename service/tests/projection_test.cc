/*
 * Checks project_result, which turns the station results reported so far, the number of stations
 * in scope and a candidate list into per-candidate shares, projected totals and an interval around
 * each share. The first test grows the reported prefix of a fixed 200-station population and
 * expects the margin to fall strictly and reach zero at full coverage. The second pins the
 * arithmetic on two stations. The third runs a table of empty and oversized inputs and expects
 * every bound to stay within 0 to 100.
 */
#include "core/projection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tallyvane {
namespace {

// A fixed population of 200 stations where KIP and NIA split each station's
// 400 valid votes unevenly; the first `n` of them "have reported".
std::vector<StationVotes> population() {
  std::vector<StationVotes> stations;
  for (int i = 0; i < 200; ++i) {
    // For i = 0 this gives KIP 120 and NIA 280; for i = 1, 157 and 243, so the split differs from
    // station to station.
    const int64_t kip = 120 + (i * 37) % 160;  // 120..279
    // UMA adds 0 to 29 votes on top of the 400 that KIP and NIA share.
    stations.push_back({{{"KIP", kip}, {"NIA", 400 - kip}, {"UMA", (i * 13) % 30}}});
  }
  return stations;
}

const std::vector<std::string> kCandidates = {"KIP", "NIA", "UMA"};

TEST(Projection, MarginShrinksAsCoverageGrowsAndIsZeroAtFullCoverage) {
  const auto all = population();
  // Starts above any possible margin, so the first coverage step always passes the strictly-less
  // check.
  double previous = 1e9;
  for (size_t n : {10u, 50u, 100u, 150u, 190u, 199u}) {
    std::vector<StationVotes> reported(all.begin(), all.begin() + static_cast<long>(n));
    const auto figures = project_result(reported, 200, kCandidates);
    ASSERT_EQ(figures.candidates.size(), 3u);
    const double margin = figures.candidates.front().margin_of_error_pct;
    EXPECT_GT(margin, 0.0) << n;
    EXPECT_LT(margin, previous) << n;
    previous = margin;
  }
  // All 200 of 200 stations reported: nothing is left to project, so each interval collapses onto
  // its share.
  const auto complete = project_result(all, 200, kCandidates);
  for (const auto& c : complete.candidates) {
    EXPECT_EQ(c.margin_of_error_pct, 0.0) << c.candidate_id;
    EXPECT_EQ(c.lower_bound_pct, c.projected_share_pct);
    EXPECT_EQ(c.upper_bound_pct, c.projected_share_pct);
    EXPECT_EQ(c.projected_votes, c.current_votes)
        << "full coverage projects exactly what was counted";
  }
  EXPECT_EQ(complete.confidence_label, "complete");
  EXPECT_EQ(complete.coverage_pct, 100.0);
}

TEST(Projection, SharesVotesAndBoundsAreConsistent) {
  // Two stations of 100 votes each out of four: shares from the counted votes,
  // totals scaled to the four stations, interval around the share.
  std::vector<StationVotes> reported = {{{{"A", 60}, {"B", 40}}}, {{{"A", 70}, {"B", 30}}}};
  const auto figures = project_result(reported, 4, {"A", "B"});
  // 200 votes from 2 of 4 stations scale by 4/2 to 400; A's 130 of 200 is 65%, and 65% of 400
  // gives the 260 below.
  EXPECT_EQ(figures.total_votes_counted, 200);
  EXPECT_EQ(figures.projected_total_votes, 400);
  EXPECT_EQ(figures.coverage_pct, 50.0);
  EXPECT_EQ(figures.confidence_label, "medium");
  const auto& a = figures.candidates[0];
  EXPECT_EQ(a.candidate_id, "A");
  EXPECT_EQ(a.current_votes, 130);
  EXPECT_EQ(a.projected_votes, 260);
  EXPECT_DOUBLE_EQ(a.projected_share_pct, 65.0);
  // s² = (60-65)² + (70-65)² over 1 = 50; var = 0.5 · 50 / (2 · 100²); margin = 1.96 · 0.0354 ≈ 6.9
  // points.
  EXPECT_NEAR(a.margin_of_error_pct, 6.9, 0.05);
  EXPECT_NEAR(a.lower_bound_pct, 58.1, 0.05);
  EXPECT_NEAR(a.upper_bound_pct, 71.9, 0.05);
}

TEST(Projection, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<StationVotes> reported;
    int64_t total;
    std::string confidence;
    double first_margin;
  };
  // A single report is expected to give a margin of exactly 50 points, the widest, and a scope
  // smaller than the reports is treated as complete.
  const std::vector<Case> cases = {
      {"nothing reported", {}, 50, "none", 0.0},
      {"one station of many: the widest interval", {{{{"A", 10}, {"B", 5}}}}, 50, "low", 50.0},
      {"a scope of zero stations", {}, 0, "none", 0.0},
      {"more reports than stations in scope", {{{{"A", 1}}}, {{{"A", 2}}}}, 1, "complete", 0.0},
  };
  for (const auto& c : cases) {
    const auto figures = project_result(c.reported, c.total, {"A", "B"});
    EXPECT_EQ(figures.confidence_label, c.confidence) << c.name;
    EXPECT_EQ(figures.candidates.front().margin_of_error_pct, c.first_margin) << c.name;
    for (const auto& candidate : figures.candidates) {
      EXPECT_GE(candidate.lower_bound_pct, 0.0) << c.name;
      EXPECT_LE(candidate.upper_bound_pct, 100.0) << c.name;
    }
  }
}

}  // namespace
}  // namespace tallyvane
