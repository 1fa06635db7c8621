// Bearer tokens, campaign membership, capabilities and the two-factor case.
#include <gtest/gtest.h>

#include "seed/catalogue.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

// seed::kPresident is turned into a std::string once so the membership table below can hold it in
// its std::string campaign field, alongside the explicit std::string(...) conversions of the other
// seed ids.
const std::string kPresidentId(seed::kPresident);

// These are the GET routes that must refuse a request without a bearer token. The notifications
// route is listed both plain and with count=only, so the query string is checked on its own and
// cannot change the outcome.
const char* const kProtectedReads[] = {
    "/api/auth/self/profile",
    "/api/tallyvane/campaigns",
    "/api/tallyvane/campaigns/cmp-president-2027",
    "/api/tallyvane/campaigns/lead-prefill",
    "/api/tallyvane/parties",
    "/api/flags/evaluate/party_multirace_enabled",
    "/api/tallyvane/campaigns/cmp-president-2027/me",
    "/api/tallyvane/campaigns/cmp-president-2027/notifications?count=only",
    "/api/tallyvane/campaigns/cmp-president-2027/notifications",
};

// Passing an empty token gives each route no usable credential. Every route must answer 401 with a
// string "error" member, and the path is streamed into each expectation so a failure names the
// route.
TEST(BearerToken, EveryReadNeedsOne) {
  TestServer server;
  for (const char* path : kProtectedReads) {
    auto answer = server.get(path, "");
    EXPECT_EQ(answer.status, 401) << path;
    EXPECT_TRUE(answer.body["error"].is_string()) << path;
  }
}

// Signing in first yields a real access token and a real refresh token to build broken headers
// from. A valid token under the Basic scheme or with no scheme, and a refresh token offered as an
// access token, must all be refused like an unknown token.
TEST(BearerToken, UnknownOrMalformedCredentialsAre401) {
  TestServer server;
  Session session = server.sign_in("admin@tallyvane.test");
  struct Case {
    const char* what;
    std::string header;
  };
  const Case cases[] = {
      {"unknown token", "Bearer not-a-token"},
      {"empty bearer", "Bearer "},
      {"basic scheme", "Basic " + session.access_token},
      {"refresh token used as access token", "Bearer " + session.refresh_token},
      {"token without scheme", session.access_token},
  };
  for (const Case& c : cases) {
    // The raw client is used rather than server.get so the Authorization header is sent exactly as
    // written, including a wrong scheme or no scheme at all.
    auto res = server.client().Get("/api/tallyvane/campaigns", {{"Authorization", c.header}});
    // On a transport failure the ASSERT ends the test before res is dereferenced.
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, 401) << c.what;
    auto body = nlohmann::json::parse(res->body);
    // value("code", "") yields "" when the body has no code, so a missing code passes. What must
    // never appear is token_expired, which would mislabel a bad credential as a stale one.
    EXPECT_NE(body.value("code", ""), "token_expired") << c.what;
  }
}

// A campaign that exists but lacks the account as a member gives 403. Only an id that names no
// campaign gives 404. The administrator is among the refused accounts for kSenatorNakuruMfa. Each
// case is checked on the campaign record and on its three sub-routes.
TEST(Membership, OutsidersAreRefusedAndUnknownCampaignsAreNotFound) {
  TestServer server;
  struct Case {
    const char* email;
    std::string campaign;
    int status;
  };
  const Case cases[] = {
      {"viewer@tallyvane.test", std::string(seed::kMcaKondele), 403},
      {"conflicts@tallyvane.test", std::string(seed::kSlateSenatorKiambu), 403},
      {"agent@tallyvane.test", std::string(seed::kGovernorNairobi), 403},
      {"nocampaigns@tallyvane.test", kPresidentId, 403},
      {"admin@tallyvane.test", std::string(seed::kSenatorNakuruMfa), 403},
      {"admin@tallyvane.test", "cmp-does-not-exist", 404},
  };
  for (const Case& c : cases) {
    Session session = server.sign_in(c.email);
    // The record, /me and both notification forms must agree on the status. This catches a
    // sub-route that skips the membership check.
    for (const std::string suffix : {"", "/me", "/notifications", "/notifications?count=only"}) {
      const std::string path = "/api/tallyvane/campaigns/" + c.campaign + suffix;
      auto answer = server.get(path, session.access_token);
      EXPECT_EQ(answer.status, c.status) << c.email << " " << path;
      EXPECT_TRUE(answer.body["error"].is_string()) << path;
    }
  }
}

// /me reports each account's role and capability list in the given campaign. The cases pair each
// seeded account with a campaign where it is a member.
TEST(Membership, EachAccountHasItsRoleAndCapabilities) {
  TestServer server;
  using Caps = std::vector<std::string>;
  struct Case {
    const char* email;
    std::string_view campaign;
    const char* role;
    Caps capabilities;
  };
  // The administrator's expected list is built from seed::kAllCapabilities, so it follows the
  // catalogue instead of a hand-kept copy.
  const Caps all(seed::kAllCapabilities.begin(), seed::kAllCapabilities.end());
  const Case cases[] = {
      {"admin@tallyvane.test", seed::kPresident, "campaign_admin", all},
      {"admin@tallyvane.test", seed::kMpNyali2017, "campaign_admin", all},
      {"reviewer@tallyvane.test",
       seed::kPresident,
       "campaign_reviewer",
       {"results.review", "dashboard.view", "campaign.read", "field.read"}},
      {"conflicts@tallyvane.test",
       seed::kGovernorNairobi,
       "conflicts_resolver",
       {"campaign.read", "conflicts.resolve"}},
      {"anomalies@tallyvane.test",
       seed::kPresident,
       "anomaly_analyst",
       {"campaign.read", "anomalies.triage"}},
      {"agent@tallyvane.test",
       seed::kPresident,
       "campaign_agent",
       {"campaign.read", "results.submit"}},
      {"viewer@tallyvane.test",
       seed::kGovernorMombasa2022,
       "campaign_viewer",
       {"campaign.read", "dashboard.view"}},
  };
  for (const Case& c : cases) {
    Session session = server.sign_in(c.email);
    auto answer = server.get("/api/tallyvane/campaigns/" + std::string(c.campaign) + "/me",
                             session.access_token);
    // ASSERT rather than EXPECT: on a non-200 answer the body checks below would read members that
    // are not there. The test stops at the first failing account.
    ASSERT_EQ(answer.status, 200) << c.email;
    EXPECT_EQ(answer.body["campaign_id"], std::string(c.campaign));
    EXPECT_EQ(answer.body["role"], c.role) << c.email;
    Caps got = answer.body["capabilities"].get<Caps>();
    Caps want = c.capabilities;
    // Both lists are sorted before comparing, so the order in the response does not matter. A
    // duplicated capability would still make them differ.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.email;
  }
}

// The two seeded closed campaigns are checked: a post-election one and an archived one. Reads must
// keep answering 200, while every write route answers 409 with code campaign_closed. Afterwards
// the readings, ballot and races must be exactly as before.
TEST(ClosedCampaign, EveryWriteIsRefusedAndReadsGoOn) {
  TestServer server;
  const std::string admin = server.sign_in("admin@tallyvane.test").access_token;
  for (const std::string_view closed : {seed::kGovernorMombasa2022, seed::kMpNyali2017}) {
    const std::string campaign(closed);
    const std::string base = "/api/tallyvane/campaigns/" + campaign;
    // limit=1 proves that OCR reads still work. It also supplies the one reading whose id the OCR
    // writes below target.
    auto results = server.get("/api/ocr/campaigns/" + campaign + "/results?limit=1", admin);
    ASSERT_EQ(results.status, 200) << campaign << ": reads go on";
    auto races = server.get(base + "/races", admin);
    ASSERT_EQ(races.status, 200) << campaign;
    // This needs at least one race: get<std::string>() throws if the first entry has no string id.
    const std::string race = base + "/races/" + races.body["races"][0]["id"].get<std::string>();
    // The ballot is captured before any write so the final comparison shows that the refused
    // candidate writes changed nothing.
    const std::vector<std::string> ballot = server.first_race_candidates(campaign);

    struct Write {
      const char* method;
      std::string path;
      nlohmann::json body;
    };
    // Several bodies are empty objects or name the id "any". A 409 for all of them means the
    // closed-campaign check must answer before any lookup or body validation would.
    std::vector<Write> writes = {
        {"POST", base + "/submissions", {{"client_id", "late-1"}, {"station_id", 1}}},
        {"POST", base + "/submissions/sync", {{"entries", nlohmann::json::array()}}},
        {"POST",
         base + "/uploads/presign",
         {{"filename", "f.jpg"}, {"content_type", "image/jpeg"}}},
        {"POST", base + "/incidents", {{"type", "violence"}, {"description", "late"}}},
        {"POST", base + "/stations/1/resolve", {{"action", "resolve"}, {"note", ""}}},
        {"POST", base + "/conflicts/any/resolve", nlohmann::json::object()},
        {"POST", base + "/anomalies/any/acknowledge", nlohmann::json::object()},
        {"POST", base + "/tallies/recompute", nlohmann::json::object()},
        {"PUT", base + "/setup-checklist/skips", {{"skips", nlohmann::json::array()}}},
        {"PUT", race, {{"candidate_name", "Renamed Late"}, {"party_name", ""}}},
        {"POST", race + "/candidates", {{"name", "Added Late"}}},
    };
    // The post-election campaign holds form readings; the archived one none.
    const nlohmann::json reading =
        results.body["results"].empty() ? nlohmann::json() : results.body["results"][0];
    // The OCR confirm writes are added only when a reading exists. For the archived campaign
    // reading is null JSON, and these routes are left out.
    if (!reading.is_null()) {
      const std::string id = reading["id"];
      writes.push_back({"PUT", "/api/ocr/results/" + id + "/confirm", nlohmann::json::object()});
      writes.push_back({"POST",
                        "/api/ocr/campaigns/" + campaign + "/results/bulk",
                        {{"action", "confirm"}, {"ids", {id}}}});
    }
    // answer.text is printed on failure, so an unexpected status shows the server's own message.
    for (const Write& write : writes) {
      auto answer = server.send(write.method, write.path, admin, write.body);
      EXPECT_EQ(answer.status, 409)
          << campaign << " " << write.method << " " << write.path << ": " << answer.text;
      EXPECT_EQ(answer.body.value("code", ""), "campaign_closed") << write.path;
    }
    // After the refused confirm and bulk confirm, the reading must still carry the status it had
    // before the writes.
    if (!reading.is_null()) {
      auto after = server.get("/api/ocr/results/" + reading["id"].get<std::string>(), admin);
      ASSERT_EQ(after.status, 200) << campaign;
      EXPECT_EQ(after.body["status"], reading["status"])
          << campaign << ": the reading keeps its status";
    }
    // The whole /races body is compared, so a rename that slipped through, or an added candidate,
    // shows up even if the status checks passed.
    EXPECT_EQ(server.first_race_candidates(campaign), ballot) << campaign << ": the ballot stands";
    EXPECT_EQ(server.get(base + "/races", admin).body, races.body)
        << campaign << ": the race stands";
  }
}

// The two-factor account gets 403 with code mfa_required on both the campaign list and its own
// campaign's record. That is a distinct code from a plain membership refusal.
TEST(TwoFactor, TheCampaignListAsksForATwoFactorSignIn) {
  TestServer server;
  Session session = server.sign_in("mfa@tallyvane.test");
  auto list = server.get("/api/tallyvane/campaigns", session.access_token);
  EXPECT_EQ(list.status, 403);
  EXPECT_EQ(list.body["code"], "mfa_required");
  EXPECT_TRUE(list.body["error"].is_string());

  // kSenatorNakuruMfa is the campaign this account belongs to. Even so, reading it is refused with
  // the same code as the list.
  auto record = server.get("/api/tallyvane/campaigns/" + std::string(seed::kSenatorNakuruMfa),
                           session.access_token);
  EXPECT_EQ(record.status, 403);
  EXPECT_EQ(record.body["code"], "mfa_required");

  // Their own profile still loads: the account itself is fine.
  EXPECT_EQ(server.get("/api/auth/self/profile", session.access_token).status, 200);
}

// An account with no memberships is not an error. The list answers 200 with an empty array and
// count 0, the lead prefill reports found false, and the parties list is empty rather than
// refused.
TEST(NoCampaigns, AnEmptyListNoLeadAndNoParties) {
  TestServer server;
  Session session = server.sign_in("nocampaigns@tallyvane.test");
  auto list = server.get("/api/tallyvane/campaigns", session.access_token);
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(list.body["campaigns"], nlohmann::json::array());
  EXPECT_EQ(list.body["count"], 0);
  auto lead = server.get("/api/tallyvane/campaigns/lead-prefill", session.access_token);
  ASSERT_EQ(lead.status, 200);
  EXPECT_EQ(lead.body["found"], false);
  auto parties = server.get("/api/tallyvane/parties", session.access_token);
  ASSERT_EQ(parties.status, 200);
  EXPECT_EQ(parties.body["parties"], nlohmann::json::array());
}

}  // namespace
}  // namespace tallyvane::testing
