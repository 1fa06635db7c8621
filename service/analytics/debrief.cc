/*
 * Builds the campaign debrief by resolving a race from an empty name and pulling each station's
 * counted result. Votes and reporting register are summed per ward, then the ward rows from
 * area_rows add station coverage and compare each reporting ward's turnout with its stored
 * baseline. The reported register weights both the ward comparisons and the campaign comparison.
 * Notes in the output depend on which data was found.
 */
#include "analytics/debrief.h"

#include <cmath>
#include <map>
#include <optional>

#include "analytics/area_results.h"
#include "core/numbers.h"
#include "core/timefmt.h"

namespace tallyvane::analytics {

namespace {

using nlohmann::json;

// One ward's previous-election turnout, as a percentage, and the number of supporters identified
// there.
struct Baseline {
  double turnout_pct = 0;
  int64_t supporters = 0;
};

// Two decimals are plenty for percentages and points on the wire.
double rounded(double value) { return std::round(value * 100) / 100; }

double percent(int64_t part, int64_t whole) {
  return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

std::map<int64_t, Baseline> ward_baselines(storage::Database::Connection& db,
                                           const std::string& campaign_id) {
  auto rows = db.prepare(
      "SELECT ward_id, baseline_turnout_pct, supporters_identified FROM ward_baselines "
      "WHERE campaign_id = ?");
  rows.bind_all({campaign_id});
  std::map<int64_t, Baseline> out;
  while (rows.step()) out[rows.int_at(0)] = {rows.real_at(1), rows.int_at(2)};
  return out;
}

// count(*) always yields exactly one row, so a single step is enough before reading the result.
int64_t agents_deployed(storage::Database::Connection& db, const std::string& campaign_id) {
  auto count =
      db.prepare("SELECT count(*) FROM agents WHERE campaign_id = ? AND status = 'deployed'");
  count.bind_all({campaign_id});
  count.step();
  return count.int_at(0);
}

// Votes and register of the stations of one ward that reported.
struct Reported {
  int64_t votes = 0;
  int64_t registered = 0;
};

}  // namespace

json debrief_report(storage::Database::Connection& db, const std::string& campaign_id,
                    int64_t now_ms) {
  const CampaignInfo campaign = campaign_info(db, campaign_id);
  const std::string race = resolve_race(db, campaign_id, "");
  const std::map<int64_t, Baseline> baselines = ward_baselines(db, campaign_id);

  std::vector<StationResult> results;
  // With no race resolved, results stays empty. Every ward then counts as unreported but still
  // adds its stations and register to the totals.
  if (!race.empty()) results = station_results(db, campaign_id, ResultFilter{race, {}, {}, {}});
  std::map<int64_t, Reported> reported;
  for (const StationResult& station : results) {
    Reported& ward = reported[station.ward_id];
    // Ward votes are the sum of the candidate votes, not the station's total_votes column.
    for (const auto& [name, votes] : station.candidate_votes) ward.votes += votes;
    ward.registered += station.registered_voters;
  }

  bool supporters_collected = false;
  for (const auto& [ward, baseline] : baselines) supporters_collected |= baseline.supporters > 0;

  int64_t stations_total = 0, stations_reported = 0, registered = 0, votes = 0,
          reported_register = 0;
  // The reported wards that have a previous election, for the campaign's change.
  int64_t compared_votes = 0, compared_register = 0;
  double compared_baseline = 0;
  json wards = json::array();
  // Station counts and register add up over every ward. Votes and reported register add up only
  // over wards with at least one reporting station.
  for (const AreaRow& area : area_rows(db, campaign_id, Level::Ward, {}, results)) {
    stations_total += area.stations_total;
    stations_reported += area.stations_reported;
    registered += area.registered_voters;
    if (area.stations_reported == 0) continue;
    // operator[] yields zeros for a ward that is missing from the station results instead of
    // failing.
    const Reported& counted = reported[area.area_id];
    votes += counted.votes;
    reported_register += counted.registered;
    // Only the register of stations that reported counts: 450 votes over 900 reported registered
    // gives 50.0.
    const double turnout = percent(counted.votes, counted.registered);

    json row = {{"area_id", area.area_id},
                {"area_name", area.area_name},
                {"turnout_pct", rounded(turnout)},
                {"turnout_delta_points", nullptr},
                {"total_votes", counted.votes},
                {"supporters_identified", 0},
                {"under_delivered", false}};
    // The key exists only when the ward has votes. A baseline below overwrites this placeholder.
    if (counted.votes > 0) row["supporters_per_100_votes"] = 0.0;
    if (auto it = baselines.find(area.area_id); it != baselines.end()) {
      const Baseline& baseline = it->second;
      const double delta = turnout - baseline.turnout_pct;
      row["turnout_delta_points"] = rounded(delta);
      row["supporters_identified"] = baseline.supporters;
      if (counted.votes > 0) {
        row["supporters_per_100_votes"] = rounded(percent(baseline.supporters, counted.votes));
      }
      // Effort is measured against the ward's full register from area_rows: a register of 1,000
      // needs at least 50 supporters. With a baseline of 56.0 and turnout of 50.0 the delta is
      // -6.0, which is at or below -3, so the ward is flagged.
      const bool effort = baseline.supporters > 0 &&
                          static_cast<double>(baseline.supporters) >=
                              kEffortShare * static_cast<double>(area.registered_voters);
      row["under_delivered"] = effort && delta <= -kUnderDeliveredPoints;
      compared_votes += counted.votes;
      compared_register += counted.registered;
      // Summing baseline times reported register gives a weighted mean later. Wards at 60 with 600
      // and at 40 with 400 sum to 52000, which is 52.0 over 1,000.
      compared_baseline += baseline.turnout_pct * static_cast<double>(counted.registered);
    }
    wards.push_back(std::move(row));
  }

  const bool has_baseline = !baselines.empty();
  json report = {{"campaign_id", campaign_id},
                 {"race_id", race},
                 {"generated_at", iso_utc(now_ms)},
                 {"snapshot", campaign.closed},
                 {"stations_reported", stations_reported},
                 {"stations_total", stations_total},
                 {"turnout_pct", rounded(percent(votes, reported_register))},
                 {"has_baseline", has_baseline},
                 {"turnout_delta_points", nullptr},
                 {"baseline_turnout_pct", nullptr},
                 {"total_votes", votes},
                 {"registered_voters", registered},
                 {"agents_deployed", agents_deployed(db, campaign_id)},
                 {"support_status_collected", supporters_collected},
                 {"wards", std::move(wards)}};
  // The campaign change is the pooled turnout of the compared wards minus their weighted baseline:
  // 500 votes over 1,000 against 52.0 gives -2.0. With no compared register, both fields stay
  // null.
  if (compared_register > 0) {
    const double baseline = compared_baseline / static_cast<double>(compared_register);
    report["baseline_turnout_pct"] = rounded(baseline);
    report["turnout_delta_points"] =
        rounded(percent(compared_votes, compared_register) - baseline);
  }

  json notes = json::array();
  // The coverage warning appears only while the campaign is open and reporting has begun but is
  // not complete.
  if (!campaign.closed && stations_reported < stations_total && stations_reported > 0) {
    notes.push_back(grouped(stations_total - stations_reported) + " of " +
                    grouped(stations_total) +
                    " stations have no counted result yet; these figures will move as they report.");
  }
  if (!has_baseline) {
    notes.push_back("No previous election is attached to this campaign, so turnout has nothing to "
                    "be compared against.");
  } else if (compared_votes < votes) {
    notes.push_back("Some reporting wards have no previous turnout; they are left out of the "
                    "change against last time.");
  }
  if (has_baseline && !supporters_collected) {
    notes.push_back("No supporter lists were collected for this campaign.");
  }
  report["notes"] = std::move(notes);
  return report;
}

}  // namespace tallyvane::analytics
