// The station register, agents and assignments as the stations screen reads
// and changes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/csv.h"
#include "routes/station_register.h"
#include "seed/catalogue.h"
#include "server/local_service.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;

// The three seeded campaigns the register tests read. Kibra is the by-election whose register the
// assignment tests change.
const std::string kNairobi(seed::kGovernorNairobi);
const std::string kKibra(seed::kMpKibraByElection);
const std::string kPresidentId(seed::kPresident);

// Route prefix for one campaign's endpoints.
std::string base(const std::string& campaign) { return "/api/tallyvane/campaigns/" + campaign; }

// One seeded service for the suite: each test reads the state it starts from,
// and the tests that change assignments or station states touch different
// agents and stations.
class StationsTest : public ::testing::Test {
 protected:
  // One server for the whole suite, created once. The admin's access token is kept for every
  // request that needs full rights.
  static void SetUpTestSuite() {
    server_ = new TestServer();
    admin_ = server_->sign_in("admin@tallyvane.test").access_token;
  }
  // Deletes the shared server after the last test and clears the pointer.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // `query` is appended as it is, so it must start with "?" when present. Non-200 answers are
  // recorded as failures and give back whatever "stations" holds.
  json stations(const std::string& campaign, const std::string& query = {}) {
    auto answer = server_->get(base(campaign) + "/stations" + query, admin_);
    EXPECT_EQ(answer.status, 200) << answer.text;
    return answer.body["stations"];
  }
  json agents(const std::string& campaign) {
    auto answer = server_->get(base(campaign) + "/agents", admin_);
    EXPECT_EQ(answer.status, 200) << answer.text;
    return answer.body["agents"];
  }
  // Looks the agent up in a fresh agents list. It returns null JSON when the id is not in this
  // campaign.
  json agent(const std::string& campaign, const std::string& id) {
    for (const json& a : agents(campaign))
      if (a["id"] == id) return a;
    return nullptr;
  }
  // Replaces the agent's whole station set with `ids`, using the given token, and returns the
  // answer unchecked.
  TestServer::Answer put_stations(const std::string& campaign, const std::string& agent_id,
                                  const json& ids, const std::string& token) {
    return server_->send_json("PUT", base(campaign) + "/agents/" + agent_id + "/stations",
                              {{"station_ids", ids}}, token);
  }
  // An agent of the campaign with no station, and one holding stations.
  std::pair<json, json> idle_and_busy(const std::string& campaign) {
    // The first idle agent and the first busy one, in list order. Either stays null if the
    // campaign has none.
    json idle, busy;
    for (const json& a : agents(campaign)) {
      if (a["assigned_stations"].empty() && idle.is_null()) idle = a;
      if (!a["assigned_stations"].empty() && busy.is_null()) busy = a;
    }
    return {idle, busy};
  }

  // Shared by all tests of the suite and set in SetUpTestSuite.
  static TestServer* server_;
  static std::string admin_;
};

TestServer* StationsTest::server_ = nullptr;
std::string StationsTest::admin_;

// Checks that the register lists exactly the campaign's stations, and that the register, the
// assignments answer and the agents list agree on who holds what.
TEST_F(StationsTest, RegisterCoversTheCampaignScopeAndAgreesWithAssignments) {
  const json list = stations(kNairobi);
  auto record = server_->get(base(kNairobi), admin_);
  // The campaign record's station_count must equal the number of rows in the register.
  ASSERT_EQ(list.size(), record.body["station_count"].get<size_t>());

  size_t unassigned = 0;
  std::set<int64_t> ids;
  for (const json& s : list) {
    for (const char* member : {"station_name", "station_code", "ward_name", "constituency_name",
                               "reg_centre_name", "station_status"}) {
      EXPECT_TRUE(s[member].is_string()) << member;
    }
    EXPECT_EQ(s["county_name"], "Nairobi");
    EXPECT_GT(s["registered_voters"].get<int>(), 0);
    ids.insert(s["station_id"].get<int64_t>());
    // Before anything is submitted a station reads "not_started" without an
    // agent and "assigned" with one; after, its result's status.
    if (!s.contains("assigned_agent_id")) {
      ++unassigned;
      EXPECT_FALSE(s.contains("assigned_agent_name"));
      EXPECT_NE(s["station_status"], "assigned");
    } else {
      EXPECT_TRUE(s["assigned_agent_name"].is_string());
      EXPECT_NE(s["station_status"], "not_started");
    }
  }
  // A duplicate id would shrink the set, so equal sizes show each station appears once.
  EXPECT_EQ(ids.size(), list.size());
  // The register is in code order.
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const json& a, const json& b) {
    // Compared as byte strings, the order the register is expected to use.
    return a["station_code"].get<std::string>() < b["station_code"].get<std::string>();
  }));

  auto assignments = server_->get(base(kNairobi) + "/assignments", admin_);
  ASSERT_EQ(assignments.status, 200);
  // Each assignment is one held station. Held plus unassigned must add up to the whole register.
  EXPECT_EQ(assignments.body["unassigned_stations"], unassigned);
  EXPECT_EQ(assignments.body["count"], list.size() - unassigned);
  EXPECT_EQ(assignments.body["assignments"].size(), list.size() - unassigned);
  for (const json& a : assignments.body["assignments"]) {
    EXPECT_TRUE(ids.count(a["station_id"].get<int64_t>()));
    EXPECT_TRUE(a["agent_name"].is_string());
    EXPECT_TRUE(a["lat"].is_number());
  }

  // Agents carry their saved sets, which add up to the assignments.
  size_t held = 0;
  // Each agent's saved set counts its stations once, so the sum equals the number of assigned
  // stations.
  for (const json& a : agents(kNairobi)) held += a["assigned_stations"].size();
  EXPECT_EQ(held, list.size() - unassigned);
}

TEST_F(StationsTest, FiltersNarrowTheRegister) {
  const json all = stations(kNairobi);
  ASSERT_GT(all.size(), 10u);
  // Index 7 is an arbitrary station taken from the middle of a list of more than ten.
  const json& sample = all[7];
  const std::string code = sample["station_code"];
  const std::string name = sample["station_name"];
  std::string upper_name = name;
  // Upper-cased, so the name search must ignore case to find the sample.
  std::transform(upper_name.begin(), upper_name.end(), upper_name.begin(), ::toupper);
  std::string upper_ward = sample["ward_name"];
  std::transform(upper_ward.begin(), upper_ward.end(), upper_ward.begin(), ::toupper);
  const std::string constituency = sample["constituency_name"];
  const int64_t ward = sample["ward_id"];
  // How many stations share the sample's ward; the ward filter must return exactly these.
  size_t in_ward =
      std::count_if(all.begin(), all.end(), [&](const json& s) { return s["ward_id"] == ward; });

  struct Case {
    std::string query;
    size_t expected;  // 0 means "at least one, fewer than all"
    bool contains_sample;
  };
  const std::vector<Case> cases = {
      {"?q=" + httplib::detail::encode_query_param(code), 1, true},
      {"?q=" + httplib::detail::encode_query_param("  " + code + " "), 1, true},  // trimmed
      {"?q=" + httplib::detail::encode_query_param(upper_name), 0, true},         // any case
      {"?q=" + httplib::detail::encode_query_param(upper_ward), 0, true},         // the ward
      {"?q=" + httplib::detail::encode_query_param(constituency), 0, true},  // the constituency
      {"?ward_id=" + std::to_string(ward), in_ward, true},
      {"?ward_id=" + std::to_string(ward) + "&q=" + httplib::detail::encode_query_param(code), 1,
       true},
      {"?q=" + httplib::detail::encode_query_param("no station is called this"), 0, false},
      {"?q=" + httplib::detail::encode_query_param("%"), 0, false},  // no wildcard meaning
      {"?q=", all.size(), true},
  };
  // An expected count of 0 means different things depending on contains_sample: a partial match
  // when true, no match at all when false.
  for (const Case& c : cases) {
    const json found = stations(kNairobi, c.query);
    if (c.expected > 0) {
      EXPECT_EQ(found.size(), c.expected) << c.query;
    } else if (c.contains_sample) {
      EXPECT_GE(found.size(), 1u) << c.query;
      EXPECT_LT(found.size(), all.size()) << c.query;
    } else {
      EXPECT_TRUE(found.empty()) << c.query;
    }
    // Whatever the count, the sample must be present exactly when the case says so.
    const bool has_sample = std::any_of(found.begin(), found.end(), [&](const json& s) {
      return s["station_id"] == sample["station_id"];
    });
    EXPECT_EQ(has_sample, c.contains_sample) << c.query;
  }

  // A race of the campaign is accepted; others are not; a ward must be a number.
  EXPECT_EQ(stations(kNairobi, "?race=race-governor-nairobi-2027").size(), all.size());
  // A race of another campaign is answered 404. The campaign's own race leaves the list whole.
  EXPECT_EQ(server_->get(base(kNairobi) + "/stations?race=race-president-2027", admin_).status,
            404);
  // A ward id that is not a number is refused with 400 and an error message, not ignored.
  auto bad_ward = server_->get(base(kNairobi) + "/stations?ward_id=abc", admin_);
  EXPECT_EQ(bad_ward.status, 400);
  EXPECT_TRUE(bad_ward.body["error"].is_string());
}

// The list picks from a register kept between searches; the export still
// asks the database. Both must find the same stations for every search.
TEST_F(StationsTest, ListAndExportFindTheSameStations) {
  // Reads the first field of every row after the header: the text from each newline to the next
  // comma. It stops when the newline is the last character, so the final line break adds no empty
  // id. For "h\n12,a\r\n" it gives {12}.
  auto ids_in_csv = [](const std::string& csv) {
    std::vector<int64_t> ids;
    size_t line = csv.find('\n');
    while (line != std::string::npos && line + 1 < csv.size()) {
      ids.push_back(std::stoll(csv.substr(line + 1, csv.find(',', line) - line - 1)));
      line = csv.find('\n', line + 1);
    }
    return ids;
  };
  // Index 11 is an arbitrary Nairobi station, giving a real name and ward to search for.
  const json sample = stations(kNairobi)[11];
  const std::string ward = std::to_string(sample["ward_id"].get<int64_t>());
  // Kibra is searched with the same Nairobi-derived queries, which exercises searches that find
  // few or no stations.
  for (const std::string& campaign : {kNairobi, kKibra}) {
    // "%25" is a literal percent sign and "_" a lone underscore, both characters with special
    // meaning in SQL LIKE patterns. Other queries carry padding spaces, slashes and
    // percent-encoded multibyte text.
    const std::vector<std::string> queries = {
        "",
        "?q=k",
        "?q=KIBRA",
        "?q=%20primary%20",
        "?q=047%2F",
        "?q=" + httplib::detail::encode_query_param(sample["station_name"].get<std::string>()),
        "?q=%C3%89cole",
        "?q=_",
        "?q=%25",
        "?ward_id=" + ward,
        "?ward_id=" + ward + "&q=a"};
    for (const std::string& query : queries) {
      std::vector<int64_t> listed;
      for (const json& s : stations(campaign, query)) listed.push_back(s["station_id"]);
      auto csv = server_->get(base(campaign) + "/stations/export.csv" + query, admin_);
      ASSERT_EQ(csv.status, 200) << query;
      // The ids and their order must match, not just the sets.
      EXPECT_EQ(listed, ids_in_csv(csv.text)) << campaign << query;
    }
  }
}

// Whatever writes to the database, through the service or another
// connection, shows in the next read of the register's lists.
TEST_F(StationsTest, RegisterReadsFollowEveryWrite) {
  using storage::Database;
  // The test needs a held station so it can release and restore it; the first President station
  // must have an agent.
  const json first = stations(kPresidentId)[0];
  const int64_t id = first["station_id"];
  const std::string name = first["station_name"];
  const std::string holder = first.value("assigned_agent_id", "");
  ASSERT_FALSE(holder.empty());
  // Reading agents and assignments once before any write means the checks below test reads that
  // follow a write, not a first load.
  agents(kPresidentId);
  server_->get(base(kPresidentId) + "/assignments", admin_);

  // Renames the station through whichever Database it is given, the service's own or a separate
  // one.
  auto rename = [&](Database& db, const std::string& to) {
    db.with([&](Database::Connection& conn) {
      conn.prepare("UPDATE stations SET name = ? WHERE id = ?").run({to, id});
    });
  };
  auto listed_name = [&] {
    const json found = stations(
        kPresidentId,
        "?q=" + httplib::detail::encode_query_param(first["station_code"].get<std::string>()));
    // Returns "" unless the code finds exactly one station, so a stale or missing row fails the
    // comparison.
    return found.size() == 1 ? found[0]["station_name"].get<std::string>() : std::string();
  };
  // Returns "" when the station has no assignment.
  auto assignment_name = [&] {
    auto answer = server_->get(base(kPresidentId) + "/assignments", admin_);
    for (const json& a : answer.body["assignments"])
      if (a["station_id"] == id) return a["station_name"].get<std::string>();
    return std::string();
  };

  rename(server_->service().context().db, "Renamed Here");
  EXPECT_EQ(listed_name(), "Renamed Here");
  EXPECT_EQ(assignment_name(), "Renamed Here");
  {
    // A separate Database on the same file, scoped so it is destroyed before the next register
    // read.
    Database other(server_->data_dir() / kDatabaseFile);
    rename(other, "Renamed Elsewhere");
  }
  EXPECT_EQ(listed_name(), "Renamed Elsewhere");
  EXPECT_EQ(assignment_name(), "Renamed Elsewhere");
  // Restores the seeded name so later tests see the register unchanged.
  rename(server_->service().context().db, name);
  EXPECT_EQ(listed_name(), name);

  // Releasing the station through the register's own write.
  const json before = agent(kPresidentId, holder);
  // The holder's set without this station; saving it releases only this one.
  json kept = json::array();
  for (const json& s : before["assigned_stations"])
    if (s != id) kept.push_back(s);
  ASSERT_EQ(put_stations(kPresidentId, holder, kept, admin_).status, 200);
  EXPECT_EQ(agent(kPresidentId, holder)["assigned_stations"], kept);
  // Released, the station no longer appears among the assignments.
  EXPECT_EQ(assignment_name(), "");
  EXPECT_FALSE(stations(kPresidentId, "?q=" + httplib::detail::encode_query_param(
                                                  first["station_code"].get<std::string>()))[0]
                   .contains("assigned_agent_id"));
  // Gives the station back to its holder, restoring the seeded assignments.
  ASSERT_EQ(put_stations(kPresidentId, holder, before["assigned_stations"], admin_).status, 200);
}

// One PUT both assigns and releases. Unassigned counts and register rows must follow each save.
TEST_F(StationsTest, ReplacingASetAssignsAndReleasesInOneGo) {
  auto [idle, busy] = idle_and_busy(kKibra);
  ASSERT_FALSE(idle.is_null());
  ASSERT_FALSE(busy.is_null());
  // The first three stations without an agent, in register order.
  const json free_stations = [&] {
    json out = json::array();
    for (const json& s : stations(kKibra))
      if (!s.contains("assigned_agent_id") && out.size() < 3) out.push_back(s["station_id"]);
    return out;
  }();
  ASSERT_EQ(free_stations.size(), 3u);
  const int64_t unassigned_before =
      server_->get(base(kKibra) + "/assignments", admin_).body["unassigned_stations"];

  // The idle agent takes three free stations (a duplicate counts once).
  json with_duplicate = free_stations;
  // The first station appears twice in the body, which must still count as one assignment.
  with_duplicate.push_back(free_stations[0]);
  auto saved = put_stations(kKibra, idle["id"], with_duplicate, admin_);
  ASSERT_EQ(saved.status, 200) << saved.text;
  json now = agent(kKibra, idle["id"]);
  // The saved set equals the three distinct stations in their order, with the duplicate gone.
  EXPECT_EQ(now["assigned_stations"], free_stations);
  // Three newly held stations lower the unassigned count by 3.
  EXPECT_EQ(server_->get(base(kKibra) + "/assignments", admin_).body["unassigned_stations"],
            unassigned_before - 3);
  for (const json& s : stations(kKibra)) {
    if (std::find(free_stations.begin(), free_stations.end(), s["station_id"]) !=
        free_stations.end()) {
      EXPECT_EQ(s["assigned_agent_id"], idle["id"]);
      EXPECT_EQ(s["assigned_agent_name"], idle["name"]);
    }
  }

  // Keeping one and dropping two releases the two.
  ASSERT_EQ(put_stations(kKibra, idle["id"], json::array({free_stations[1]}), admin_).status, 200);
  // Only the kept station remains. Two are free again, so the count is unassigned_before - 1.
  EXPECT_EQ(agent(kKibra, idle["id"])["assigned_stations"], json::array({free_stations[1]}));
  EXPECT_EQ(server_->get(base(kKibra) + "/assignments", admin_).body["unassigned_stations"],
            unassigned_before - 1);

  // An empty set leaves the agent with nothing.
  ASSERT_EQ(put_stations(kKibra, busy["id"], json::array(), admin_).status, 200);
  // The busy agent is emptied and not restored. Per the suite's note, other tests use different
  // agents.
  EXPECT_TRUE(agent(kKibra, busy["id"])["assigned_stations"].empty());
}

// Asking for a station another agent holds must fail as a whole, even when it comes with a free
// station.
TEST_F(StationsTest, AStationHeldByAnotherAgentIsRefusedAndNothingChanges) {
  auto [idle, busy] = idle_and_busy(kKibra);
  // A station certainly held by the busy agent.
  const int64_t taken = busy["assigned_stations"][0];
  json taken_station;
  int64_t free_station = 0;
  for (const json& s : stations(kKibra)) {
    if (s["station_id"] == taken) taken_station = s;
    // The first free station; it stays 0 if there is none.
    if (!s.contains("assigned_agent_id") && free_station == 0) free_station = s["station_id"];
  }
  ASSERT_FALSE(taken_station.is_null());

  // A free station paired with a held one.
  auto refused = put_stations(kKibra, idle["id"], json::array({free_station, taken}), admin_);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body["code"], "station_taken");
  // The error must name both the station and the agent who holds it.
  const std::string message = refused.body["error"];
  EXPECT_NE(message.find(taken_station["station_name"].get<std::string>()), std::string::npos)
      << message;
  EXPECT_NE(message.find(busy["name"].get<std::string>()), std::string::npos) << message;
  // The free station was not taken either: the replacement is all or nothing.
  EXPECT_TRUE(agent(kKibra, idle["id"])["assigned_stations"].empty());
  // The holder keeps its whole set unchanged.
  EXPECT_EQ(agent(kKibra, busy["id"])["assigned_stations"], busy["assigned_stations"]);
}

// Bodies naming foreign, unknown or badly typed stations are refused with 400 and leave the
// agent's set as it was.
TEST_F(StationsTest, StationsOutsideTheCampaignAndBadBodiesAreRefused) {
  auto [idle, busy] = idle_and_busy(kKibra);
  // A Nairobi station outside the Kibra constituency, and one that does not exist.
  int64_t outside = 0;
  // Takes the last Nairobi station outside Kibra, which this Kibra campaign cannot assign.
  for (const json& s : stations(kNairobi))
    if (s["constituency_name"] != "Kibra") outside = s["station_id"];
  struct Case {
    json body;
    int status;
  };
  // In order: a station outside the campaign, an id with no station, an id given as a string, a
  // number instead of a list, and no station_ids at all.
  const std::vector<Case> cases = {
      {{{"station_ids", {outside}}}, 400},
      {{{"station_ids", {999999999}}}, 400},
      {{{"station_ids", {"12"}}}, 400},
      {{{"station_ids", 12}}, 400},
      {json::object(), 400},
  };
  for (const Case& c : cases) {
    auto answer = server_->send_json(
        "PUT", base(kKibra) + "/agents/" + busy["id"].get<std::string>() + "/stations", c.body,
        admin_);
    EXPECT_EQ(answer.status, c.status) << c.body.dump();
    EXPECT_TRUE(answer.body["error"].is_string()) << c.body.dump();
  }
  // None of the refused bodies changed the busy agent's set.
  EXPECT_EQ(agent(kKibra, busy["id"])["assigned_stations"], busy["assigned_stations"]);
  // An agent of another campaign is not found here.
  const json other = agents(kNairobi)[0];
  // An agent of another campaign is answered 404 here, even with an empty set.
  EXPECT_EQ(put_stations(kKibra, other["id"], json::array(), admin_).status, 404);
}

// Checks which roles may read, change, resolve and export the register, and that refused changes
// leave assignments alone.
TEST_F(StationsTest, OnlyManagersChangeTheRegisterAndOnlyExportersDownloadIt) {
  const std::string viewer = server_->sign_in("viewer@tallyvane.test").access_token;
  const std::string reviewer = server_->sign_in("reviewer@tallyvane.test").access_token;
  auto [idle, busy] = idle_and_busy(kNairobi);
  // A station that is certainly held, used for the viewer's resolve attempt.
  const int64_t station = busy["assigned_stations"][0];

  // Every member reads the register.
  for (const std::string& token : {viewer, reviewer}) {
    for (const char* path : {"/stations", "/agents", "/assignments"}) {
      EXPECT_EQ(server_->get(base(kNairobi) + path, token).status, 200) << path;
    }
  }
  struct Case {
    std::string name;
    TestServer::Answer answer;
    int status;
  };
  // The requests are sent while the vector is built, in the listed order. The viewer's resolve is
  // refused before any action could apply.
  const std::vector<Case> cases = {
      {"viewer replaces", put_stations(kNairobi, busy["id"], json::array(), viewer), 403},
      {"reviewer replaces", put_stations(kNairobi, busy["id"], json::array(), reviewer), 403},
      {"viewer resolves",
       server_->send_json("POST",
                          base(kNairobi) + "/stations/" + std::to_string(station) + "/resolve",
                          {{"action", "escalate"}, {"note", ""}}, viewer),
       403},
      {"viewer exports", server_->get(base(kNairobi) + "/stations/export.csv", viewer), 403},
      {"no token", put_stations(kNairobi, busy["id"], json::array(), ""), 401},
      {"not a member",
       server_->get(base(kKibra) + "/stations",
                    server_->sign_in("viewer@tallyvane.test").access_token),
       403},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer.status, c.status) << c.name;
    EXPECT_TRUE(c.answer.body["error"].is_string()) << c.name;
  }
  // A signed-in user without the right is told which check failed through this code.
  EXPECT_EQ(cases[0].answer.body["code"], "missing_capability");
  // The refused replacements left the busy agent's set unchanged.
  EXPECT_EQ(agent(kNairobi, busy["id"])["assigned_stations"], busy["assigned_stations"]);
}

// Each supervisor action moves a waiting station to its own status. A station already acted on, or
// never waiting, is refused with 409.
TEST_F(StationsTest, SupervisorActionsMoveAStationOutOfSupervisorRequired) {
  std::vector<json> waiting;
  json verified;
  for (const json& s : stations(kNairobi)) {
    if (s["station_status"] == "supervisor_required") waiting.push_back(s);
    if (s["station_status"] == "verified" && verified.is_null()) verified = s;
  }
  ASSERT_GE(waiting.size(), 3u);
  auto resolve = [&](const json& station, const json& body) {
    return server_->send_json("POST",
                              base(kNairobi) + "/stations/" +
                                  std::to_string(station["station_id"].get<int64_t>()) + "/resolve",
                              body, admin_);
  };
  // Each action paired with the status it leaves.
  const std::vector<std::pair<std::string, std::string>> actions = {
      {"request_reupload", "needs_reupload"},
      {"mark_unresolved", "unresolved"},
      {"escalate", "escalated"}};
  // Each action uses a different waiting station, so one action's result does not affect the next.
  for (size_t i = 0; i < actions.size(); ++i) {
    auto answer = resolve(waiting[i], {{"action", actions[i].first}, {"note", ""}});
    ASSERT_EQ(answer.status, 200) << answer.text;
    EXPECT_EQ(answer.body["station_status"], actions[i].second);
    const json after = stations(
        kNairobi,
        "?q=" + httplib::detail::encode_query_param(waiting[i]["station_code"].get<std::string>()));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]["station_status"], actions[i].second);
  }
  // Once acted on, or never waiting, a station takes no further action.
  EXPECT_EQ(resolve(waiting[0], {{"action", "escalate"}, {"note", ""}}).status, 409);
  // A verified station was never waiting. The refusal must name it.
  auto not_waiting = resolve(verified, {{"action", "escalate"}, {"note", ""}});
  EXPECT_EQ(not_waiting.status, 409);
  EXPECT_NE(not_waiting.body["error"].get<std::string>().find(
                verified["station_name"].get<std::string>()),
            std::string::npos);
  // Unknown actions and stations.
  EXPECT_EQ(resolve(waiting[3], {{"action", "approve"}, {"note", ""}}).status, 400);
  // A body without an action is a bad request, like an unknown action name.
  EXPECT_EQ(resolve(waiting[3], {{"note", ""}}).status, 400);
  // An id with no station is answered 404.
  EXPECT_EQ(server_
                ->send_json("POST", base(kNairobi) + "/stations/999999999/resolve",
                            {{"action", "escalate"}, {"note", ""}}, admin_)
                .status,
            404);
}

// Checks that the export is served as a stations.csv attachment, has one line per register row
// plus the header, and that a search narrows it like the list.
TEST_F(StationsTest, ExportIsTheRegisterAsCsvWithTheSearchApplied) {
  auto all = server_->get(base(kKibra) + "/stations/export.csv", admin_);
  ASSERT_EQ(all.status, 200);
  EXPECT_EQ(all.content_disposition, "attachment; filename=\"stations.csv\"");
  // Every line, header included, ends in a newline, so the count is the number of rows plus 1.
  const size_t lines = std::count(all.text.begin(), all.text.end(), '\n');
  EXPECT_EQ(lines, stations(kKibra).size() + 1);
  // rfind with position 0 returns 0 only when the text starts with these columns.
  EXPECT_EQ(all.text.rfind("station_id,station_code,station_name,registered_voters,", 0), 0u);

  const json one = stations(kKibra)[2];
  const std::string code = one["station_code"];
  auto searched = server_->get(
      base(kKibra) + "/stations/export.csv?q=" + httplib::detail::encode_query_param(code), admin_);
  ASSERT_EQ(searched.status, 200);
  // The header plus exactly the one station with this code.
  EXPECT_EQ(std::count(searched.text.begin(), searched.text.end(), '\n'), 2);
  EXPECT_NE(searched.text.find(code), std::string::npos);
}

// The agents and assignments answers, written straight into text, are byte
// for byte what nlohmann::json writes for the same records.
TEST_F(StationsTest, AgentsAndAssignmentsAreWrittenAsBefore) {
  using storage::Database;
  // Each campaign's agents and assignments answers are compared with nlohmann::json's dump of
  // records read straight from the database.
  for (const std::string& campaign : {kPresidentId, kNairobi, kKibra}) {
    const json expected_agents =
        server_->service().context().db.with([&](Database::Connection& db) {
          // Station ids per agent, in station_id order, in the same order the answer lists them.
          std::map<std::string, json> stations_of;
          auto held = db.prepare(
              "SELECT agent_id, station_id FROM assignments WHERE campaign_id = ? "
              "ORDER BY agent_id, station_id");
          held.bind_all({campaign});
          while (held.step()) stations_of[held.text_at(0)].push_back(held.int_at(1));
          // Agents are ordered by name, and by id among equal names.
          auto rows = db.prepare(
              "SELECT id, campaign_id, name, phone, email, status, campaign_role, field_roles, "
              "last_active_at, created_at FROM agents WHERE campaign_id = ? ORDER BY name, id");
          rows.bind_all({campaign});
          json list = json::array();
          while (rows.step()) {
            // field_roles is stored as JSON text and parsed, so it appears nested rather than as a
            // quoted string.
            json agent = {
                {"id", rows.text_at(0)},
                {"campaign_id", rows.text_at(1)},
                {"name", rows.text_at(2)},
                {"phone", rows.text_at(3)},
                {"email", rows.text_at(4)},
                {"status", rows.text_at(5)},
                {"campaign_role", rows.text_at(6)},
                {"field_roles", json::parse(rows.text_at(7))},
                {"assigned_stations",
                 stations_of.count(rows.text_at(0)) ? stations_of[rows.text_at(0)] : json::array()},
                {"created_at", rows.text_at(9)}};
            // last_active_at is added only when it is not NULL, so an agent who has never been
            // active has no such key.
            if (auto last = rows.optional_text_at(8)) agent["last_active_at"] = *last;
            list.push_back(agent);
          }
          // Sorted keys put "agents" before "count".
          return json{{"agents", list}, {"count", list.size()}};
        });
    auto agents = server_->get(base(campaign) + "/agents", admin_);
    ASSERT_EQ(agents.status, 200);
    EXPECT_EQ(agents.text, expected_agents.dump()) << campaign;

    const json expected_assignments =
        server_->service().context().db.with([&](Database::Connection& db) {
          // Assignments in station code order, joined to their agent's name and the station's ward
          // name.
          auto rows = db.prepare(R"sql(
            SELECT a.agent_id, ag.name, s.id, s.name, s.code, w.name, s.lat, s.lng
            FROM assignments a JOIN agents ag ON ag.id = a.agent_id
            JOIN stations s ON s.id = a.station_id JOIN wards w ON w.id = s.ward_id
            WHERE a.campaign_id = ? ORDER BY s.code)sql");
          rows.bind_all({campaign});
          json list = json::array();
          while (rows.step()) {
            list.push_back({{"agent_id", rows.text_at(0)},
                            {"agent_name", rows.text_at(1)},
                            {"station_id", rows.int_at(2)},
                            {"station_name", rows.text_at(3)},
                            {"station_code", rows.text_at(4)},
                            {"ward_name", rows.text_at(5)},
                            {"lat", rows.real_at(6)},
                            {"lng", rows.real_at(7)}});
          }
          // The unassigned count comes from the register's own function, so only the JSON writing
          // is being checked.
          return json{{"assignments", list},
                      {"count", list.size()},
                      {"unassigned_stations", routes::stations::unassigned_count(db, campaign)}};
        });
    auto assignments = server_->get(base(campaign) + "/assignments", admin_);
    ASSERT_EQ(assignments.status, 200);
    EXPECT_EQ(assignments.text, expected_assignments.dump()) << campaign;
  }
}

TEST(Csv, FieldsAreQuotedAndFormulasDefused) {
  // A field with a comma is quoted, and quotes inside are doubled. A leading =, +, - or @ gets an
  // apostrophe in front, and the result is also quoted if it needs it. Empty text stays empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Kibra Primary", "Kibra Primary"},
      {"Hall, Stream 2", "\"Hall, Stream 2\""},
      {"The \"Old\" Hall", "\"The \"\"Old\"\" Hall\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+254711000001", "'+254711000001"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(csv_field(in), out) << in;
  // Fields are joined by commas, quoted as needed, and each line ends in "\r\n".
  EXPECT_EQ(csv_line({"a", "b,c"}), "a,\"b,c\"\r\n");
}

}  // namespace
}  // namespace tallyvane::testing
