// The setup checklist: steps read from the campaign's real state, and skips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "seed/catalogue.h"
#include "storage/database.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;

// Checks the setup checklist endpoint against seeded campaigns, against changes made through the
// API and directly in the database, and through its skips endpoint. One TestServer and two tokens,
// for the administrator and the reviewer, are created once for the whole suite, so what one test
// changes stays for the tests after it. The tests mostly touch different campaigns; kMcaKondele,
// whose skips are saved later, is first checked with an empty skip list.
class SetupChecklistTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    admin_ = server_->sign_in("admin@tallyvane.test").access_token;
    reviewer_ = server_->sign_in("reviewer@tallyvane.test").access_token;
  }
  static void TearDownTestSuite() { delete server_; }

  // Builds the checklist URL; the skips endpoint is this path plus "/skips".
  static std::string path(std::string_view campaign) {
    return "/api/tallyvane/campaigns/" + std::string(campaign) + "/setup-checklist";
  }
  // Reads the checklist as the administrator and records a failure without stopping if the status
  // is not 200; the body is returned either way.
  static json checklist(std::string_view campaign) {
    auto answer = server_->get(path(campaign), admin_);
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body;
  }
  // PUT replaces the campaign's whole skip list with the given array, so sending a shorter list is
  // how a skip is undone.
  static TestServer::Answer save_skips(std::string_view campaign, const json& skipped,
                                       const std::string& token = admin_) {
    return server_->send("PUT", path(campaign) + "/skips", token, json{{"skipped", skipped}});
  }

  static TestServer* server_;
  static std::string admin_, reviewer_;
};

TestServer* SetupChecklistTest::server_ = nullptr;
std::string SetupChecklistTest::admin_, SetupChecklistTest::reviewer_;

// Each case gives the expected office_staff and election_date steps and whether the checklist is
// hidden; the loop also checks steps that hold for every seeded campaign listed.
TEST_F(SetupChecklistTest, StepsFollowTheSeededState) {
  struct Case {
    std::string_view campaign;
    bool office_staff, election_date, hidden;
  };
  // Kondele has no staff besides administrators and no election date; the
  // closed campaigns have nothing left to set up.
  const Case cases[] = {
      {seed::kPresident, true, true, false},
      {seed::kMcaKondele, false, false, false},
      {seed::kGovernorMombasa2022, true, true, true},
      {seed::kMpNyali2017, true, true, true},
  };
  for (const Case& c : cases) {
    const json answer = checklist(c.campaign);
    const json& setup = answer["setup"];
    EXPECT_EQ(setup["office_staff"], c.office_staff) << c.campaign;
    EXPECT_EQ(setup["election_date"], c.election_date) << c.campaign;
    EXPECT_EQ(answer["hidden"], c.hidden) << c.campaign;
    // Every campaign has agents, a ballot with rivals, and idle agents without a station.
    EXPECT_EQ(setup["polling_agents"], true) << c.campaign;
    EXPECT_EQ(setup["ballot_candidates"], true) << c.campaign;
    EXPECT_EQ(setup["stations_assigned"], false) << c.campaign;
    // These six steps are not done in any of the seeded campaigns checked here.
    for (const char* never : {"mobilizers", "forms_and_guides", "imported_contacts", "phones_clean",
                              "centre_data_ready", "leaders_assigned"}) {
      EXPECT_EQ(setup[never], false) << c.campaign << " " << never;
    }
    EXPECT_EQ(answer["skipped"], json::array());
    // At least one agent without a station agrees with stations_assigned being false above.
    EXPECT_GT(answer["counts"]["agents_without_station"].get<int>(), 0) << c.campaign;
  }
}

TEST_F(SetupChecklistTest, BallotAndStationStepsFollowChanges) {
  const auto campaign = seed::kSlateWomanRepKiambu;
  const std::string ballot = "/api/tallyvane/campaigns/" + std::string(campaign) +
                             "/races/race-slate-woman-rep-kiambu/candidates";

  // Removing every rival leaves the race's own candidate alone on the ballot.
  const json candidates = server_->get(ballot, admin_).body["candidates"];
  // Index 0 is kept, so one candidate stays; deleting all the others turns the ballot step false,
  // and adding one rival back turns it true.
  for (size_t i = 1; i < candidates.size(); ++i) {
    ASSERT_EQ(server_->send("DELETE", ballot + "/" + candidates[i]["id"].get<std::string>(), admin_)
                  .status,
              204);
  }
  EXPECT_EQ(checklist(campaign)["setup"]["ballot_candidates"], false);
  ASSERT_EQ(server_->send("POST", ballot, admin_, json{{"name", "Chebet Mfano"}}).status, 201);
  EXPECT_EQ(checklist(campaign)["setup"]["ballot_candidates"], true);

  // Giving each agent without a station one makes the station step done.
  {
    // Opens the server's SQLite file directly and inserts one assignment per idle agent; the
    // checklist read afterwards sees these rows.
    storage::Database db(server_->data_dir() / "tallyvane-local.sqlite3");
    db.with([&](storage::Database::Connection& conn) {
      std::vector<std::string> idle;
      auto agents = conn.prepare(
          "SELECT a.id FROM agents a WHERE a.campaign_id = ? AND NOT EXISTS "
          "(SELECT 1 FROM assignments s WHERE s.agent_id = a.id)");
      agents.bind_all({std::string(campaign)});
      while (agents.step()) idle.push_back(agents.text_at(0));
      ASSERT_FALSE(idle.empty());
      std::vector<int64_t> free;
      // Takes the lowest-id stations of county 22 that this campaign has not assigned, as many as
      // there are idle agents, and pairs them in order, so a shortfall fails the size check before
      // any insert.
      auto stations = conn.prepare(
          "SELECT s.id FROM stations s WHERE s.county_id = 22 AND NOT EXISTS "
          "(SELECT 1 FROM assignments x WHERE x.campaign_id = ? AND x.station_id = s.id) "
          "ORDER BY s.id LIMIT ?");
      stations.bind_all({std::string(campaign), static_cast<int64_t>(idle.size())});
      while (stations.step()) free.push_back(stations.int_at(0));
      ASSERT_EQ(free.size(), idle.size());
      auto assign = conn.prepare(
          "INSERT INTO assignments(campaign_id, station_id, agent_id) VALUES (?, ?, ?)");
      for (size_t i = 0; i < idle.size(); ++i)
        assign.run({std::string(campaign), free[i], idle[i]});
    });
  }
  const json after = checklist(campaign);
  EXPECT_EQ(after["counts"]["agents_without_station"], 0);
  EXPECT_EQ(after["setup"]["stations_assigned"], true);
}

TEST_F(SetupChecklistTest, SkipsAreSavedPerCampaignAndUndone) {
  const auto campaign = seed::kMcaKondele;
  // Duplicates are dropped and first-seen order kept: forms_and_guides, mobilizers,
  // forms_and_guides is saved as forms_and_guides, mobilizers.
  auto answer = save_skips(campaign, json{"forms_and_guides", "mobilizers", "forms_and_guides"});
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(answer.body["skipped"], (json{"forms_and_guides", "mobilizers"}));
  EXPECT_EQ(answer.body["setup"]["election_date"], false) << "the answer is the whole checklist";
  EXPECT_EQ(checklist(campaign)["skipped"], (json{"forms_and_guides", "mobilizers"}));
  // Skips belong to one campaign; the president campaign's list stays empty.
  EXPECT_EQ(checklist(seed::kPresident)["skipped"], json::array());

  // Undo: the list without the step.
  answer = save_skips(campaign, json{"mobilizers"});
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(checklist(campaign)["skipped"], json{"mobilizers"});
  // A skipped step that is done stays done (the console shows it as done).
  answer = save_skips(campaign, json{"mobilizers", "polling_agents"});
  EXPECT_EQ(answer.body["setup"]["polling_agents"], true);
}

TEST_F(SetupChecklistTest, RefusesUnknownStepsMalformedBodiesAndUsersWithoutSettings) {
  const auto campaign = seed::kPresident;
  struct Case {
    const char* what;
    std::string token;
    json body;
    int status;
    const char* code;
  };
  // Each bad body gets 400 invalid_request, including one unknown name among valid ones; a
  // reviewer sending a well-formed empty list gets 403 missing_capability.
  const Case cases[] = {
      {"unknown step", admin_, json{{"skipped", {"office_staff", "bake_cake"}}}, 400,
       "invalid_request"},
      {"not a list", admin_, json{{"skipped", "office_staff"}}, 400, "invalid_request"},
      {"missing list", admin_, json::object(), 400, "invalid_request"},
      {"entry not text", admin_, json{{"skipped", {1}}}, 400, "invalid_request"},
      {"reviewer", reviewer_, json{{"skipped", json::array()}}, 403, "missing_capability"},
  };
  for (const Case& c : cases) {
    auto answer = server_->send("PUT", path(campaign) + "/skips", c.token, c.body);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.dump();
    EXPECT_EQ(answer.body["code"], c.code) << c.what;
  }
  // None of the refused requests changed the president campaign's skip list.
  EXPECT_EQ(checklist(campaign)["skipped"], json::array());
  // Reading is open to every member.
  EXPECT_EQ(server_->get(path(campaign), reviewer_).status, 200);
}

}  // namespace
}  // namespace tallyvane::testing
