// Result submissions as the console sends them: the direct route of the
// submit screen and the outbox's sync batch. Both must store a form exactly
// once however often it arrives, answer every entry on its own, refuse a
// field agent reporting under another agent's name, and move the tallies.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <set>
#include <thread>

#include "seed/catalogue.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;

// An agent of the campaign with one of their stations.
struct Post {
  std::string agent_id;
  int64_t station_id = 0;
  std::string campaign;
};

class SubmissionsTest : public ::testing::Test {
 protected:
  // Builds one server and three signed-in sessions for the whole suite, so stored submissions
  // persist from test to test; each test therefore uses its own client_ids and measures tallies as
  // differences from a "before" reading.
  static void SetUpTestSuite() {
    server_ = new TestServer();
    admin_ = new Session(server_->sign_in("admin@tallyvane.test"));
    agent_ = new Session(server_->sign_in("agent@tallyvane.test"));
  }
  // Deletes the sessions before the server they were signed in against, the reverse of the order
  // they were created in.
  static void TearDownTestSuite() {
    delete agent_;
    delete admin_;
    delete server_;
  }

  // Example: campaign "abc" gives "/api/tallyvane/campaigns/abc/submissions", and sync() adds
  // "/sync".
  static std::string base(std::string_view campaign) {
    return "/api/tallyvane/campaigns/" + std::string(campaign) + "/submissions";
  }
  // Posts one entry as the whole request body, by default as the admin, and returns the answer as
  // it arrives, without checking its status.
  static TestServer::Answer submit(std::string_view campaign, const json& entry,
                                   const Session& who = *admin_) {
    return server_->send_json("POST", base(campaign), entry, who.access_token);
  }
  // Wraps the entries as {"submissions": [...]} and adds "session_id" only when a non-null session
  // is given, so by default the service chooses the sync session.
  static TestServer::Answer sync(std::string_view campaign, const json& entries,
                                 const Session& who = *admin_, const json& session = nullptr) {
    json body = {{"submissions", entries}};
    if (!session.is_null()) body["session_id"] = session;
    return server_->send_json("POST", base(campaign) + "/sync", body, who.access_token);
  }
  // Every (agent, station) assignment of a campaign, in the service's order.
  static std::vector<Post> posts(std::string_view campaign) {
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions can only be used in
    // functions returning void; on a bad status the loop below finds no assignments and returns an
    // empty list.
    auto answer = server_->get("/api/tallyvane/campaigns/" + std::string(campaign) + "/assignments",
                               admin_->access_token);
    EXPECT_EQ(answer.status, 200) << answer.text;
    std::vector<Post> out;
    // Each row's agent_id and station_id are copied, and the campaign is stored alongside so
    // entry() can look up that campaign's candidates later.
    for (const json& row : answer.body["assignments"]) {
      out.push_back({row["agent_id"].get<std::string>(), row["station_id"].get<int64_t>(),
                     std::string(campaign)});
    }
    return out;
  }
  // A form for the post's station with the first two candidates of the
  // campaign's first race.
  static json entry(const Post& post, const std::string& client_id, int64_t votes = 120) {
    // With the default of 120 votes, the form holds 120 for the first candidate, 60 for the second
    // and 3 under "rejected"; odd vote counts round down for the second candidate.
    const std::vector<std::string> names = server_->first_race_candidates(post.campaign);
    EXPECT_GE(names.size(), 2u);
    // Photo and GPS are sent as explicit nulls, so tests can change a single field and leave the
    // rest as they are.
    return {{"agent_id", post.agent_id},
            {"station_id", post.station_id},
            {"form_data", {{names.at(0), votes}, {names.at(1), votes / 2}, {"rejected", 3}}},
            {"photo_url", nullptr},
            {"gps_lat", nullptr},
            {"gps_lng", nullptr},
            {"client_id", client_id},
            {"queued_at", "2026-12-13T08:59:00.000Z"}};
  }
  // Returns the whole dashboard body; callers read submissions.total, progress.stations_reported
  // and county_tallies from it.
  static json dashboard(std::string_view campaign) {
    auto answer = server_->get("/api/tallyvane/campaigns/" + std::string(campaign) + "/dashboard",
                               admin_->access_token);
    EXPECT_EQ(answer.status, 200) << answer.text;
    return answer.body;
  }

  // These static pointers are shared by every test and stay valid from SetUpTestSuite to
  // TearDownTestSuite.
  static TestServer* server_;
  static Session* admin_;
  static Session* agent_;
};

// Static data members declared in the class need one definition outside it; they stay null until
// the suite is set up.
TestServer* SubmissionsTest::server_ = nullptr;
Session* SubmissionsTest::admin_ = nullptr;
Session* SubmissionsTest::agent_ = nullptr;

TEST_F(SubmissionsTest, ARepeatedClientIdAnswersAlreadySyncedWithTheFirstIdentifiers) {
  const std::vector<Post> all = posts(seed::kGovernorNairobi);
  // Three distinct posts are needed: the first for the direct repeat, the second for the new batch
  // entry, the third for the duplicate inside one batch.
  ASSERT_GE(all.size(), 3u);

  // Direct first, then the same form again directly and through a batch.
  auto first = submit(seed::kGovernorNairobi, entry(all[0], "repeat-direct-1"));
  ASSERT_EQ(first.status, 201) << first.text;
  // The first identifiers are kept so that every later repeat, direct or batched, can be checked
  // against them.
  const json server_id = first.body["id"];
  const json sequence = first.body["sequence"];
  ASSERT_TRUE(server_id.is_string());
  ASSERT_TRUE(sequence.is_number_integer());

  auto again = submit(seed::kGovernorNairobi, entry(all[0], "repeat-direct-1"));
  // A new store answers 201 and a repeat answers 200, which lets the sender tell the two cases
  // apart.
  EXPECT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.body["id"], server_id);
  EXPECT_EQ(again.body["sequence"], sequence);
  EXPECT_EQ(again.body["form_data"], first.body["form_data"]) << "the repeat must store nothing";

  auto batch = sync(seed::kGovernorNairobi,
                    json::array({entry(all[0], "repeat-direct-1"), entry(all[1], "repeat-batch-2")}));
  ASSERT_EQ(batch.status, 200) << batch.text;
  // Results come back in the order of the entries, so index 0 answers the repeated form and index
  // 1 answers the new one.
  const json& results = batch.body["results"];
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]["client_id"], "repeat-direct-1");
  EXPECT_EQ(results[0]["status"], "already_synced");
  EXPECT_EQ(results[0]["server_id"], server_id);
  EXPECT_EQ(results[0]["sequence"], sequence);
  EXPECT_EQ(results[1]["status"], "synced");

  // The batch's own answer repeats the same way, under the same sync session.
  const json session = batch.body["session_id"];
  // Passing this session back to sync() must give the same session_id in the answer and the stored
  // identifiers of the earlier entry.
  ASSERT_TRUE(session.is_string());
  auto replay = sync(seed::kGovernorNairobi, json::array({entry(all[1], "repeat-batch-2")}), *admin_,
                     session);
  ASSERT_EQ(replay.status, 200) << replay.text;
  EXPECT_EQ(replay.body["session_id"], session);
  EXPECT_EQ(replay.body["results"][0]["status"], "already_synced");
  EXPECT_EQ(replay.body["results"][0]["server_id"], results[1]["server_id"]);
  EXPECT_EQ(replay.body["results"][0]["sequence"], results[1]["sequence"]);

  // Two entries with one client_id inside one batch: the second is the repeat.
  auto twice = sync(seed::kGovernorNairobi, json::array({entry(all[2], "repeat-in-batch"),
                                                         entry(all[2], "repeat-in-batch")}));
  // Within one batch the entries are handled in order, so the second copy sees the first one as
  // already stored and gets its server_id.
  ASSERT_EQ(twice.status, 200) << twice.text;
  EXPECT_EQ(twice.body["results"][0]["status"], "synced");
  EXPECT_EQ(twice.body["results"][1]["status"], "already_synced");
  EXPECT_EQ(twice.body["results"][1]["server_id"], twice.body["results"][0]["server_id"]);
}

TEST_F(SubmissionsTest, AClientIdReusedForADifferentReportIsRefusedAndTheFirstStays) {
  const std::vector<Post> all = posts(seed::kGovernorNairobi);
  ASSERT_GE(all.size(), 2u);
  // The "another agent" case below needs two different agents; otherwise it would be the same
  // report again.
  ASSERT_NE(all[0].agent_id, all[1].agent_id);
  auto first = submit(seed::kGovernorNairobi, entry(all[0], "reused-1"));
  ASSERT_EQ(first.status, 201) << first.text;

  struct Case {
    const char* name;
    json body;
  };
  // Each case matches the first report except in one respect: figures of 999, the second post's
  // station, the second post's agent, or a photo.
  json other_figures = entry(all[0], "reused-1", 999);
  json other_station = entry(all[0], "reused-1");
  other_station["station_id"] = all[1].station_id;
  json other_agent = entry(all[1], "reused-1");
  // The station is set back to the first post's station, so the agent is the only field that
  // differs.
  other_agent["station_id"] = all[0].station_id;
  json other_photo = entry(all[0], "reused-1");
  other_photo["photo_url"] = "campaigns/x/photo.jpg";
  const std::vector<Case> cases = {{"other figures", other_figures},
                                   {"another station", other_station},
                                   {"another agent", other_agent},
                                   {"a photo", other_photo}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto direct = submit(seed::kGovernorNairobi, c.body);
    // The direct route refuses with 409 and a code, while the batch route below puts the same
    // refusal into that entry's result.
    EXPECT_EQ(direct.status, 409) << direct.text;
    EXPECT_EQ(direct.body["code"], "client_id_reused");
    // The refusal must not leak any field of the stored record, whose owner may be someone else.
    EXPECT_FALSE(direct.body.contains("agent_phone")) << "nothing of the first record is shown";
    auto batch = sync(seed::kGovernorNairobi, json::array({c.body}));
    ASSERT_EQ(batch.status, 200) << batch.text;
    const json& result = batch.body["results"][0];
    EXPECT_EQ(result["status"], "client_id_reused") << result.dump();
    // Marked not retryable because sending the same entry again can only be refused again.
    EXPECT_EQ(result["retryable"], false);
    EXPECT_FALSE(result.contains("server_id"));
  }
  // The first report is untouched, and its own repeat still gets its answer.
  auto repeat = submit(seed::kGovernorNairobi, entry(all[0], "reused-1"));
  // After four refused reuses, the true repeat still gets 200 with the first id and the first
  // figures.
  EXPECT_EQ(repeat.status, 200) << repeat.text;
  EXPECT_EQ(repeat.body["id"], first.body["id"]);
  EXPECT_EQ(repeat.body["form_data"], first.body["form_data"]);
}

TEST_F(SubmissionsTest, RequestsRacingWithOneClientIdStoreOneSubmission) {
  const std::vector<Post> all = posts(seed::kMcaKondele);
  ASSERT_GE(all.size(), 1u);
  // Only the change in the total is checked, since earlier tests in the suite may already have
  // stored forms in this campaign.
  const int64_t before = dashboard(seed::kMcaKondele)["submissions"]["total"].get<int64_t>();

  // Eight senders, half direct and half batch, all released at once.
  constexpr int kSenders = 8;
  std::vector<json> server_ids(kSenders);
  std::vector<int> statuses(kSenders);
  // Every thread spins until this flag is set, so all eight requests go out as close together as
  // possible.
  std::atomic<bool> go{false};
  std::vector<std::thread> senders;
  for (int i = 0; i < kSenders; ++i) {
    // The threads share the vectors by reference, but each writes only its own index i, and join()
    // makes those writes visible before they are read.
    senders.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      // Even-numbered senders use the direct route and odd-numbered senders use a one-entry batch.
      if (i % 2 == 0) {
        auto answer = submit(seed::kMcaKondele, entry(all[0], "race-1"));
        statuses[i] = answer.status;
        // If the answer has no id, the slot holds null, which then fails the comparison with
        // sender 0.
        server_ids[i] = answer.body.value("id", json(nullptr));
      } else {
        auto answer = sync(seed::kMcaKondele, json::array({entry(all[0], "race-1")}));
        statuses[i] = answer.status;
        server_ids[i] = answer.body["results"][0].value("server_id", json(nullptr));
      }
    });
  }
  go = true;
  for (auto& sender : senders) sender.join();

  int created = 0;
  for (int i = 0; i < kSenders; ++i) {
    EXPECT_TRUE(statuses[i] == 200 || statuses[i] == 201) << "sender " << i << ": " << statuses[i];
    // Only direct answers can be 201, since sync answers 200 even when it stores; if a batch
    // sender wins the race, created is 0, so the check allows at most one.
    created += statuses[i] == 201;
    EXPECT_EQ(server_ids[i], server_ids[0]) << "sender " << i;
  }
  EXPECT_LE(created, 1);
  // The total rising by exactly one shows that a single submission was stored, whichever sender
  // stored it.
  EXPECT_EQ(dashboard(seed::kMcaKondele)["submissions"]["total"].get<int64_t>(), before + 1);
}

TEST_F(SubmissionsTest, AnInvalidEntryIsAnsweredAloneWhileTheRestOfTheBatchIsStored) {
  const std::vector<Post> all = posts(seed::kSlateSenatorKiambu);
  ASSERT_GE(all.size(), 2u);
  const int64_t before =
      dashboard(seed::kSlateSenatorKiambu)["submissions"]["total"].get<int64_t>();

  json no_agent = entry(all[0], "bad-no-agent");
  no_agent.erase("agent_id");
  json unknown_agent = entry(all[0], "bad-unknown-agent");
  unknown_agent["agent_id"] = "agt-president-2027-1";  // an agent of another campaign
  json negative = entry(all[0], "bad-negative");
  // Sets the first candidate's votes to -4; this entry's client_id is used again below, now with
  // valid figures.
  negative["form_data"][server_->first_race_candidates(std::string(seed::kSlateSenatorKiambu)).at(0)] = -4;
  json far_station = entry(all[0], "bad-station");
  far_station["station_id"] = 999999999;
  json no_form = entry(all[0], "bad-empty-form");
  no_form["form_data"] = json::object();
  json bad_gps = entry(all[0], "bad-gps");
  bad_gps["gps_lat"] = 123.0;

  // The first and last entries are valid, and between them are seven invalid ones, including a
  // bare string that is not an object at all.
  const json entries = json::array({entry(all[0], "good-1"), no_agent, unknown_agent, negative,
                                    far_station, no_form, bad_gps, json("not an object"),
                                    entry(all[1], "good-2")});
  auto answer = sync(seed::kSlateSenatorKiambu, entries);
  ASSERT_EQ(answer.status, 200) << answer.text;
  const json& results = answer.body["results"];
  ASSERT_EQ(results.size(), entries.size());

  std::set<std::string> stored;
  for (size_t i = 0; i < results.size(); ++i) {
    const json& result = results[i];
    // With nine entries, only i == 0 and i == 8 are expected to be stored.
    const bool good = i == 0 || i + 1 == results.size();
    if (good) {
      EXPECT_EQ(result["status"], "synced") << result.dump();
      stored.insert(result["server_id"].get<std::string>());
      continue;
    }
    EXPECT_NE(result["status"], "synced") << result.dump();
    EXPECT_NE(result["status"], "already_synced") << result.dump();
    EXPECT_EQ(result["retryable"], false) << result.dump();
    ASSERT_TRUE(result["error"].is_string()) << result.dump();
    // An error text of at least 10 characters is required, so a blank or bare code does not pass.
    EXPECT_GE(result["error"].get<std::string>().size(), 10u) << result.dump();
    EXPECT_FALSE(result.contains("server_id")) << result.dump();
    // A non-object entry has no client_id to echo, so this check is skipped for it.
    if (entries[i].is_object()) {
      EXPECT_EQ(result["client_id"], entries[i]["client_id"]);
    }
  }
  // A set of server_ids catches the case where both good entries were given the same id.
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_EQ(dashboard(seed::kSlateSenatorKiambu)["submissions"]["total"].get<int64_t>(),
            before + 2)
      << "only the two good entries are stored";

  // A refused entry left nothing behind: the same client_id, now correct, is new.
  auto mended = sync(seed::kSlateSenatorKiambu, json::array({entry(all[0], "bad-negative")}));
  // Getting "synced" rather than "already_synced" shows that the earlier refusal stored nothing
  // under "bad-negative".
  ASSERT_EQ(mended.status, 200) << mended.text;
  EXPECT_EQ(mended.body["results"][0]["status"], "synced");

  // The direct route answers the same refusal as a whole request.
  auto direct = submit(seed::kSlateSenatorKiambu, negative);
  // On the direct route the same invalid form fails the whole request with 400 instead of a
  // per-entry result.
  EXPECT_EQ(direct.status, 400);
  EXPECT_EQ(direct.body["code"], "invalid_submission") << direct.text;
}

TEST_F(SubmissionsTest, AClientIdIsAShortTextAndNothingElseIsEchoed) {
  const std::vector<Post> all = posts(seed::kSlateSenatorKiambu);
  ASSERT_FALSE(all.empty());
  struct Case {
    const char* name;
    json client_id;
    bool accepted;
  };
  std::string nested = "0";
  // Wraps "0" in 60 pairs of brackets to give a nested client_id that is still accepted as JSON.
  for (int i = 0; i < 60; ++i) nested = "[" + nested + "]";
  // The five values that are not text, or are text outside 1 to 200 characters, must be refused;
  // the 200-character text of two-byte characters must be accepted.
  const std::vector<Case> cases = {
      {"an object", json{{"phone", "+254700000000"}}, false},
      {"a number", 42, false},
      {"a list", json::array({"a", "b"}), false},
      {"an empty text", "", false},
      {"201 characters", std::string(201, 'c'), false},
      // 200 characters of two bytes each: counted as characters, not bytes.
      {"200 characters", [] {
         std::string text;
         for (int i = 0; i < 200; ++i) text += "\xc3\xa9";
         return json(text);
       }(), true},
  };
  json entries = json::array();
  for (size_t i = 0; i < cases.size(); ++i) {
    // The empty client_id here is only a placeholder and is replaced on the next line by the value
    // of the case.
    json one = entry(all[0], "");
    one["client_id"] = cases[i].client_id;
    entries.push_back(one);
  }
  auto answer = sync(seed::kSlateSenatorKiambu, entries);
  ASSERT_EQ(answer.status, 200) << answer.text;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const json& result = answer.body["results"][i];
    if (cases[i].accepted) {
      EXPECT_EQ(result["status"], "synced") << result.dump();
      EXPECT_EQ(result["client_id"], cases[i].client_id);
    } else {
      EXPECT_EQ(result["status"], "invalid") << result.dump();
      EXPECT_EQ(result["retryable"], false);
      // A refused client_id is echoed as null, never as the value that was sent.
      EXPECT_TRUE(result["client_id"].is_null()) << result.dump();
    }
  }

  // Bodies nesting deeper than 64 levels are refused whole, however deep,
  // and the service keeps answering.
  for (int depth : {100, 100000}) {
    SCOPED_TRACE(depth);
    // Bare brackets, e.g. depth 3 gives "[[[]]]"; the text is sent raw because it must reach the
    // service without being parsed on the client side.
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    auto client = server_->client();
    httplib::Headers headers = {{"Authorization", "Bearer " + admin_->access_token}};
    auto raw = client.Post(base(seed::kSlateSenatorKiambu) + "/sync", headers,
                           "{\"submissions\":[{\"client_id\":" + deep + "}]}",
                           "application/json");
    // An empty result here means no HTTP answer came back at all, which this test treats as the
    // service failing.
    ASSERT_TRUE(raw) << "the service dropped the connection";
    EXPECT_EQ(raw->status, 400);
    EXPECT_NE(raw->body.find("invalid_json"), std::string::npos) << raw->body.substr(0, 200);
  }
  // The moderately nested body from above must still get a 200 answer, so the depth limit does not
  // refuse ordinary nesting.
  auto shallow = server_->client().Post(
      base(seed::kSlateSenatorKiambu) + "/sync",
      httplib::Headers{{"Authorization", "Bearer " + admin_->access_token}},
      "{\"submissions\":[{\"client_id\":" + nested + "}]}", "application/json");
  ASSERT_TRUE(shallow);
  EXPECT_EQ(shallow->status, 200) << "62 levels are within the limit";
}

TEST_F(SubmissionsTest, OnlyTheRacesCandidatesAndBallotCountsAreCounted) {
  const std::vector<Post> all = posts(seed::kSlateSenatorKiambu);
  // Each case uses its own post and client_id, so four posts are needed.
  ASSERT_GE(all.size(), 4u);
  const std::vector<std::string> names =
      server_->first_race_candidates(std::string(seed::kSlateSenatorKiambu));
  ASSERT_GE(names.size(), 2u);
  std::string candidate_id;
  // Reads the database directly for the id of the second candidate in the campaign's first race,
  // so that a form can name that candidate by id instead of by name.
  server_->service().context().db.with([&](storage::Database::Connection& db) {
    auto row = db.prepare(
        "SELECT id FROM candidates WHERE name = ? AND race_id = (SELECT id FROM races WHERE "
        "campaign_id = ? ORDER BY sort_order, id LIMIT 1)");
    row.bind_all({names[1], std::string(seed::kSlateSenatorKiambu)});
    ASSERT_TRUE(row.step());
    candidate_id = row.text_at(0);
  });
  // Two leading spaces, one trailing space and upper case: this case expects to be accepted and
  // stored under the first candidate's name.
  std::string shouted = "  " + names[0] + " ";
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  json invented = json::object();
  // Builds 20000 unknown keys plus one real candidate; the expected error text "and 19995 more" is
  // 20000 minus 5, so the error is expected to summarise most of the unknown keys by count.
  for (int i = 0; i < 20000; ++i) invented["Invented " + std::to_string(i)] = 1;
  invented[names[0]] = 10;

  struct Case {
    const char* name;
    json form_data;
    const char* refusal;  // a part of the error, or null when accepted
  };
  const std::vector<Case> cases = {
      {"a ghost", {{names[0], 100}, {"Ghost Candidate", 100000}}, "\"Ghost Candidate\""},
      {"many invented keys", invented, "and 19995 more"},
      {"a case and space variant of a name", {{shouted, 100}, {"rejected_ballots", 2}}, nullptr},
      {"a candidate id", {{names[0], 50}, {candidate_id, 40}, {"spoilt_ballots", 1}}, nullptr},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    json one = entry(all[i], "ballot-" + std::to_string(i));
    one["form_data"] = cases[i].form_data;
    auto answer = sync(seed::kSlateSenatorKiambu, json::array({one}));
    ASSERT_EQ(answer.status, 200) << answer.text.substr(0, 300);
    const json& result = answer.body["results"][0];
    if (cases[i].refusal) {
      EXPECT_EQ(result["status"], "invalid");
      EXPECT_NE(result["error"].get<std::string>().find(cases[i].refusal), std::string::npos)
          << result["error"];
      // A form refused inside a batch must also be refused with 400 on the direct route.
      auto direct = submit(seed::kSlateSenatorKiambu, one);
      EXPECT_EQ(direct.status, 400);
      continue;
    }
    ASSERT_EQ(result["status"], "synced") << result.dump();
    // Stored under the candidates' own names, one row each.
    server_->service().context().db.with([&](storage::Database::Connection& db) {
      auto row = db.prepare("SELECT form_data FROM submissions WHERE id = ?");
      row.bind_all({result["server_id"].get<std::string>()});
      ASSERT_TRUE(row.step());
      const json stored = json::parse(row.text_at(0));
      for (const auto& [key, votes] : stored.items()) {
        // Only the two candidates' canonical names and the two ballot counts may remain as keys,
        // so the upper-case variant and the id must have been mapped to names.
        EXPECT_TRUE(key == names[0] || key == names[1] || key == "rejected_ballots" ||
                    key == "spoilt_ballots")
            << key;
      }
    });
  }
  // The dashboard is dumped to text so a refused name can be looked for anywhere in it.
  const std::string snapshot = dashboard(seed::kSlateSenatorKiambu).dump();
  EXPECT_EQ(snapshot.find("Ghost Candidate"), std::string::npos);
  EXPECT_EQ(snapshot.find("Invented 1"), std::string::npos);
}

TEST_F(SubmissionsTest, AFieldAgentReportsOnlyAsTheirOwnAgentWhileStaffReportForAnyAgent) {
  const std::vector<Post> all = posts(seed::kPresident);
  Post own, other;
  for (const Post& post : all) {
    // Picks the first post of agt-president-2027-1, which this test expects agent_ to act as, and
    // the first post of any other agent.
    if (post.agent_id == "agt-president-2027-1" && own.agent_id.empty()) own = post;
    if (post.agent_id != "agt-president-2027-1" && other.agent_id.empty()) other = post;
  }
  ASSERT_FALSE(own.agent_id.empty());
  ASSERT_FALSE(other.agent_id.empty());

  auto as_other = submit(seed::kPresident, entry(other, "agent-as-other"), *agent_);
  // The direct route refuses the whole request, while the batch below refuses only the foreign
  // entry and still stores the agent's own entry.
  EXPECT_EQ(as_other.status, 403) << as_other.text;
  EXPECT_EQ(as_other.body["code"], "not_own_agent");

  auto batch = sync(seed::kPresident,
                    json::array({entry(own, "agent-own-1"), entry(other, "agent-other-1")}),
                    *agent_);
  ASSERT_EQ(batch.status, 200) << batch.text;
  EXPECT_EQ(batch.body["results"][0]["status"], "synced");
  EXPECT_EQ(batch.body["results"][1]["status"], "forbidden");
  EXPECT_EQ(batch.body["results"][1]["retryable"], false);

  // The refused form was not stored: staff can still send it for that agent.
  auto staff = submit(seed::kPresident, entry(other, "agent-other-1"), *admin_);
  // A 201 here shows that the forbidden entry's client_id was left unused.
  EXPECT_EQ(staff.status, 201) << staff.text;

  // A member without results.submit is refused outright.
  Session viewer = server_->sign_in("viewer@tallyvane.test");
  // This session is a local object created for this check; unlike the shared sessions, it is not
  // kept for the rest of the suite.
  auto viewer_answer = submit(seed::kPresident, entry(other, "viewer-1"), viewer);
  EXPECT_EQ(viewer_answer.status, 403);
}

TEST_F(SubmissionsTest, ASubmissionMovesTheDashboardTallies) {
  // The by-election has no results yet, so every figure starts from nothing.
  const std::vector<Post> all = posts(seed::kMpKibraByElection);
  ASSERT_GE(all.size(), 1u);
  // Adds up total_votes over every county row, so the check does not depend on which county the
  // station is in.
  auto total_votes = [](const json& snapshot) {
    int64_t sum = 0;
    for (const json& row : snapshot["county_tallies"]) sum += row["total_votes"].get<int64_t>();
    return sum;
  };
  const json before = dashboard(seed::kMpKibraByElection);
  // Stations reported is read before the submission, so that the rise by one can be checked
  // afterwards.
  const int64_t reported = before["progress"]["stations_reported"].get<int64_t>();

  auto answer = sync(seed::kMpKibraByElection, json::array({entry(all[0], "tally-1", 200)}));
  ASSERT_EQ(answer.status, 200) << answer.text;
  ASSERT_EQ(answer.body["results"][0]["status"], "synced") << answer.text;

  const json after = dashboard(seed::kMpKibraByElection);
  EXPECT_EQ(after["submissions"]["total"].get<int64_t>(),
            before["submissions"]["total"].get<int64_t>() + 1);
  EXPECT_EQ(after["progress"]["stations_reported"].get<int64_t>(), reported + 1);
  // 200 + 100 candidate votes and 3 rejected ballots.
  EXPECT_EQ(total_votes(after), total_votes(before) + 303);

  // A repeat moves nothing.
  ASSERT_EQ(sync(seed::kMpKibraByElection, json::array({entry(all[0], "tally-1", 200)})).status,
            200);
  const json repeat = dashboard(seed::kMpKibraByElection);
  // The repeat is answered with 200, but neither the submission count nor the vote sum changes.
  EXPECT_EQ(repeat["submissions"]["total"], after["submissions"]["total"]);
  EXPECT_EQ(total_votes(repeat), total_votes(after));
}

}  // namespace
}  // namespace tallyvane::testing
