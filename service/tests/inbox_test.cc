// The review inbox's service side as the console drives it: conflicts and
// their decisions, anomaly alerts and their triage, bulk decisions on form
// readings, the CSV exports and the tally recompute.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "results/anomaly_engine.h"
#include "seed/catalogue.h"
#include "storage/decision_audit.h"
#include "tests/sse_client.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;
using storage::Database;

// The seed campaign identifiers are copied into std::string so they concatenate into request
// paths. kMinute is one minute in milliseconds.
const std::string kPresident(seed::kPresident);
const std::string kKibra(seed::kMpKibraByElection);
const std::string kMombasa(seed::kGovernorMombasa2022);
constexpr int64_t kMinute = 60000;

std::string campaign_path(const std::string& campaign, const std::string& rest) {
  return "/api/tallyvane/campaigns/" + campaign + rest;
}

// One server is shared by the whole suite, so tests see each other's writes. That is why each test
// takes fresh stations and measures changes as before and after.
class InboxTest : public AdminSuite {
 protected:
  static void SetUpTestSuite() {
    AdminSuite::SetUpTestSuite();
    // The four role accounts are signed in once for the suite. The admin session comes from
    // AdminSuite.
    for (const char* who : {"reviewer", "conflicts", "anomalies", "viewer"}) {
      sessions_[who] = server_->sign_in(std::string(who) + "@tallyvane.test");
    }
  }
  static void TearDownTestSuite() {
    sessions_.clear();
    AdminSuite::TearDownTestSuite();
  }
  // "admin" maps to the AdminSuite session. Any other name must be one signed in above, or at()
  // throws.
  static const std::string& token(const std::string& who) {
    return who == "admin" ? admin_->access_token : sessions_.at(who).access_token;
  }
  static routes::ServiceContext& ctx() { return server_->service().context(); }

  static TestServer::Answer get(const std::string& path, const std::string& who = "admin") {
    return server_->get(path, token(who));
  }
  static TestServer::Answer post(const std::string& path, const json& body,
                                 const std::string& who = "admin") {
    // Each write moves the clock on one minute first, so successive decisions get distinct
    // timestamps. The resolve test relies on this when it reads decided_at after the post.
    server_->clock().advance_ms(kMinute);
    return server_->send_json("POST", path, body, token(who));
  }

  template <typename T>
  static T db(const std::function<T(Database::Connection&)>& read) {
    // Runs read on a connection from the service's own database, the same one the HTTP routes use.
    return ctx().db.with(read);
  }

  // A Kibra station not used before, its agent and another agent.
  struct Station {
    int64_t id = 0;
    std::string agent, other_agent;
    int64_t registered = 0;
  };
  // OFFSET next_station_++ takes the next Kibra station with an assigned agent, so each call
  // within the suite returns a different row. other_agent is the lowest-id agent of the campaign
  // other than the assigned one.
  static Station kibra_station() {
    return ctx().db.with([&](Database::Connection& db) {
      auto row = db.prepare(R"sql(
        SELECT s.id, a.agent_id,
               (SELECT id FROM agents WHERE campaign_id = ?1 AND id <> a.agent_id
                ORDER BY id LIMIT 1), s.registered_voters
        FROM stations s JOIN campaigns c ON c.id = ?1
        JOIN assignments a ON a.campaign_id = ?1 AND a.station_id = s.id
        WHERE s.constituency_id = c.constituency_id ORDER BY s.id LIMIT 1 OFFSET ?2)sql");
      row.bind_all({kKibra, next_station_++});
      // The test fails with this message when the offset runs past the last station.
      EXPECT_TRUE(row.step()) << "no Kibra station left";
      return Station{row.int_at(0), row.text_at(1), row.text_at(2), row.int_at(3)};
    });
  }
  // These are the candidate names of the campaign's first race by sort_order. submit fills the
  // first two.
  static std::vector<std::string> candidates() {
    return ctx().db.with([&](Database::Connection& db) {
      auto rows = db.prepare(
          "SELECT name FROM candidates WHERE race_id = (SELECT id FROM races WHERE "
          "campaign_id = ? ORDER BY sort_order LIMIT 1) ORDER BY sort_order");
      rows.bind_all({kKibra});
      std::vector<std::string> names;
      while (rows.step()) names.push_back(rows.text_at(0));
      return names;
    });
  }
  // Sends a Kibra form: the first candidate `first`, the second `second`.
  static json submit(const Station& station, const std::string& agent, int64_t first,
                     int64_t second = 100) {
    // names[0] and names[1] must exist, so the race needs at least two candidates.
    const auto names = candidates();
    server_->clock().advance_ms(kMinute);
    // A fresh client_id on every call keeps each submission distinct.
    const json entry = {{"client_id", "inbox-test-" + std::to_string(++client_serial_)},
                        {"agent_id", agent},
                        {"station_id", station.id},
                        {"form_data", {{names[0], first}, {names[1], second}}},
                        {"photo_url", "forms/inbox-test.jpg"}};
    // The form is always posted with the admin token, whichever agent_id it names, and must be
    // created with 201.
    auto answer = server_->send_json("POST", campaign_path(kKibra, "/submissions"), entry,
                                     admin_->access_token);
    EXPECT_EQ(answer.status, 201) << answer.text;
    return answer.body;
  }
  static std::string ocr_of(const json& submission) {
    // Finds the OCR result row the service created for this submission, which is what the bulk
    // decisions act on.
    return text("SELECT id FROM ocr_results WHERE submission_id = ?", {submission["id"].get<std::string>()});
  }
  static json national_votes() {
    const std::string votes = text(
        "SELECT candidate_votes FROM tallies WHERE campaign_id = ? AND level = 'national'",
        {kKibra});
    // With no national row, text returns empty. An empty object lets value(name, 0) read 0 for
    // every candidate.
    return votes.empty() ? json::object() : json::parse(votes);
  }
  static std::string counted_submission(int64_t station_id) {
    // Reads which submission the station's counted result rests on, which is what a conflict
    // decision changes.
    return text(
        "SELECT submission_id FROM station_results WHERE campaign_id = ? AND station_id = ?",
        {kKibra, station_id});
  }
  // This is a small CSV reader. A doubled quote inside quotes gives one quote, commas split fields
  // only outside quotes, and CRLF ends a row. For example, a,"b,""c"" then CRLF gives {"a",
  // "b,\"c\""}. A trailing CRLF adds no empty row, because the loop stops at the end of the text.
  static std::vector<std::vector<std::string>> csv_rows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    size_t at = 0;
    while (at < csv.size()) {
      std::vector<std::string> row;
      std::string field;
      bool quoted = false;
      for (; at < csv.size(); ++at) {
        const char c = csv[at];
        if (quoted) {
          if (c == '"' && at + 1 < csv.size() && csv[at + 1] == '"') field += '"', ++at;
          else if (c == '"') quoted = false;
          else field += c;
        } else if (c == '"') {
          quoted = true;
        } else if (c == ',') {
          row.push_back(field), field.clear();
        } else if (c == '\r' && at + 1 < csv.size() && csv[at + 1] == '\n') {
          at += 2;
          break;
        } else {
          field += c;
        }
      }
      row.push_back(field);
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // These static members last for the whole suite. next_station_ never resets, so no station is
  // handed out twice.
  static inline std::map<std::string, Session> sessions_;
  static inline int64_t next_station_ = 0;
  static inline int client_serial_ = 0;
};

TEST_F(InboxTest, ConflictListStatsAndWhoMayReadThem) {
  // The stats come from the conflicts account, which holds conflicts.resolve. The four statuses
  // must add up to the total, while the same-agent and different-agent counts may add up to less.
  const json stats = get(campaign_path(kPresident, "/conflicts/stats"), "conflicts").body;
  const int64_t total = stats["total"];
  ASSERT_GT(total, 0);
  EXPECT_EQ(stats["pending"].get<int64_t>() + stats["auto_resolved"].get<int64_t>() +
                stats["manual_resolved"].get<int64_t>() + stats["dismissed"].get<int64_t>(),
            total);
  EXPECT_GT(stats["pending"].get<int64_t>(), 0);
  EXPECT_LE(stats["same_agent"].get<int64_t>() + stats["different_agent"].get<int64_t>(), total);

  struct Case {
    const char* query;
    int64_t expected;
  };
  const Case cases[] = {
      {"", total},
      {"?status=all", total},
      {"?status=pending", stats["pending"]},
      {"?status=resolved", stats["auto_resolved"].get<int64_t>() + stats["manual_resolved"].get<int64_t>()},
      {"?status=dismissed", stats["dismissed"]},
      {"?same_agent=true", stats["same_agent"]},
      {"?same_agent=false", stats["different_agent"]},
  };
  // Each filter's count must equal the matching stats figure. limit=500 is joined with ? or &,
  // depending on whether the query string is empty.
  for (const Case& c : cases) {
    const auto answer = get(campaign_path(kPresident, "/conflicts") + c.query +
                            (std::string(c.query).empty() ? "?" : "&") + "limit=500",
                            "conflicts");
    ASSERT_EQ(answer.status, 200) << c.query << answer.text;
    EXPECT_EQ(answer.body["count"], c.expected) << c.query;
    EXPECT_EQ(answer.body["limit"], 500);
    const json& list = answer.body["conflicts"];
    // created_at is compared as text; each entry must be no later than the one before it.
    for (size_t i = 1; i < list.size(); ++i) {
      EXPECT_GE(list[i - 1]["created_at"].get<std::string>(),
                list[i]["created_at"].get<std::string>());
    }
  }
  const json first = get(campaign_path(kPresident, "/conflicts?limit=1")).body["conflicts"][0];
  for (const char* member : {"id", "campaign_id", "station_name", "station_code", "original_id",
                             "duplicate_id", "conflict_type", "status", "created_at"}) {
    EXPECT_TRUE(first[member].is_string()) << member;
  }
  EXPECT_TRUE(first["metadata"].is_object());

  // Conflicts take conflicts.resolve: the reviewer and the anomaly analyst are refused.
  for (const char* who : {"reviewer", "anomalies", "viewer"}) {
    // Without conflicts.resolve the answer is 403 with code missing_capability, not an empty list.
    const auto refused = get(campaign_path(kPresident, "/conflicts"), who);
    EXPECT_EQ(refused.status, 403) << who;
    EXPECT_EQ(refused.body["code"], "missing_capability") << who;
  }
  for (const char* bad : {"?status=open", "?limit=0", "?same_agent=maybe", "?type=fraud"}) {
    // Unknown filter values and limit=0 are refused with 400, not ignored.
    EXPECT_EQ(get(campaign_path(kPresident, "/conflicts") + bad).status, 400) << bad;
  }
  EXPECT_EQ(get(campaign_path(kPresident, "/conflicts/cfl-none")).status, 404);
}

TEST_F(InboxTest, ResolvingAConflictChoosesWhatCountsMovesTheTallyAndIsAudited) {
  const auto names = candidates();
  const Station station = kibra_station();
  // Two different agents report the same station with 200 and then 150 for the first candidate.
  // This makes a vote_discrepancy conflict whose duplicate is the second report.
  const json first = submit(station, station.agent, 200);
  const json second = submit(station, station.other_agent, 150);
  const std::string conflict_id =
      text("SELECT id FROM conflicts WHERE duplicate_id = ?", {second["id"].get<std::string>()});
  ASSERT_FALSE(conflict_id.empty());
  const std::string path = campaign_path(kKibra, "/conflicts/" + conflict_id);

  const json detail = get(path).body;
  EXPECT_EQ(detail["conflict"]["conflict_type"], "vote_discrepancy");
  EXPECT_EQ(detail["conflict"]["status"], "pending");
  EXPECT_EQ(detail["conflict"]["is_same_agent"], false);
  EXPECT_EQ(detail["original"]["id"], first["id"]);
  EXPECT_EQ(detail["duplicate"]["id"], second["id"]);
  EXPECT_EQ(detail["duplicate"]["form_data"][names[0]], 150);
  EXPECT_TRUE(detail["original"]["agent_name"].is_string());
  EXPECT_NE(detail["original"]["photo_download_url"].get<std::string>().find("/form-photo/"),
            std::string::npos);
  ASSERT_EQ(detail["audit_log"].size(), 1u);
  EXPECT_EQ(detail["audit_log"][0]["action"], "detected");
  EXPECT_EQ(detail["audit_log"][0]["details"]["reason"], "vote_discrepancy");
  // Until a decision is made, the first report is the one that counts.
  EXPECT_EQ(counted_submission(station.id), first["id"]);
  const json before = national_votes();

  // A note is required; nothing changes without one.
  for (const json& body : {json{{"action", "accept_duplicate"}, {"resolution", "   "}},
                           json{{"action", "accept_duplicate"}},
                           json{{"action", "keep_all"}, {"resolution", "why"}}}) {
    // A note of only spaces, a missing note and the unknown action keep_all are each refused with
    // 400. The conflict stays pending.
    const auto refused = post(path + "/resolve", body);
    EXPECT_EQ(refused.status, 400) << body.dump();
  }
  EXPECT_EQ(get(path).body["conflict"]["status"], "pending");

  // The dashboard stream is opened before the decision. Its first event is read and set aside, so
  // the event read after the resolve is a later one.
  SseClient stream(server_->port(), campaign_path(kKibra, "/dashboard/stream?access_token=") +
                                        admin_->access_token);
  ASSERT_TRUE(stream.next_event().has_value());
  const auto done = post(path + "/resolve", {{"action", "accept_duplicate"},
                                             {"resolution", "  The tallying centre's copy reads 150.  "}});
  // post advanced the clock before sending, so now_ms() here is the time the decision was
  // recorded, checked against the audit row below.
  const int64_t decided_at = server_->clock().now_ms();
  ASSERT_EQ(done.status, 200) << done.text;
  EXPECT_TRUE(done.body["message"].is_string());
  EXPECT_EQ(done.body["conflict"]["status"], "manual_resolved");
  EXPECT_EQ(done.body["conflict"]["resolution"], "The tallying centre's copy reads 150.");
  EXPECT_EQ(done.body["conflict"]["resolved_by"], "usr-admin");
  EXPECT_TRUE(stream.next_event().has_value()) << "open dashboards hear of the decision";

  // The second report counts from now on; the tally moved by the difference.
  EXPECT_EQ(counted_submission(station.id), second["id"]);
  const json after = national_votes();
  // The first candidate moves from 200 to 150, giving -50. Both reports gave the second candidate
  // 100, so its total is unchanged.
  EXPECT_EQ(after.value(names[0], 0) - before.value(names[0], 0), -50);
  EXPECT_EQ(after.value(names[1], 0), before.value(names[1], 0));
  // The original report is marked inactive.
  EXPECT_EQ(number("SELECT is_active FROM submissions WHERE id = ?", {first["id"].get<std::string>()}), 0);

  // It leaves the pending list, once and for all.
  const json pending = get(campaign_path(kKibra, "/conflicts?status=pending")).body["conflicts"];
  for (const json& c : pending) EXPECT_NE(c["id"], conflict_id);
  // A second decision on a resolved conflict gets 409 already_resolved and leaves the counted
  // report as it was.
  const auto again = post(path + "/resolve", {{"action", "accept_original"}, {"resolution", "no"}});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body["code"], "already_resolved");
  EXPECT_EQ(counted_submission(station.id), second["id"]);

  const json trail = get(path).body["audit_log"];
  ASSERT_EQ(trail.size(), 2u);
  EXPECT_EQ(trail[1]["action"], "resolved");
  EXPECT_EQ(trail[1]["details"]["strategy"], "accept_duplicate");
  EXPECT_EQ(trail[1]["actor_id"], "usr-admin");
  // The decision audit holds one row with before and after snapshots naming the counted
  // submission.
  const auto decisions = ctx().db.with([&](Database::Connection& db) {
    return storage::decisions_for(db, "conflict", conflict_id);
  });
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0].actor_id, "usr-admin");
  EXPECT_EQ(decisions[0].created_ms, decided_at);
  EXPECT_EQ(decisions[0].before["counted"]["submission_id"], first["id"]);
  EXPECT_EQ(decisions[0].after["counted"]["submission_id"], second["id"]);
}

TEST_F(InboxTest, KeepingTheFirstOrDismissingLeavesTheCountAsItWas) {
  const auto names = candidates();
  // Both actions keep the first report counted and the national tally unchanged.
  for (const char* action : {"accept_original", "dismiss"}) {
    const Station station = kibra_station();
    const json first = submit(station, station.agent, 210);
    const json second = submit(station, station.other_agent, 90);
    const std::string id = text("SELECT id FROM conflicts WHERE duplicate_id = ?", {second["id"].get<std::string>()});
    const json before = national_votes();
    const auto done = post(campaign_path(kKibra, "/conflicts/" + id + "/resolve"),
                           {{"action", action}, {"resolution", "Checked the paper form."}});
    ASSERT_EQ(done.status, 200) << action << done.text;
    EXPECT_EQ(done.body["conflict"]["status"],
              std::string(action) == "dismiss" ? "dismissed" : "manual_resolved");
    EXPECT_EQ(national_votes(), before) << action;
    EXPECT_EQ(counted_submission(station.id), first["id"]) << action;
    // accept_original deactivates the duplicate, giving 0. dismiss leaves it active, giving 1,
    // while still not counting it.
    EXPECT_EQ(number("SELECT is_active FROM submissions WHERE id = ?", {second["id"].get<std::string>()}),
              std::string(action) == "dismiss" ? 1 : 0)
        << action;
  }
}

TEST_F(InboxTest, ConflictExportFollowsTheFiltersAndDefusesFormulas) {
  const Station station = kibra_station();
  submit(station, station.agent, 120);
  const json second = submit(station, station.other_agent, 80);
  const std::string id = text("SELECT id FROM conflicts WHERE duplicate_id = ?", {second["id"].get<std::string>()});
  // The resolution note starts with =, which a spreadsheet would read as a formula.
  ASSERT_EQ(post(campaign_path(kKibra, "/conflicts/" + id + "/resolve"),
                 {{"action", "accept_original"}, {"resolution", "=HYPERLINK(\"x\")"}})
                .status,
            200);

  const auto all = get(campaign_path(kKibra, "/conflicts/export.csv?status=all"));
  ASSERT_EQ(all.status, 200) << all.text;
  EXPECT_NE(all.content_disposition.find("conflicts.csv"), std::string::npos);
  const auto rows = csv_rows(all.text);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "conflict_id");
  // There is one data row per conflict of the campaign, after the header row.
  EXPECT_EQ(rows.size() - 1,
            static_cast<size_t>(number("SELECT count(*) FROM conflicts WHERE campaign_id = ?", {kKibra})));
  bool found = false;
  for (const auto& row : rows) {
    if (row[0] != id) continue;
    found = true;
    // The note is the last column and comes out prefixed with a single quote. Column 4 holds the
    // status.
    EXPECT_EQ(row.back(), "'=HYPERLINK(\"x\")") << "a formula is shown, never run";
    EXPECT_EQ(row[4], "manual_resolved");
  }
  EXPECT_TRUE(found);
  const auto pending = csv_rows(get(campaign_path(kKibra, "/conflicts/export.csv?status=pending")).text);
  // With status=pending, every data row's status column must read pending.
  for (size_t i = 1; i < pending.size(); ++i) EXPECT_EQ(pending[i][4], "pending");

  // Exports take the export capability beside the view's own.
  EXPECT_EQ(get(campaign_path(kPresident, "/conflicts/export.csv"), "conflicts").status, 403);
  // The anomaly analyst and the reviewer may read their views, but each is refused its export.
  EXPECT_EQ(get(campaign_path(kPresident, "/anomalies/export.csv"), "anomalies").status, 403);
  EXPECT_EQ(get(campaign_path(kPresident, "/review/export.csv"), "reviewer").status, 403);
}

TEST_F(InboxTest, AnomalyListSummaryAndWhoMayTriage) {
  const auto summary = get(campaign_path(kPresident, "/anomalies/summary"), "anomalies");
  ASSERT_EQ(summary.status, 200) << summary.text;
  const int64_t total = summary.body["total"];
  ASSERT_GT(total, 0);
  int64_t by_severity = 0, by_type = 0;
  // The by_severity counts and the by_type counts must each add up to the same total.
  for (const auto& [key, n] : summary.body["by_severity"].items()) by_severity += n.get<int64_t>();
  for (const auto& [key, n] : summary.body["by_type"].items()) by_type += n.get<int64_t>();
  EXPECT_EQ(by_severity, total);
  EXPECT_EQ(by_type, total);

  const json unresolved =
      get(campaign_path(kPresident, "/anomalies?resolved=false&limit=500"), "anomalies").body;
  EXPECT_EQ(unresolved["count"], summary.body["unresolved"]);
  for (const json& alert : unresolved["alerts"]) EXPECT_EQ(alert["resolved"], false);
  const json critical =
      get(campaign_path(kPresident, "/anomalies?severity=critical&type=turnout_spike")).body;
  for (const json& alert : critical["alerts"]) {
    EXPECT_EQ(alert["severity"], "critical");
    EXPECT_EQ(alert["alert_type"], "turnout_spike");
    EXPECT_TRUE(alert["station_id"].is_number_integer());
  }
  // count stays the full total while limit and offset are echoed back. At most two alerts come
  // back.
  const json page = get(campaign_path(kPresident, "/anomalies?limit=2&offset=1")).body;
  EXPECT_EQ(page["limit"], 2);
  EXPECT_EQ(page["offset"], 1);
  EXPECT_EQ(page["count"], total);
  EXPECT_LE(page["alerts"].size(), 2u);

  for (const char* who : {"reviewer", "conflicts", "viewer"}) {
    EXPECT_EQ(get(campaign_path(kPresident, "/anomalies"), who).status, 403) << who;
  }
  // A non-boolean flag, an unknown severity, a negative limit and a non-numeric station_id are
  // each refused with 400.
  for (const char* bad : {"?resolved=yes", "?severity=loud", "?limit=-1", "?station_id=x"}) {
    EXPECT_EQ(get(campaign_path(kPresident, "/anomalies") + bad).status, 400) << bad;
  }
}

TEST_F(InboxTest, AcknowledgingAndResolvingAnAlertAreRecorded) {
  // A result above its register raises a critical alert as it arrives.
  const Station station = kibra_station();
  // The first candidate gets exactly the register, plus 50 for the second. The votes cast come to
  // registered + 50, above the register, which raises a critical turnout_spike for this
  // submission.
  const json sent = submit(station, station.agent, station.registered, 50);
  const json listed = get(campaign_path(kKibra, "/anomalies?type=turnout_spike&station_id=" +
                                        std::to_string(station.id))).body["alerts"];
  ASSERT_EQ(listed.size(), 1u);
  const json alert = listed[0];
  EXPECT_EQ(alert["alert_type"], "turnout_spike");
  EXPECT_EQ(alert["severity"], "critical");
  EXPECT_EQ(alert["submission_id"], sent["id"]);
  EXPECT_EQ(alert["details"]["votes_cast"], station.registered + 50);
  const std::string path = campaign_path(kKibra, "/anomalies/" + alert["id"].get<std::string>());

  const auto acknowledged = post(path + "/acknowledge", json::object());
  ASSERT_EQ(acknowledged.status, 200) << acknowledged.text;
  const std::string at = acknowledged.body["alert"]["acknowledged_at"];
  // Acknowledging again returns the first acknowledged_at unchanged.
  EXPECT_EQ(post(path + "/acknowledge", json::object()).body["alert"]["acknowledged_at"], at)
      << "a second acknowledgement keeps the first time";

  // Notes of only spaces are refused with 400. The notes below are stored trimmed.
  EXPECT_EQ(post(path + "/resolve", {{"notes", "  "}}).status, 400);
  const auto resolved = post(path + "/resolve", {{"notes", " Registry error; re-checked. "}});
  ASSERT_EQ(resolved.status, 200) << resolved.text;
  EXPECT_EQ(resolved.body["alert"]["resolved"], true);
  EXPECT_EQ(resolved.body["alert"]["resolution_notes"], "Registry error; re-checked.");
  EXPECT_TRUE(resolved.body["alert"]["resolved_at"].is_string());
  EXPECT_EQ(post(path + "/resolve", {{"notes", "again"}}).body["code"], "already_resolved");

  const auto decisions = ctx().db.with([&](Database::Connection& db) {
    return storage::decisions_for(db, "anomaly_alert", alert["id"]);
  });
  // The audit holds the acknowledgement and then the resolution, in that order.
  ASSERT_EQ(decisions.size(), 2u);
  EXPECT_EQ(decisions[0].action, "acknowledged");
  EXPECT_EQ(decisions[1].action, "resolved");
  EXPECT_EQ(decisions[1].before["resolved"], false);
  EXPECT_EQ(decisions[1].after["resolution_notes"], "Registry error; re-checked.");

  const auto csv = get(campaign_path(kKibra, "/anomalies/export.csv?resolved=true"));
  ASSERT_EQ(csv.status, 200);
  EXPECT_NE(csv.content_disposition.find("anomalies.csv"), std::string::npos);
  const auto rows = csv_rows(csv.text);
  EXPECT_EQ(rows[0][0], "alert_id");
  bool found = false;
  for (const auto& row : rows) found = found || row[0] == alert["id"];
  EXPECT_TRUE(found);
  // The same alert id under the presidential campaign gets 404, so alert lookups are scoped to the
  // campaign in the path.
  EXPECT_EQ(get(campaign_path(kPresident, "/anomalies/" + alert["id"].get<std::string>() +
                              "/acknowledge")).status,
            404)
      << "the alert belongs to another campaign";
}

TEST_F(InboxTest, BulkDecisionsSkipWhatIsDecidedInOneAuditedTransaction) {
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) {
    const Station station = kibra_station();
    // Four fresh stations give four OCR results awaiting review.
    ids.push_back(ocr_of(submit(station, station.agent, 150 + i)));
  }
  const std::string bulk = "/api/ocr/campaigns/" + kKibra + "/results/bulk";
  // Decide one first, so the bulk decision skips it.
  server_->clock().advance_ms(kMinute);
  // ids[0] is rejected on its own first. Its status becomes failed, and the bulk call below skips
  // it.
  ASSERT_EQ(server_->send_json("PUT", "/api/ocr/results/" + ids[0] + "/reject",
                               {{"reason", "blurred"}}, token("admin")).status,
            200);

  // These four bodies are each refused with 400: an empty id list, the unknown action approve,
  // reject with no reason, and 501 ids.
  for (const json& bad : {json{{"ids", json::array()}, {"action", "confirm"}},
                          json{{"ids", ids}, {"action", "approve"}},
                          json{{"ids", ids}, {"action", "reject"}},
                          json{{"ids", std::vector<std::string>(501, "x")}, {"action", "confirm"}}}) {
    EXPECT_EQ(post(bulk, bad).status, 400) << bad.dump().substr(0, 80);
  }
  const std::string president_form =
      text("SELECT id FROM ocr_results WHERE campaign_id = ? LIMIT 1", {kPresident});
  // Five ids are sent. ids[1] and ids[2] are updated (2), ids[0] was already decided and is
  // skipped (1), and the presidential result and the unknown id are errors (2).
  const auto done = post(bulk, {{"ids", {ids[0], ids[1], ids[2], president_form, "ocr-none"}},
                                {"action", "confirm"}});
  ASSERT_EQ(done.status, 200) << done.text;
  EXPECT_EQ(done.body["updated"], 2);
  EXPECT_EQ(done.body["skipped"], 1);
  ASSERT_EQ(done.body["errors"].size(), 2u) << "another campaign's result is not found here";
  EXPECT_EQ(text("SELECT status FROM ocr_results WHERE id = ?", {ids[1]}), "confirmed");
  EXPECT_EQ(text("SELECT status FROM ocr_results WHERE id = ?", {ids[0]}), "failed");
  // The presidential result still exists; the bulk call did not remove it.
  EXPECT_NE(text("SELECT status FROM ocr_results WHERE id = ?", {president_form}), "");

  // ids[2] was confirmed above and is skipped, while ids[3] is rejected. With no errors, the body
  // has no errors member at all.
  const auto declined = post(bulk, {{"ids", {ids[2], ids[3]}}, {"action", "reject"},
                                    {"reason", "Unreadable photos"}});
  ASSERT_EQ(declined.status, 200);
  EXPECT_EQ(declined.body["updated"], 1);
  EXPECT_EQ(declined.body["skipped"], 1);
  EXPECT_FALSE(declined.body.contains("errors"));
  EXPECT_EQ(text("SELECT review_reason FROM ocr_results WHERE id = ?", {ids[3]}),
            "Unreadable photos");
  // ids[1] through ids[3] each carry exactly one audited bulk decision: confirmed, confirmed, then
  // rejected.
  for (size_t i = 1; i < ids.size(); ++i) {
    const auto decisions = ctx().db.with([&](Database::Connection& db) {
      return storage::decisions_for(db, "ocr_result", ids[i]);
    });
    ASSERT_EQ(decisions.size(), 1u) << ids[i];
    EXPECT_EQ(decisions[0].action, i == 3 ? "rejected" : "confirmed");
  }
  EXPECT_EQ(post(bulk, {{"ids", {ids[1]}}, {"action", "confirm"}}, "viewer").status, 403);
}

TEST_F(InboxTest, ReviewExportListsDecisionsAndFollowsTheStatus) {
  const auto all = get(campaign_path(kPresident, "/review/export.csv"));
  ASSERT_EQ(all.status, 200) << all.text;
  EXPECT_NE(all.content_disposition.find("review-queue.csv"), std::string::npos);
  const auto rows = csv_rows(all.text);
  EXPECT_EQ(rows[0][0], "ocr_result_id");
  // There is one data row per OCR result of the campaign, after the header row.
  EXPECT_EQ(rows.size() - 1, static_cast<size_t>(number(
                                 "SELECT count(*) FROM ocr_results WHERE campaign_id = ?", {kPresident})));
  const auto confirmed = csv_rows(get(campaign_path(kPresident, "/review/export.csv?status=confirmed")).text);
  ASSERT_GT(confirmed.size(), 1u);
  for (size_t i = 1; i < confirmed.size(); ++i) {
    // Column 7 is the status and column 12 is reviewed_at, which confirmed rows must have.
    EXPECT_EQ(confirmed[i][7], "confirmed");
    EXPECT_FALSE(confirmed[i][12].empty()) << "reviewed_at";
  }
  EXPECT_EQ(get(campaign_path(kPresident, "/review/export.csv?status=done")).status, 400);
}

TEST_F(InboxTest, RecomputeRebuildsTalliesFromCountedResultsAndPushesASnapshot) {
  // The fingerprint joins each tally row's candidate_votes, total_votes and stations_reported in
  // id order with "|". Two equal strings mean the same tallies.
  const auto tallies = [] {
    return text("SELECT group_concat(candidate_votes || total_votes || stations_reported, '|') "
                "FROM (SELECT * FROM tallies WHERE campaign_id = ? ORDER BY id)",
                {kKibra});
  };
  const Station station = kibra_station();
  submit(station, station.agent, 99);
  const std::string before = tallies();
  // Spoil the national tally behind the service's back; a recompute restores it.
  ctx().db.with([&](Database::Connection& db) {
    // The national total is set to 0 directly in the database, outside any route.
    db.prepare("UPDATE tallies SET total_votes = 0 WHERE campaign_id = ? AND level = 'national'")
        .run({kKibra});
  });
  SseClient stream(server_->port(), campaign_path(kKibra, "/dashboard/stream?access_token=") +
                                        admin_->access_token);
  ASSERT_TRUE(stream.next_event().has_value());
  // The reviewer may ask for a recompute. enqueued equals the number of counted station results.
  const auto done = post(campaign_path(kKibra, "/tallies/recompute"), json::object(), "reviewer");
  ASSERT_EQ(done.status, 200) << done.text;
  EXPECT_EQ(done.body["enqueued"],
            number("SELECT count(*) FROM station_results WHERE campaign_id = ?", {kKibra}));
  // The tallies are compared right after the answer with no wait, so they must already be rebuilt
  // when the response arrives.
  EXPECT_EQ(tallies(), before);
  EXPECT_TRUE(stream.next_event().has_value());
  // The viewer is refused the recompute with 403.
  EXPECT_EQ(post(campaign_path(kPresident, "/tallies/recompute"), json::object(), "viewer").status,
            403);
}

TEST_F(InboxTest, SeededCountyAlertsComeFromTheEngineAndCanBeRecomputed) {
  const json alerts =
      get(campaign_path(kPresident, "/anomalies?type=benfords_law&limit=500")).body["alerts"];
  for (const json& alert : alerts) {
    ASSERT_EQ(alert["area_level"], "county");
    // The figures again, from the counted results of the county it names.
    std::vector<int64_t> counts;
    ctx().db.with([&](Database::Connection& db) {
      auto rows = db.prepare(
          "SELECT r.candidate_votes FROM station_results r JOIN stations s ON s.id = r.station_id "
          "WHERE r.campaign_id = ? AND s.county_id = ?");
      rows.bind_all({kPresident, alert["area_id"].get<int64_t>()});
      while (rows.step()) {
        for (const auto& [key, votes] : json::parse(rows.text_at(0)).items()) {
          // Only candidate vote figures are kept. Keys containing _ballots and the key
          // rejection_objected_to are left out.
          if (key.find("_ballots") == std::string::npos && key != "rejection_objected_to") {
            counts.push_back(votes.get<int64_t>());
          }
        }
      }
    });
    // The test is rerun on those figures. The sample size must match exactly, chi_square within
    // 1e-3 and p_value within 1e-12, and an empty no_verdict means the test reached a verdict.
    const auto test = results::first_digit_test(counts);
    EXPECT_EQ(alert["details"]["sample_size"], test.sample_size);
    EXPECT_NEAR(alert["details"]["chi_square"].get<double>(), test.chi_square, 1e-3);
    EXPECT_NEAR(alert["details"]["p_value"].get<double>(), test.p_value, 1e-12);
    EXPECT_TRUE(test.no_verdict.empty());
  }
  // The planted irregularities are found.
  const json summary = get(campaign_path(kPresident, "/anomalies/summary")).body;
  // The counts by type are printed to the test log as an aid when a threshold check below fails.
  std::cout << "seeded presidential alerts by type: " << summary["by_type"].dump() << "\n";
  // At least one uniform_votes alert and one coordinated_pattern alert must come out of the seeded
  // data.
  EXPECT_GE(summary["by_type"].value("uniform_votes", 0), 1);
  EXPECT_GE(summary["by_type"].value("coordinated_pattern", 0), 1);
  // No alert left from fixed figures: every seeded alert names what it was computed from.
  const json every = get(campaign_path(kPresident, "/anomalies?limit=500")).body["alerts"];
  // Every alert must carry a station_id or an area_id naming what it was computed from.
  for (const json& alert : every) {
    EXPECT_TRUE(alert.contains("station_id") || alert.contains("area_id")) << alert.dump();
  }
}

}  // namespace
}  // namespace tallyvane::testing
