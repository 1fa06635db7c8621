// Incidents as the duty officer's screen reads and triages them.
#include <gtest/gtest.h>

#include <set>

#include "seed/catalogue.h"
#include "storage/decision_audit.h"
#include "tests/sse_client.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;

// Seeded campaign ids. The president's campaign is the default target of every helper below, and
// the Nairobi one only appears as the wrong campaign in the cross-campaign check.
const std::string kPresidentId(seed::kPresident);
const std::string kNairobiId(seed::kGovernorNairobi);

// The query is appended verbatim, so callers pass it with its leading '?', or pass a '/id' segment
// to address a single incident.
std::string incidents_path(const std::string& campaign, const std::string& query = {}) {
  return "/api/tallyvane/campaigns/" + campaign + "/incidents" + query;
}

class IncidentsTest : public AdminSuite {
 protected:
  // A non-200 answer is recorded as a failure, but the test carries on with whatever body came
  // back.
  json list(const std::string& query, const std::string& campaign = kPresidentId) {
    auto answer = server_->get(incidents_path(campaign, query), admin_->access_token);
    EXPECT_EQ(answer.status, 200) << answer.text;
    return answer.body;
  }
  TestServer::Answer patch(const std::string& id, const json& body, const std::string& token,
                           const std::string& campaign = kPresidentId) {
    return server_->send("PATCH", incidents_path(campaign, "/" + id), token, body);
  }
  // An incident of the campaign with the given status, newest first.
  json first_with_status(const std::string& status) {
    json incidents = list("?status=" + status + "&limit=500")["incidents"];
    EXPECT_FALSE(incidents.empty()) << status;
    // With no match it returns a null json, after the expectation above has already failed the
    // test.
    return incidents.empty() ? json() : incidents[0];
  }
};

TEST_F(IncidentsTest, ListFiltersByCommaJoinedStatusAndSeverityAndCountsPerStatus) {
  // A limit of 500 is taken to cover every seeded incident, and the size check below relies on
  // that: the list length must equal the sum of the five status counts.
  const json all = list("?limit=500");
  const json& counts = all["status_counts"];
  int total = 0;
  for (const char* status : {"open", "acknowledged", "in_progress", "resolved", "dismissed"}) {
    EXPECT_GT(counts[status].get<int>(), 0) << status;
    total += counts[status].get<int>();
  }
  ASSERT_EQ(all["incidents"].size(), static_cast<size_t>(total));
  // Newest first: each submitted_at, compared as a string, must be no greater than the one before
  // it.
  for (size_t i = 1; i < all["incidents"].size(); ++i) {
    EXPECT_GE(all["incidents"][i - 1]["submitted_at"].get<std::string>(),
              all["incidents"][i]["submitted_at"].get<std::string>());
  }

  // Comma-joined statuses act as an OR, so the result holds exactly the resolved incidents plus
  // the dismissed ones.
  const json settled = list("?status=resolved,dismissed&limit=500");
  EXPECT_EQ(settled["incidents"].size(), counts["resolved"].get<size_t>() +
                                             counts["dismissed"].get<size_t>());
  for (const json& incident : settled["incidents"]) {
    EXPECT_TRUE(incident["status"] == "resolved" || incident["status"] == "dismissed");
  }
  // The counts answer every tab: the status filter leaves them alone.
  EXPECT_EQ(settled["status_counts"], counts);

  // Unlike the status filter, the severity filter does narrow the counts: they add up to the
  // filtered list's length, and both requested severities must appear in it.
  const json serious = list("?severity=high,critical&limit=500");
  std::set<std::string> severities;
  int serious_total = 0;
  for (const json& incident : serious["incidents"]) severities.insert(incident["severity"]);
  for (auto& [status, n] : serious["status_counts"].items()) serious_total += n.get<int>();
  EXPECT_EQ(severities, (std::set<std::string>{"high", "critical"}));
  EXPECT_EQ(serious_total, static_cast<int>(serious["incidents"].size()));

  // limit=3 must yield exactly three incidents, so at least three open incidents are seeded.
  EXPECT_EQ(list("?status=open&limit=3")["incidents"].size(), 3u);

  // Each of these is refused outright with 400 invalid_request rather than ignored: an unknown
  // status, an unknown severity, a zero limit and a non-numeric limit.
  for (const char* bad : {"?status=closed", "?severity=urgent", "?limit=0", "?limit=abc"}) {
    auto answer = server_->get(incidents_path(kPresidentId, bad), admin_->access_token);
    EXPECT_EQ(answer.status, 400) << bad;
    EXPECT_EQ(answer.body["code"], "invalid_request") << bad;
  }
}

TEST_F(IncidentsTest, RecordsCarryTheirStationAgentAndHostileTextWhole) {
  const json open = list("?status=open&limit=500")["incidents"];
  bool hostile_seen = false, photo_seen = false, answers_seen = false;
  // Every open record names its station. Across the list, at least one must carry an inline SVG
  // data URL as its photo and at least one must carry custom_fields answers.
  for (const json& incident : open) {
    EXPECT_TRUE(incident["station_name"].is_string());
    if (incident.contains("photo_download_url") &&
        incident["photo_download_url"].get<std::string>().starts_with("data:image/svg+xml")) {
      photo_seen = true;
    }
    if (incident.contains("custom_fields")) answers_seen = true;
    // The hostile incident must come back unaltered: its 10,000-byte description keeps its
    // trailing marker, and the script tag in its title is neither stripped nor escaped.
    if (incident["id"] == "inc-president-2027-hostile") {
      hostile_seen = true;
      const std::string description = incident["description"];
      EXPECT_EQ(description.size(), 10000u);
      EXPECT_TRUE(description.ends_with("END-OF-REPORT"));
      EXPECT_NE(incident["title"].get<std::string>().find("<script>"), std::string::npos);
    }
  }
  EXPECT_TRUE(hostile_seen);
  EXPECT_TRUE(photo_seen);
  EXPECT_TRUE(answers_seen);
}

TEST_F(IncidentsTest, UpdateRefusesBadValuesUnknownIncidentsAndOtherCampaigns) {
  const json incident = first_with_status("acknowledged");
  const std::string id = incident["id"];
  // In order, these are an empty body, an unknown status, a non-string status, severity without
  // status, an unknown severity and an empty severity. So status is required, and severity is
  // optional but checked.
  const json bad_bodies[] = {json::object(),
                             {{"status", "closed"}},
                             {{"status", 3}},
                             {{"severity", "high"}},
                             {{"status", "open"}, {"severity", "urgent"}},
                             {{"status", "open"}, {"severity", ""}}};
  for (const json& body : bad_bodies) {
    auto answer = patch(id, body, admin_->access_token);
    EXPECT_EQ(answer.status, 400) << body.dump();
    EXPECT_EQ(answer.body["code"], "invalid_request") << body.dump();
  }
  EXPECT_EQ(patch("inc-none", {{"status", "open"}}, admin_->access_token).status, 404);
  // An incident of the president's campaign is not found through another campaign.
  EXPECT_EQ(patch(id, {{"status", "open"}}, admin_->access_token, kNairobiId).status, 404);
  // Nothing of the above touched it.
  EXPECT_EQ(first_with_status("acknowledged")["id"], id);
}

TEST_F(IncidentsTest, OnlyTriagersUpdateAndEveryChangeIsAuditedAndPushed) {
  // The viewer may read incidents but may not change them; the anomalies account is the one
  // expected to triage.
  const std::string viewer = server_->sign_in("viewer@tallyvane.test").access_token;
  const std::string triager = server_->sign_in("anomalies@tallyvane.test").access_token;
  const json incident = first_with_status("in_progress");
  const std::string id = incident["id"];

  EXPECT_EQ(server_->get(incidents_path(kPresidentId), viewer).status, 200);
  auto refused = patch(id, {{"status", "resolved"}}, viewer);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body["code"], "missing_capability");

  SseClient stream(server_->port(), "/api/tallyvane/campaigns/" + kPresidentId +
                                        "/dashboard/stream?access_token=" + admin_->access_token);
  ASSERT_EQ(stream.status(), 200);
  // Consuming the opening event here means the next event can only come from the update below.
  ASSERT_TRUE(stream.next_event().has_value());  // the snapshot on opening

  // Advancing the clock gives the change a known timestamp, which the audit record must carry
  // exactly as created_ms.
  server_->clock().advance_ms(60'000);
  const int64_t when = server_->clock().now_ms();
  // Severity is flipped to whichever of low or high it is not, so the update changes both fields
  // and the audit before and after differ in each.
  const std::string severity = incident["severity"] == "low" ? "high" : "low";
  auto done = patch(id, {{"status", "resolved"}, {"severity", severity}}, triager);
  ASSERT_EQ(done.status, 200) << done.text;
  EXPECT_EQ(done.body["incident"]["status"], "resolved");
  EXPECT_EQ(done.body["incident"]["severity"], severity);
  EXPECT_TRUE(stream.next_event().has_value()) << "open consoles hear of the change";

  // Choosing what it already is changes nothing and records nothing.
  ASSERT_EQ(patch(id, {{"status", "resolved"}}, triager).status, 200);

  // The audit is read straight from storage. Exactly one decision shows that the repeated resolved
  // patch wrote nothing.
  const auto decisions = server_->service().context().db.with([&](auto& db) {
    return storage::decisions_for(db, "incident", id);
  });
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0].campaign_id, kPresidentId);
  EXPECT_EQ(decisions[0].actor_id, "usr-anomalies");
  EXPECT_EQ(decisions[0].created_ms, when);
  EXPECT_EQ(decisions[0].before,
            (json{{"status", "in_progress"}, {"severity", incident["severity"]}}));
  EXPECT_EQ(decisions[0].after, (json{{"status", "resolved"}, {"severity", severity}}));

  // Finding the incident in the resolved list confirms the stored change, not only the PATCH
  // response.
  const json resolved = list("?status=resolved&limit=500")["incidents"];
  bool found = false;
  for (const json& item : resolved) found = found || item["id"] == id;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tallyvane::testing
