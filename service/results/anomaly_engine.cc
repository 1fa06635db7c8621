/*
 * Runs anomaly rules over counted station results and stores what they find as alerts. The rule
 * functions take plain figures and return an optional Finding. The engine functions below them
 * load station facts and counted results from the database, call the rules, and write the alerts.
 * Station findings are inserted once per rule and submission. County findings are upserted as one
 * alert per rule, race and county, which keeps being refreshed while it is unresolved.
 * check_station can also run the county rules; check_campaign holds them back and runs each race
 * and county pair once at the end.
 */
#include "results/anomaly_engine.h"

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <cmath>
#include <map>
#include <set>

#include "core/crypto.h"
#include "results/tallies.h"

namespace tallyvane::results {

namespace {

using nlohmann::json;
using storage::Value;

// Rounds a share to a whole percent, so 0.126 becomes 13.
int percent(double share) { return static_cast<int>(std::lround(share * 100)); }

double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  // For example, rounded(0.12345, 3) gives 0.123.
  return std::round(value * scale) / scale;
}

// Candidate votes only (ballot counts left out), and their sum.
json candidate_votes(const json& votes, int64_t* total = nullptr) {
  json out = json::object();
  int64_t sum = 0;
  for (auto it = votes.begin(); it != votes.end(); ++it) {
    // Keys accepted by is_ballot_key, the "rejected" key and any value that is not an integer are
    // neither copied nor summed.
    if (is_ballot_key(it.key()) || it.key() == "rejected" || !it.value().is_number_integer()) {
      continue;
    }
    out[it.key()] = it.value();
    sum += it.value().get<int64_t>();
  }
  if (total) *total = sum;
  return out;
}

// Candidate shares of a result; empty without candidate votes.
std::map<std::string, double> shares_of(const json& votes) {
  int64_t total = 0;
  const json candidates = candidate_votes(votes, &total);
  std::map<std::string, double> shares;
  // Results without a positive candidate total give no shares, which also avoids dividing by zero.
  if (total <= 0) return shares;
  for (auto it = candidates.begin(); it != candidates.end(); ++it) {
    shares[it.key()] = static_cast<double>(it.value().get<int64_t>()) / static_cast<double>(total);
  }
  return shares;
}

// The largest difference of any candidate's share between two results (a
// candidate missing from one counts 0 there).
double share_gap(const std::map<std::string, double>& a, const std::map<std::string, double>& b) {
  // Take a = {X 0.6, Y 0.4} and b = {X 0.5, Z 0.5}. The first loop gives gaps of 0.1 for X and 0.4
  // for Y, and the second adds 0.5 for Z, which is missing from a. The result is 0.5.
  double gap = 0;
  for (const auto& [name, share] : a) {
    auto other = b.find(name);
    gap = std::max(gap, std::abs(share - (other == b.end() ? 0.0 : other->second)));
  }
  for (const auto& [name, share] : b) {
    if (!a.contains(name)) gap = std::max(gap, share);
  }
  return gap;
}

}  // namespace

// ---- Rules ------------------------------------------------------------------------

std::optional<Finding> turnout_finding(const std::string& station_name, int64_t votes_cast,
                                       int64_t registered, std::optional<double> baseline) {
  // Without registered voters, no turnout can be computed, so there is no finding.
  if (registered <= 0) return std::nullopt;
  const double turnout = static_cast<double>(votes_cast) / static_cast<double>(registered);
  Finding f;
  f.details = {{"reported_turnout", rounded(turnout, 3)},
               {"votes_cast", votes_cast},
               {"registered_voters", registered}};
  if (baseline) {
    f.details["historical_mean"] = rounded(*baseline, 3);
    // The lower end of the range is floored at 0.
    f.details["historical_range"] = {rounded(std::max(0.0, *baseline - kHistoricalBand), 3),
                                     rounded(*baseline + kHistoricalBand, 3)};
  }
  const std::string at = station_name + " reported turnout of " + std::to_string(percent(turnout)) + "%";
  // The branches are tried in order and the first match wins. For example, 520 votes for 500
  // registered is a turnout of 1.04 and gives the critical finding. A turnout at or above
  // kTurnoutSpike gets the fixed-threshold warning, even when a baseline exists.
  if (turnout > 1.0) {
    f.type = "turnout_spike", f.severity = "critical", f.title = "Votes exceed registered voters";
    f.description = station_name + " reported " + std::to_string(votes_cast) + " votes for " +
                    std::to_string(registered) + " registered voters.";
    f.confidence = 0.97;
  } else if (turnout >= kTurnoutSpike) {
    f.type = "turnout_spike", f.severity = "warning", f.title = "Turnout spike flagged";
    f.description = at + ", above the historical range.";
    f.confidence = 0.8;
  } else if (baseline && turnout > *baseline + kHistoricalBand) {
    f.type = "turnout_spike", f.severity = "warning", f.title = "Turnout above the historical range";
    f.description = at + " against " + std::to_string(percent(*baseline)) +
                    "% in its ward at the previous election.";
    f.confidence = 0.7;
  } else if (turnout < kTurnoutLow) {
    f.type = "turnout_low", f.severity = "info", f.title = "Unusually low turnout";
    f.description = at + ", far below its neighbours.";
    f.confidence = 0.6;
  } else if (baseline && turnout < *baseline - kHistoricalBand) {
    f.type = "turnout_low", f.severity = "info", f.title = "Turnout below the historical range";
    f.description = at + " against " + std::to_string(percent(*baseline)) +
                    "% in its ward at the previous election.";
    f.confidence = 0.55;
  } else {
    return std::nullopt;
  }
  return f;
}

std::optional<Finding> uniform_votes_finding(const StreamResult& station,
                                             const std::vector<StreamResult>& centre_streams,
                                             const std::string& centre_name) {
  int64_t total = 0;
  const json mine = candidate_votes(station.votes, &total);
  // Results below kUniformMinVotes candidate votes are never compared, so small totals that happen
  // to be equal raise nothing.
  if (total < kUniformMinVotes) return std::nullopt;
  json same = json::array();
  for (const StreamResult& other : centre_streams) {
    if (other.station_id == station.station_id) continue;
    // Candidate objects are compared as whole JSON objects. A match needs exactly the same
    // candidates with the same counts.
    if (candidate_votes(other.votes) == mine) same.push_back(other.station_id);
  }
  if (same.empty()) return std::nullopt;
  // The station itself comes first, so "streams" counts it along with its matches.
  json station_ids = json::array({station.station_id});
  for (const json& id : same) station_ids.push_back(id);
  Finding f;
  f.type = "uniform_votes";
  f.severity = "critical";
  f.title = "Identical vote counts across streams";
  f.description = station.station_name + " reported the same candidate totals as " +
                  std::to_string(same.size()) + " other stream" + (same.size() == 1 ? "" : "s") +
                  " of " + centre_name + ".";
  f.confidence = 0.85;
  f.details = {{"streams", station_ids.size()},
               {"station_ids", station_ids},
               {"registration_centre", centre_name},
               {"candidate_votes", mine}};
  return f;
}

std::optional<Finding> cross_station_finding(const StreamResult& station,
                                             const std::vector<StreamResult>& ward_peers,
                                             const std::string& ward_name) {
  const auto mine = shares_of(station.votes);
  if (mine.empty()) return std::nullopt;
  std::vector<std::map<std::string, double>> peers;
  for (const StreamResult& peer : ward_peers) {
    if (peer.station_id == station.station_id) continue;
    auto shares = shares_of(peer.votes);
    // Peers without candidate votes are dropped before the peer count is checked.
    if (!shares.empty()) peers.push_back(std::move(shares));
  }
  if (peers.size() < kDeviationMinPeers) return std::nullopt;
  // Names are taken from the station and all peers, so a candidate missing at one station counts
  // as a 0 share there.
  std::set<std::string> names;
  for (const auto& [name, share] : mine) names.insert(name);
  for (const auto& peer : peers) {
    for (const auto& [name, share] : peer) names.insert(name);
  }
  struct Worst {
    std::string name;
    double share = 0, mean = 0, sd = 0, z = 0;
  } worst;
  for (const std::string& name : names) {
    double sum = 0, squares = 0;
    for (const auto& peer : peers) {
      auto it = peer.find(name);
      const double share = it == peer.end() ? 0.0 : it->second;
      sum += share;
      squares += share * share;
    }
    const double n = static_cast<double>(peers.size());
    const double mean = sum / n;
    // This is the sample standard deviation computed from the sum and the sum of squares. The max
    // with 0 absorbs small negative values left by rounding.
    const double sd = std::sqrt(std::max(0.0, (squares - n * mean * mean) / (n - 1)));
    auto it = mine.find(name);
    const double share = it == mine.end() ? 0.0 : it->second;
    // The floor on sd keeps peers with identical shares from producing a division by zero or a
    // huge z.
    const double z = (share - mean) / std::max(sd, kDeviationSdFloor);
    // The worst candidate is the one with the largest absolute gap, not the largest z. Names are
    // visited in sorted order, so on a tie the earlier name is kept.
    if (std::abs(share - mean) > std::abs(worst.share - worst.mean) || worst.name.empty()) {
      worst = {name, share, mean, sd, z};
    }
  }
  const double gap = std::abs(worst.share - worst.mean);
  // A finding needs both a large enough gap and a large enough z.
  if (gap < kDeviationMinGap || std::abs(worst.z) < kDeviationMinZ) return std::nullopt;
  Finding f;
  f.type = "cross_station_deviation";
  f.severity = gap >= kDeviationWarningGap ? "warning" : "info";
  f.title = "Result differs from neighbouring stations";
  f.description = station.station_name + " gives " + worst.name + " " +
                  std::to_string(percent(worst.share)) + "% against " +
                  std::to_string(percent(worst.mean)) + "% across " +
                  std::to_string(peers.size()) + " other stations of " + ward_name + ".";
  // The confidence grows with the gap: a gap of 0.2 gives 0.7, and it never goes above 0.95.
  f.confidence = std::min(0.95, 0.5 + gap);
  f.details = {{"candidate", worst.name},
               {"station_share", rounded(worst.share, 4)},
               {"ward_mean_share", rounded(worst.mean, 4)},
               {"ward_sd", rounded(worst.sd, 4)},
               {"z_score", rounded(worst.z, 2)},
               {"peer_stations", peers.size()}};
  return f;
}

std::optional<Finding> coordinated_finding(const std::vector<TimedResult>& county_results,
                                           const std::string& county_name) {
  struct Entry {
    const TimedResult* result;
    std::map<std::string, double> shares;
  };
  std::vector<Entry> entries;
  for (const TimedResult& r : county_results) {
    int64_t total = 0;
    candidate_votes(r.result.votes, &total);
    // Only results with at least kCoordinatedMinVotes candidate votes take part.
    if (total >= kCoordinatedMinVotes) entries.push_back({&r, shares_of(r.result.votes)});
  }
  // Sorting by arrival time, with the station id breaking ties, makes the grouping the same on
  // every run.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.result->arrived_ms != b.result->arrived_ms
               ? a.result->arrived_ms < b.result->arrived_ms
               : a.result->result.station_id < b.result->result.station_id;
  });
  std::vector<const Entry*> best;
  std::set<int64_t> best_centres;
  // Each entry starts a group that is built greedily. A later arrival inside the window joins only
  // if it is within the share gap of every member already in the group, so the result depends on
  // arrival order.
  for (size_t i = 0; i < entries.size(); ++i) {
    // Stations alike to entry i, all within the window after it.
    std::vector<const Entry*> group{&entries[i]};
    std::set<int64_t> centres{entries[i].result->centre_id};
    for (size_t j = i + 1; j < entries.size(); ++j) {
      // Entries are sorted by arrival, so once one falls outside the window, all the following
      // ones do too.
      if (entries[j].result->arrived_ms - entries[i].result->arrived_ms > kCoordinatedWindowMs) break;
      bool alike = true;
      for (const Entry* member : group) {
        alike = alike && share_gap(member->shares, entries[j].shares) <= kCoordinatedShareGap;
      }
      if (!alike) continue;
      group.push_back(&entries[j]);
      centres.insert(entries[j].result->centre_id);
    }
    // The best group is the one spanning the most distinct centres. The strict comparison keeps
    // the earliest group on a tie.
    if (centres.size() > best_centres.size()) best = group, best_centres = centres;
  }
  if (best_centres.size() < kCoordinatedMinCentres) return std::nullopt;
  json station_ids = json::array();
  for (const Entry* e : best) station_ids.push_back(e->result->result.station_id);
  // Groups are built in arrival order, so the first and last members give the group's span.
  const int64_t span =
      best.back()->result->arrived_ms - best.front()->result->arrived_ms;
  Finding f;
  f.type = "coordinated_pattern";
  f.severity = "critical";
  f.title = "Coordinated pattern across centres";
  f.description = std::to_string(best.size()) + " stations of " +
                  std::to_string(best_centres.size()) + " registration centres in " + county_name +
                  " reported candidate shares within " +
                  std::to_string(kCoordinatedShareGap * 100).substr(0, 3) +
                  " points of each other within " + std::to_string(span / 60000 + 1) +
                  " minutes.";
  // The confidence is 0.6 plus 0.05 per centre, capped at 0.95, so 4 centres give 0.8.
  f.confidence = std::min(0.95, 0.6 + 0.05 * static_cast<double>(best_centres.size()));
  f.details = {{"centres", best_centres.size()},
               {"stations", best.size()},
               {"station_ids", station_ids},
               {"window_minutes", kCoordinatedWindowMs / 60000},
               {"share_gap_max", kCoordinatedShareGap}};
  return f;
}

FirstDigitTest first_digit_test(const std::vector<int64_t>& counts) {
  FirstDigitTest test;
  std::vector<int64_t> values;
  for (int64_t c : counts) {
    // Zero counts have no leading digit, and negative counts are dropped along with them.
    if (c > 0) values.push_back(c);
  }
  test.sample_size = values.size();
  std::vector<double> digit_counts(9, 0.0);
  for (int64_t v : values) {
    while (v >= 10) v /= 10;
    digit_counts[static_cast<size_t>(v - 1)] += 1;
  }
  const double n = static_cast<double>(values.size());
  test.chi_square = 0;
  for (int d = 1; d <= 9; ++d) {
    // This is the expected share of leading digit d under Benford's law; for d = 1 it is about
    // 0.301.
    const double expected = std::log10(1.0 + 1.0 / d);
    test.expected.push_back(expected);
    test.observed.push_back(n > 0 ? digit_counts[static_cast<size_t>(d - 1)] / n : 0.0);
    if (n > 0) {
      const double e = expected * n, o = digit_counts[static_cast<size_t>(d - 1)];
      test.chi_square += (o - e) * (o - e) / e;
    }
  }
  if (!values.empty()) {
    std::sort(values.begin(), values.end());
    // at(q) picks the sorted value at index floor(q × (size − 1)). With 20 at the 5% point and
    // 2000 at the 95% point, the counts span 2 orders of magnitude.
    auto at = [&](double q) {
      return static_cast<double>(values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))]);
    };
    test.orders_of_magnitude = std::log10(at(0.95) / at(0.05));
  }
  // A sample that is too small is reported before a narrow range is checked. The p-value is still
  // computed for either reason.
  if (values.size() < kBenfordMinSample) {
    test.no_verdict = "sample_too_small";
  } else if (test.orders_of_magnitude < kBenfordMinOrders) {
    test.no_verdict = "narrow_range";
  }
  if (n > 0) {
    // Nine digit cells give 8 degrees of freedom, and the complement gives the upper-tail p-value.
    const boost::math::chi_squared distribution(8.0);
    test.p_value = boost::math::cdf(boost::math::complement(distribution, test.chi_square));
  }
  return test;
}

std::optional<Finding> benford_finding(const FirstDigitTest& test, const std::string& county_name,
                                       int64_t stations_analysed) {
  // There is no finding when the test gave no verdict or when p is not below kBenfordAlertP.
  if (!test.no_verdict.empty() || test.p_value >= kBenfordAlertP) return std::nullopt;
  Finding f;
  f.type = "benfords_law";
  f.severity = test.p_value < kBenfordWarningP ? "warning" : "info";
  f.title = "First-digit distribution drifting";
  f.description = "Leading digits of " + std::to_string(test.sample_size) +
                  " candidate counts in " + county_name +
                  " stray from Benford's law. A signal to look closer, not proof: honest counts "
                  "can stray too.";
  // The confidence is 1 − p, capped at 0.95.
  f.confidence = std::min(0.95, 1.0 - test.p_value);
  json observed = json::array(), expected = json::array();
  for (double share : test.observed) observed.push_back(rounded(share, 4));
  for (double share : test.expected) expected.push_back(rounded(share, 4));
  f.details = {{"observed", observed},
               {"expected", expected},
               {"chi_square", rounded(test.chi_square, 3)},
               {"p_value", test.p_value},
               {"sample_size", test.sample_size},
               {"stations_analysed", stations_analysed},
               {"orders_of_magnitude", rounded(test.orders_of_magnitude, 2)},
               {"sample", "every non-zero candidate count of the county's counted stations"}};
  return f;
}

// ---- The engine ----------------------------------------------------------------------

namespace {

struct StationFacts {
  std::string name, ward_name, centre_name, county_name;
  int64_t registered = 0, ward_id = 0, centre_id = 0, county_id = 0;
};

// These are inner joins, so a station missing its ward, centre or county gets no facts, and every
// rule skips it.
std::optional<StationFacts> station_facts(storage::Database::Connection& db, int64_t station_id) {
  auto row = db.prepare(
      "SELECT s.name, w.name, rc.name, co.name, s.registered_voters, s.ward_id, s.reg_centre_id, "
      "s.county_id FROM stations s JOIN wards w ON w.id = s.ward_id "
      "JOIN reg_centres rc ON rc.id = s.reg_centre_id JOIN counties co ON co.id = s.county_id "
      "WHERE s.id = ?");
  row.bind_all({station_id});
  if (!row.step()) return std::nullopt;
  return StationFacts{row.text_at(0), row.text_at(1), row.text_at(2), row.text_at(3),
                      row.int_at(4),  row.int_at(5),  row.int_at(6),  row.int_at(7)};
}

// Counted results of the race's stations that match `where` (alias s for the
// station, r for the result), with their centre and counting time.
std::vector<TimedResult> counted_where(storage::Database::Connection& db,
                                       const std::string& campaign_id, const std::string& race_id,
                                       const std::string& where, int64_t area_id) {
  // `where` is pasted into the SQL; the callers in this file pass fixed column names. The inner
  // join keeps only stations that have a counted result for this race. json::parse throws on
  // malformed vote text.
  auto rows = db.prepare(
      "SELECT s.id, s.name, r.candidate_votes, s.reg_centre_id, r.updated_ms "
      "FROM stations s JOIN station_results r ON r.station_id = s.id "
      "AND r.campaign_id = ? AND r.race_id = ? WHERE " + where + " = ? ORDER BY s.id");
  rows.bind_all({campaign_id, race_id, area_id});
  std::vector<TimedResult> out;
  while (rows.step()) {
    out.push_back({{rows.int_at(0), rows.text_at(1), json::parse(rows.text_at(2))},
                   rows.int_at(3),
                   rows.int_at(4)});
  }
  return out;
}

std::string short_id(const std::string& id, const char* prefix) {
  // The prefix is removed only when the id starts with it, so "sub-abc" becomes "abc" and other
  // ids stay as they are.
  return id.rfind(prefix, 0) == 0 ? id.substr(std::string_view(prefix).size()) : id;
}

// A station alert, once per rule and counted submission.
void raise_station_alert(storage::Database::Connection& db, const std::string& campaign_id,
                         const std::string& race_id, int64_t station_id,
                         const std::string& submission_id, const Finding& f, int64_t now_ms) {
  // The turnout rule keeps the identifiers alerts had before the engine.
  const std::string id = f.type == "turnout_spike" || f.type == "turnout_low"
                             ? "anm-" + short_id(submission_id, "sub-")
                             : "anm-" + f.type + "-" + short_id(submission_id, "sub-");
  // INSERT OR IGNORE leaves an existing alert for this rule and submission exactly as it was first
  // written.
  db.prepare(
        "INSERT OR IGNORE INTO anomaly_alerts(id, campaign_id, race_id, station_id, "
        "submission_id, alert_type, severity, title, description, confidence, details, "
        "created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .run({id, campaign_id, race_id, station_id, submission_id, f.type, f.severity, f.title,
            f.description, f.confidence, f.details.dump(), now_ms});
}

// An area alert: one per rule, race and county, brought up to date with the
// latest figures while it is unresolved; a resolved one stays as decided.
void keep_area_alert(storage::Database::Connection& db, const std::string& campaign_id,
                     const std::string& race_id, int64_t county_id, const Finding& f,
                     int64_t now_ms) {
  // The id contains no submission, so each new count in the county updates the same alert.
  const std::string id = "anm-" + f.type + "-" + short_id(race_id, "race-") + "-county-" +
                         std::to_string(county_id);
  // created_ms is left out of the update, so the alert keeps its first creation time. The WHERE
  // condition leaves a resolved alert untouched.
  db.prepare(
        "INSERT INTO anomaly_alerts(id, campaign_id, race_id, area_level, area_id, alert_type, "
        "severity, title, description, confidence, details, created_ms) "
        "VALUES (?, ?, ?, 'county', ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET severity = excluded.severity, title = excluded.title, "
        "description = excluded.description, confidence = excluded.confidence, "
        "details = excluded.details WHERE resolved = 0")
      .run({id, campaign_id, race_id, county_id, f.type, f.severity, f.title, f.description,
            f.confidence, f.details.dump(), now_ms});
}

std::optional<double> ward_baseline(storage::Database::Connection& db,
                                    const std::string& campaign_id, int64_t ward_id) {
  auto row = db.prepare(
      "SELECT baseline_turnout_pct FROM ward_baselines WHERE campaign_id = ? AND ward_id = ?");
  row.bind_all({campaign_id, ward_id});
  if (!row.step()) return std::nullopt;
  // Baselines are stored as percents and returned as fractions, so 62.5 becomes 0.625.
  return row.real_at(0) / 100.0;
}

}  // namespace

void check_station(storage::Database::Connection& db, const std::string& campaign_id,
                   const std::string& race_id, int64_t station_id,
                   const std::string& submission_id, int64_t now_ms, bool area_rules) {
  auto counted = db.prepare(
      "SELECT candidate_votes FROM station_results "
      "WHERE campaign_id = ? AND race_id = ? AND station_id = ?");
  counted.bind_all({campaign_id, race_id, station_id});
  // A station without a counted result for this race gets no checks.
  if (!counted.step()) return;
  const json votes = json::parse(counted.text_at(0));
  const auto facts = station_facts(db, station_id);
  if (!facts) return;
  const StreamResult mine{station_id, facts->name, votes};

  std::vector<std::optional<Finding>> findings;
  findings.push_back(turnout_finding(facts->name, vote_total(votes), facts->registered,
                                     ward_baseline(db, campaign_id, facts->ward_id)));
  // The ward results also give the centre's other streams, since only stations of the same ward
  // are matched by centre.
  const std::vector<TimedResult> ward =
      counted_where(db, campaign_id, race_id, "s.ward_id", facts->ward_id);
  std::vector<StreamResult> centre, peers;
  for (const TimedResult& r : ward) {
    // The station's own result is excluded from both the peers and the centre streams.
    if (r.result.station_id == station_id) continue;
    peers.push_back(r.result);
    if (r.centre_id == facts->centre_id) centre.push_back(r.result);
  }
  findings.push_back(uniform_votes_finding(mine, centre, facts->centre_name));
  findings.push_back(cross_station_finding(mine, peers, facts->ward_name));
  for (const auto& f : findings) {
    if (f) raise_station_alert(db, campaign_id, race_id, station_id, submission_id, *f, now_ms);
  }
  // When area_rules is false, the county check is left to the caller, which check_campaign uses to
  // run each county only once.
  if (area_rules) check_county(db, campaign_id, race_id, facts->county_id, now_ms);
}

// A held form has no counted result yet, so only the turnout rule runs, on the votes passed in.
void check_held_form(storage::Database::Connection& db, const std::string& campaign_id,
                     const std::string& race_id, int64_t station_id,
                     const std::string& submission_id, const json& votes, int64_t now_ms) {
  const auto facts = station_facts(db, station_id);
  if (!facts) return;
  if (auto f = turnout_finding(facts->name, vote_total(votes), facts->registered,
                               ward_baseline(db, campaign_id, facts->ward_id))) {
    raise_station_alert(db, campaign_id, race_id, station_id, submission_id, *f, now_ms);
  }
}

void check_county(storage::Database::Connection& db, const std::string& campaign_id,
                  const std::string& race_id, int64_t county_id, int64_t now_ms) {
  auto name = db.prepare("SELECT name FROM counties WHERE id = ?");
  name.bind_all({county_id});
  if (!name.step()) return;
  // The county's name is stored without the word "County", which is added here for the texts.
  const std::string county_name = name.text_at(0) + " County";
  const std::vector<TimedResult> results =
      counted_where(db, campaign_id, race_id, "s.county_id", county_id);
  if (results.empty()) return;
  if (auto f = coordinated_finding(results, county_name)) {
    keep_area_alert(db, campaign_id, race_id, county_id, *f, now_ms);
  }
  // The sample is every candidate count of every counted station in the county; only
  // first_digit_test drops zeros.
  std::vector<int64_t> counts;
  for (const TimedResult& r : results) {
    const json candidates = candidate_votes(r.result.votes);
    for (auto it = candidates.begin(); it != candidates.end(); ++it) {
      counts.push_back(it.value().get<int64_t>());
    }
  }
  const FirstDigitTest test = first_digit_test(counts);
  if (auto f = benford_finding(test, county_name, static_cast<int64_t>(results.size()))) {
    keep_area_alert(db, campaign_id, race_id, county_id, *f, now_ms);
  }
}

int64_t check_campaign(storage::Database::Connection& db, const std::string& campaign_id,
                       int64_t now_ms) {
  // Rows come in order of race, then time of the last update, then station.
  auto rows = db.prepare(
      "SELECT r.race_id, r.station_id, r.submission_id, s.county_id FROM station_results r "
      "JOIN stations s ON s.id = r.station_id WHERE r.campaign_id = ? "
      "ORDER BY r.race_id, r.updated_ms, r.station_id");
  rows.bind_all({campaign_id});
  struct Row {
    std::string race_id;
    int64_t station_id;
    std::string submission_id;
    int64_t county_id;
  };
  // All rows are read before any check runs. The checks then prepare and run their own statements
  // with this one already finished.
  std::vector<Row> all;
  while (rows.step()) {
    all.push_back({rows.text_at(0), rows.int_at(1), rows.text_at(2), rows.int_at(3)});
  }
  // The set keeps each race and county pair once, however many stations it has.
  std::set<std::pair<std::string, int64_t>> counties;
  for (const Row& r : all) {
    check_station(db, campaign_id, r.race_id, r.station_id, r.submission_id, now_ms, false);
    counties.emplace(r.race_id, r.county_id);
  }
  for (const auto& [race_id, county_id] : counties) {
    check_county(db, campaign_id, race_id, county_id, now_ms);
  }
  // The result is the number of counted results that were checked.
  return static_cast<int64_t>(all.size());
}

}  // namespace tallyvane::results
