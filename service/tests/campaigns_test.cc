// The campaign reads as the console sees them for the seeded accounts.
#include <gtest/gtest.h>

#include <map>

#include "core/timefmt.h"
#include "seed/catalogue.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;

// The tests read through the server_ and admin_ statics that AdminSuite supplies.
class CampaignsTest : public AdminSuite {
 protected:
  // The helper uses EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in
  // functions returning void. The body is returned even after a failed status.
  static json admin_list() {
    auto answer = server_->get("/api/tallyvane/campaigns", admin_->access_token);
    EXPECT_EQ(answer.status, 200);
    return answer.body;
  }

  // The campaigns are keyed by id. A duplicate id would keep only the last entry, and the map's
  // key order replaces the response order, so the order test reads admin_list directly.
  static std::map<std::string, json> admin_campaigns_by_id() {
    std::map<std::string, json> out;
    const json list = admin_list();
    for (const json& campaign : list["campaigns"]) out[campaign["id"]] = campaign;
    return out;
  }

};

// The administrator sees all ten campaigns in this exact order. kSenatorNakuruMfa is absent.
TEST_F(CampaignsTest, AdministratorSeesEveryCampaignButTheTwoFactorOneInOrder) {
  json list = admin_list();
  std::vector<std::string> ids;
  for (const json& campaign : list["campaigns"]) ids.push_back(campaign["id"]);
  const std::vector<std::string> expected = {
      std::string(seed::kPresident),          std::string(seed::kGovernorNairobi),
      std::string(seed::kMpKibraByElection),  std::string(seed::kMcaKondele),
      std::string(seed::kSlateSenatorKiambu), std::string(seed::kSlateWomanRepKiambu),
      std::string(seed::kSlateMpThikaTown),   std::string(seed::kGovernorMombasa2022),
      std::string(seed::kMpNyali2017),        std::string(seed::kCountyTicketKisumu)};
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(list["count"], expected.size());
}

TEST_F(CampaignsTest, RecordsCarryTheMembersTheConsoleReads) {
  const json list = admin_list();
  for (const json& campaign : list["campaigns"]) {
    for (const char* member :
         {"id", "name", "race_type", "candidate_name", "status", "created_at", "plan_tier"}) {
      EXPECT_TRUE(campaign[member].is_string()) << campaign["id"] << " " << member;
    }
    EXPECT_TRUE(campaign["station_count"].is_number_integer());
    EXPECT_GT(campaign["station_count"].get<int>(), 0) << campaign["id"];
    // Only the Kisumu county ticket carries three races; every other campaign has exactly one.
    EXPECT_EQ(campaign["race_count"], campaign["id"] == std::string(seed::kCountyTicketKisumu) ? 3 : 1)
        << campaign["id"];
    EXPECT_TRUE(parse_iso(campaign["created_at"].get<std::string>()).has_value());
  }
}

TEST_F(CampaignsTest, EveryCaseTheConsoleDistinguishesIsSeeded) {
  auto by_id = admin_campaigns_by_id();
  struct Case {
    std::string_view id;
    const char* race_type;
    const char* status;
    const char* area_member;  // the name of the race's area, or null when national
    const char* area_name;
  };
  const Case cases[] = {
      {seed::kPresident, "president", "active", nullptr, nullptr},
      {seed::kGovernorNairobi, "governor", "active", "county_name", "Nairobi"},
      {seed::kMpKibraByElection, "mp", "active", "constituency_name", "Kibra"},
      {seed::kMcaKondele, "mca", "active", "ward_name", "Kondele"},
      {seed::kSlateWomanRepKiambu, "woman_rep", "active", "county_name", "Kiambu"},
      {seed::kGovernorMombasa2022, "governor", "post_election", "county_name", "Mombasa"},
      {seed::kMpNyali2017, "mp", "archived", "constituency_name", "Nyali"},
  };
  for (const Case& c : cases) {
    // at() throws if the id is missing from the list, which gtest reports as an error in this
    // test.
    const json& campaign = by_id.at(std::string(c.id));
    EXPECT_EQ(campaign["race_type"], c.race_type) << c.id;
    EXPECT_EQ(campaign["status"], c.status) << c.id;
    if (c.area_member) {
      EXPECT_EQ(campaign[c.area_member], c.area_name) << c.id;
    } else {
      // For the national race only the absence of county_name is checked.
      EXPECT_FALSE(campaign.contains("county_name")) << c.id;
    }
  }

  // Mobilization module on, off and unset.
  EXPECT_EQ(by_id.at(std::string(seed::kPresident))["field_module"], true);
  // true, false and an absent member are three distinct states of the module, and each is seeded.
  EXPECT_EQ(by_id.at(std::string(seed::kGovernorNairobi))["field_module"], false);
  EXPECT_FALSE(by_id.at(std::string(seed::kMcaKondele)).contains("field_module"));
}

// The expected dates are computed from kTestEpochMs in Nairobi time. Offsets of 10, 0 and -1 give
// ten days ahead, the same day and the day before.
TEST_F(CampaignsTest, ElectionDatesIncludeOneTenDaysAheadInNairobiAndOneMissing) {
  auto by_id = admin_campaigns_by_id();
  EXPECT_EQ(by_id.at(std::string(seed::kMpKibraByElection))["election_date"],
            nairobi_date_plus_days(kTestEpochMs, 10));
  EXPECT_FALSE(by_id.at(std::string(seed::kMcaKondele)).contains("election_date"));
  // The presidential campaign counts today; the Nairobi governor voted yesterday.
  EXPECT_EQ(by_id.at(std::string(seed::kPresident))["election_date"],
            nairobi_date_plus_days(kTestEpochMs, 0));
  EXPECT_EQ(by_id.at(std::string(seed::kGovernorNairobi))["election_date"],
            nairobi_date_plus_days(kTestEpochMs, -1));
}

// The strict comparisons follow the nesting of areas. The Kiambu senator and woman representative
// cover the same county, so their station counts are equal.
TEST_F(CampaignsTest, StationCountsFollowTheAreaOfTheRace) {
  auto by_id = admin_campaigns_by_id();
  auto stations = [&](std::string_view id) {
    return by_id.at(std::string(id))["station_count"].get<int>();
  };
  // Kibra lies in Nairobi, which lies in Kenya; Thika Town lies in Kiambu.
  EXPECT_GT(stations(seed::kPresident), stations(seed::kGovernorNairobi));
  EXPECT_GT(stations(seed::kGovernorNairobi), stations(seed::kMpKibraByElection));
  EXPECT_GT(stations(seed::kSlateSenatorKiambu), stations(seed::kSlateMpThikaTown));
  EXPECT_EQ(stations(seed::kSlateSenatorKiambu), stations(seed::kSlateWomanRepKiambu));
}

// Exactly three campaigns carry party_account_id. All three name the same party and the party plan
// tier, and the parties list holds that one party with child_count 3.
TEST_F(CampaignsTest, TheSlateSharesOnePartyThatThePartiesListCounts) {
  auto by_id = admin_campaigns_by_id();
  int members = 0;
  for (const auto& [id, campaign] : by_id) {
    if (!campaign.contains("party_account_id")) continue;
    ++members;
    EXPECT_EQ(campaign["party_account_id"], std::string(seed::kSlateParty)) << id;
    EXPECT_EQ(campaign["party_name"], "Civic Path Alliance") << id;
    EXPECT_EQ(campaign["plan_tier"], "party") << id;
  }
  EXPECT_EQ(members, 3);

  auto parties = server_->get("/api/tallyvane/parties", admin_->access_token);
  ASSERT_EQ(parties.status, 200);
  ASSERT_EQ(parties.body["parties"].size(), 1u);
  const json& party = parties.body["parties"][0];
  EXPECT_EQ(party["id"], std::string(seed::kSlateParty));
  EXPECT_EQ(party["name"], "Civic Path Alliance");
  EXPECT_EQ(party["child_count"], 3);
}

// The single-campaign read must equal its list entry as a whole object, with no member added or
// dropped.
TEST_F(CampaignsTest, OneCampaignReadsLikeItsListEntry) {
  auto by_id = admin_campaigns_by_id();
  for (std::string_view id : {seed::kPresident, seed::kMcaKondele, seed::kSlateMpThikaTown}) {
    auto answer = server_->get("/api/tallyvane/campaigns/" + std::string(id), admin_->access_token);
    ASSERT_EQ(answer.status, 200) << id;
    EXPECT_EQ(answer.body, by_id.at(std::string(id))) << id;
  }
}

// The agent's list holds only the presidential campaign.
TEST_F(CampaignsTest, TheAgentSeesExactlyOneCampaign) {
  Session agent = server_->sign_in("agent@tallyvane.test");
  auto list = server_->get("/api/tallyvane/campaigns", agent.access_token);
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.body["count"], 1);
  EXPECT_EQ(list.body["campaigns"][0]["id"], std::string(seed::kPresident));
}

TEST_F(CampaignsTest, TheViewerSeesOnlyTheirCampaignsAndNoParty) {
  Session viewer = server_->sign_in("viewer@tallyvane.test");
  auto list = server_->get("/api/tallyvane/campaigns", viewer.access_token);
  ASSERT_EQ(list.status, 200);
  // The viewer belongs to four campaigns, and the parties list comes back empty for them rather
  // than refused.
  EXPECT_EQ(list.body["count"], 4);
  auto parties = server_->get("/api/tallyvane/parties", viewer.access_token);
  EXPECT_EQ(parties.body["parties"], json::array());
}

TEST_F(CampaignsTest, TheMultiRaceFlagIsOnAndUnknownFlagsAreOff) {
  auto on = server_->get("/api/flags/evaluate/party_multirace_enabled", admin_->access_token);
  ASSERT_EQ(on.status, 200);
  EXPECT_EQ(on.body["enabled"], true);
  // An unknown flag answers 200 with enabled false, not 404.
  auto off = server_->get("/api/flags/evaluate/no_such_flag", admin_->access_token);
  ASSERT_EQ(off.status, 200);
  EXPECT_EQ(off.body["enabled"], false);
}

TEST_F(CampaignsTest, NotificationsListNewestFirstAndCountSinceAMarker) {
  const std::string base =
      "/api/tallyvane/campaigns/" + std::string(seed::kPresident) + "/notifications";
  auto list = server_->get(base, admin_->access_token);
  ASSERT_EQ(list.status, 200);
  const json& notes = list.body["notifications"];
  ASSERT_GE(notes.size(), 3u);
  // previous starts at INT64_MAX so the first note always passes. Each later created_at must be no
  // newer than the one before it.
  int64_t previous = INT64_MAX;
  for (const json& note : notes) {
    for (const char* member : {"id", "type", "title", "created_at"}) {
      EXPECT_TRUE(note[member].is_string()) << member;
    }
    int64_t at = *parse_iso(note["created_at"].get<std::string>());
    EXPECT_LE(at, previous);
    previous = at;
  }

  // count=only returns the count alone, without the notifications array.
  auto all = server_->get(base + "?count=only", admin_->access_token);
  ASSERT_EQ(all.status, 200);
  EXPECT_EQ(all.body["count"], notes.size());
  EXPECT_FALSE(all.body.contains("notifications"));

  // Seen up to the third newest: the two newer ones count.
  const std::string marker = notes[2]["created_at"];
  // With since set to the third newest note's time, only the two newer notes count. The marker's
  // own note is excluded, so the comparison is strictly after.
  auto since = server_->get(base + "?count=only&since=" + marker, admin_->access_token);
  ASSERT_EQ(since.status, 200);
  EXPECT_EQ(since.body["count"], 2);

  auto future =
      server_->get(base + "?count=only&since=2099-01-01T00:00:00.000Z", admin_->access_token);
  EXPECT_EQ(future.body["count"], 0);

  // An unparsable since value is a bad request with a string error.
  auto bad = server_->get(base + "?count=only&since=last-tuesday", admin_->access_token);
  EXPECT_EQ(bad.status, 400);
  EXPECT_TRUE(bad.body["error"].is_string());
}

TEST_F(CampaignsTest, ArchivedCampaignsHaveNoNotifications) {
  auto answer =
      server_->get("/api/tallyvane/campaigns/" + std::string(seed::kMpNyali2017) + "/notifications",
                   admin_->access_token);
  ASSERT_EQ(answer.status, 200);
  // The archived campaign answers 200 with an empty array, not a refusal.
  EXPECT_EQ(answer.body["notifications"], json::array());
}

}  // namespace
}  // namespace tallyvane::testing
