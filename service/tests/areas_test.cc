// Area reads of the Results section over the seeded elections: one area's
// tally, map stations, reporting coverage and the races overview.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "seed/catalogue.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;

// Route prefixes of four seeded campaigns, shared by the tests below.
const std::string kPresident = "/api/tallyvane/campaigns/" + std::string(seed::kPresident);
const std::string kNairobi = "/api/tallyvane/campaigns/" + std::string(seed::kGovernorNairobi);
const std::string kMombasa = "/api/tallyvane/campaigns/" + std::string(seed::kGovernorMombasa2022);
const std::string kKibra = "/api/tallyvane/campaigns/" + std::string(seed::kMpKibraByElection);

// The fixture builds one server and one administrator session for the whole suite rather than per
// test. Every test in this file only issues reads, so the shared data stays as seeded.
class AreasTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    // The session is signed in against server_, so it is created after it. TearDownTestSuite
    // deletes them in reverse order.
    admin_ = new Session(server_->sign_in("admin@tallyvane.test"));
  }
  static void TearDownTestSuite() {
    delete admin_;
    delete server_;
  }
  // Sends a GET as the suite's administrator, so each test body only names the path.
  static TestServer::Answer get(const std::string& path) {
    return server_->get(path, admin_->access_token);
  }
  static TestServer* server_;
  static Session* admin_;
};

// Static members are defined out of class and stay null until SetUpTestSuite runs.
TestServer* AreasTest::server_ = nullptr;
Session* AreasTest::admin_ = nullptr;

// Adds one integer member over every row. An empty array gives 0, and a row lacking the member
// makes get<int64_t>() throw. For example, rows with stations_total 3 and 4 sum to 7.
int64_t sum(const json& rows, const char* member) {
  int64_t total = 0;
  for (const json& row : rows) total += row[member].get<int64_t>();
  return total;
}

TEST_F(AreasTest, TallyAreaAnswersAnAreaWithItsChildrenAStationAlone404ForNoTally) {
  // A county of a one-county race: its constituencies are its children.
  auto county = get(kNairobi + "/tallies/area/county/47");
  // county.text is printed so a non-200 answer shows the server's message.
  ASSERT_EQ(county.status, 200) << county.text;
  EXPECT_EQ(county.body["self"]["level"], "county");
  EXPECT_EQ(county.body["self"]["area_name"], "Nairobi");
  const json& constituencies = county.body["children"];
  ASSERT_FALSE(constituencies.empty());
  // count must equal the number of children returned, not some larger total.
  EXPECT_EQ(county.body["count"], constituencies.size());
  for (const json& child : constituencies) EXPECT_EQ(child["level"], "constituency");
  // The constituencies must split the county's stations exactly. If their stations_total values do
  // not add up to the county's, an area is missing or counted twice.
  EXPECT_EQ(sum(constituencies, "stations_total"), county.body["self"]["stations_total"]);

  // A reported station of that county: its own tally, no children.
  auto stations = get(kNairobi + "/map/stations?county_id=47&limit=5000");
  ASSERT_EQ(stations.status, 200);
  // The test needs one reported and one unreported station of Nairobi. The first of each in map
  // order is kept, and the ASSERTs below stop the test if either kind is absent.
  json reported, silent;
  for (const json& s : stations.body["stations"]) {
    if (s["reported"] && reported.is_null()) reported = s;
    if (!s["reported"] && silent.is_null()) silent = s;
  }
  ASSERT_FALSE(reported.is_null());
  ASSERT_FALSE(silent.is_null());
  // dump() writes the JSON number as text, for example 1234 becomes "1234", ready to append to the
  // path.
  auto station = get(kNairobi + "/tallies/area/station/" + reported["station_id"].dump());
  ASSERT_EQ(station.status, 200) << station.text;
  EXPECT_EQ(station.body["self"]["level"], "station");
  EXPECT_EQ(station.body["self"]["area_name"], reported["station_name"]);
  EXPECT_EQ(station.body["self"]["total_votes"], reported["total_votes"]);
  // A station is the bottom level, so it comes back with an empty children array and count 0, not
  // a missing member.
  EXPECT_EQ(station.body["children"], json::array());
  EXPECT_EQ(station.body["count"], 0);

  // No tally: a silent station, an area outside the race's scope, codes that
  // name nothing, and a race with nothing counted yet at the station level.
  for (const std::string& path :
       {kNairobi + "/tallies/area/station/" + silent["station_id"].dump(),
        kNairobi + "/tallies/area/county/1", kNairobi + "/tallies/area/ward/abc",
        kNairobi + "/tallies/area/constituency/0", kNairobi + "/tallies/area/station/99999999"}) {
    // An unreported station, a county outside the governor race, a non-numeric ward code, code 0
    // and an unknown station id all give 404 not_found. A malformed code is treated as naming
    // nothing, not as bad input.
    auto none = get(path);
    EXPECT_EQ(none.status, 404) << path;
    EXPECT_EQ(none.body["code"], "not_found") << path;
  }
  // An unknown level name is a bad request (400), unlike an unknown code under a known level.
  EXPECT_EQ(get(kNairobi + "/tallies/area/planet/1").status, 400);
  // A race query naming race-president-2027 on the Nairobi campaign is refused as a bad request,
  // not answered as 404.
  EXPECT_EQ(get(kNairobi + "/tallies/area/county/47?race=race-president-2027").status, 400);
}

TEST_F(AreasTest, MapStationsFilterByAreaCountResultsAndTruncateAtTheLimit) {
  // The ward of the first reported presidential station.
  auto county = get(kPresident + "/map/stations?county_id=47&limit=5000");
  ASSERT_EQ(county.status, 200);
  // limit=5000 covers every Nairobi station, so the answer reports truncated false.
  EXPECT_EQ(county.body["truncated"], false);
  const json& all = county.body["stations"];
  ASSERT_GT(all.size(), 100u);
  // 0 means no reported station seen yet. The ASSERT below fails if the county has none.
  int64_t ward_id = 0;
  for (const json& s : all) {
    EXPECT_EQ(s["county_id"], 47);
    EXPECT_EQ(s["county_name"], "Nairobi");
    for (const char* member : {"station_code", "lat", "lng", "reg_centre_id", "reg_centre_name",
                               "ward_name", "constituency_name", "station_status"}) {
      EXPECT_TRUE(s.contains(member)) << member;
    }
    // Only the first reported station's ward is kept; later reported stations leave ward_id as it
    // is.
    if (s["reported"] && ward_id == 0) ward_id = s["ward_id"].get<int64_t>();
  }
  ASSERT_NE(ward_id, 0);

  auto ward = get(kPresident + "/map/stations?ward_id=" + std::to_string(ward_id));
  ASSERT_EQ(ward.status, 200);
  const json& stations = ward.body["stations"];
  // The ward's tally counts exactly the stations the map shows as reported.
  auto tally = get(kPresident + "/tallies/area/ward/" + std::to_string(ward_id));
  ASSERT_EQ(tally.status, 200);
  int64_t reported = 0, votes = 0;
  for (const json& s : stations) {
    EXPECT_EQ(s["ward_id"], ward_id);
    if (s["reported"]) {
      ++reported;
      votes += s["total_votes"].get<int64_t>();
      EXPECT_GT(s["turnout_pct"].get<double>(), 0.0);
    } else {
      // An unreported station shows 0 votes and an empty candidate_votes object, not null.
      EXPECT_EQ(s["total_votes"], 0);
      EXPECT_EQ(s["candidate_votes"], json::object());
    }
  }
  // Without a limit the ward's full station list must come back, since its size must equal the
  // tally's stations_total.
  EXPECT_EQ(stations.size(), tally.body["self"]["stations_total"].get<size_t>());
  EXPECT_EQ(reported, tally.body["self"]["stations_reported"]);
  EXPECT_EQ(votes, tally.body["self"]["total_votes"]);

  // The limit keeps the first stations in register order and says so.
  auto limited = get(kPresident + "/map/stations?county_id=47&limit=7");
  ASSERT_EQ(limited.status, 200);
  EXPECT_EQ(limited.body["truncated"], true);
  ASSERT_EQ(limited.body["stations"].size(), 7u);
  // The seven stations must equal the first seven of the full county list, member for member, so
  // truncation keeps the front of the same ordering.
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(limited.body["stations"][i], all[i]);
  // With the limit set to exactly the ward's station count, truncated is false. So truncated means
  // more stations remained, not that the limit was reached.
  auto exact = get(kPresident + "/map/stations?ward_id=" + std::to_string(ward_id) +
                   "&limit=" + std::to_string(stations.size()));
  EXPECT_EQ(exact.body["truncated"], false);

  // A non-numeric id, a zero limit, a negative id and a fractional id are each a bad request.
  for (const std::string& query : {"ward_id=x", "limit=0", "county_id=-3", "constituency_id=1.5"})
    EXPECT_EQ(get(kPresident + "/map/stations?" + query).status, 400) << query;
  // Outside a county race's scope there is nothing to show.
  auto outside = get(kNairobi + "/map/stations?county_id=1");
  // Out of scope, the map answers 200 with an empty list, whereas the area tally answered 404 for
  // the same county.
  ASSERT_EQ(outside.status, 200);
  EXPECT_EQ(outside.body["stations"], json::array());
}

TEST_F(AreasTest, CoverageByLevelAndParentAddsUpToItsTotals) {
  auto national = get(kPresident + "/coverage");
  ASSERT_EQ(national.status, 200) << national.text;
  // Without a level query the presidential coverage is given by county, all 47 of them, with no
  // special areas.
  EXPECT_EQ(national.body["level"], "county");
  const json& counties = national.body["territorial"];
  ASSERT_EQ(counties.size(), 47u);
  EXPECT_EQ(national.body["special"], json::array());
  const json& totals = national.body["totals"];
  EXPECT_EQ(totals["areas"], 47);
  // Each total must equal the sum of its column over the county rows.
  EXPECT_EQ(totals["stations_reported"], sum(counties, "stations_reported"));
  EXPECT_EQ(totals["stations_total"], sum(counties, "stations_total"));
  EXPECT_EQ(totals["voters_reported"], sum(counties, "voters_reported"));
  EXPECT_EQ(totals["registered_voters"], sum(counties, "registered_voters"));
  EXPECT_GT(totals["stations_reported"].get<int64_t>(), 0);
  // Some but not all stations have reported, so the percentages below lie strictly between the
  // extremes.
  EXPECT_LT(totals["stations_reported"], totals["stations_total"]);
  std::set<std::string> codes;
  for (const json& area : counties) {
    codes.insert(area["code"].get<std::string>());
    // code is the decimal text of area_id, for example area_id 47 gives "47".
    EXPECT_EQ(area["code"], std::to_string(area["area_id"].get<int64_t>()));
    EXPECT_EQ(area["area_kind"], "territorial");
    EXPECT_LE(area["voters_reported"], area["registered_voters"]);
    // The expected percentage is computed from the row itself: 30 of 120 stations gives 25.0. A
    // tolerance of 0.05 accepts a value rounded to one decimal place.
    const double pct = 100.0 * area["stations_reported"].get<double>() /
                       area["stations_total"].get<double>();
    EXPECT_NEAR(area["reporting_pct"].get<double>(), pct, 0.05);
  }
  // 47 distinct codes show that no county is listed twice.
  EXPECT_EQ(codes.size(), 47u);

  // A one-county race has exactly one county; its constituencies under it
  // and the wards under one of them add up to their parent.
  auto county = get(kNairobi + "/coverage?level=county");
  ASSERT_EQ(county.body["territorial"].size(), 1u);
  const json nairobi = county.body["territorial"][0];
  EXPECT_EQ(nairobi["code"], "47");
  // parent=47 selects the constituencies under Nairobi, whose sums must match the Nairobi row.
  auto constituencies = get(kNairobi + "/coverage?level=constituency&parent=47");
  ASSERT_EQ(constituencies.status, 200);
  const json& rows = constituencies.body["territorial"];
  ASSERT_GT(rows.size(), 1u);
  EXPECT_EQ(sum(rows, "stations_total"), nairobi["stations_total"]);
  EXPECT_EQ(sum(rows, "voters_reported"), nairobi["voters_reported"]);
  const std::string first = rows[0]["code"];
  auto wards = get(kNairobi + "/coverage?level=ward&parent=" + first);
  ASSERT_GT(wards.body["territorial"].size(), 0u);
  // The wards of the first constituency must add up to that constituency's station count.
  // totals.areas must equal the number of ward rows.
  EXPECT_EQ(wards.body["totals"]["stations_total"], rows[0]["stations_total"]);
  EXPECT_EQ(wards.body["totals"]["areas"], wards.body["territorial"].size());
  // A parent outside the scope holds nothing.
  EXPECT_EQ(get(kNairobi + "/coverage?level=constituency&parent=1").body["territorial"],
            json::array());

  // Every station of the closed 2022 count reported; nothing yet in Kibra.
  for (const json& area : get(kMombasa + "/coverage?level=constituency").body["territorial"])
    EXPECT_EQ(area["reporting_pct"], 100.0) << area["name"];
  // The Kibra by-election has stations but none reported, so every ward shows 0.0 percent.
  auto kibra = get(kKibra + "/coverage?level=ward");
  ASSERT_EQ(kibra.status, 200);
  EXPECT_GT(kibra.body["totals"]["stations_total"].get<int64_t>(), 0);
  EXPECT_EQ(kibra.body["totals"]["stations_reported"], 0);
  for (const json& area : kibra.body["territorial"]) EXPECT_EQ(area["reporting_pct"], 0.0);

  // Coverage accepts no station or national level and no non-numeric parent, even though the area
  // tally does take a station level.
  for (const std::string& query : {"level=station", "level=national", "parent=abc"})
    EXPECT_EQ(get(kPresident + "/coverage?" + query).status, 400) << query;
}

TEST_F(AreasTest, RacesOverviewListsTheCampaignsRacesAndAreaReadsNeedTheDashboard) {
  auto overview = get(kNairobi + "/races/overview");
  ASSERT_EQ(overview.status, 200) << overview.text;
  auto races = get(kNairobi + "/races");
  // The overview lists the same number of races as /races. Only the first entry is compared member
  // by member.
  ASSERT_EQ(overview.body["races"].size(), races.body["races"].size());
  const json& race = overview.body["races"][0];
  EXPECT_EQ(race["campaign_race_id"], races.body["races"][0]["id"]);
  EXPECT_EQ(race["label"], races.body["races"][0]["label"]);
  EXPECT_EQ(race["race_type"], "governor");

  // The agent may read the races but not the results by area.
  const Session agent = server_->sign_in("agent@tallyvane.test");
  // The agent holds campaign.read and results.submit but not dashboard.view. It may read the races
  // overview, but each area read answers 403 missing_capability.
  EXPECT_EQ(server_->get(kPresident + "/races/overview", agent.access_token).status, 200);
  for (const std::string& path : {kPresident + "/coverage", kPresident + "/map/stations",
                                  kPresident + "/tallies/area/county/47"}) {
    auto refused = server_->get(path, agent.access_token);
    EXPECT_EQ(refused.status, 403) << path;
    EXPECT_EQ(refused.body["code"], "missing_capability") << path;
  }
}

TEST_F(AreasTest, LocalMapStylesDrawKenyaAndTheGeocoderNamesTheNearestCentre) {
  // The raw client sends no Authorization header, so these routes are shown to answer without
  // sign-in.
  auto client = server_->client();
  for (const char* path : {"/maps/styles/positron", "/maps/styles/dark"}) {
    auto res = client.Get(path);  // no bearer token: a public style server's stand-in
    ASSERT_TRUE(res) << path;
    ASSERT_EQ(res->status, 200) << path;
    const json style = json::parse(res->body);
    EXPECT_EQ(style["version"], 8);
    const std::string data = style["sources"]["kenya"]["data"];
    const std::string own = "http://127.0.0.1:" + std::to_string(server_->port());
    // rfind with position 0 can only match at the start, so this checks that the data URL begins
    // with this server's own origin.
    ASSERT_EQ(data.rfind(own, 0), 0u) << data;
    // The origin is stripped so the same client can fetch the data by path.
    auto base = client.Get(data.substr(own.size()));
    ASSERT_TRUE(base);
    ASSERT_EQ(base->status, 200);
    const json collection = json::parse(base->body);
    // The base layer holds one feature per county, and the codes "1" and "47" must both be
    // present.
    ASSERT_EQ(collection["features"].size(), 47u);
    std::set<std::string> codes;
    for (const json& f : collection["features"]) codes.insert(f["properties"]["code"]);
    EXPECT_TRUE(codes.count("1") && codes.count("47"));
  }
  // The two styles must differ in their layers while sharing the same data.
  EXPECT_NE(json::parse(client.Get("/maps/styles/positron")->body)["layers"],
            json::parse(client.Get("/maps/styles/dark")->body)["layers"]);

  // A point a few metres from a seeded station names its centre and ward.
  auto stations = get(kNairobi + "/map/stations?limit=1");
  ASSERT_EQ(stations.status, 200);
  const json station = stations.body["stations"][0];
  // 160 bytes hold the fixed query plus two coordinates printed with six decimals.
  char query[160];
  // 0.0002 degrees of latitude is about 22 metres, close enough that the nearest centre is still
  // this station's.
  std::snprintf(query, sizeof query,
                "/geocode/reverse?format=jsonv2&zoom=16&lat=%.6f&lon=%.6f",
                station["lat"].get<double>() + 0.0002, station["lng"].get<double>() - 0.0002);
  auto place = client.Get(query, {{"Accept", "application/json"}});
  ASSERT_TRUE(place);
  ASSERT_EQ(place->status, 200);
  const json answer = json::parse(place->body);
  EXPECT_EQ(answer["name"], station["reg_centre_name"]);
  EXPECT_EQ(answer["address"]["neighbourhood"], station["reg_centre_name"]);
  EXPECT_EQ(answer["address"]["suburb"], station["ward_name"]);
  EXPECT_EQ(answer["address"]["county"], "Nairobi County");

  // Far from every centre (the Indian Ocean) there is no place; bad input is refused.
  auto ocean = client.Get("/geocode/reverse?format=jsonv2&lat=-2.0&lon=45.0");
  // Nothing nearby is not an error status: the answer is 200 with an "error" message and no
  // address.
  ASSERT_TRUE(ocean);
  EXPECT_EQ(ocean->status, 200);
  EXPECT_EQ(json::parse(ocean->body)["error"], "Unable to geocode");
  EXPECT_FALSE(json::parse(ocean->body).contains("address"));
  // A non-numeric latitude, a missing longitude, a latitude past 90 and nan are each refused with
  // 400.
  for (const char* bad : {"/geocode/reverse?lat=x&lon=36.8", "/geocode/reverse?lat=-1.2",
                          "/geocode/reverse?lat=91&lon=36.8", "/geocode/reverse?lat=nan&lon=1"}) {
    auto res = client.Get(bad);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << bad;
  }
}

}  // namespace
}  // namespace tallyvane::testing
