/*
 * Builds repeatable opinion polls and a mobilization overview for a campaign, as JSON. Each entry
 * point seeds its own Prng from an FNV-1a hash of the campaign id plus a suffix. The two outputs
 * therefore neither depend on each other nor on call order, and a campaign always gets the same
 * figures. Poll dates count back from the earlier of the election date and today, read and written
 * as YYYY-MM-DD by read_date and date_text. one_decimal rounds the shares and margins.
 */
#include "seed/outlook.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/timefmt.h"
#include "core/prng.h"

namespace tallyvane::seed {

namespace {

using namespace std::chrono;

// This is 64-bit FNV-1a: XOR each byte, then multiply by the prime, wrapping modulo 2^64. Bytes
// are read as unsigned, so non-ASCII text hashes the same on every platform.
uint64_t fnv1a(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ULL;
  return hash;
}

// Returns nullopt for text sscanf cannot read, including an empty string, and for impossible dates
// such as 2023-02-30. Any text after the day is ignored.
std::optional<sys_days> read_date(const std::string& text) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (std::sscanf(text.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return std::nullopt;
  year_month_day date{year{y}, month{m}, day{d}};
  if (!date.ok()) return std::nullopt;
  return sys_days{date};
}

std::string date_text(sys_days date) {
  year_month_day ymd{date};
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buffer;
}

// Rounds to the nearest tenth, with halves away from zero: 24.55 gives about 24.6, and 2.45 stays
// 2.5 after the margin below.
double one_decimal(double value) { return std::round(value * 10.0) / 10.0; }

constexpr const char* kPollsters[] = {"Ipsos Kenya Sample",   "TIFA Research Sample",
                                      "Infotrak Sample",      "Radio Africa Sample",
                                      "Mizani Africa Sample", "Trends & Insights Sample"};
constexpr const char* kMethods[] = {"Face-to-face household interviews", "Telephone (CATI)",
                                    "Mixed mode: phone and face-to-face"};

}  // namespace

nlohmann::json seeded_polls(const PollScope& scope, const std::vector<PollCandidate>& candidates) {
  nlohmann::json polls = nlohmann::json::array();
  const auto today = read_date(scope.today);
  // No polls come back when today cannot be read or no candidates are given.
  if (!today || candidates.empty()) return polls;
  // Polls run in the months before the election, and only up to today.
  const sys_days anchor = std::min(read_date(scope.election_date).value_or(*today), *today);
  Prng rng(fnv1a(scope.campaign_id + "/polls"));

  // Each candidate's underlying support, the campaign's own candidate among the front-runners.
  std::vector<double> support;
  // The first candidate draws 30 to 42. Candidate i draws 6 to 36, divided by 1 + 0.25i: for i =
  // 2, that gives 4 to 24.
  for (size_t i = 0; i < candidates.size(); ++i) {
    support.push_back(i == 0 ? rng.uniform(30, 42)
                             : rng.uniform(6, 36) / (1.0 + 0.25 * static_cast<double>(i)));
  }
  const bool national = scope.race_type == "president";
  // Eight polls about 13 days apart. Poll i's fieldwork ends 9+13i to 12+13i days before the
  // anchor, so poll 0 is the newest and poll 7 ends 100 to 103 days back.
  for (int i = 0; i < 8; ++i) {
    const sys_days fieldwork_end = anchor - days{9 + 13 * i + static_cast<int>(rng.between(0, 3))};
    const sys_days fieldwork_start = fieldwork_end - days{rng.between(3, 6)};
    const sys_days published = fieldwork_end + days{rng.between(1, 4)};
    if (published > *today) continue;  // not published yet

    // Undecided grows by 0.6 points per step back in time.
    const double undecided = one_decimal(rng.uniform(4, 13) + 0.6 * i);
    std::vector<double> raw;
    double sum = 0;
    for (double base : support) {
      // Each base support is jittered by ±3 with a floor of 0.5, which keeps every share and the
      // sum positive.
      raw.push_back(std::max(0.5, base + rng.uniform(-3, 3)));
      sum += raw.back();
    }
    nlohmann::json results = nlohmann::json::array();
    double assigned = 0;
    for (size_t c = 0; c < candidates.size(); ++c) {
      double pct = c + 1 == candidates.size() ? 100.0 - undecided - assigned
                                              : one_decimal(raw[c] / sum * (100.0 - undecided));
      pct = one_decimal(pct);
      assigned += pct;
      results.push_back(
          {{"candidate_name", candidates[c].name},
           {"party_name", candidates[c].party.empty() ? "Independent" : candidates[c].party},
           {"pct", pct},
           {"sort_order", c + 1}});
    }
    // Samples are 1,200 to 3,000 for a national race and 500 to 1,200 for a county race, in steps
    // of 100.
    const int64_t sample = national ? rng.between(12, 30) * 100 : rng.between(5, 12) * 100;
    // The margin is about 98/√n, the 95% margin at an even split, in points. A sample of 1,600
    // gives 2.45, shown as 2.5.
    nlohmann::json poll = {
        {"id", scope.campaign_id + "-poll-" + std::to_string(i + 1)},
        {"pollster", kPollsters[rng.between(0, std::size(kPollsters) - 1)]},
        {"published_date", date_text(published)},
        {"fieldwork_start", date_text(fieldwork_start)},
        {"fieldwork_end", date_text(fieldwork_end)},
        {"sample_size", sample},
        {"margin_of_error", one_decimal(98.0 / std::sqrt(static_cast<double>(sample)))},
        {"methodology", kMethods[rng.between(0, std::size(kMethods) - 1)]},
        {"level", national ? "national" : "county"},
        {"race_type", scope.race_type},
        {"undecided_pct", undecided},
        {"results", std::move(results)}};
    if (scope.county_id) poll["county_code"] = *scope.county_id;
    polls.push_back(std::move(poll));
  }
  return polls;  // generated newest first
}

nlohmann::json seeded_mobilization(const std::string& campaign_id, int64_t registered_voters,
                                   int64_t now_ms) {
  Prng rng(fnv1a(campaign_id + "/mobilization"));
  // Mobilizers number 12 to 40. Weekly contacts are mobilizers × 30–60, and supporters are 3 to 9%
  // of the registered voters.
  const int64_t mobilizers = rng.between(12, 40);
  const int64_t week = mobilizers * rng.between(30, 60);
  const int64_t supporters =
      static_cast<int64_t>(static_cast<double>(registered_voters) * rng.uniform(0.03, 0.09));
  // The first ten characters of iso_utc(now_ms), the date part, become the start day of the two
  // open drives.
  const std::string day = iso_utc(now_ms).substr(0, 10);
  nlohmann::json drives = nlohmann::json::array({
      {{"id", campaign_id + "-drive-1"},
       {"name", "Door-to-door canvass"},
       {"status", "open"},
       {"audience", "all"},
       {"agent_count", mobilizers},
       {"starts_on", day}},
      {{"id", campaign_id + "-drive-2"},
       {"name", "Youth turnout calls"},
       {"status", "open"},
       {"audience", "selected"},
       {"agent_count", rng.between(0, 1) * 3},
       {"starts_on", day}},
      {{"id", campaign_id + "-drive-3"},
       {"name", "Voter card check"},
       {"status", "closed"},
       {"audience", "all"},
       {"agent_count", mobilizers - 2}},
  });
  // Draws happen in the order of the braced list. contacts_today is a seventh of the week plus up
  // to 40. mobilizers_active is up to 6 fewer than mobilizers, so it never falls below 6.
  return {{"drives", std::move(drives)},
          {"activity",
           {{"contacts_today", week / 7 + rng.between(0, 40)},
            {"contacts_week", week},
            {"mobilizers_active", mobilizers - rng.between(0, 6)}}},
          {"metrics",
           {{"support_coverage", {{"numerator", supporters}, {"denominator", registered_voters}}}}},
          {"open_flags", rng.between(0, 6)},
          {"overdue_actions", rng.between(0, 5)},
          {"overdue_commitments", rng.between(0, 2)},
          {"setup", nlohmann::json::object()},
          {"weak_centres", nlohmann::json::array()},
          {"generated_at", iso_utc(now_ms)}};
}

}  // namespace tallyvane::seed
