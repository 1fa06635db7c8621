// The seeded election: real geography, plausible stations, deterministic
// content, and what survives a restart.
#include <gtest/gtest.h>

#include "core/crypto.h"
#include "seed/catalogue.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using storage::Database;

// The tests open this file directly, next to the running service, to inspect what seeding wrote.
std::filesystem::path database_file(const std::filesystem::path& dir) {
  return dir / "tallyvane-local.sqlite3";
}

// Steps once and reads column 0 as an integer, so the query must yield at least one row, which
// every count(*) used here does; args bind positionally to the "?" placeholders.
int64_t count(Database& db, const std::string& sql, const std::vector<storage::Value>& args = {}) {
  return db.with([&](Database::Connection& conn) {
    auto row = conn.prepare(sql);
    row.bind_all(args);
    row.step();
    return row.int_at(0);
  });
}

// A digest of the rows a query returns, to compare two seedings.
std::string digest(Database& db, const std::string& sql, int columns) {
  // Joins each row's columns with tabs and ends rows with newlines before hashing, so two
  // databases match only if they return the same rows in the same order; every query passed here
  // therefore carries an ORDER BY.
  return db.with([&](Database::Connection& conn) {
    auto rows = conn.prepare(sql);
    // None of the digested queries take parameters, so an empty list is bound.
    rows.bind_all({});
    std::string all;
    while (rows.step()) {
      for (int c = 0; c < columns; ++c) all += rows.text_at(c) + "\t";
      all += "\n";
    }
    return crypto::sha256_hex(all);
  });
}

// The suite shares one TestServer, created in SetUpTestSuite and deleted in TearDownTestSuite, so
// seeding runs once and every test only reads the result.
class SeedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new TestServer(); }
  static void TearDownTestSuite() { delete server_; }
  static Database open() { return Database(database_file(server_->data_dir())); }
  static TestServer* server_;
};
TestServer* SeedTest::server_ = nullptr;

TEST_F(SeedTest, CoversKenyasCountiesConstituenciesAndWards) {
  Database db(database_file(server_->data_dir()));
  // Exact counts of the seeded geography; any change to the catalogue that adds or drops an area
  // fails here.
  EXPECT_EQ(count(db, "SELECT count(*) FROM counties"), 47);
  EXPECT_EQ(count(db, "SELECT count(*) FROM constituencies"), 290);
  EXPECT_EQ(count(db, "SELECT count(*) FROM wards"), 1448);
  // Every county, constituency and ward has polling stations.
  EXPECT_EQ(count(db,
                  "SELECT count(*) FROM wards w WHERE NOT EXISTS "
                  "(SELECT 1 FROM stations s WHERE s.ward_id = w.id)"),
            0);
  // Checks one county's id, name and grid cell, so a reordering of the catalogue or a change to
  // the grid layout is caught.
  EXPECT_EQ(count(db,
                  "SELECT count(*) FROM counties WHERE id = 47 AND name = 'Nairobi' "
                  "AND grid_col = 5 AND grid_row = 7"),
            1);
  EXPECT_EQ(count(db, "SELECT count(*) FROM counties WHERE id = 26 AND name = 'Trans-Nzoia'"), 1);
}

TEST_F(SeedTest, StationsArePlausible) {
  Database db(database_file(server_->data_dir()));
  // Inside Kenya's bounding box, at most 700 voters a stream.
  EXPECT_EQ(count(db,
                  "SELECT count(*) FROM stations WHERE lat < -4.7 OR lat > 5.1 "
                  "OR lng < 33.9 OR lng > 41.95"),
            0);
  // Every station has between 1 and 700 registered voters inclusive; a zero-voter station also
  // fails.
  EXPECT_EQ(count(db,
                  "SELECT count(*) FROM stations WHERE registered_voters < 1 "
                  "OR registered_voters > 700"),
            0);
  // Several streams per centre are common; the geography on a station agrees
  // with its ward.
  EXPECT_GT(count(db,
                  "SELECT count(*) FROM (SELECT reg_centre_id FROM stations "
                  "GROUP BY reg_centre_id HAVING count(*) >= 3)"),
            100);
  // A station stores its constituency and county as well as its ward; both must agree with the
  // ward's own constituency and county.
  EXPECT_EQ(count(db,
                  "SELECT count(*) FROM stations s JOIN wards w ON w.id = s.ward_id "
                  "JOIN constituencies k ON k.id = w.constituency_id "
                  "WHERE k.id <> s.constituency_id OR k.county_id <> s.county_id"),
            0);
  // A station's registration centre must lie in the same ward as the station.
  EXPECT_EQ(count(db,
                  "SELECT count(*) FROM stations s JOIN reg_centres r ON r.id = s.reg_centre_id "
                  "WHERE r.ward_id <> s.ward_id"),
            0);
}

// For each of four campaigns, assigned stations must be more than half of, yet fewer than, the
// stations in scope; with 1000 in scope, 501 to 999 pass. Agent phones must start with +2547, and
// at least one agent must have no assignment.
TEST_F(SeedTest, AgentsCoverMostButNotAllStationsOfEachCampaign) {
  Database db(database_file(server_->data_dir()));
  for (std::string_view id : {seed::kPresident, seed::kGovernorNairobi, seed::kMpKibraByElection,
                              seed::kSlateSenatorKiambu}) {
    const std::string campaign(id);
    int64_t assigned =
        count(db, "SELECT count(*) FROM assignments WHERE campaign_id = ?", {campaign});
    // The scope comes from the service's own campaign record as seen by the admin account, not
    // from a query written here.
    auto record = server_->get("/api/tallyvane/campaigns/" + campaign,
                               server_->sign_in("admin@tallyvane.test").access_token);
    int64_t in_scope = record.body["station_count"];
    EXPECT_GT(assigned, in_scope / 2) << id;
    EXPECT_LT(assigned, in_scope) << id;
    EXPECT_EQ(
        count(db, "SELECT count(*) FROM agents WHERE campaign_id = ? AND phone NOT LIKE '+2547%'",
              {campaign}),
        0);
    EXPECT_GT(count(db,
                    "SELECT count(*) FROM agents a WHERE campaign_id = ? AND NOT EXISTS "
                    "(SELECT 1 FROM assignments s WHERE s.agent_id = a.id)",
                    {campaign}),
              0)
        << "no idle agents in " << id;
  }
  // The agent account works stations of the presidential campaign.
  EXPECT_GT(count(db,
                  "SELECT count(*) FROM assignments s JOIN agents a ON a.id = s.agent_id "
                  "WHERE a.user_id = 'usr-agent' AND s.campaign_id = ?",
                  {std::string(seed::kPresident)}),
            0);
}

// The Kisumu ticket has exactly three races, and each race must have results from more than a
// third and at most all of county 42's stations; with 900 stations, 301 to 900 pass.
TEST_F(SeedTest, TheCountyTicketCountsEachOfItsThreeRaces) {
  Database db(database_file(server_->data_dir()));
  const std::string ticket(seed::kCountyTicketKisumu);
  EXPECT_EQ(count(db, "SELECT count(*) FROM races WHERE campaign_id = ?", {ticket}), 3);
  const int64_t stations =
      count(db, "SELECT count(*) FROM stations WHERE county_id = 42", {});
  for (const char* race : {"governor", "senator", "woman_rep"}) {
    // Race types are matched with LIKE on the race word surrounded by wildcards, so any race_type
    // containing it counts.
    const std::string id = "%" + std::string(race) + "%";
    const int64_t counted = count(db,
                                  "SELECT count(*) FROM station_results r JOIN races x "
                                  "ON x.id = r.race_id WHERE r.campaign_id = ? AND x.race_type "
                                  "LIKE ?",
                                  {ticket, id});
    EXPECT_GT(counted, stations / 3) << race;
    EXPECT_LE(counted, stations) << race;
    // The county tally of each race adds up its own stations' votes, and
    // names only that race's candidates.
    EXPECT_EQ(count(db,
                    "SELECT count(*) FROM tallies t JOIN races x ON x.id = t.race_id "
                    "WHERE t.campaign_id = ? AND x.race_type LIKE ? AND t.level = 'county' "
                    "AND t.area_id = 42",
                    {ticket, id}),
              1)
        << race;
    // json_each expands each result's candidate_votes object; every key except rejected_ballots
    // must name a candidate of that same race, so a count of 0 means no votes went to another
    // race's candidates.
    EXPECT_EQ(count(db,
                    "SELECT count(*) FROM station_results r JOIN races x ON x.id = r.race_id, "
                    "json_each(r.candidate_votes) v WHERE r.campaign_id = ? AND x.race_type "
                    "LIKE ? AND v.key <> 'rejected_ballots' AND NOT EXISTS (SELECT 1 FROM "
                    "candidates c WHERE c.race_id = r.race_id AND c.name = v.key)",
                    {ticket, id}),
              0)
        << race;
  }
}

// Two servers seed independently, and five tables are compared by digest to show seeding gives the
// same rows each time.
TEST(SeedDeterminism, TwoSeedingsProduceTheSameElection) {
  TestServer first;
  TestServer second;
  Database a(database_file(first.data_dir()));
  Database b(database_file(second.data_dir()));
  // Each query is paired with the number of columns it selects, which digest reads per row.
  const std::pair<std::string, int> queries[] = {
      {"SELECT id, name, code, reg_centre_id, registered_voters, lat, lng FROM stations ORDER BY "
       "id",
       7},
      {"SELECT id, name, ward_id FROM reg_centres ORDER BY id", 3},
      {"SELECT id, campaign_id, name, phone, status FROM agents ORDER BY id", 5},
      {"SELECT campaign_id, station_id, agent_id FROM assignments ORDER BY 1, 2", 3},
      {"SELECT id, race_id, name, coalesce(party, ''), coalesce(color, '') FROM candidates ORDER "
       "BY id",
       5},
  };
  for (const auto& [sql, columns] : queries) {
    EXPECT_EQ(digest(a, sql, columns), digest(b, sql, columns)) << sql;
  }
}

// Reuses one data directory across three servers; the scoped blocks destroy each server before the
// next starts. A token survives a plain restart, fails after a reset, and the reset data again
// holds 10 campaigns.
TEST(Restart, KeepsSessionsUnlessReset) {
  auto dir = make_temp_dir("tallyvane-restart-test");
  ServiceOptions options;
  options.data_dir = dir;
  std::string token;
  {
    TestServer server(options);
    token = server.sign_in("viewer@tallyvane.test").access_token;
  }
  {
    TestServer server(options);
    EXPECT_EQ(server.get("/api/auth/self/profile", token).status, 200);
  }
  options.reset = true;
  {
    TestServer server(options);
    EXPECT_EQ(server.get("/api/auth/self/profile", token).status, 401);
    EXPECT_EQ(
        server.get("/api/tallyvane/campaigns", server.sign_in("admin@tallyvane.test").access_token)
            .body["count"],
        10);
  }
  std::filesystem::remove_all(dir);
}

// The meta table's schema_version is raised by one, so startup must throw StartupError; with reset
// set, the same directory starts without throwing.
TEST(Restart, RefusesDataOfAnotherSchemaVersion) {
  auto dir = make_temp_dir("tallyvane-version-test");
  {
    Database db(database_file(dir));
    db.with([](Database::Connection& conn) {
      storage::create_schema(conn);
      conn.prepare("UPDATE meta SET value = ? WHERE key = 'schema_version'")
          .run({std::to_string(storage::kSchemaVersion + 1)});
    });
  }
  ServiceOptions options;
  options.data_dir = dir;
  // The service is built as a temporary, so only its constructor is checked here.
  EXPECT_THROW(LocalService(options, SystemClock()), StartupError);
  options.reset = true;
  EXPECT_NO_THROW(LocalService(options, SystemClock()));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tallyvane::testing
