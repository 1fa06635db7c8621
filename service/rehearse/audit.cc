/*
 * Checks, once a rehearsed day has run, that the service holds what the ledger says was
 * acknowledged. audit_day first replays every acknowledged form by its client id on several
 * threads. It then compares each station's counted votes with the outcomes expected_counts allows,
 * and rebuilds the ward, constituency, county and national sums from the station map to check them
 * against the tally tree. Last, it checks conflicts, alerts, incidents, uploads, sync state and
 * open readings against the baselines in AuditInput. Each mismatch becomes a line in
 * AuditResult.differences, and a failed read of the map or the dashboard ends the audit early.
 */
#include "rehearse/audit.h"

#include <algorithm>
#include <thread>

namespace tallyvane::rehearse {

namespace {

using nlohmann::json;

// Asks for a single result only to read the total of the listing. The answer is -1 when the
// request fails or carries no total.
int64_t reading_total(Api& api, const std::string& campaign, const std::string& status) {
  Answer answer = api.get("/api/ocr/campaigns/" + campaign + "/results?limit=1" +
                          (status.empty() ? "" : "&status=" + status));
  return answer.ok() ? answer.body.value("total", int64_t{-1}) : -1;
}

// Adds `votes` into `sum`.
void add_into(json& sum, const json& votes) {
  for (const auto& [name, value] : votes.items()) {
    // Values that are not integers are skipped, and missing names start from 0: adding {a:2} into
    // {a:1,b:4} gives {a:3,b:4}.
    if (!value.is_number_integer()) continue;
    sum[name] = sum.value(name, int64_t{0}) + value.get<int64_t>();
  }
}

// Repeats every acknowledged form with its client id: the service must
// answer with the record it stored the first time, the figures as sent.
void check_forms(Api& api, Ledger& ledger, const AuditInput& input, AuditResult& result) {
  std::vector<size_t> acked;
  for (size_t i = 0; i < ledger.forms.size(); ++i) {
    const FormOutcome& form = ledger.forms[i];
    const std::string& client = ledger.plan.forms[i].client_id;
    // A form is refused, unacknowledged or acknowledged, and only acknowledged forms are replayed.
    // A problem with a resend is reported in every case.
    if (!form.refused.empty()) {
      result.differences.push_back("form " + client + " was refused: " + form.refused);
    } else if (!form.acked) {
      result.differences.push_back("form " + client + " was never acknowledged");
    } else {
      acked.push_back(i);
    }
    if (!form.resend_problem.empty()) {
      result.differences.push_back("form " + client + ": " + form.resend_problem);
    }
  }
  std::mutex found_mutex;
  std::vector<std::string> found;
  // Workers take indices from a shared atomic counter, so each acknowledged form is checked by
  // exactly one thread. found is guarded by the mutex and sorted afterwards, so the order of the
  // report does not depend on scheduling.
  std::atomic<size_t> next{0};
  auto check = [&] {
    Api own(api);
    for (size_t k; (k = next++) < acked.size();) {
      const size_t i = acked[k];
      const PlannedForm& sent = ledger.plan.forms[i];
      FormOutcome& outcome = ledger.forms[i];  // each thread its own forms
      const json body = {
          {"agent_id", sent.agent_id},
          {"station_id", sent.station_id},
          {"campaign_race_id", input.race_id},
          {"form_data", sent.figures},
          {"photo_url", outcome.photo_url.empty() ? json(nullptr) : json(outcome.photo_url)},
          {"client_id", sent.client_id}};
      Answer answer;
      // Up to six attempts, repeated only when there is no answer or a status of 500 or more.
      // After each failure the thread waits 50, 100, 200, 400, 800 and then 1600 ms.
      for (int attempt = 0; attempt < 6; ++attempt) {
        answer = own.send("POST", "/api/tallyvane/campaigns/" + input.campaign_id + "/submissions",
                          body);
        if (answer.answered() && answer.status < 500) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50 << attempt));
      }
      std::string problem;
      // Replaying an acknowledged id should return 200 with the stored record. A 201 means the
      // service created the record only now.
      if (answer.status == 201) {
        problem = "was acknowledged but not stored (stored only now)";
      } else if (answer.status == 409 && answer.body.value("code", "") == "client_id_reused") {
        // The service keeps what an id first carried and refuses a repeat
        // that differs: what it holds is not what the day sent.
        problem = "holds the figures it was first sent under this id, not those sent " +
                  sent.figures.dump();
      } else if (answer.status != 200) {
        problem = "could not be read back (" + std::to_string(answer.status) + ")";
      } else {
        // A form acknowledged to the other client has no id in the ledger, so it takes the id read
        // back. The id and sequence comparison below then always passes for that form.
        if (outcome.other_client && outcome.server_id.empty()) {
          // Acknowledged to the other client: the record it stored is the
          // one the station checks below judge.
          outcome.server_id = answer.body.value("id", "");
          outcome.sequence = answer.body.value("sequence", int64_t{0});
        }
        // The id and the sequence must both match the acknowledgement before the figures are
        // compared.
        if (answer.body.value("id", "") != outcome.server_id ||
            answer.body.value("sequence", int64_t{0}) != outcome.sequence) {
          problem = "is stored as " + answer.body.value("id", "") + " #" +
                    std::to_string(answer.body.value("sequence", int64_t{0})) +
                    ", acknowledged as " + outcome.server_id + " #" +
                    std::to_string(outcome.sequence);
        } else if (answer.body.value("form_data", json()) != sent.figures) {
          problem = "holds the figures " + answer.body.value("form_data", json()).dump() +
                    ", sent " + sent.figures.dump();
        }
      }
      if (!problem.empty()) {
        std::lock_guard lock(found_mutex);
        found.push_back("form " + sent.client_id + " " + problem);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < std::max(1, input.workers); ++t) threads.emplace_back(check);
  for (auto& thread : threads) thread.join();
  std::sort(found.begin(), found.end());
  result.differences.insert(result.differences.end(), found.begin(), found.end());
  result.forms_checked = static_cast<int64_t>(acked.size());

  const int64_t total = reading_total(api, input.campaign_id, "");
  // Each acknowledged form adds exactly one result to those present before the day: with 40
  // results before and 12 acknowledged forms, the campaign must hold 52. A failed read gives -1
  // and is reported as it is.
  const int64_t expected = input.results_before + static_cast<int64_t>(acked.size());
  if (total != expected) {
    result.differences.push_back("the campaign holds " + std::to_string(total) +
                                 " forms, expected " + std::to_string(expected) +
                                 " (each acknowledged form exactly once)");
  }
}

}  // namespace

// Drops entries whose value is the integer zero, so a candidate with no votes and an absent
// candidate compare equal: {a:0,b:3} becomes {b:3}. Anything that is not an object gives an empty
// object.
json without_zeros(const json& figures) {
  json out = json::object();
  if (!figures.is_object()) return out;
  for (const auto& [name, value] : figures.items()) {
    if (value.is_number_integer() && value.get<int64_t>() == 0) continue;
    out[name] = value;
  }
  return out;
}

// For each station with an acknowledged form, lists every vote set that the station map may show,
// with the first report by sequence deciding. A first report that is neither rejected nor held
// allows only its own figures. Otherwise the station may be uncounted (null), counted with the
// first figures when they were held and then confirmed, or counted with any later report that was
// not rejected.
std::map<int64_t, std::vector<json>> expected_counts(const Ledger& ledger,
                                                     const std::map<int64_t, int64_t>& registered) {
  std::map<int64_t, std::vector<size_t>> reports;  // station -> its forms by sequence
  for (size_t i = 0; i < ledger.forms.size(); ++i) {
    if (ledger.forms[i].acked) reports[ledger.plan.forms[i].station_id].push_back(i);
  }
  std::map<int64_t, std::vector<json>> outcomes;
  for (auto& [station, forms] : reports) {
    std::sort(forms.begin(), forms.end(), [&](size_t a, size_t b) {
      return ledger.forms[a].sequence < ledger.forms[b].sequence;
    });
    // forms is never empty, because a station enters reports only when one of its forms is pushed.
    const size_t first = forms[0];
    const json& figures = ledger.plan.forms[first].figures;
    const std::string& decision = ledger.forms[first].decision;
    int64_t total = 0;
    for (const auto& [name, votes] : figures.items()) {
      if (votes.is_number_integer()) total += votes.get<int64_t>();
    }
    const auto voters = registered.find(station);
    // Held means the first report's total exceeds a positive register. With 500 voters registered,
    // the figures {a:300,b:250} total 550 and are held, while a register of 0 never holds a
    // report.
    const bool held = voters != registered.end() && voters->second > 0 && total > voters->second;
    // The reviewer confirms with the figures of the paper form, which are
    // the figures sent.
    if (decision != "rejected" && !held) {
      outcomes[station] = {without_zeros(figures)};
      continue;
    }
    std::vector<json>& allowed = outcomes[station];
    allowed.push_back(nullptr);
    if (held && decision == "confirmed") allowed.push_back(without_zeros(figures));
    for (size_t k = 1; k < forms.size(); ++k) {
      if (ledger.forms[forms[k]].decision == "rejected") continue;
      allowed.push_back(without_zeros(ledger.plan.forms[forms[k]].figures));
    }
  }
  return outcomes;
}

AuditResult audit_day(Api& api, Ledger& ledger, const AuditInput& input) {
  AuditResult result;
  const std::string base = "/api/tallyvane/campaigns/" + input.campaign_id;
  check_forms(api, ledger, input, result);

  // Counted results, station by station.
  Answer map = api.get(base + "/map/stations?limit=10000&race=" + input.race_id);
  if (!map.ok()) {
    result.differences.push_back("the station map could not be read (" +
                                 std::to_string(map.status) + ")");
    return result;
  }
  std::map<int64_t, int64_t> registered;
  for (const auto& [id, info] : input.register_) registered[id] = info.registered;
  const std::map<int64_t, std::vector<json>> expected = expected_counts(ledger, registered);
  std::map<int64_t, json> counted;
  json wards = json::object(), constituencies = json::object(), counties = json::object();
  json national = json::object();
  std::map<std::string, int64_t> reported_in;
  // Only stations marked as reported are counted. Their votes are added into their ward,
  // constituency and county and into the national sum. reported_in counts how many stations fed
  // each "level/area" key, for the tally comparison below.
  for (const json& station : map.body.value("stations", json::array())) {
    const int64_t id = station.value("station_id", int64_t{0});
    if (!station.value("reported", false)) continue;
    const json votes = without_zeros(station.value("candidate_votes", json::object()));
    counted[id] = votes;
    for (const auto& [level, key] : {std::pair<const char*, const char*>{"ward", "ward_id"},
                                     {"constituency", "constituency_id"},
                                     {"county", "county_id"}}) {
      json& sums = std::string(level) == "ward"           ? wards
                   : std::string(level) == "constituency" ? constituencies
                                                          : counties;
      const std::string area = std::to_string(station.value(key, int64_t{0}));
      if (!sums.contains(area)) sums[area] = json::object();
      add_into(sums[area], votes);
      ++reported_in[std::string(level) + "/" + area];
    }
    add_into(national, votes);
    ++reported_in["national/0"];
  }
  for (const auto& [station, allowed] : expected) {
    if (input.reported_before.count(station)) continue;
    ++result.stations_checked;
    auto found = counted.find(station);
    // A station the map does not count reads as null, which matches the null entry that
    // expected_counts allows.
    const json held = found == counted.end() ? json(nullptr) : found->second;
    if (std::find(allowed.begin(), allowed.end(), held) != allowed.end()) continue;
    // A single allowed value is shown alone, and several are shown as a JSON list.
    const std::string wanted =
        allowed.size() == 1 ? allowed[0].dump() : "one of " + json(allowed).dump();
    result.differences.push_back("station " + std::to_string(station) +
                                 (held.is_null() ? " is not counted" : " counts " + held.dump()) +
                                 "; expected " + wanted);
  }
  // The reverse check: a station of this plan that is counted although no report of it was
  // acknowledged. Counted stations outside the plan are not judged.
  for (const auto& [station, votes] : counted) {
    if (expected.count(station) || input.reported_before.count(station)) continue;
    bool ours = false;
    for (const PlannedForm& form : ledger.plan.forms) ours = ours || form.station_id == station;
    if (ours) {
      result.differences.push_back("station " + std::to_string(station) +
                                   " counts although none of its reports was acknowledged");
    }
  }

  // Tallies at every level equal the sum of the counted results below them.
  auto compare = [&](const json& tally, const std::string& level, const json& sums) {
    // A tally must match both the summed votes and the number of stations that fed them. An area
    // missing from the sums compares against an empty object and 0 stations.
    const std::string area = std::to_string(tally.value("area_id", int64_t{0}));
    const json sum = sums.contains(area) ? without_zeros(sums[area]) : json::object();
    const json held = without_zeros(tally.value("candidate_votes", json::object()));
    const int64_t reported =
        reported_in.count(level + "/" + area) ? reported_in[level + "/" + area] : 0;
    ++result.tallies_checked;
    if (held != sum || tally.value("stations_reported", int64_t{-1}) != reported) {
      result.differences.push_back(level + " " + area + " tallies " + held.dump() + " from " +
                                   std::to_string(tally.value("stations_reported", int64_t{-1})) +
                                   " stations; its stations add up to " + sum.dump() + " from " +
                                   std::to_string(reported));
    }
    // The result tells the walk below whether to fetch this area's children, so areas with no
    // station and no votes are not descended into.
    return reported > 0 || !held.empty();
  };
  Answer top = api.get(base + "/tallies/area/national/0?race=" + input.race_id);
  if (!top.ok()) {
    // A national tally that cannot be read counts as a difference only when some station was
    // counted.
    if (!counted.empty()) {
      result.differences.push_back("the national tally could not be read (" +
                                   std::to_string(top.status) + ")");
    }
  } else {
    // The national sum is put under the key "0" so that compare can look it up like any other
    // area.
    compare(top.body["self"], "national", json{{"0", national}});
    for (const json& county : top.body.value("children", json::array())) {
      if (!compare(county, "county", counties)) continue;
      Answer c =
          api.get(base + "/tallies/area/county/" +
                  std::to_string(county.value("area_id", int64_t{0})) + "?race=" + input.race_id);
      for (const json& constituency : c.body.value("children", json::array())) {
        if (!compare(constituency, "constituency", constituencies)) continue;
        Answer k = api.get(base + "/tallies/area/constituency/" +
                           std::to_string(constituency.value("area_id", int64_t{0})) +
                           "?race=" + input.race_id);
        for (const json& ward : k.body.value("children", json::array()))
          compare(ward, "ward", wards);
      }
    }
  }

  // Conflicts and alerts trace back to the reports that caused them.
  std::map<int64_t, std::vector<size_t>> per_station;
  for (size_t i = 0; i < ledger.forms.size(); ++i) {
    if (ledger.forms[i].acked) per_station[ledger.plan.forms[i].station_id].push_back(i);
  }
  int64_t expected_pending = 0, above_register = 0;
  std::set<int64_t> counties_reported;
  for (auto& [station, forms] : per_station) {
    std::sort(forms.begin(), forms.end(), [&](size_t a, size_t b) {
      return ledger.forms[a].sequence < ledger.forms[b].sequence;
    });
    const PlannedForm& first = ledger.plan.forms[forms[0]];
    for (size_t k = 1; k < forms.size(); ++k) {
      const PlannedForm& later = ledger.plan.forms[forms[k]];
      // A later report from the same agent with the same figures is a plain repeat, and any other
      // later report should open one conflict. With three reports where the second repeats the
      // first and the third has new figures, one conflict is expected.
      if (!(later.agent_id == first.agent_id && later.figures == first.figures)) ++expected_pending;
    }
    // Only the station's first report is looked at when counting turnout above the register.
    if (first.trouble == Trouble::above_register) ++above_register;
    auto info = input.register_.find(station);
    if (info != input.register_.end()) counties_reported.insert(info->second.county_id);
  }
  Answer snapshot = api.get(base + "/dashboard");
  if (!snapshot.ok()) {
    result.differences.push_back("the dashboard snapshot could not be read");
    return result;
  }
  result.pending_conflicts = snapshot.body.value("pending_conflicts", int64_t{0});
  // Only the conflicts opened during the day are compared, taken as the rise over the count before
  // it.
  if (result.pending_conflicts - input.pending_conflicts_before != expected_pending) {
    result.differences.push_back(
        std::to_string(result.pending_conflicts - input.pending_conflicts_before) +
        " conflicts are open, the reports sent make " + std::to_string(expected_pending));
  }
  for (const json& alert : snapshot.body.value("recent_alerts", json::array())) {
    ++result.alerts_checked;
    if (alert.contains("station_id") && alert["station_id"].is_number_integer()) {
      const int64_t station = alert["station_id"].get<int64_t>();
      if (!per_station.count(station) && !input.reported_before.count(station)) {
        result.differences.push_back("alert " + alert.value("id", "") + " (" +
                                     alert.value("alert_type", "") + ") names station " +
                                     std::to_string(station) + ", which no report came from");
      }
    } else if (alert.value("area_level", "") == "county" && input.reported_before.empty()) {
      if (!counties_reported.count(alert.value("area_id", int64_t{0}))) {
        result.differences.push_back("alert " + alert.value("id", "") + " names county " +
                                     std::to_string(alert.value("area_id", int64_t{0})) +
                                     ", where no station reported");
      }
    }
  }
  const int64_t alerts_total = snapshot.body["alert_summary"].value("total", int64_t{0});
  // At least one alert is required for each station whose first report was above the register;
  // more alerts are allowed.
  if (alerts_total < above_register) {
    result.differences.push_back(std::to_string(above_register) +
                                 " stations counted turnout above the register, but only " +
                                 std::to_string(alerts_total) + " alerts exist");
  }

  // Each incident reported once, however often its report was sent.
  Answer incidents = api.get(base + "/incidents?limit=500");
  std::map<std::string, int> stored_incidents;
  for (const json& incident : incidents.body.value("incidents", json::array())) {
    if (incident.contains("client_id")) ++stored_incidents[incident.value("client_id", "")];
  }
  for (const PlannedIncident& incident : ledger.plan.incidents) {
    // The list is read as one page of 500, so a plan with more incidents skips this check
    // entirely.
    if (ledger.plan.incidents.size() > 500) break;  // beyond one page of the list
    ++result.incidents_checked;
    // operator[] gives 0 for an id that was never stored, which is reported as stored 0 times,
    // while a duplicate shows 2.
    const int stored = stored_incidents[incident.client_id];
    if (stored != 1) {
      result.differences.push_back("incident " + incident.client_id + " (" +
                                   incident.incident_type + ") is stored " +
                                   std::to_string(stored) + " times");
    }
  }

  // Nothing stuck in an upload or sync state.
  for (size_t i = 0; i < ledger.forms.size(); ++i) {
    const std::string& session = ledger.forms[i].upload_session;
    if (session.empty()) continue;
    ++result.uploads_checked;
    Answer status = api.get(base + "/uploads/resumable/" + session);
    // A failed read has no status and is reported as "unreadable".
    if (status.body.value("status", "") != "completed") {
      result.differences.push_back("upload " + session + " is " +
                                   status.body.value("status", "unreadable"));
    }
  }
  const json& submissions = snapshot.body["submissions"];
  // Only the rise in unsynced submissions over the baseline counts, in either direction.
  const int64_t unsynced =
      submissions.value("total", int64_t{0}) - submissions.value("synced", int64_t{0});
  if (unsynced != input.unsynced_before) {
    result.differences.push_back(std::to_string(unsynced - input.unsynced_before) +
                                 " submissions of the day are not in the synced state");
  }
  int64_t open_readings = 0;
  for (const char* status : {"pending", "processing"}) {
    // A failed read gives -1, which is clamped to 0 so that it cannot lower the sum.
    open_readings += std::max<int64_t>(0, reading_total(api, input.campaign_id, status));
  }
  // Only readings left open beyond the baseline are reported; fewer open readings than before the
  // day is not a difference.
  if (open_readings > input.readings_open_before) {
    result.differences.push_back(std::to_string(open_readings - input.readings_open_before) +
                                 " form readings of the day are still pending or processing");
  }
  return result;
}

}  // namespace tallyvane::rehearse
