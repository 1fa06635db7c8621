// Seeded results: the presidential campaign counts today (election-night
// volumes), the Nairobi governor voted yesterday, and the closed Mombasa
// 2022 campaign holds its complete, fully reviewed count; the Kisumu county
// ticket counted its three races yesterday. Every submission
// goes through the same derivation as a live one (form reading, conflicts),
// so the review screens, the dashboard and the streams see real records.
#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/crypto.h"
#include "results/anomaly_engine.h"
#include "results/derive.h"
#include "results/tallies.h"
#include "seed/catalogue.h"
#include "seed/parts.h"

namespace tallyvane::seed {

namespace {

using nlohmann::json;
using storage::Value;

constexpr uint64_t kResultsSeed = 20271010;
constexpr int64_t kMinute = 60 * 1000, kHour = 60 * kMinute;
// 2022-08-09 17:00 in Nairobi, when the Mombasa count began.
constexpr int64_t kMombasaCountStartMs = 1660053600000;

struct ResultsPlan {
  std::string_view campaign_id;
  double report_assigned;    // share of assigned stations that reported
  double report_unassigned;  // share of unassigned stations that reported
  int64_t from_ms, to_ms;    // arrival window
  double reviewed;           // share of readable forms a reviewer decided
  bool closed;               // every conflict and alert settled
};

struct StationRow {
  int64_t id, county_id, registered;
  double lat, lng;
  std::string name, agent_id;
};

std::vector<StationRow> stations_of(storage::Database::Connection& db,
                                    const std::string& campaign_id) {
  auto rows = db.prepare(std::string(R"sql(
    SELECT s.id, s.county_id, s.registered_voters, s.lat, s.lng, s.name,
           coalesce(a.agent_id, '')
    FROM campaigns c, stations s
    LEFT JOIN assignments a ON a.campaign_id = c.id AND a.station_id = s.id
    WHERE c.id = ? AND )sql") + results::kStationInScope + " ORDER BY s.id");
  rows.bind_all({campaign_id});
  std::vector<StationRow> out;
  while (rows.step()) {
    out.push_back({rows.int_at(0), rows.int_at(1), rows.int_at(2), std::stod(rows.text_at(3)),
                   std::stod(rows.text_at(4)), rows.text_at(5), rows.text_at(6)});
  }
  return out;
}

std::vector<std::string> list_texts(storage::Database::Connection& db, const char* sql,
                                    const std::string& arg) {
  auto rows = db.prepare(sql);
  rows.bind_all({arg});
  std::vector<std::string> out;
  while (rows.step()) out.push_back(rows.text_at(0));
  return out;
}

// Votes of one station: a national lean per candidate, a regional swing per
// county, a little noise per station; turnout mostly 55-85 %.
json station_votes(const StationRow& station, const std::vector<std::string>& candidates,
                   const std::vector<double>& lean,
                   std::map<int64_t, std::vector<double>>& county_swing, double turnout,
                   Prng& rng) {
  auto& swing = county_swing[station.county_id];
  if (swing.empty()) {
    for (size_t i = 0; i < candidates.size(); ++i) swing.push_back(rng.uniform(0.55, 1.6));
  }
  std::vector<double> weight(candidates.size());
  double sum = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    weight[i] = lean[i] * swing[i] * rng.uniform(0.85, 1.15);
    sum += weight[i];
  }
  const auto cast = static_cast<int64_t>(std::lround(station.registered * turnout));
  const auto rejected = static_cast<int64_t>(std::lround(cast * rng.uniform(0.004, 0.016)));
  const int64_t valid = cast - rejected;
  json votes = json::object();
  int64_t given = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const auto n = static_cast<int64_t>(std::floor(valid * weight[i] / sum));
    votes[candidates[i]] = n;
    given += n;
  }
  votes[candidates[0]] = votes[candidates[0]].get<int64_t>() + (valid - given);
  votes["rejected"] = rejected;
  return votes;
}

std::vector<double> ballot_lean(size_t candidates) {
  // The two front-runners close, then a long tail.
  static const double kLean[] = {0.39, 0.35, 0.09, 0.06, 0.04, 0.03, 0.02, 0.02};
  std::vector<double> lean;
  for (size_t i = 0; i < candidates; ++i) lean.push_back(i < std::size(kLean) ? kLean[i] : 0.02);
  return lean;
}

// Two irregularities for the anomaly engine to find, planted in the planned
// reports (no draw of the generator, so the rest of the election stays as
// it was): two streams of one registration centre with the same candidate
// figures, and three stations of different centres in `county_id` (0: the
// county of the first report) reporting the same shares within six minutes.
template <typename Planned>
void plant_irregularities(storage::Database::Connection& db, std::vector<Planned>& planned,
                          int64_t county_id, int64_t from_ms, int64_t to_ms) {
  std::map<int64_t, int64_t> centre_of, county_of;
  auto rows = db.prepare("SELECT id, reg_centre_id, county_id FROM stations");
  while (rows.step()) {
    centre_of[rows.int_at(0)] = rows.int_at(1);
    county_of[rows.int_at(0)] = rows.int_at(2);
  }
  std::map<int64_t, int> reports;  // stations reported twice are left alone
  for (const Planned& item : planned) ++reports[item.input.station_id];
  if (planned.empty()) return;
  if (county_id == 0) county_id = county_of[planned.front().input.station_id];
  auto usable = [&](const Planned& item) {
    return !item.conflicting_copy && reports[item.input.station_id] == 1;
  };
  auto cast = [](const nlohmann::json& votes) { return results::vote_total(votes); };

  // Identical streams: the first centre with two usable reports whose
  // registers both hold the figures.
  std::map<int64_t, size_t> first_of_centre;
  for (size_t i = 0; i < planned.size(); ++i) {
    if (!usable(planned[i])) continue;
    const int64_t centre = centre_of[planned[i].input.station_id];
    auto [it, fresh] = first_of_centre.emplace(centre, i);
    if (fresh) continue;
    Planned& first = planned[it->second];
    if (cast(first.input.form_data) > planned[i].registered) continue;
    planned[i].input.form_data = first.input.form_data;
    break;
  }

  // A coordinated pattern: three usable reports of different centres in
  // the county, each with at least 300 votes, given the first one's shares.
  std::vector<size_t> chosen;
  std::vector<int64_t> centres;
  for (size_t i = 0; i < planned.size() && chosen.size() < 3; ++i) {
    const int64_t station = planned[i].input.station_id;
    if (!usable(planned[i]) || county_of[station] != county_id) continue;
    if (cast(planned[i].input.form_data) < 300) continue;
    if (std::find(centres.begin(), centres.end(), centre_of[station]) != centres.end()) continue;
    if (first_of_centre.contains(centre_of[station]) &&
        first_of_centre[centre_of[station]] != i) {
      continue;  // keep clear of the identical streams
    }
    chosen.push_back(i);
    centres.push_back(centre_of[station]);
  }
  if (chosen.size() < 3) return;
  const nlohmann::json model = planned[chosen[0]].input.form_data;
  // All three within the arrival window.
  const int64_t base = std::clamp(planned[chosen[0]].at, from_ms, to_ms - 6 * kMinute);
  planned[chosen[0]].at = base;
  const double model_cast = static_cast<double>(cast(model));
  for (size_t k = 1; k < chosen.size(); ++k) {
    Planned& item = planned[chosen[k]];
    const double scale = static_cast<double>(cast(item.input.form_data)) / model_cast;
    nlohmann::json votes = nlohmann::json::object();
    for (auto it = model.begin(); it != model.end(); ++it) {
      votes[it.key()] = it.key() == "rejected"
                            ? item.input.form_data.value("rejected", int64_t{0})
                            : static_cast<int64_t>(std::lround(it.value().get<double>() * scale));
    }
    item.input.form_data = votes;
    item.at = base + static_cast<int64_t>(k) * 3 * kMinute;
  }
}

// One race of a campaign: `race_no` 1 is the campaign's first race.
void seed_race_results(storage::Database::Connection& db, const ResultsPlan& plan,
                       const std::string& race_id, size_t race_no, Prng& rng) {
  const std::string campaign_id(plan.campaign_id);
  const std::vector<std::string> candidates = list_texts(
      db, "SELECT name FROM candidates WHERE race_id = ? ORDER BY sort_order", race_id);
  const std::vector<std::string> agents = list_texts(
      db, "SELECT id FROM agents WHERE campaign_id = ? AND status = 'deployed' ORDER BY id",
      campaign_id);
  const std::vector<double> lean = ballot_lean(candidates.size());
  std::map<int64_t, std::vector<double>> county_swing;

  struct Planned {
    int64_t at;
    results::SubmissionInput input;
    bool conflicting_copy;
    int64_t registered;
    std::string station_name;
  };
  std::vector<Planned> planned;
  for (const StationRow& station : stations_of(db, campaign_id)) {
    const bool assigned = !station.agent_id.empty();
    if (!rng.chance(assigned ? plan.report_assigned : plan.report_unassigned)) continue;
    // A few stations turn out implausibly high; two exceed their register.
    double turnout = rng.uniform(0.55, 0.85);
    if (rng.chance(0.004)) turnout = rng.uniform(0.95, 0.99);
    if (rng.chance(0.0006)) turnout = rng.uniform(1.02, 1.08);
    results::SubmissionInput input;
    input.campaign_id = campaign_id;
    input.race_id = race_id;
    input.station_id = station.id;
    input.agent_id = assigned && rng.chance(0.95)
                         ? station.agent_id
                         : agents[static_cast<size_t>(rng.between(0, agents.size() - 1))];
    input.form_data = station_votes(station, candidates, lean, county_swing, turnout, rng);
    if (rng.chance(0.85)) {
      input.gps_lat = station.lat + rng.uniform(-0.0006, 0.0006);
      input.gps_lng = station.lng + rng.uniform(-0.0006, 0.0006);
    }
    const int64_t at = rng.between(plan.from_ms, plan.to_ms);
    planned.push_back({at, input, false, station.registered, station.name});

    // About one station in 150 is reported twice.
    if (rng.chance(0.0067)) {
      results::SubmissionInput copy = input;
      const double kind = rng.uniform(0, 1);
      if (kind < 0.45) {
        // A different count of the same station.
        json& votes = copy.form_data;
        const std::string& who = candidates[static_cast<size_t>(rng.between(0, 1))];
        votes[who] = std::max<int64_t>(0, votes[who].get<int64_t>() - rng.between(12, 90));
        copy.agent_id = agents[static_cast<size_t>(rng.between(0, agents.size() - 1))];
      } else if (kind < 0.75) {
        // The same agent pressed send twice.
      } else if (kind < 0.9 && copy.gps_lat) {
        // The same figures from somewhere else.
        *copy.gps_lat += 0.02;
        copy.agent_id = agents[static_cast<size_t>(rng.between(0, agents.size() - 1))];
      } else {
        copy.agent_id = agents[static_cast<size_t>(rng.between(0, agents.size() - 1))];
      }
      planned.push_back(
          {std::min(plan.to_ms, at + rng.between(3, 70) * kMinute), copy, true, 0, {}});
    }
  }
  // Nakuru in the presidency; elsewhere the county of the campaign's area.
  plant_irregularities(db, planned, campaign_id == kPresident ? 32 : 0, plan.from_ms, plan.to_ms);
  std::stable_sort(planned.begin(), planned.end(),
                   [](const Planned& a, const Planned& b) { return a.at < b.at; });

  const std::string short_id =
      campaign_id.substr(4) + (race_no == 1 ? std::string() : "-r" + std::to_string(race_no));
  auto review = db.prepare(
      "UPDATE ocr_results SET status = ?, final_data = ?, reviewed_by = 'usr-reviewer', "
      "reviewed_ms = ?, updated_ms = ?, evidence_hash = ? WHERE id = ?");
  auto truth_of = db.prepare("SELECT form_data FROM submissions WHERE id = ?");
  int64_t n = 0;
  for (Planned& item : planned) {
    ++n;
    results::DeriveOptions options;
    options.now_ms = item.at;
    options.update_tallies = false;
    char id[64];
    std::snprintf(id, sizeof id, "sub-%s-%05lld", short_id.c_str(), static_cast<long long>(n));
    options.id = id;
    // A handful of the latest forms arrived by text message, their photo
    // still on its way.
    const bool photo_pending = !plan.closed && item.at > plan.to_ms - 40 * kMinute &&
                               !item.conflicting_copy && rng.chance(0.03);
    if (!photo_pending) item.input.photo_url = "forms/" + campaign_id + "/" + id + ".jpg";
    options.sync_status = photo_pending ? "photo_pending" : "synced";
    item.input.client_id = "seed-" + short_id + "-" + std::to_string(n);
    const results::Derived derived = results::derive_submission(db, nullptr, item.input, options);

    if (!derived.conflict_id) {
      const json votes = json::parse([&] {
        truth_of.bind_all({derived.id});
        truth_of.step();
        return truth_of.text_at(0);
      }());
      db.prepare(
            "INSERT INTO station_results(campaign_id, race_id, station_id, submission_id, "
            "candidate_votes, total_votes, registered_voters, updated_ms) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
          .run({campaign_id, item.input.race_id, item.input.station_id, derived.id, votes.dump(),
                results::vote_total(votes), item.registered, item.at});
      // The station checks as the result arrived; the county checks run
      // once over the whole count below.
      results::check_station(db, campaign_id, item.input.race_id, item.input.station_id,
                             derived.id, item.at, false);
    }

    // Reviewers work through older forms; the latest hour is still open.
    const bool old_enough = plan.closed || item.at < plan.to_ms - 50 * kMinute;
    if (photo_pending || !old_enough || !rng.chance(plan.reviewed)) continue;
    const bool reject = rng.chance(0.03);
    const int64_t reviewed_at = std::min(plan.to_ms, item.at + rng.between(4, 45) * kMinute);
    truth_of.bind_all({derived.id});
    truth_of.step();
    review.run({std::string(reject ? "failed" : "confirmed"),
                reject ? Value(nullptr) : Value(truth_of.text_at(0)), reviewed_at, reviewed_at,
                crypto::sha256_hex(std::string(id) + "/reviewed"), derived.ocr_result_id});
  }
  results::rebuild_tallies(db, campaign_id, race_id, plan.to_ms);

  // Settle conflicts: everything in a closed campaign, a third otherwise.
  auto pending = db.prepare(
      "SELECT id, created_ms FROM conflicts WHERE campaign_id = ? AND status = 'pending' "
      "ORDER BY created_ms");
  pending.bind_all({campaign_id});
  std::vector<std::pair<std::string, int64_t>> open;
  while (pending.step()) open.emplace_back(pending.text_at(0), pending.int_at(1));
  auto settle = db.prepare(
      "UPDATE conflicts SET status = ?, resolution = ?, resolved_by = 'usr-conflicts', "
      "resolved_ms = ? WHERE id = ?");
  auto audit = db.prepare(
      "INSERT INTO conflict_audit(id, conflict_id, action, details, actor_id, created_ms) "
      "VALUES (?, ?, ?, ?, 'usr-conflicts', ?)");
  for (size_t i = 0; i < open.size(); ++i) {
    if (!plan.closed && i % 3 != 0) continue;
    const bool dismiss = i % 4 == 3;
    const std::string note = dismiss ? "Both forms checked; the second was a training copy."
                                     : "The signed form at the tallying centre matches the first.";
    const int64_t at = std::min(plan.to_ms, open[i].second + 25 * kMinute);
    settle.run({std::string(dismiss ? "dismissed" : "manual_resolved"), note, at, open[i].first});
    audit.run({open[i].first + "-a2", open[i].first, std::string("resolved"),
               json{{"strategy", dismiss ? "dismiss" : "accept_original"}, {"resolution", note}}
                   .dump(),
               at});
  }

  for (const std::string& county :
       list_texts(db,
                  "SELECT DISTINCT CAST(s.county_id AS TEXT) FROM station_results r "
                  "JOIN stations s ON s.id = r.station_id WHERE r.campaign_id = ?",
                  campaign_id)) {
    results::check_county(db, campaign_id, race_id, std::stoll(county), plan.to_ms);
  }
  if (plan.closed) {
    db.prepare(
          "UPDATE anomaly_alerts SET resolved = 1, resolved_ms = created_ms + 3600000, "
          "resolution_notes = 'Reviewed after the declaration; no action needed.' "
          "WHERE campaign_id = ? AND resolved = 0")
        .run({campaign_id});
  }
}

void seed_campaign_results(storage::Database::Connection& db, const ResultsPlan& plan,
                           Prng& rng) {
  const std::vector<std::string> races =
      list_texts(db, "SELECT id FROM races WHERE campaign_id = ? ORDER BY sort_order",
                 std::string(plan.campaign_id));
  for (size_t i = 0; i < races.size(); ++i) seed_race_results(db, plan, races[i], i + 1, rng);
}

}  // namespace

void seed_results(storage::Database::Connection& db, int64_t now_ms) {
  Prng rng(kResultsSeed);
  const ResultsPlan plans[] = {
      // Counting since the polls closed: the last twelve hours.
      {kPresident, 0.8, 0.3, now_ms - 12 * kHour, now_ms - 2 * kMinute, 0.62, false},
      // Voted yesterday: forms arrived through the evening and the night.
      {kGovernorNairobi, 0.82, 0.35, now_ms - 36 * kHour, now_ms - 14 * kHour, 0.85, false},
      {kGovernorMombasa2022, 1.0, 1.0, kMombasaCountStartMs, kMombasaCountStartMs + 14 * kHour,
       1.0, true},
      // Last, so that the draws of the campaigns above stay as they were.
      {kCountyTicketKisumu, 0.8, 0.3, now_ms - 34 * kHour, now_ms - 15 * kHour, 0.7, false},
  };
  for (const ResultsPlan& plan : plans) seed_campaign_results(db, plan, rng);
}

}  // namespace tallyvane::seed
