// Races and ballots as the races screen reads and changes them: the own
// candidate kept in step with the ballot and the campaign, validation, and
// who may change what.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "seed/catalogue.h"
#include "storage/database.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;

// Upper-cases byte by byte through unsigned char, since std::toupper on a negative char value is
// undefined; it spells the own candidate's name in another case for the duplicate check.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// One TestServer and four role tokens serve the whole suite, so changes a test makes to a seeded
// campaign (renames, removed rivals, added candidates) stay visible to later tests. Most tests
// work on a campaign of their own, and where two share one, the later test reads the earlier
// test's changes.
class RacesTest : public ::testing::Test {
 protected:
  // Signs in once per suite rather than per test; each token is the access token of the seeded
  // account for that role.
  static void SetUpTestSuite() {
    server_ = new TestServer();
    admin_ = server_->sign_in("admin@tallyvane.test").access_token;
    viewer_ = server_->sign_in("viewer@tallyvane.test").access_token;
    reviewer_ = server_->sign_in("reviewer@tallyvane.test").access_token;
    agent_ = server_->sign_in("agent@tallyvane.test").access_token;
  }
  static void TearDownTestSuite() { delete server_; }

  static std::string races_path(std::string_view campaign) {
    return "/api/tallyvane/campaigns/" + std::string(campaign) + "/races";
  }
  // The race id is `race-` plus the campaign id with its first four characters dropped, so a
  // campaign `cmp-x` maps to `race-x`; a campaign id shorter than four characters makes substr
  // throw.
  static std::string race_path(std::string_view campaign) {
    return races_path(campaign) + "/race-" + std::string(campaign.substr(4));
  }
  static std::string ballot_path(std::string_view campaign) {
    return race_path(campaign) + "/candidates";
  }

  // Checks the status with EXPECT rather than ASSERT, since ASSERT cannot be used in a function
  // that returns a value; after a failed read the caller gets whatever the body holds under races.
  static json races(std::string_view campaign) {
    auto answer = server_->get(races_path(campaign), admin_);
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body["races"];
  }
  static json ballot(std::string_view campaign) {
    auto answer = server_->get(ballot_path(campaign), admin_);
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body["candidates"];
  }
  static json campaign_record(std::string_view campaign) {
    return server_->get("/api/tallyvane/campaigns/" + std::string(campaign), admin_).body;
  }

  // Votes per name as the campaign's counted figures hold them: summed over
  // its submissions, over its station results, and its national tally.
  struct Counted {
    // Each map sums something different: every submission row of the campaign, the result row of
    // each station, and the national tally row.
    std::map<std::string, int64_t> submissions, stations, national;
  };
  // Reads the database directly rather than through the API, so the test sees the stored JSON.
  // Each row's text is parsed, and every member, whatever its name, is added into the map under
  // that name; a member that is not a number makes get throw.
  static Counted counted(std::string_view campaign) {
    Counted out;
    const std::string id(campaign);
    server_->service().context().db.with([&](storage::Database::Connection& db) {
      // Each pair names a query that takes the campaign id as its only parameter, and the map that
      // its sums go to.
      const std::pair<const char*, std::map<std::string, int64_t>*> reads[] = {
          {"SELECT form_data FROM submissions WHERE campaign_id = ?", &out.submissions},
          {"SELECT candidate_votes FROM station_results WHERE campaign_id = ?", &out.stations},
          {"SELECT candidate_votes FROM tallies WHERE campaign_id = ? AND level = 'national'",
           &out.national}};
      for (const auto& [sql, sums] : reads) {
        auto rows = db.prepare(sql);
        rows.bind_all({id});
        while (rows.step()) {
          const json votes = json::parse(rows.text_at(0));
          for (auto it = votes.begin(); it != votes.end(); ++it) {
            (*sums)[it.key()] += it.value().get<int64_t>();
          }
        }
      }
    });
    return out;
  }

  static TestServer* server_;
  static std::string admin_, viewer_, reviewer_, agent_;
};

TestServer* RacesTest::server_ = nullptr;
std::string RacesTest::admin_, RacesTest::viewer_, RacesTest::reviewer_, RacesTest::agent_;

TEST_F(RacesTest, ListsEachRaceWithItsOwnCandidateScopeAndBallot) {
  const json list = races(seed::kPresident);
  ASSERT_EQ(list.size(), 1u);
  const json& race = list[0];
  EXPECT_EQ(race["id"], "race-president-2027");
  EXPECT_EQ(race["race_type"], "president");
  EXPECT_EQ(race["form_code"], "34A");
  EXPECT_EQ(race["label"], "President");
  EXPECT_EQ(race["jurisdiction_type"], "national");
  EXPECT_EQ(race["candidate_name"], "Amani Mfano");
  EXPECT_EQ(race["party_name"], "Harambee Forward");
  EXPECT_EQ(race["station_count"], campaign_record(seed::kPresident)["station_count"]);

  const json candidates = ballot(seed::kPresident);
  // The own candidate comes first and sort_order counts from 1 in list order. Every entry is
  // expected to come from the owner, so no agent-added candidate may be left on this ballot when
  // this test runs.
  ASSERT_GE(candidates.size(), 3u);
  EXPECT_EQ(candidates[0]["name"], "Amani Mfano");
  for (size_t i = 0; i < candidates.size(); ++i) {
    EXPECT_EQ(candidates[i]["sort_order"], static_cast<int>(i) + 1);
    EXPECT_EQ(candidates[i]["source"], "owner");
  }
  EXPECT_EQ(server_->get(ballot_path(seed::kPresident), admin_).body["count"], candidates.size());
}

TEST_F(RacesTest, ChangingTheOwnCandidateChangesTheBallotAndTheCampaign) {
  const auto campaign = seed::kGovernorNairobi;
  // The own candidate's id is taken before the change, so the test can show the entry is edited in
  // place rather than replaced.
  const std::string own_id = ballot(campaign)[0]["id"];
  // Both names are sent with surrounding spaces, which the answer and every later read must show
  // trimmed.
  auto answer = server_->send(
      "PUT", race_path(campaign), admin_,
      json{{"candidate_name", "  Zawadi Wanjiru Mfano "}, {"party_name", " Civic Path "}});
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(answer.body["candidate_name"], "Zawadi Wanjiru Mfano");
  EXPECT_EQ(answer.body["party_name"], "Civic Path");

  const json candidates = ballot(campaign);
  EXPECT_EQ(candidates[0]["id"], own_id);
  EXPECT_EQ(candidates[0]["name"], "Zawadi Wanjiru Mfano");
  EXPECT_EQ(candidates[0]["party"], "Civic Path");
  EXPECT_EQ(races(campaign)[0]["candidate_name"], "Zawadi Wanjiru Mfano");
  EXPECT_EQ(campaign_record(campaign)["candidate_name"], "Zawadi Wanjiru Mfano");
  EXPECT_EQ(campaign_record(campaign)["candidate_party"], "Civic Path");

  // An empty party makes the candidate an independent everywhere.
  answer = server_->send("PUT", race_path(campaign), admin_,
                         json{{"candidate_name", "Zawadi Wanjiru Mfano"}, {"party_name", ""}});
  // An empty party is stored as absent: the member disappears from the answer, the ballot and the
  // campaign record instead of holding an empty string.
  ASSERT_EQ(answer.status, 200);
  EXPECT_FALSE(answer.body.contains("party_name"));
  EXPECT_FALSE(ballot(campaign)[0].contains("party"));
  EXPECT_FALSE(campaign_record(campaign).contains("candidate_party"));
}

TEST_F(RacesTest, EditingTheOwnCandidateOnTheBallotChangesTheRace) {
  const auto campaign = seed::kMpKibraByElection;
  // Edits the own candidate through the ballot route, the reverse of the previous test; the race
  // must still follow.
  const json own = ballot(campaign)[0];
  auto answer =
      server_->send("PUT", ballot_path(campaign) + "/" + own["id"].get<std::string>(), admin_,
                    json{{"name", "Baraka Mfano"}, {"party", ""}, {"color", "red"}});
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(answer.body["color"], "red");
  const json race = races(campaign)[0];
  EXPECT_EQ(race["candidate_name"], "Baraka Mfano");
  EXPECT_FALSE(race.contains("party_name"));

  // The own candidate cannot leave the ballot; a rival can.
  answer =
      server_->send("DELETE", ballot_path(campaign) + "/" + own["id"].get<std::string>(), admin_);
  EXPECT_EQ(answer.status, 409);
  EXPECT_EQ(answer.body["code"], "own_candidate");
  // The rival is removed for good on the shared server, so any later read of this campaign sees
  // one candidate fewer.
  const std::string rival = ballot(campaign)[1]["id"];
  answer = server_->send("DELETE", ballot_path(campaign) + "/" + rival, admin_);
  EXPECT_EQ(answer.status, 204);
  for (const json& candidate : ballot(campaign)) EXPECT_NE(candidate["id"], rival);
  EXPECT_EQ(server_->send("DELETE", ballot_path(campaign) + "/" + rival, admin_).status, 404);
}

TEST_F(RacesTest, AddsCandidatesAtTheEndAndSetsAndClearsTheirColour) {
  const auto campaign = seed::kSlateSenatorKiambu;
  // Counted before adding, so the expected sort_order (one past the current count) can be checked.
  const size_t before = ballot(campaign).size();
  // A party made only of spaces is trimmed to nothing and stored as absent, like an empty one.
  auto answer = server_->send("POST", ballot_path(campaign), admin_,
                              json{{"name", "  Nekesa Mfano "}, {"party", "   "}});
  ASSERT_EQ(answer.status, 201) << answer.body.dump();
  EXPECT_EQ(answer.body["name"], "Nekesa Mfano");
  EXPECT_FALSE(answer.body.contains("party"));
  EXPECT_FALSE(answer.body.contains("color"));
  EXPECT_EQ(answer.body["source"], "owner");
  EXPECT_EQ(answer.body["sort_order"], static_cast<int>(before) + 1);
  const std::string id = answer.body["id"];

  const std::string path = ballot_path(campaign) + "/" + id;
  ASSERT_EQ(server_
                ->send("PUT", path, admin_,
                       json{{"name", "Nekesa Mfano"}, {"party", "Lake"}, {"color", "violet"}})
                .status,
            200);
  // The added candidate is expected last because new candidates go to the end of the ballot.
  json added = ballot(campaign).back();
  EXPECT_EQ(added["color"], "violet");
  EXPECT_EQ(added["party"], "Lake");
  // Empty strings clear both the colour and the party; the members vanish rather than hold empty
  // values.
  ASSERT_EQ(
      server_
          ->send("PUT", path, admin_, json{{"name", "Nekesa Mfano"}, {"party", ""}, {"color", ""}})
          .status,
      200);
  added = ballot(campaign).back();
  EXPECT_FALSE(added.contains("color"));
  EXPECT_FALSE(added.contains("party"));
}

TEST_F(RacesTest, RefusesMalformedChangesAndDuplicateNames) {
  // Every case is sent as the administrator, so a refusal comes from validation or lookup and
  // never from missing rights.
  const auto campaign = seed::kMcaKondele;
  const json candidates = ballot(campaign);
  const std::string rival_path =
      ballot_path(campaign) + "/" + candidates[1]["id"].get<std::string>();
  const std::string own_name = candidates[0]["name"];
  // The president race exists, but under this campaign's path it must be 404: a race is found only
  // within its own campaign.
  const std::string other_race =
      races_path(campaign) + "/race-president-2027/candidates";  // another campaign's race
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    json body;
    int status;
    const char* code;
  };
  // The NUL case builds its string with an explicit length of 3, since a constructor given only
  // the literal would stop at the NUL and send just A. The duplicate cases show that names are
  // compared ignoring case and surrounding spaces, and that renaming into an existing name is
  // refused just like adding one.
  const Case cases[] = {
      {"blank name", "POST", ballot_path(campaign), json{{"name", "   "}}, 400, "invalid_request"},
      {"name not text", "POST", ballot_path(campaign), json{{"name", 7}}, 400, "invalid_request"},
      {"party not text", "POST", ballot_path(campaign), json{{"name", "A"}, {"party", 3}}, 400,
       "invalid_request"},
      {"name of 101 characters", "POST", ballot_path(campaign),
       json{{"name", std::string(101, 'n')}}, 400, "invalid_request"},
      {"name of 40,000 characters", "POST", ballot_path(campaign),
       json{{"name", std::string(40000, 'n')}}, 400, "invalid_request"},
      {"name with a NUL", "POST", ballot_path(campaign), json{{"name", std::string("A\0B", 3)}},
       400, "invalid_request"},
      {"name with a line break", "PUT", rival_path,
       json{{"name", "X\nMfano"}, {"party", ""}, {"color", ""}}, 400, "invalid_request"},
      {"own candidate of 101 characters", "PUT", race_path(campaign),
       json{{"candidate_name", std::string(101, 'o')}}, 400, "invalid_request"},
      {"same name, other case and spaces", "POST", ballot_path(campaign),
       json{{"name", "  " + upper(own_name) + " "}}, 409, "duplicate_candidate"},
      {"rival renamed to the own candidate", "PUT", rival_path,
       json{{"name", own_name}, {"party", ""}, {"color", ""}}, 409, "duplicate_candidate"},
      {"unknown colour", "PUT", rival_path,
       json{{"name", "X Mfano"}, {"party", ""}, {"color", "pink"}}, 400, "invalid_request"},
      {"blank own candidate", "PUT", race_path(campaign), json{{"candidate_name", ""}}, 400,
       "invalid_request"},
      {"unknown race", "GET", races_path(campaign) + "/race-nope/candidates", json(), 404,
       "not_found"},
      {"race of another campaign", "POST", other_race, json{{"name", "B Mfano"}}, 404, "not_found"},
      {"unknown candidate", "PUT", ballot_path(campaign) + "/nope",
       json{{"name", "C Mfano"}, {"party", ""}, {"color", ""}}, 404, "not_found"},
  };
  for (const Case& c : cases) {
    auto answer = server_->send(c.method, c.path, admin_, c.body);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.dump();
    EXPECT_EQ(answer.body["code"], c.code) << c.what;
  }
  // Comparing the whole ballot, ids and order included, also catches a case that answered with the
  // right code but still wrote something.
  EXPECT_EQ(ballot(campaign), candidates) << "no refused change may leave a trace";
}

TEST_F(RacesTest, OnlyStaffChangeTheBallotAndAgentsAddFieldCandidates) {
  // The candidate an agent adds in this test is removed again further down, which leaves the
  // president ballot's entries as they were.
  const auto campaign = seed::kPresident;
  const std::string rival_path =
      ballot_path(campaign) + "/" + ballot(campaign)[1]["id"].get<std::string>();
  const json rename = {{"name", "Someone Mfano"}, {"party", ""}, {"color", ""}};
  struct Case {
    const char* who;
    std::string token;
    const char* method;
    std::string path;
    json body;
    int status;
  };
  // Each row pairs a role token with a request. A 403 must carry missing_capability, which tells a
  // refusal for rights apart from one for a bad body; the empty token is the unauthenticated case.
  const Case cases[] = {
      {"viewer, race", viewer_, "PUT", race_path(campaign), json{{"candidate_name", "X"}}, 403},
      {"agent, race", agent_, "PUT", race_path(campaign), json{{"candidate_name", "X"}}, 403},
      {"viewer adds", viewer_, "POST", ballot_path(campaign), json{{"name", "V Mfano"}}, 403},
      {"reviewer adds", reviewer_, "POST", ballot_path(campaign), json{{"name", "R Mfano"}}, 403},
      {"agent edits", agent_, "PUT", rival_path, rename, 403},
      {"agent removes", agent_, "DELETE", rival_path, json(), 403},
      {"viewer reads", viewer_, "GET", ballot_path(campaign), json(), 200},
      {"no token", "", "GET", ballot_path(campaign), json(), 401},
  };
  for (const Case& c : cases) {
    auto answer = server_->send(c.method, c.path, c.token, c.body);
    EXPECT_EQ(answer.status, c.status) << c.who << ": " << answer.body.dump();
    if (c.status == 403) {
      EXPECT_EQ(answer.body["code"], "missing_capability") << c.who;
    }
  }

  auto added = server_->send("POST", ballot_path(campaign), agent_, json{{"name", "Kerubo Mfano"}});
  ASSERT_EQ(added.status, 201) << added.body.dump();
  EXPECT_EQ(added.body["source"], "agent");
  EXPECT_EQ(ballot(campaign).back()["source"], "agent");

  // Staff can edit and remove a field-added candidate like any other.
  const std::string path = ballot_path(campaign) + "/" + added.body["id"].get<std::string>();
  EXPECT_EQ(server_->send("PUT", path, admin_, rename).status, 200);
  EXPECT_EQ(server_->send("DELETE", path, admin_).status, 204);

  // An account with a valid token but no access to this campaign is refused even a read of its
  // races, with 403 rather than 401.
  auto outsider = server_->sign_in("conflicts@tallyvane.test").access_token;
  EXPECT_EQ(server_->send("GET", races_path(seed::kMcaKondele), outsider).status, 403);
}

TEST_F(RacesTest, RenamingACandidateCarriesTheirCountedVotesAlong) {
  const auto campaign = seed::kCountyTicketKisumu;
  // The last test of the suite reads this campaign after these renames and needs the renamed rival
  // to keep its counted votes.
  const json candidates = ballot(campaign);
  ASSERT_GE(candidates.size(), 2u);
  const Counted before = counted(campaign);
  const std::string own_name = candidates[0]["name"];
  const std::string rival_name = candidates[1]["name"];
  const std::string rival_path =
      ballot_path(campaign) + "/" + candidates[1]["id"].get<std::string>();
  // Both names must already hold national votes, so the carry-over below moves real numbers; at
  // throws, failing the test, if either name is missing.
  ASSERT_GT(before.national.at(rival_name), 0);
  ASSERT_GT(before.national.at(own_name), 0);

  // A rival renamed on the ballot, and the own candidate renamed on the race.
  auto answer = server_->send("PUT", rival_path, admin_,
                              json{{"name", "Rehema Mfano"}, {"party", ""}, {"color", ""}});
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  answer = server_->send("PUT", race_path(campaign), admin_,
                         json{{"candidate_name", "Juma Mfano"}, {"party_name", ""}});
  ASSERT_EQ(answer.status, 200) << answer.body.dump();

  const Counted after = counted(campaign);
  struct Rename {
    std::string from, to;
  };
  // For each rename and each of the three sums, the old name must be gone and the new one must
  // hold exactly the old total. A rival with 120 national votes before must show 120 under the new
  // name, whether it was renamed through the ballot route or the race route.
  for (const Rename& rename : {Rename{rival_name, "Rehema Mfano"}, Rename{own_name, "Juma Mfano"}}) {
    for (const auto& [what, was, now] :
         {std::tuple{"submissions", &before.submissions, &after.submissions},
          std::tuple{"station results", &before.stations, &after.stations},
          std::tuple{"national tally", &before.national, &after.national}}) {
      EXPECT_EQ(now->count(rename.from), 0u) << what << " still count " << rename.from;
      EXPECT_EQ(now->at(rename.to), was->at(rename.from)) << what << " lost votes of " << rename.to;
    }
  }
  EXPECT_EQ(after.national.size(), before.national.size()) << "no name may split in two";
}

TEST_F(RacesTest, AFormReviewedAfterARenameCountsUnderTheNewName) {
  const auto campaign = seed::kGovernorNairobi;
  const json candidates = ballot(campaign);
  const std::string old_name = candidates[1]["name"];
  std::string ocr_id;
  int64_t station_id = 0;
  // Finds an unreviewed OCR result that is neither confirmed nor failed and whose submission
  // already has a station result; LIKE matches the rival's old name anywhere in the stored JSON
  // text.
  server_->service().context().db.with([&](storage::Database::Connection& db) {
    auto row = db.prepare(
        "SELECT o.id, o.station_id FROM ocr_results o "
        "JOIN station_results r ON r.submission_id = o.submission_id "
        "WHERE o.campaign_id = ? AND o.reviewed_by IS NULL "
        "AND o.status NOT IN ('confirmed', 'failed') AND o.extracted_data LIKE ? LIMIT 1");
    row.bind_all({std::string(campaign), "%" + old_name + "%"});
    ASSERT_TRUE(row.step()) << "no undecided form names " << old_name;
    ocr_id = row.text_at(0);
    station_id = row.int_at(1);
  });
  const std::string rival_path =
      ballot_path(campaign) + "/" + candidates[1]["id"].get<std::string>();
  // The rename happens while that form is still undecided, so confirming it afterwards must write
  // the new name, not the one the form was read with.
  auto answer = server_->send("PUT", rival_path, admin_,
                              json{{"name", "Rehema Mfano"}, {"party", ""}, {"color", ""}});
  ASSERT_EQ(answer.status, 200) << answer.body.dump();

  // Confirms with an empty object body, then reads that station's result straight from the
  // database.
  answer = server_->send("PUT", "/api/ocr/results/" + ocr_id + "/confirm", admin_, json::object());
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  server_->service().context().db.with([&](storage::Database::Connection& db) {
    auto row = db.prepare(
        "SELECT candidate_votes FROM station_results WHERE campaign_id = ? AND station_id = ?");
    row.bind_all({std::string(campaign), station_id});
    ASSERT_TRUE(row.step());
    const json votes = json::parse(row.text_at(0));
    EXPECT_FALSE(votes.contains(old_name)) << votes.dump();
    EXPECT_TRUE(votes.contains("Rehema Mfano")) << votes.dump();
  });
  EXPECT_EQ(counted(campaign).national.count(old_name), 0u) << "no name may split in two";

  // Puts the rival's old name back on the shared server, so the campaign's ballot names end as
  // they began.
  answer = server_->send("PUT", rival_path, admin_,
                         json{{"name", old_name}, {"party", ""}, {"color", ""}});
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
}

TEST_F(RacesTest, RefusesToRemoveACandidateWhoHasCountedVotes) {
  const auto campaign = seed::kCountyTicketKisumu;
  // A freshly added candidate has no counted votes anywhere, so it can be removed. It is read back
  // into candidates so both cases draw their ids from one list.
  auto fresh = server_->send("POST", ballot_path(campaign), admin_, json{{"name", "Nuru Mfano"}});
  ASSERT_EQ(fresh.status, 201) << fresh.body.dump();
  const json candidates = ballot(campaign);
  struct Case {
    const char* what;
    std::string id;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"a rival with counted votes", candidates[1]["id"], 409, "candidate_has_votes"},
      {"a candidate nobody voted for yet", fresh.body["id"], 204, nullptr},
  };
  for (const Case& c : cases) {
    auto answer = server_->send("DELETE", ballot_path(campaign) + "/" + c.id, admin_);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.dump();
    if (c.code) {
      EXPECT_EQ(answer.body["code"], c.code) << c.what;
    }
  }
  const json left = ballot(campaign);
  // One fewer than the list read after the addition: only the fresh candidate went, and the rival
  // with votes still sits at index 1.
  ASSERT_EQ(left.size(), candidates.size() - 1);
  EXPECT_EQ(left[1]["id"], candidates[1]["id"]);
}

}  // namespace
}  // namespace tallyvane::testing
