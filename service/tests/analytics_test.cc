// Dashboard analytics over the seeded counting campaigns: projection,
// advisor, drilldown, and the report, CSV and PDF exports with their filters.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "seed/catalogue.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;

// The president campaign is still counting in the seed data, while the 2022 Mombasa governor
// campaign is closed. The tests lean on that difference, for example for "projecting" against
// "final".
const std::string kPresident = "/api/tallyvane/campaigns/" + std::string(seed::kPresident);
const std::string kMombasa = "/api/tallyvane/campaigns/" + std::string(seed::kGovernorMombasa2022);

// Builds on AdminSuite, whose shared server_ and admin_ are used by every test here. get sends the
// admin's token and returns the parsed answer. raw returns the bare httplib result so a test can
// use another user's token or read headers and CSV or PDF bodies.
class AnalyticsTest : public AdminSuite {
 protected:
  static TestServer::Answer get(const std::string& path) {
    return server_->get(path, admin_->access_token);
  }
  // The httplib::Result is empty when no response came back, which is why callers ASSERT_TRUE on
  // it before dereferencing.
  static httplib::Result raw(const std::string& path, const std::string& token) {
    return server_->client().Get(path, {{"Authorization", "Bearer " + token}});
  }
};

TEST_F(AnalyticsTest, ProjectionOfACountingCampaignHasAnIntervalThatClosesWhenEveryStationIsIn) {
  auto live = get(kPresident + "/projections");
  ASSERT_EQ(live.status, 200);
  EXPECT_EQ(live.body["status"], "projecting");
  EXPECT_GT(live.body["stations_reported"].get<int>(), 0);
  // Strictly between 0 and the total: the seeded count is only partly in, which is what keeps the
  // status at "projecting".
  EXPECT_LT(live.body["stations_reported"].get<int>(), live.body["stations_total"].get<int>());
  EXPECT_FALSE(live.body["disclaimer"].get<std::string>().empty());
  const json& candidates = live.body["candidates"];
  ASSERT_GE(candidates.size(), 2u);
  double shares = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const json& c = candidates[i];
    // Thousands of stations are in: the interval is tight, and for the tail
    // candidates it rounds to 0.0 points; the front-runners keep a margin.
    if (i < 2) {
      EXPECT_GT(c["margin_of_error_pct"].get<double>(), 0.0) << c["candidate_id"];
    }
    EXPECT_LE(c["lower_bound_pct"].get<double>(), c["projected_share_pct"].get<double>());
    EXPECT_GE(c["upper_bound_pct"].get<double>(), c["projected_share_pct"].get<double>());
    // Unreported stations can only add votes, so a projection below the current tally would be
    // wrong.
    EXPECT_GE(c["projected_votes"].get<int64_t>(), c["current_votes"].get<int64_t>());
    // The candidates come back ordered by current votes, highest first. The CSV test relies on
    // this and takes index 0 as the leader.
    if (i > 0) {
      EXPECT_LE(c["current_votes"].get<int64_t>(),
                candidates[i - 1]["current_votes"].get<int64_t>());
    }
    shares += c["projected_share_pct"].get<double>();
  }
  // The tolerance of 0.5 absorbs the rounding of each candidate's share.
  EXPECT_NEAR(shares, 100.0, 0.5);

  // The 2022 campaign is closed and every station reported: final, no interval left.
  auto closed = get(kMombasa + "/projections");
  ASSERT_EQ(closed.status, 200);
  EXPECT_EQ(closed.body["status"], "final");
  EXPECT_EQ(closed.body["stations_reported"], closed.body["stations_total"]);
  for (const json& c : closed.body["candidates"])
    EXPECT_EQ(c["margin_of_error_pct"].get<double>(), 0.0);

  EXPECT_EQ(get(kPresident + "/projections?race=race-not-here").status, 400);
}

TEST_F(AnalyticsTest, AdvisorAndDrilldownReadTheLiveFigures) {
  auto advisor = get(kPresident + "/advisor");
  ASSERT_EQ(advisor.status, 200);
  // count must agree with the number of insights actually listed.
  EXPECT_EQ(advisor.body["count"], advisor.body["insights"].size());
  const std::set<std::string> types = {"coverage_gap", "critical_alerts", "anomaly_cluster"};
  for (const json& insight : advisor.body["insights"]) {
    EXPECT_TRUE(types.count(insight["type"].get<std::string>())) << insight.dump();
    EXPECT_FALSE(insight["title"].get<std::string>().empty());
  }

  auto national = get(kPresident + "/dashboard/drilldown");
  ASSERT_EQ(national.status, 200);
  EXPECT_EQ(national.body["level"], "national");
  // At national level the parent is the whole country, reported as area 0.
  EXPECT_EQ(national.body["parent"]["area_id"], 0);
  EXPECT_EQ(national.body["children"].size(), 47u);
  // In the seed catalogue, county 47 is Nairobi, with 17 constituencies and 85 wards. The CSV test
  // below uses the same id.
  auto nairobi = get(kPresident + "/dashboard/drilldown?level=county&area_id=47");
  ASSERT_EQ(nairobi.status, 200);
  EXPECT_EQ(nairobi.body["area_name"], "Nairobi");
  EXPECT_EQ(nairobi.body["children"].size(), 17u) << "Nairobi's constituencies";
  EXPECT_EQ(get(kPresident + "/dashboard/drilldown?level=planet&area_id=1").status, 400);
}

TEST_F(AnalyticsTest, ExportsNeedTheExportCapability) {
  // This user signs in but lacks the export capability. Each export must then give 403 with the
  // missing_capability code, not an empty file.
  Session viewer = server_->sign_in("viewer@tallyvane.test");
  for (const char* kind : {"/export/report", "/export/csv", "/export/pdf"}) {
    auto refused = raw(kPresident + kind, viewer.access_token);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403) << kind;
    EXPECT_EQ(json::parse(refused->body)["code"], "missing_capability") << kind;
  }
}

TEST_F(AnalyticsTest, UnknownFilterValuesAreRefusedWithAClearError) {
  // Each query is paired with the exact error text. Without a level, area_id is read as county
  // ids, which is why 99 is reported as an unknown county. In "47,x" the valid 47 passes and only
  // "x" is named.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"level=planet", "Unknown level \"planet\". Use county, constituency, ward or station."},
      {"area_id=99", "Unknown county \"99\" in area_id."},
      {"area_id=47,x", "Unknown county \"x\" in area_id."},
      {"candidates=Nobody%20Mfano", "Unknown candidate \"Nobody Mfano\" for this race."},
      {"since=yesterday", "Unreadable time in since: use an ISO 8601 timestamp."},
      {"since=2026-12-13T10:00:00Z&until=2026-12-13T09:00:00Z",
       "The since time is after the until time."},
      {"race=race-mp-kibra-by-election", "Unknown race for this campaign."},
  };
  for (const auto& [query, message] : cases) {
    // The same bad filter must give the same 400 and the same message from the report, the CSV and
    // the PDF.
    for (const char* kind : {"/export/report?", "/export/csv?", "/export/pdf?"}) {
      auto answer = get(kPresident + kind + query);
      EXPECT_EQ(answer.status, 400) << kind << query;
      EXPECT_EQ(answer.body["error"], message) << kind << query;
    }
  }
}

TEST_F(AnalyticsTest, CsvAndPdfCarryTheirFileNamesAndHonourTheFilters) {
  auto csv = raw(kPresident + "/export/csv?level=ward&area_id=47", admin_->access_token);
  ASSERT_TRUE(csv);
  ASSERT_EQ(csv->status, 200);
  EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  const std::string disposition = csv->get_header_value("Content-Disposition");
  // rfind(prefix, 0) == 0 is a starts-with test. The file name carries the campaign and the level,
  // and then something that is not checked.
  EXPECT_EQ(disposition.rfind("attachment; filename=\"tallyvane-cmp-president-2027-ward-", 0), 0u)
      << disposition;
  EXPECT_NE(disposition.find(".csv\""), std::string::npos);
  std::istringstream lines(csv->body);
  std::string header, line;
  std::getline(lines, header);
  EXPECT_EQ(header.rfind("level,area_id,area,county,stations_reported,stations_total,registered_"
                         "voters,total_votes,turnout_pct,",
                         0),
            0u);
  int rows = 0;
  while (std::getline(lines, line)) {
    // The rows end in CRLF. getline strips only the newline, so a blank last line arrives as a
    // lone "\r".
    if (line.empty() || line == "\r") continue;
    ++rows;
    EXPECT_NE(line.find(",Nairobi,"), std::string::npos) << "only Nairobi's wards: " << line;
  }
  EXPECT_EQ(rows, 85) << "Nairobi has 85 wards";

  // One candidate chosen: one candidate column.
  auto ballot = get(kPresident + "/projections");
  const std::string leader = ballot.body["candidates"][0]["candidate_id"];
  // The candidate id is URL-encoded before it goes into the query string, since ids can carry
  // spaces (compare "Nobody Mfano" above).
  auto one =
      raw(kPresident + "/export/csv?candidates=" + httplib::detail::encode_query_param(leader),
          admin_->access_token);
  ASSERT_EQ(one->status, 200);
  // The header line runs up to the first '\r'. With one candidate chosen, it must end with exactly
  // that candidate's column.
  EXPECT_EQ(one->body.substr(0, one->body.find('\r')),
            "level,area_id,area,county,stations_reported,stations_total,registered_voters,total_"
            "votes,turnout_pct," +
                leader);

  auto pdf = raw(kPresident + "/export/pdf?level=county", admin_->access_token);
  ASSERT_EQ(pdf->status, 200);
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
  // "%PDF-" is the signature every PDF file starts with.
  EXPECT_EQ(pdf->body.substr(0, 5), "%PDF-");
  EXPECT_NE(pdf->get_header_value("Content-Disposition").find("-county-"), std::string::npos);
}

TEST_F(AnalyticsTest, TheReportFollowsTheLevelAndTheTimeWindow) {
  auto county = get(kPresident + "/export/report?level=county");
  auto ward = get(kPresident + "/export/report?level=ward");
  ASSERT_EQ(county.status, 200);
  ASSERT_EQ(ward.status, 200);
  EXPECT_EQ(county.body["campaign_id"], std::string(seed::kPresident));
  ASSERT_GE(county.body["sections"].size(), 5u);
  const std::string summary = county.body["sections"][0]["body"];
  EXPECT_NE(summary.find("for county aggregation"), std::string::npos) << summary;
  EXPECT_NE(ward.body["sections"][0]["body"].get<std::string>().find("for ward aggregation"),
            std::string::npos);
  // Section 3 is the coverage section; it must differ because it lists counties at one level and
  // wards at the other.
  EXPECT_NE(county.body["sections"][3], ward.body["sections"][3])
      << "coverage lists counties, then wards";

  // A window before any result: nothing reported within it.
  auto empty = get(kPresident + "/export/report?until=2000-01-01T00:00:00Z");
  ASSERT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body["sections"][0]["body"].get<std::string>().rfind("0 of ", 0), 0u);
}

}  // namespace
}  // namespace tallyvane::testing
