// Station statuses derived from each station's submissions, their review and
// conflicts, with supervisor actions holding until the result moves on; and
// the register's JSON, written row by row, as nlohmann::json would write it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "results/intake.h"
#include "routes/station_json.h"
#include "routes/station_register.h"
#include "seed/catalogue.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;
using storage::Database;

// The seeded campaigns these tests read. Only Kibra gets new submissions, reviews and supervisor
// actions here, so the President and Nairobi data stay as seeded for the register comparison
// below.
const std::string kKibra(seed::kMpKibraByElection);
const std::string kNairobi(seed::kGovernorNairobi);
const std::string kPresident(seed::kPresident);
// One minute in milliseconds (60 × 1000). Every helper that records something moves the test clock
// forward by this first, so events land at distinct, increasing times.
constexpr int64_t kMinute = 60000;

// Route prefix shared by every request, e.g. base(kKibra) + "/stations" for the Kibra register.
std::string base(const std::string& campaign) { return "/api/tallyvane/campaigns/" + campaign; }

class StationStatusTest : public AdminSuite {
 protected:
  // The running service's own context. Tests reach its database and change feed through it
  // directly, without going over HTTP.
  static routes::ServiceContext& ctx() { return server_->service().context(); }

  // Runs one statement with bound arguments on the service's connection. The reviewer and conflict
  // decisions below are written with it.
  static void sql(const std::string& text, const std::vector<storage::Value>& args) {
    ctx().db.with([&](Database::Connection& db) { db.prepare(text).run(args); });
  }
  // The first column of the first row as text. If the query finds no row, it returns an empty
  // string rather than failing.
  static std::string text(const std::string& query, const std::vector<storage::Value>& args) {
    return ctx().db.with([&](Database::Connection& db) {
      auto row = db.prepare(query);
      row.bind_all(args);
      return row.step() ? row.text_at(0) : std::string();
    });
  }

  // A Kibra station (the by-election has no results yet), its agent (empty
  // for an unassigned one) and another agent of the campaign.
  struct Station {
    // Zero until a row is read. If no station was found, the row reads below still fill it.
    int64_t id = 0;
    std::string code, agent, other_agent;
  };
  // Each call takes the next station of the asked kind. The OFFSET comes from a separate counter
  // for assigned and free stations, so no two cases share a station or see each other's forms.
  // When there is no assignment, coalesce turns the missing agent into "". The subquery's `IS NOT`
  // still matches every agent when the station's agent is NULL, so other_agent is the lowest agent
  // id of the campaign either way.
  static Station kibra_station(bool assigned) {
    return ctx().db.with([&](Database::Connection& db) {
      auto row = db.prepare(R"sql(
        SELECT s.id, s.code, coalesce(a.agent_id, ''),
               (SELECT id FROM agents WHERE campaign_id = ?1 AND id IS NOT a.agent_id
                ORDER BY id LIMIT 1)
        FROM stations s JOIN campaigns c ON c.id = ?1
        LEFT JOIN assignments a ON a.campaign_id = ?1 AND a.station_id = s.id
        WHERE s.constituency_id = c.constituency_id AND (a.agent_id IS NOT NULL) = ?2
        ORDER BY s.id LIMIT 1 OFFSET ?3)sql");
      // ?2 is compared with the 0-or-1 result of `a.agent_id IS NOT NULL`, so the flag is bound as
      // an integer. The post-increment uses the counter as this call's offset and moves it on for
      // the next call.
      row.bind_all({kKibra, int64_t{assigned ? 1 : 0}, assigned ? next_assigned_++ : next_free_++});
      // EXPECT rather than ASSERT, because gtest's ASSERT cannot return from a function that
      // returns a value. Running out of stations is reported, and the test carries on.
      EXPECT_TRUE(row.step()) << "no Kibra station left";
      return Station{row.int_at(0), row.text_at(1), row.text_at(2), row.text_at(3)};
    });
  }

  // Sends a form for the station through the engine, one minute after the
  // previous event; returns the submission's form reading.
  static std::string submit(const Station& station, const std::string& agent, int64_t votes,
                            bool photo = true) {
    // Advancing before the submission gives it a timestamp later than anything done to earlier
    // stations.
    server_->clock().advance_ms(kMinute);
    results::SubmissionInput input;
    input.campaign_id = kKibra;
    input.station_id = station.id;
    input.agent_id = agent;
    // The shared counter gives every call a distinct client id, e.g. status-test-1, then
    // status-test-2.
    input.client_id = "status-test-" + std::to_string(++client_serial_);
    if (photo) input.photo_url = "forms/status-test.jpg";
    // The first candidate gets `votes` and the second always gets 100. Two forms therefore differ
    // only in `votes`, e.g. 200 against 150 makes the reports disagree.
    input.form_data = {{candidate(0), votes}, {candidate(1), 100}};
    return ctx().db.with([&](Database::Connection& db) {
      // The form is accepted inside one transaction at the test clock's time. Only its
      // ocr_result_id is kept, which is what review() takes.
      return db.transaction([&] {
        return results::accept_submission(db, ctx().changes, input, server_->clock().now_ms())
            .ocr_result_id;
      });
    });
  }
  // A reviewer's decision on a form: "confirmed" or "failed".
  static void review(const std::string& ocr_id, const std::string& decision) {
    // The decision, reviewed_ms and updated_ms are all written at the same advanced time, straight
    // into the form's row.
    server_->clock().advance_ms(kMinute);
    sql("UPDATE ocr_results SET status = ?, reviewed_ms = ?, updated_ms = ? WHERE id = ?",
        {decision, server_->clock().now_ms(), server_->clock().now_ms(), ocr_id});
  }
  // A decision on the station's open conflict, keeping the first report.
  static void decide_conflict(const Station& station) {
    server_->clock().advance_ms(kMinute);
    // Only the station's pending conflict changes. If there is none, the statement updates nothing
    // and the status is read as it stands.
    sql("UPDATE conflicts SET status = 'manual_resolved', resolved_by = 'usr-conflicts', "
        "resolved_ms = ? WHERE campaign_id = ? AND station_id = ? AND status = 'pending'",
        {server_->clock().now_ms(), kKibra, station.id});
  }
  // Posts a supervisor action as the admin and returns the whole answer, so callers can check both
  // the HTTP status and the station_status in the body.
  static TestServer::Answer act(const Station& station, const std::string& action) {
    server_->clock().advance_ms(kMinute);
    return server_->send_json("POST",
                              base(kKibra) + "/stations/" + std::to_string(station.id) + "/resolve",
                              {{"action", action}, {"note", ""}}, admin_->access_token);
  }

  // Searches the register by the station's code and reads the status from the row with this
  // station's id. The search text may match other stations too, so the id is what picks the row.
  static std::string status(const Station& station) {
    auto answer = server_->get(
        base(kKibra) + "/stations?q=" + httplib::detail::encode_query_param(station.code),
        admin_->access_token);
    EXPECT_EQ(answer.status, 200) << answer.text;
    for (const json& s : answer.body["stations"]) {
      // The JSON string converts implicitly to the std::string return type.
      if (s["station_id"] == station.id) return s["station_status"];
    }
    // A value no status takes, so a station missing from the answer shows up as a plain mismatch
    // in the failure message.
    return "(not listed)";
  }

  // The n-th candidate of the Kibra race by sort_order. It returns "" if the race has fewer than n
  // + 1 candidates.
  static std::string candidate(int n) {
    return text(
        "SELECT name FROM candidates WHERE race_id = 'race-mp-kibra-by-election' "
        "ORDER BY sort_order LIMIT 1 OFFSET ?",
        {int64_t{n}});
  }

  // Static counters are shared by every test of the suite. Stations and client ids are therefore
  // never reused within one run, whatever order the tests run in.
  static inline int client_serial_ = 0;
  static inline int64_t next_assigned_ = 0, next_free_ = 0;
};

// Each case gets a fresh station, applies its events in order, then compares the register's status
// for that station with the expected one.
TEST_F(StationStatusTest, EachStationShowsWhatHappenedToItsResult) {
  struct Case {
    std::string name;
    bool assigned;
    std::function<void(const Station&)> happen;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"nothing sent, no agent", false, [](const Station&) {}, "not_started"},
      {"nothing sent, an agent holds it", true, [](const Station&) {}, "assigned"},
      {"a form read and waiting for a reviewer", true,
       [](const Station& s) { submit(s, s.agent, 200); }, "awaiting_review"},
      {"a form sent without its photo", true,
       [](const Station& s) { submit(s, s.agent, 200, /*photo=*/false); }, "awaiting_review"},
      {"a form from someone without the station", false,
       [](const Station& s) { submit(s, s.other_agent, 200); }, "awaiting_review"},
      {"the form confirmed", true,
       [](const Station& s) { review(submit(s, s.agent, 200), "confirmed"); }, "verified"},
      {"the form rejected", true,
       [](const Station& s) { review(submit(s, s.agent, 200), "failed"); }, "supervisor_required"},
      {"two reports that disagree", true,
       [](const Station& s) {
         // Per the expectation, a later disagreeing report moves a confirmed station back to
         // needing a supervisor.
         review(submit(s, s.agent, 200), "confirmed");
         submit(s, s.other_agent, 150);
       },
       "supervisor_required"},
      {"the same form sent twice by its agent (settled at once)", true,
       [](const Station& s) {
         // Two identical forms from the station's own agent. The expectation is that they raise
         // nothing for a supervisor.
         submit(s, s.agent, 200);
         submit(s, s.agent, 200);
       },
       "awaiting_review"},
      {"a disagreement decided, the counted form confirmed", true,
       [](const Station& s) {
         review(submit(s, s.agent, 200), "confirmed");
         submit(s, s.other_agent, 150);
         decide_conflict(s);
       },
       "verified"},
      {"a rejected form whose agent was asked for a new photo", true,
       [](const Station& s) {
         review(submit(s, s.agent, 200), "failed");
         // ASSERT is allowed here because the lambda returns void; on failure it ends only this
         // lambda.
         ASSERT_EQ(act(s, "request_reupload").status, 200);
       },
       "needs_reupload"},
      {"a disagreement marked unresolved", true,
       [](const Station& s) {
         submit(s, s.agent, 200);
         submit(s, s.other_agent, 150);
         ASSERT_EQ(act(s, "mark_unresolved").status, 200);
       },
       "unresolved"},
      {"an escalated disagreement decided afterwards", true,
       [](const Station& s) {
         // Per the expectation, deciding the conflict ends the escalation, and the station goes
         // back to waiting for its forms to be reviewed.
         submit(s, s.agent, 200);
         submit(s, s.other_agent, 150);
         ASSERT_EQ(act(s, "escalate").status, 200);
         decide_conflict(s);
       },
       "awaiting_review"},
      {"an escalated rejection confirmed on a second look", true,
       [](const Station& s) {
         // The same form is reviewed twice, first rejected and then, after the escalation,
         // confirmed.
         const std::string form = submit(s, s.agent, 200);
         review(form, "failed");
         ASSERT_EQ(act(s, "escalate").status, 200);
         review(form, "confirmed");
       },
       "verified"},
  };
  for (const Case& c : cases) {
    const Station station = kibra_station(c.assigned);
    // An unassigned station must come back with agent "", and an assigned one with a real agent.
    EXPECT_EQ(station.agent.empty(), !c.assigned) << c.name;
    c.happen(station);
    EXPECT_EQ(status(station), c.expected) << c.name;
  }
}

// Pins the rule that an action stays until a newer submission for this station arrives, and that
// another action is refused while it stands.
TEST_F(StationStatusTest, ASupervisorActionHoldsUntilTheResultMovesOn) {
  const Station station = kibra_station(true);
  const std::string form = submit(station, station.agent, 300);
  review(form, "failed");
  ASSERT_EQ(status(station), "supervisor_required");

  // The resolve answer carries the new status itself, and the register must agree with it.
  auto escalated = act(station, "escalate");
  ASSERT_EQ(escalated.status, 200) << escalated.text;
  EXPECT_EQ(escalated.body["station_status"], "escalated");
  EXPECT_EQ(status(station), "escalated");
  // Acted on, the station takes no second action.
  EXPECT_EQ(act(station, "mark_unresolved").status, 409);

  // Work elsewhere in the campaign does not move it: another station's form,
  // and a new agent set that keeps this station.
  submit(kibra_station(true), station.other_agent, 120);
  // Stays null if the agent is not listed, so the find below then fails.
  json kept;
  // The agent's saved station set, read from the agents list.
  const json agents = server_->get(base(kKibra) + "/agents", admin_->access_token).body["agents"];
  for (const json& agent : agents) {
    if (agent["id"] == station.agent) kept = agent["assigned_stations"];
  }
  // Saving `kept` back unchanged must still include this station, otherwise the PUT would release
  // it and change its status.
  ASSERT_NE(std::find(kept.begin(), kept.end(), json(station.id)), kept.end());
  // Re-saving the same set writes the assignments again without changing who holds the station.
  ASSERT_EQ(server_
                ->send_json("PUT", base(kKibra) + "/agents/" + station.agent + "/stations",
                            {{"station_ids", kept}}, admin_->access_token)
                .status,
            200);
  EXPECT_EQ(status(station), "escalated");

  // The agent sends a new form: it disagrees with the rejected one, so the
  // station needs a supervisor again, who can act again.
  submit(station, station.agent, 280);
  // The new form (280) disagrees with the rejected one (300), so the earlier escalation no longer
  // holds.
  EXPECT_EQ(status(station), "supervisor_required");
  auto unresolved = act(station, "mark_unresolved");
  ASSERT_EQ(unresolved.status, 200) << unresolved.text;
  EXPECT_EQ(status(station), "unresolved");
}

// For two counting campaigns, the register, the map and the CSV export must give each station the
// same status.
TEST_F(StationStatusTest, TheRegisterTheMapsAndTheExportAgreeOnEveryStation) {
  for (const std::string& campaign : {kPresident, kNairobi}) {
    // The campaign's race, assuming each of these campaigns has one; the first row is taken.
    const std::string race = text("SELECT id FROM races WHERE campaign_id = ?", {campaign});
    auto listed = server_->get(base(campaign) + "/stations?race=" + race, admin_->access_token);
    auto mapped = server_->get(base(campaign) + "/map/stations?limit=10000&race=" + race,
                               admin_->access_token);
    auto exported = server_->get(base(campaign) + "/stations/export.csv", admin_->access_token);
    ASSERT_EQ(listed.status, 200);
    ASSERT_EQ(mapped.status, 200);
    ASSERT_EQ(exported.status, 200);
    std::map<int64_t, std::string> on_map;
    // Keyed by station id. A station missing from the map reads "" below and fails the comparison.
    for (const json& s : mapped.body["stations"]) on_map[s["station_id"]] = s["station_status"];
    // Export lines: station_id,station_code,...,station_status (codes and
    // statuses hold no commas).
    std::map<std::string, std::string> in_export;
    // Starts just after the header's newline. Each row ends in "\r\n", so `end + 2` moves to the
    // next row. The key is the text between the first two commas (the code), and the value is
    // everything after the last comma. For example, "12,047/278/0001,...,verified" maps
    // 047/278/0001 to verified.
    for (size_t at = exported.text.find('\n') + 1; at < exported.text.size();) {
      const size_t end = exported.text.find("\r\n", at);
      const std::string line = exported.text.substr(at, end - at);
      const size_t code = line.find(',') + 1;
      in_export[line.substr(code, line.find(',', code) - code)] = line.substr(line.rfind(',') + 1);
      at = end + 2;
    }
    std::map<std::string, int> seen;
    for (const json& s : listed.body["stations"]) {
      const std::string status = s["station_status"];
      // operator[] inserts "" for a missing key, so an absent station fails here. The size checks
      // below then catch extra stations.
      EXPECT_EQ(on_map[s["station_id"]], status) << s["station_code"];
      EXPECT_EQ(in_export[s["station_code"]], status) << s["station_code"];
      ++seen[status];
    }
    // Equal sizes together with the per-station matches mean all three sources hold the same set
    // of stations.
    EXPECT_EQ(on_map.size(), listed.body["stations"].size());
    EXPECT_EQ(in_export.size(), listed.body["stations"].size());
    // A counting campaign shows every kind of station, the supervisor's
    // seeded actions included.
    for (const char* status : {"verified", "awaiting_review", "supervisor_required", "escalated",
                               "unresolved", "needs_reupload", "assigned", "not_started"}) {
      // Every status must appear at least once, or the agreement above would not cover it.
      EXPECT_GT(seen[status], 0) << campaign << " " << status;
    }
  }
}

// The list answer as nlohmann::json writes it, from the same rows.
json reference_record(const routes::stations::StationRow& row) {
  // nlohmann::json's default object keeps its keys sorted, so dump() writes them alphabetically
  // whatever order they are listed in here.
  json out = {{"station_id", row.id},
              {"station_name", row.name},
              {"station_code", row.code},
              {"registered_voters", row.registered_voters},
              {"ward_id", row.ward_id},
              {"ward_name", row.ward_name},
              {"constituency_id", row.constituency_id},
              {"constituency_name", row.constituency_name},
              {"county_id", row.county_id},
              {"county_name", row.county_name},
              {"reg_centre_id", row.reg_centre_id},
              {"reg_centre_name", row.reg_centre_name},
              {"lat", row.lat},
              {"lng", row.lng},
              {"station_status", row.status}};
  // The agent fields appear only when the row has them. An unassigned station's record has no such
  // keys at all, rather than null values.
  if (row.agent_id) out["assigned_agent_id"] = *row.agent_id;
  if (row.agent_name) out["assigned_agent_name"] = *row.agent_name;
  return out;
}

// Each case changes one thing in a plain row, and the hand-written JSON must match
// nlohmann::json's dump() byte for byte.
TEST(StationJson, RowsAreWrittenAsNlohmannWritesThem) {
  routes::stations::StationRow plain;
  plain.id = 4711;
  plain.name = "Kibra Primary School";
  plain.code = "047/278/0001";
  plain.registered_voters = 712;
  plain.ward_id = 1;
  plain.ward_name = "Laini Saba";
  plain.constituency_id = 278;
  plain.constituency_name = "Kibra";
  plain.county_id = 47;
  plain.county_name = "Nairobi";
  plain.reg_centre_id = 9;
  plain.reg_centre_name = "Kibra Primary";
  plain.lat = -1.3124;
  plain.lng = 36.7842;
  plain.status = "verified";

  struct Case {
    std::string name;
    std::function<void(routes::stations::StationRow&)> change;
  };
  const std::vector<Case> cases = {
      {"unassigned", [](auto&) {}},
      {"assigned",
       [](auto& r) {
         r.agent_id = "agt-1";
         r.agent_name = "Juma Mfano";
       }},
      {"quotes, backslash and slash", [](auto& r) { r.name = R"(The "Old" Hall \ Annex / 2)"; }},
      {"control characters",
       [](auto& r) { r.name = std::string("a\bb\tc\nd\fe\rf\x01g\x1fh\x7fi", 17); }},
      {"text beyond ASCII",
       [](auto& r) {
         // Multibyte UTF-8 bytes. The literal is split so that a following hex digit such as `a`
         // is not read into the escape before it.
         r.ward_name =
             "Murang\xE2\x80\x99"
             "a K\xC4\xAB"
             "gumo";
       }},
      {"empty texts", [](auto& r) { r.reg_centre_name = r.county_name = ""; }},
      {"whole and tiny coordinates",
       [](auto& r) {
         // 37.0 is a whole number held as a double, and 1e-7 is small enough to test how tiny
         // values are formatted.
         r.lat = 37.0;
         r.lng = 1e-7;
       }},
      {"negative zero and large numbers",
       [](auto& r) {
         // Negative zero keeps its sign in dump(). 9007199254740993 is 2^53 + 1, which a double
         // cannot hold exactly, so it must be written as an integer.
         r.lat = -0.0;
         r.lng = 123456.789012345;
         r.registered_voters = 9007199254740993;
         // A negative id, to check the sign is written.
         r.ward_id = -5;
       }},
  };
  for (const Case& c : cases) {
    // Every case starts from an unchanged copy of the plain row, so changes never carry over from
    // one case to the next.
    routes::stations::StationRow row = plain;
    c.change(row);
    std::string written;
    routes::stations::append_station_json(written, row);
    // Compared with the default dump(): compact, sorted keys, no added spaces.
    EXPECT_EQ(written, reference_record(row).dump()) << c.name;
  }
}

// The service's list answer must equal, byte for byte, the dump of records built from
// list_stations for the same campaign and search. This holds for an empty search and for one that
// finds nothing.
TEST_F(StationStatusTest, TheListAnswerIsByteForByteWhatItWasForEverySearch) {
  struct Case {
    std::string campaign, query;
  };
  const std::vector<Case> cases = {{kPresident, ""}, {kPresident, "a"},  {kPresident, "ki"},
                                   {kNairobi, ""},   {kNairobi, "047/"}, {kKibra, "zz no"}};
  for (const Case& c : cases) {
    auto answer = server_->get(
        base(c.campaign) + "/stations?q=" + httplib::detail::encode_query_param(c.query),
        admin_->access_token);
    ASSERT_EQ(answer.status, 200);
    routes::stations::StationFilter filter;
    filter.query = c.query;
    const json expected = ctx().db.with([&](Database::Connection& db) {
      json list = json::array();
      for (const auto& row : routes::stations::list_stations(db, c.campaign, filter)) {
        list.push_back(reference_record(row));
      }
      // With sorted keys, "count" is written before "stations". The count is the list's length.
      return json{{"stations", list}, {"count", list.size()}};
    });
    EXPECT_EQ(answer.text, expected.dump()) << c.campaign << " q=" << c.query;
  }
}

}  // namespace
}  // namespace tallyvane::testing
